#pragma once
// A sheet as the export writers see it: every cell with input, evaluated, with the text to show,
// its formula and its format (a formula cell without a format of its own gets the one inferred
// from what it refers to). The grid is sparse and covers the rectangle from A1 to the last cell
// with input (at least A1).

#include <string>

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

} // namespace plenko::interchange
