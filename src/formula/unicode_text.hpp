#pragma once
// Character-level text operations of the text functions. A character is a Unicode scalar value;
// positions and counts are character indices. Case mappings are ICU's full, locale-independent
// mappings ("ß" upper-cases to "SS", "İ" lower-cases to "i̇"), so a mapped text can be longer
// than its source.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plenko::formula {

// The text decoded into its characters (an ill-formed byte becomes one U+FFFD).
std::u32string to_chars(std::string_view text);
std::string from_chars(std::u32string_view chars);

std::string upper_full(std::string_view text);
std::string lower_full(std::string_view text);

// Each word's first letter upper-cased and the rest lower-cased, where a word is a run of
// Unicode Alphabetic characters: "hello wORLD" -> "Hello World", "o'neil" -> "O'Neil".
std::string proper_case(std::string_view text);

// The 0-based character index of the first occurrence of `needle` in `haystack` starting at or
// after character `from`; none when there is none. An empty needle is found at `from`.
std::optional<std::size_t> find_chars(std::u32string_view needle, std::u32string_view haystack,
                                      std::size_t from);

// As find_chars, after lower-casing both texts, with the result (and `from`) as positions in the
// original haystack: lower-casing may change a text's length, and a match that begins inside the
// expansion of one original character reports that character.
std::optional<std::size_t> search_chars_ignoring_case(std::u32string_view needle,
                                                      std::u32string_view haystack, std::size_t from);

} // namespace plenko::formula
