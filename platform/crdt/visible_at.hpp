#pragma once
// Whether an op was visible as of a clock, and with what value. Internal to the crdt library.

#include <optional>

#include "platform/crdt/clock.hpp"
#include "platform/crdt/op_set.hpp"

namespace crdt::detail {

// Whether op (one of ops, the ops at its key or element) was visible as of the clock: made by
// then, and not yet overwritten or deleted; never an increment.
bool visible_at(const OpList &ops, const Op &op, const Clock &clock);

// The value of op (one of ops, the ops at its key or element) as of the clock; none when the op
// was not yet made, was already overwritten or deleted, or is an increment.
std::optional<Value> value_at(const OpSet &set, const OpList &ops, const Op &op, const Clock &clock);

// The op that wins at a key or element as of the clock (the last visible one in op order), with
// its value; none when nothing is visible there. Every read and diff picks values by this rule.
struct Winner {
    const Op *op = nullptr;
    std::optional<Value> value;
    friend bool operator==(const Winner &a, const Winner &b) {
        if (!a.op || !b.op) return a.op == b.op;
        return a.op->id == b.op->id && a.value == b.value;
    }
};
Winner winner_at(const OpSet &set, const OpList &ops, const Clock &clock);
// The winning op alone, which costs no copy of its value.
const Op *winner_op_at(const OpList &ops, const Clock &clock);
// Whether the winner, and its value, is the same as of both clocks.
bool same_winner(const OpSet &set, const OpList &ops, const Clock &a, const Clock &b);

} // namespace crdt::detail
