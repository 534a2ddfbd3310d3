/*
 * Builds the clock of a set of heads: each head's row is found by hash, then an explicit stack
 * walks the dependency rows, marking each reached row once and raising its author's largest
 * covered op counter.
 */
#include "platform/crdt/clock.hpp"

namespace crdt::detail {

std::expected<Clock, Error> clock_at(const DocState &state, std::span<const ChangeHash> heads) {
    Clock clock;
    clock.rows.assign(state.changes.size(), false);
    clock.max.assign(state.ops.actors.size(), 0);
    std::vector<std::uint32_t> todo;
    for (const auto &h : heads) {
        auto it = state.by_hash.find(h);
        if (it == state.by_hash.end())
            return std::unexpected(Error(Error::Code::MissingDeps, "no change with hash " + h.hex()));
        todo.push_back(it->second);
    }
    while (!todo.empty()) {
        std::uint32_t row = todo.back();
        todo.pop_back();
        if (clock.rows[row]) continue;
        clock.rows[row] = true;
        const ChangeRecord &c = state.changes[row];
        // A change with no ops has max_op below start_op, so it leaves its actor's counter
        // unchanged.
        if (c.max_op >= c.start_op && c.max_op > clock.max[c.actor]) clock.max[c.actor] = c.max_op;
        for (auto d : c.deps)
            if (!clock.rows[d]) todo.push_back(d);
    }
    return clock;
}

} // namespace crdt::detail
