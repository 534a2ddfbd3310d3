#pragma once
// Which changes and ops a set of heads covers. Internal to the crdt library.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/crdt/doc_state.hpp"
#include "platform/crdt/error.hpp"

namespace crdt::detail {

// The heads and everything they depend on. An actor's changes form a chain, so the ops covered
// are, for each actor, those up to the largest op counter among its covered changes.
struct Clock {
    std::vector<bool> rows;         // by change row: covered or not
    std::vector<std::uint32_t> max; // by actor index: largest covered op counter (0: none)

    bool covers(OpId id) const { return id.actor < max.size() && id.counter <= max[id.actor]; }
};

// The clock of heads; an unknown hash is MissingDeps.
std::expected<Clock, Error> clock_at(const DocState &state, std::span<const ChangeHash> heads);

} // namespace crdt::detail
