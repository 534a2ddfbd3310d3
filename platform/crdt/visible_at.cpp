#include "platform/crdt/visible_at.hpp"

#include <algorithm>

namespace crdt::detail {

std::optional<Value> value_at(const OpSet &set, const OpList &ops, const Op &op, const Clock &clock) {
    if (op.action == action::Inc || !clock.covers(op.id)) return std::nullopt;
    if (op.succ.empty()) return set.value_of(op);
    if (!op.is_counter()) {
        if (std::any_of(op.succ.begin(), op.succ.end(), [&](OpId s) { return clock.covers(s); }))
            return std::nullopt;
        return set.value_of(op);
    }
    // A counter stays visible through its increments (kept beside it at the same key); any other
    // successor (a deletion or an overwrite) hides it.
    std::uint64_t total = static_cast<std::uint64_t>(op.value.get_if<Counter>()->value);
    for (OpId s : op.succ) {
        if (!clock.covers(s)) continue;
        auto inc = std::find_if(ops.begin(), ops.end(), [&](const Op &o) { return o.id == s; });
        if (inc == ops.end() || inc->action != action::Inc) return std::nullopt;
        if (auto *i = inc->value.get_if<std::int64_t>())
            total += static_cast<std::uint64_t>(*i);
        else if (auto *u = inc->value.get_if<std::uint64_t>())
            total += *u;
    }
    return Value(Scalar::counter(static_cast<std::int64_t>(total)));
}

Winner winner_at(const OpSet &set, const OpList &ops, const Clock &clock) {
    for (auto it = ops.rbegin(); it != ops.rend(); ++it)
        if (auto v = value_at(set, ops, *it, clock)) return {&*it, std::move(v)};
    return {};
}

} // namespace crdt::detail
