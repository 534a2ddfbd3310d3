/*
 * Bridges UTF-8 text, char32_t character strings and ICU's UTF-16 strings for case mapping and
 * search. Whole-text upper- and lower-casing goes through ICU in one call with the root locale.
 * proper_case and case-insensitive search instead map one character at a time, so a character's
 * mapping never depends on its neighbours. search_chars_ignoring_case lowers both texts and keeps
 * a map from lowered positions back to haystack positions before handing the search to find_chars.
 */
#include "src/formula/unicode_text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <functional>

#include "src/model/text.hpp"

namespace plenko::formula {

namespace {

icu::UnicodeString to_icu(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string from_icu(const icu::UnicodeString &s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

void append_icu(std::u32string &out, const icu::UnicodeString &s) {
    // Walks by code point: U16_LENGTH is 2 for a supplementary character, so a surrogate pair
    // becomes one char32_t.
    for (std::int32_t i = 0; i < s.length();) {
        UChar32 c = s.char32At(i);
        out.push_back(static_cast<char32_t>(c));
        i += U16_LENGTH(c);
    }
}

// One character's full mapping on its own, without the context rules of whole-text mapping.
icu::UnicodeString map_one(char32_t c, bool upper) {
    icu::UnicodeString s(static_cast<UChar32>(c));
    return upper ? s.toUpper(icu::Locale::getRoot()) : s.toLower(icu::Locale::getRoot());
}

// Characters are lowered one by one, so both texts of a search map alike whatever surrounds them
// (the whole-text rule for a final sigma would otherwise make "Σ" miss the "Σ" ending a word).
void append_lower(std::u32string &out, char32_t c) {
    // ASCII is lowered inline without building an ICU string.
    if (c < 0x80)
        out.push_back(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    else
        append_icu(out, map_one(c, false));
}

} // namespace

std::u32string to_chars(std::string_view text) {
    std::u32string out;
    // The byte count is an upper bound on the character count.
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size())
        out.push_back(model::decode_utf8(text, pos));
    return out;
}

std::string from_chars(std::u32string_view chars) {
    std::string out;
    out.reserve(chars.size());
    for (char32_t c : chars)
        model::append_utf8(out, c);
    return out;
}

std::string upper_full(std::string_view text) {
    return from_icu(to_icu(text).toUpper(icu::Locale::getRoot()));
}

std::string lower_full(std::string_view text) {
    return from_icu(to_icu(text).toLower(icu::Locale::getRoot()));
}

std::string proper_case(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool in_word = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t start = pos;
        char32_t c = model::decode_utf8(text, pos);
        // Only alphabetic characters are mapped, and a digit ends a word, so "2nd" becomes "2Nd".
        if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) {
            out += from_icu(map_one(c, !in_word));
            in_word = true;
        } else {
            // A non-letter is copied as its original bytes, not re-encoded.
            out.append(text.substr(start, pos - start));
            in_word = false;
        }
    }
    return out;
}

std::optional<std::size_t> find_chars(std::u32string_view needle, std::u32string_view haystack,
                                      std::size_t from) {
    // from equal to the size is allowed, where an empty needle is found at the end.
    if (from > haystack.size()) return std::nullopt;
    if (needle.empty()) return from;
    auto it = std::search(haystack.begin() + static_cast<std::ptrdiff_t>(from), haystack.end(),
                          std::boyer_moore_horspool_searcher(needle.begin(), needle.end()));
    if (it == haystack.end()) return std::nullopt;
    return static_cast<std::size_t>(it - haystack.begin());
}

std::optional<std::size_t> search_chars_ignoring_case(std::u32string_view needle,
                                                      std::u32string_view haystack, std::size_t from) {
    if (from > haystack.size()) return std::nullopt;
    std::u32string lowered;
    std::vector<std::size_t> origin; // original index of each lowered character
    lowered.reserve(haystack.size());
    origin.reserve(haystack.size() + 1);
    std::size_t lowered_from = 0;
    // The resize fills every slot a character's mapping adds with that character's index. "İx"
    // lowers to three characters with origin [0, 0, 1], so a match of "x" at lowered index 2
    // reports 1.
    for (std::size_t i = 0; i < haystack.size(); ++i) {
        if (i == from) lowered_from = lowered.size();
        append_lower(lowered, haystack[i]);
        origin.resize(lowered.size(), i);
    }
    // When from is the haystack's size, the loop never reaches i == from.
    if (from == haystack.size()) lowered_from = lowered.size();
    // Sentinel, so a match at lowered.size(), as with an empty needle, maps to haystack.size().
    origin.push_back(haystack.size());
    std::u32string lowered_needle;
    for (char32_t c : needle)
        append_lower(lowered_needle, c);
    auto at = find_chars(lowered_needle, lowered, lowered_from);
    if (!at) return std::nullopt;
    return origin[*at];
}

} // namespace plenko::formula
