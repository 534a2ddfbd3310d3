/*
 * Makes random UUID texts through libuuid and parses UUID texts into 16 bytes. parse_uuid picks
 * the spelling by its length or prefix and hands the 32- or 36-character body to read_digits.
 */
#include "src/actions/uuid.hpp"

#include <uuid/uuid.h>

namespace plenko::actions {

std::string new_uuid() {
    uuid_t bytes;
    uuid_generate_random(bytes);
    // 36 characters plus the terminating NUL that uuid_unparse_lower writes.
    char text[37];
    uuid_unparse_lower(bytes, text);
    return std::string(text, 36);
}

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads 32 hex digits, with hyphens exactly after digit 8, 12, 16 and 20 when `hyphenated`.
std::optional<std::array<std::uint8_t, 16>> read_digits(std::string_view text, bool hyphenated) {
    if (text.size() != (hyphenated ? 36u : 32u)) return std::nullopt;
    std::array<std::uint8_t, 16> out{};
    std::size_t digit = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (hyphenated && (i == 8 || i == 13 || i == 18 || i == 23)) {
            if (text[i] != '-') return std::nullopt;
            continue;
        }
        int v = hex_value(text[i]);
        if (v < 0) return std::nullopt;
        // Even digits fill a byte's high nibble and odd digits its low nibble: "1a" gives 0x10,
        // then 0x1A.
        out[digit / 2] = static_cast<std::uint8_t>(out[digit / 2] | (digit % 2 == 0 ? v << 4 : v));
        ++digit;
    }
    return out;
}

} // namespace

std::optional<std::array<std::uint8_t, 16>> parse_uuid(std::string_view text) {
    constexpr std::string_view urn = "urn:uuid:";
    if (text.size() == 32) return read_digits(text, false);
    if (text.size() == 36) return read_digits(text, true);
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        return read_digits(text.substr(1, 36), true);
    // The prefix is case-sensitive, and what follows it must be exactly the 36-character
    // hyphenated form.
    if (text.starts_with(urn)) return read_digits(text.substr(urn.size()), true);
    return std::nullopt;
}

} // namespace plenko::actions
