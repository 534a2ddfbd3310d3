#pragma once
// Cell coordinates and A1 references.
//
// Every cell is addressed by a 0-based (column, row) pair of unsigned 32-bit numbers, the column
// first everywhere. The conversions here accept any u32 coordinate; the grid limits are enforced
// where coordinates enter the workbook (validation, row/column edits, imports).

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plenko::model {

inline constexpr std::uint32_t MAX_COLS = 16384;
inline constexpr std::uint32_t MAX_ROWS = 1048576;

struct CellCoord {
    std::uint32_t col = 0;
    std::uint32_t row = 0;

    friend constexpr auto operator<=>(const CellCoord&, const CellCoord&) = default;
};

// The coordinate of a single-cell A1 reference such as "B3", " $B$12 " or "aa10"; none when the
// text is not one. Unicode white space around the reference is ignored.
std::optional<CellCoord> parse_a1(std::string_view text);

// "A1" text without absolute markers; the 1-based row saturates at 4294967295.
std::string format_a1(std::uint32_t col, std::uint32_t row);
inline std::string format_a1(CellCoord c) { return format_a1(c.col, c.row); }

// Bijective base-26 letters of a 0-based column: 0 "A", 25 "Z", 26 "AA", 16383 "XFD".
std::string column_letters(std::uint32_t col);

// 0-based index of a run of ASCII column letters (either case); none when empty, not letters,
// or past u32.
std::optional<std::uint32_t> column_index(std::string_view letters);

}  // namespace plenko::model
