#pragma once
// What changed between two sets of heads, object by object: the reference library's diff, in a
// form that names the places rather than patching them.

#include <string>
#include <vector>

#include "platform/crdt/ids.hpp"

namespace crdt {

struct ObjectDiff {
    ObjId obj;
    ObjType type = ObjType::Map;
    // For a map, the keys whose value differs (a different winning op, a counter's different
    // total, or present on one side only), bytewise ascending. A list or text is reported when
    // any element came, went or took another value; compare the views' elements for the detail.
    std::vector<std::string> keys;
};

namespace detail {
struct DocState;
struct Clock;
// The objects that differ between the two clocks, in object id order (the root first). Only
// objects touched by a change that one clock covers and the other does not are looked at.
std::vector<ObjectDiff> diff_clocks(const DocState &state, const Clock &before, const Clock &after);
} // namespace detail

} // namespace crdt
