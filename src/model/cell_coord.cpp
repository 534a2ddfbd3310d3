/*
 * Converts between 0-based column and row numbers and A1 text. column_letters and column_index are
 * inverse bijective base-26 conversions. parse_a1 splits the trimmed text into a letter run and a
 * digit run, each optionally after one '$', and passes the letters to column_index; format_a1
 * joins column_letters with the 1-based row.
 */
#include "src/model/cell_coord.hpp"

#include <algorithm>

#include "src/model/text.hpp"

namespace plenko::model {

std::string column_letters(std::uint32_t col) {
    std::string out;
    std::uint32_t n = col;
    for (;;) {
        // Digits come out least significant first and are reversed at the end. The -1 at each step
        // leaves no zero digit: 26 gives 'A', then n = 26 / 26 - 1 = 0 gives 'A', reversed "AA".
        out.push_back(static_cast<char>('A' + n % 26));
        if (n <= 25) break;
        n = n / 26 - 1;
    }
    std::reverse(out.begin(), out.end());
    return out;
}

std::optional<std::uint32_t> column_index(std::string_view letters) {
    std::uint64_t value = 0;
    for (char ch : letters) {
        char up = (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
        if (up < 'A' || up > 'Z') return std::nullopt;
        // Each letter is worth 1 to 26, so "AA" is 1 * 26 + 1 = 27 and the index 26. Checking
        // after every letter keeps the next multiplication inside 64 bits.
        value = value * 26 + static_cast<std::uint64_t>(up - 'A' + 1);
        if (value > UINT32_MAX) return std::nullopt;
    }
    if (value == 0) return std::nullopt;
    return static_cast<std::uint32_t>(value - 1);
}

std::optional<CellCoord> parse_a1(std::string_view text) {
    std::string_view s = trim_white_space(text);
    if (!s.empty() && s.front() == '$') s.remove_prefix(1);
    std::size_t n = 0;
    while (n < s.size() && ((s[n] >= 'A' && s[n] <= 'Z') || (s[n] >= 'a' && s[n] <= 'z'))) ++n;
    if (n == 0) return std::nullopt;
    std::string_view letters = s.substr(0, n);
    std::string_view rest = s.substr(n);
    if (!rest.empty() && rest.front() == '$') rest.remove_prefix(1);
    if (rest.empty()) return std::nullopt;
    std::uint64_t row = 0;
    for (char ch : rest) {
        if (ch < '0' || ch > '9') return std::nullopt;
        row = row * 10 + static_cast<std::uint64_t>(ch - '0');
        // Leading zeros are accepted, so "A01" is row index 0; a row of 0 is rejected below
        // because the written row is 1-based.
        if (row > UINT32_MAX) return std::nullopt;
    }
    auto col = column_index(letters);
    if (!col || row == 0) return std::nullopt;
    return CellCoord{*col, static_cast<std::uint32_t>(row - 1)};
}

std::string format_a1(std::uint32_t col, std::uint32_t row) {
    // Adding 1 to UINT32_MAX would wrap to 0, so that row keeps its own value instead.
    std::uint32_t shown = row == UINT32_MAX ? row : row + 1;
    return column_letters(col) + std::to_string(shown);
}

}  // namespace plenko::model
