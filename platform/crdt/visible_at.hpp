#pragma once
// Whether an op was visible as of a clock, and with what value. Internal to the crdt library.

#include <optional>

#include "platform/crdt/clock.hpp"
#include "platform/crdt/op_set.hpp"

namespace crdt::detail {

// The value of op (one of ops, the ops at its key or element) as of the clock; none when the op
// was not yet made, was already overwritten or deleted, or is an increment.
std::optional<Value> value_at(const OpSet &set, const OpList &ops, const Op &op, const Clock &clock);

} // namespace crdt::detail
