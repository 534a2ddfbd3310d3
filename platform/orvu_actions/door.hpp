#pragma once
// Action addresses: the text that names one action of one resource, so that a search result or
// a link can invoke it later without holding the spec.

#include <optional>
#include <string>
#include <string_view>

namespace orvu_actions::door {

struct ActionAddress {
    std::string resource; // the resource's identity
    std::string action;   // the action's name within the resource

    // "resource#action", with "%" and "#" inside either part written as "%25" and "%23", so any
    // identity and name survive decode.
    std::string encode() const;
    // The address of an encoded text; none when the text has no single "#" or a bad escape.
    static std::optional<ActionAddress> decode(std::string_view text);

    friend bool operator==(const ActionAddress &, const ActionAddress &) = default;
};

} // namespace orvu_actions::door
