#pragma once
// Fill series: what the fill handle writes beyond a run of source cells.
//
// The caller hands over one run (the cells of one column of the source rectangle for a fill
// down, of one row for a fill right) and how many cells to fill after it. The run is read as
// the first kind of series that fits it, tried in this order:
//   1. nothing to do (no sources, or no cells to fill);
//   2. any formula in the run: the whole run is copied with its references shifted;
//   3. numbers (no Date or Time format): counted on, or repeated when there is only one;
//   4. dates (all Date format): stepped by months when they share a day of the month and an
//      equal month step, otherwise by days; a single date advances a day per cell;
//   5. month or weekday names ("Jan", "January", "Sun", "Sunday"), continued cyclically;
//   6. texts ending in digits after one common prefix ("Item09", "Item10"), counted on with
//      the digits padded to the shortest run's width;
//   7. anything else is copied as it is.
// Everything here is pure: no document is read and nothing is kept.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "src/formula/cell_value.hpp"
#include "src/model/number_format.hpp"

namespace plenko::fill {

// One source cell as the sheet shows it.
struct SourceCell {
    std::string raw;            // the cell's input text; empty for an empty cell
    formula::CellValue value;   // Empty when the sheet has none for the cell
    model::NumberFormat format; // General when the cell has none
};

// One filled cell: the input text to write and the format to write with it (always present,
// General included).
struct FillOutput {
    std::string text;
    model::NumberFormat format;
    friend bool operator==(const FillOutput &, const FillOutput &) = default;
};

// The step from one cell of the run to the next; only matters for shifting copied formulas.
struct FillDirection {
    std::int64_t col_step = 0;
    std::int64_t row_step = 1;
};
inline constexpr FillDirection FILL_DOWN{0, 1};
inline constexpr FillDirection FILL_RIGHT{1, 0};

// The most cells one fill can write: a batch of more writes is refused as a whole, so a longer
// fill is never built. fill_series stops one output past this, enough for the caller's batch to
// pass the limit and be refused without building the rest.
inline constexpr std::uint64_t FILL_BATCH_LIMIT = 16384;

// Outputs for the `count` cells after the run; element k is for the k-th cell after it. Exactly
// `count` outputs up to FILL_BATCH_LIMIT + 1, never more.
std::vector<FillOutput> fill_series(std::span<const SourceCell> sources, std::uint64_t count,
                                    FillDirection direction);

} // namespace plenko::fill
