#pragma once
// Identities of sheets, charts, comments and replies.
//
// The program makes random version-4 UUIDs in hyphenated lower-case text; it accepts any UUID
// text of 32 hexadecimal digits (either case, any version): plain, hyphenated 8-4-4-4-12, that
// form in braces, or that form behind "urn:uuid:".

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plenko::actions {

// A fresh random version-4 UUID, e.g. "0f8fad5b-d9cb-469f-a165-70867728950e".
std::string new_uuid();

// The 16 bytes of a UUID text in one of the accepted spellings; none otherwise.
std::optional<std::array<std::uint8_t, 16>> parse_uuid(std::string_view text);

inline bool is_uuid_text(std::string_view text) {
    return parse_uuid(text).has_value();
}

} // namespace plenko::actions
