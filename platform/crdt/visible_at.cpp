/*
 * Decides, as of a clock, which ops at a key or element are visible and which one wins. A
 * counter's value is its initial value plus its increments covered by the clock. winner_at builds
 * on winner_op_at, which scans with visible_at; same_winner compares two clocks by the same rule.
 */
#include "platform/crdt/visible_at.hpp"

#include <algorithm>

namespace crdt::detail {

bool visible_at(const OpList &ops, const Op &op, const Clock &clock) {
    // Increments only add to the counter they succeed and are never values themselves; an op the
    // clock does not cover had not happened yet.
    if (op.action == action::Inc || !clock.covers(op.id)) return false;
    if (op.succ.empty()) return true;
    // Only successors the clock covers hide an op; one made later leaves it visible here.
    if (!op.is_counter())
        return std::none_of(op.succ.begin(), op.succ.end(), [&](OpId s) { return clock.covers(s); });
    // A counter stays visible through its increments (kept beside it at the same key); any other
    // successor (a deletion or an overwrite) hides it.
    for (OpId s : op.succ) {
        if (!clock.covers(s)) continue;
        auto inc = std::find_if(ops.begin(), ops.end(), [&](const Op &o) { return o.id == s; });
        // A covered successor that is not found among ops also hides the counter.
        if (inc == ops.end() || inc->action != action::Inc) return false;
    }
    return true;
}

std::optional<Value> value_at(const OpSet &set, const OpList &ops, const Op &op, const Clock &clock) {
    if (!visible_at(ops, op, clock)) return std::nullopt;
    if (op.succ.empty() || !op.is_counter()) return set.value_of(op);
    // Summed as unsigned so that overflow wraps rather than being undefined. For example, a
    // counter of 5 with covered increments 3 and -1 gives 7; an increment outside the clock is
    // skipped.
    std::uint64_t total = static_cast<std::uint64_t>(op.value.get_if<Counter>()->value);
    for (OpId s : op.succ) {
        if (!clock.covers(s)) continue;
        auto inc = std::find_if(ops.begin(), ops.end(), [&](const Op &o) { return o.id == s; });
        // visible_at passed, so every covered successor was found in ops as an increment.
        if (auto *i = inc->value.get_if<std::int64_t>())
            total += static_cast<std::uint64_t>(*i);
        else if (auto *u = inc->value.get_if<std::uint64_t>())
            total += *u;
    }
    return Value(Scalar::counter(static_cast<std::int64_t>(total)));
}

const Op *winner_op_at(const OpList &ops, const Clock &clock) {
    // Scans from the back, so the last visible op in op order wins. For example, with ops A then B
    // and B deleted as of the clock, A wins.
    for (auto it = ops.rbegin(); it != ops.rend(); ++it)
        if (visible_at(ops, *it, clock)) return &*it;
    return nullptr;
}

Winner winner_at(const OpSet &set, const OpList &ops, const Clock &clock) {
    const Op *op = winner_op_at(ops, clock);
    if (!op) return {};
    return {op, value_at(set, ops, *op, clock)};
}

bool same_winner(const OpSet &set, const OpList &ops, const Clock &a, const Clock &b) {
    const Op *wa = winner_op_at(ops, a);
    const Op *wb = winner_op_at(ops, b);
    // Compares addresses, so the two winners must be the very same op.
    if (wa != wb) return false;
    // One op on both sides: only a counter's total can differ.
    return !wa || !wa->is_counter() || value_at(set, ops, *wa, a) == value_at(set, ops, *wb, b);
}

} // namespace crdt::detail
