/*
 * Builds the error texts for import limits and implements ImportBudget, whose methods are called
 * per cell, per sheet or per cached value while a file is read. Each returns an error text once a
 * limit is passed, or nothing. Counters persist between calls, so the limits apply to the totals
 * over all calls on one object.
 */
#include "src/interchange/import_limits.hpp"

#include "src/model/cell_coord.hpp"

namespace plenko::interchange {

std::string csv_cells_message() {
    return "more than " + std::to_string(MAX_IMPORT_CELLS) + " populated cells";
}

std::string workbook_cells_message() {
    return "the workbook contains more than " + std::to_string(MAX_IMPORT_CELLS) + " populated cells";
}

std::optional<std::string> ImportBudget::check_cell_bytes(std::uint64_t input_bytes) {
    if (input_bytes > MAX_CELL_INPUT_BYTES)
        return "a cell holds more than " + std::to_string(MAX_CELL_INPUT_BYTES) + " bytes of input";
    return std::nullopt;
}

std::optional<std::string> ImportBudget::add_cell(std::uint64_t col, std::uint64_t row,
                                                  std::uint64_t input_bytes) {
    // The counter rises before any check, so a cell rejected for its position or size still
    // counts; a count error returns whatever text cells_message_ holds.
    if (++cells_ > MAX_IMPORT_CELLS) return cells_message_;
    // An index equal to MAX_COLS or MAX_ROWS is already outside the grid.
    if (col >= model::MAX_COLS || row >= model::MAX_ROWS) return std::string(OUTSIDE_GRID_MESSAGE);
    if (auto e = check_cell_bytes(input_bytes)) return e;
    return add_bytes(input_bytes);
}

// The single input is checked first, then the running total, which is raised even on the call that
// takes it over the limit.
std::optional<std::string> ImportBudget::add_bytes(std::uint64_t input_bytes) {
    if (auto e = check_cell_bytes(input_bytes)) return e;
    bytes_ += input_bytes; // at most 65536 * 32768 per import: no overflow
    if (bytes_ > MAX_IMPORT_INPUT_BYTES) return std::string("the imported cell input is larger than 8 MiB");
    return std::nullopt;
}

std::optional<std::string> ImportBudget::add_value_bytes(std::uint64_t value_bytes) {
    if (auto e = check_cell_bytes(value_bytes)) return e;
    // Cached formula values keep a total of their own, apart from bytes_, held to the same
    // MAX_IMPORT_INPUT_BYTES.
    value_bytes_ += value_bytes;
    if (value_bytes_ > MAX_IMPORT_INPUT_BYTES)
        return std::string("the cached values of the imported formulas are larger than 8 MiB");
    return std::nullopt;
}

std::optional<std::string> ImportBudget::add_sheet() {
    // The error comes from the call that takes the count past MAX_IMPORT_SHEETS, and every later
    // call returns it again.
    if (++sheets_ > MAX_IMPORT_SHEETS)
        return "the workbook contains more than " + std::to_string(MAX_IMPORT_SHEETS) + " sheets";
    return std::nullopt;
}

} // namespace plenko::interchange
