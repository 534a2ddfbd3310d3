#pragma once
// A sheet as the export writers see it: every cell with input, evaluated, with the text to show,
// its formula and its format (a formula cell without a format of its own gets the one inferred
// from what it refers to). The grid is sparse and covers the rectangle from A1 to the last cell
// with input (at least A1).

#include <cstddef>
#include <string>
#include <vector>

#include "platform/crdt/document.hpp"
#include "src/doc/cells.hpp"
#include "src/formula/eval_context.hpp"
#include "src/formula/format_inference.hpp"
#include "src/interchange/sheet_grid.hpp"

namespace plenko::interchange {

// Each raw input becomes a cell (an empty input is none): a number's value keeps its exact value
// and shows its general text, a formula shows its value's text, a Text-format cell its raw input,
// anything else its raw input. Formats without an input are not part of the grid.
SheetGrid build_sheet_grid(std::string name, const formula::CellMap &raw, const formula::FormatMap &formats,
                           const formula::ValueMap &values);

// Evaluates the sheet, adds the inferred formats of formula cells without their own, and builds
// the grid.
SheetGrid export_snapshot(std::string name, const formula::CellMap &raw, const formula::FormatMap &formats);

// The same for a sheet as read from the document.
SheetGrid export_snapshot(const doc::SheetView &view);

// One view per sheet index from 0 to count - 1, each read with the effective currency.
std::vector<doc::SheetView> collect_sheet_views(crdt::Document &doc, std::size_t count,
                                                model::Currency currency);

// Every view, in order, through export_snapshot.
std::vector<SheetGrid> sheet_views_to_grids(const std::vector<doc::SheetView> &views);

// Every sheet of a loaded saved workbook as a grid.
std::vector<SheetGrid> collect_saved_sheet_grids(crdt::Document &doc, model::Currency currency);

} // namespace plenko::interchange
