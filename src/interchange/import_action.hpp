#pragma once
// Turning the sheet grids of an import into the one ImportSheets action that brings them into
// the workbook: each present cell becomes a cell write whose raw input is what the program
// would store had the user typed the cell's text, and each grid a new sheet with a fresh
// identity.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/actions/action.hpp"
#include "src/interchange/sheet_grid.hpp"
#include "src/model/number_format.hpp"

namespace plenko::interchange {

// One cell of an import as it will be written.
struct ImportRecord {
    std::string raw;
    std::uint32_t col = 0;
    std::uint32_t row = 0;
    std::optional<model::NumberFormat> format; // none for General

    friend bool operator==(const ImportRecord &, const ImportRecord &) = default;
};

// A formula that refers to another sheet, a table or another file cannot be kept: the conversion
// left "#REF!" in it. When the file stores a value for it, that value is imported as though the
// cell held it alone (its format detected from it), rather than a formula that shows an error.
bool imported_as_value(const GridCell &cell);
// How many cells of the grids `imported_as_value` imports.
std::uint64_t formulas_imported_as_values(std::span<const SheetGrid> grids);
// Every kind of reference the formulas imported as their values lost, together.
LostReferences lost_by_formulas_imported_as_values(std::span<const SheetGrid> grids);

// The formulas that lost references and have no value in the file to be imported as: they are
// kept with "#REF!" in place of what they referred to, and show an error.
struct FormulasNotKept {
    std::uint64_t count = 0;
    LostReferences why; // every kind of reference they lost, together
};
FormulasNotKept formulas_not_kept(std::span<const SheetGrid> grids);

// A cell's record:
// - raw: the formula when there is one (and it is not imported as its value); else a number's exact value as
// typed-number text (so no
//   digit of it is lost); else what typed-input parsing makes of the text when the cell is
//   General ("1,234.50" is stored as 1234.5 and computes), or the text itself when the cell has
//   a format of its own (a Text cell "00123" stays "00123");
// - format: the cell's own format, or, for a General cell, the format typed-input parsing
//   detects from its text (for a formula, from its cached value, never from the formula);
//   General becomes none, and a formula cell is never given the Text format.
ImportRecord import_record(const GridCell &cell, std::uint32_t col, std::uint32_t row,
                           model::Currency document_currency);

// The sheet of an import: the name when it holds something other than white space (untrimmed),
// else "Imported"; the identity given; the records sorted by row, then column, as cell writes.
actions::ImportedSheet build_imported_sheet(std::string_view name, std::vector<ImportRecord> records,
                                            std::string sheet_id);

struct ImportPlan {
    actions::ImportSheets action;
    std::uint64_t cells = 0; // the number of cells written
};

// Every grid, in order, as one new sheet with an identity from `new_id` (a fresh random UUID by
// default). More than 65,536 cells over all grids: "the workbook contains more than 65536
// populated cells", before anything is built.
std::expected<ImportPlan, std::string> import_plan(std::span<const SheetGrid> grids,
                                                   model::Currency document_currency,
                                                   const std::function<std::string()> &new_id = {});

// The ImportSheets action of an import: import_plan's action, or its error text.
std::expected<actions::ImportSheets, std::string> import_sheets_action(std::span<const SheetGrid> grids,
                                                                       model::Currency document_currency);

} // namespace plenko::interchange
