#pragma once
// Sheet grids: the one form in which sheets travel between the workbook and files. Every import
// reader produces them and every export writer consumes them.
//
// A grid is sparse: it holds only the present cells, in row-major order, plus the rectangle from
// A1 that it stands for (`row_count` x `col_count`). A sheet with one input at XFD1048576 is one
// cell, never 16384 x 1048576 slots; positions without a cell are absent, never empty texts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "src/model/number_format.hpp"

namespace plenko::interchange {

// The references of a file's formula that the import could not keep (each became "#REF!"): the
// program's formulas refer only to cells of their own sheet.
struct LostReferences {
    bool other_sheet = false;
    bool other_workbook = false;
    bool table = false;

    bool any() const { return other_sheet || other_workbook || table; }
    LostReferences &operator|=(const LostReferences &o) {
        other_sheet |= o.other_sheet;
        other_workbook |= o.other_workbook;
        table |= o.table;
        return *this;
    }
    friend bool operator==(const LostReferences &, const LostReferences &) = default;
};

struct GridCell {
    // On export the display value (the general text of a number, a formula's value text, or the
    // raw input); on import the cell's text from the file.
    std::string text;
    // The formula with its leading "=", in the program's own syntax.
    std::optional<std::string> formula;
    model::NumberFormat format;
    // The exact value when the cell holds a number, so writers and the import keep every bit
    // of it whatever the text shows.
    std::optional<double> number;
    // On import, what the formula's conversion had to drop.
    LostReferences lost = {};

    friend bool operator==(const GridCell &, const GridCell &) = default;
};

// 0-based position, ordered row first.
struct GridPos {
    std::uint32_t row = 0;
    std::uint32_t col = 0;

    friend constexpr auto operator<=>(const GridPos &, const GridPos &) = default;
};

struct PlacedCell {
    GridPos pos;
    GridCell cell;

    friend bool operator==(const PlacedCell &, const PlacedCell &) = default;
};

class SheetGrid {
  public:
    SheetGrid() = default;
    explicit SheetGrid(std::string name) : name_(std::move(name)) {}
    // Takes cells in any order; of two cells at one position the later one in the list wins.
    // The rectangle covers every cell.
    SheetGrid(std::string name, std::vector<PlacedCell> cells);

    const std::string &name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }

    // Places a cell, replacing one already at that position. Cheapest in row-major order.
    void put(GridPos pos, GridCell cell);
    // Grows the rectangle to at least this many rows and columns.
    void extend_to(std::uint32_t rows, std::uint32_t cols);

    std::span<const PlacedCell> cells() const { return cells_; }
    std::size_t cell_count() const { return cells_.size(); }
    const GridCell *find(GridPos pos) const;

    // The rectangle from A1 the grid stands for; a grid without cells may still be 1 x 1.
    std::uint32_t row_count() const { return rows_; }
    std::uint32_t col_count() const { return cols_; }

    friend bool operator==(const SheetGrid &, const SheetGrid &) = default;

  private:
    std::string name_;
    std::vector<PlacedCell> cells_;
    std::uint32_t rows_ = 0;
    std::uint32_t cols_ = 0;
};

// The cells of one row of a grid, as a sub-span of its cells; callers walk rows by jumping from
// one populated row to the next, never over every coordinate.
struct GridRow {
    std::uint32_t row;
    std::span<const PlacedCell> cells;
};
std::vector<GridRow> populated_rows(const SheetGrid &grid);

} // namespace plenko::interchange
