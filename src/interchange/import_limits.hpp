#pragma once
// The limits every import reader enforces while it reads, so that no file, however it is made,
// can make a reader hold more than a bounded amount of memory or produce an import that the
// workbook would refuse later anyway.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace plenko::interchange {

inline constexpr std::uint64_t MAX_IMPORT_CELLS = 65536;
inline constexpr std::uint64_t MAX_IMPORT_SHEETS = 64;
inline constexpr std::uint64_t MAX_IMPORT_INPUT_BYTES = 8 * 1024 * 1024;
inline constexpr std::uint64_t MAX_CELL_INPUT_BYTES = 32768;
inline constexpr std::uint64_t MAX_IMPORT_FILE_BYTES = 64 * 1024 * 1024;
// A CSV grid is a rectangle from A1 on the way into the workbook.
inline constexpr std::uint64_t MAX_CSV_RECTANGLE = 1000000;

// Running counters of one import. Each check answers the error text of the first limit passed.
class ImportBudget {
  public:
    // `cells_message` is the text for passing the cell limit (CSV and workbooks word it
    // differently).
    explicit ImportBudget(std::string cells_message) : cells_message_(std::move(cells_message)) {}

    // One more cell at (col, row) whose stored input will be `input_bytes` long.
    std::optional<std::string> add_cell(std::uint64_t col, std::uint64_t row, std::uint64_t input_bytes);
    // Input bytes of a cell counted already, learnt later (a shared string resolved after the
    // sheets were read).
    std::optional<std::string> add_bytes(std::uint64_t input_bytes);
    // A cell's input grows while it is read (text arriving in pieces): checked before it is kept.
    static std::optional<std::string> check_cell_bytes(std::uint64_t input_bytes);
    // The cached value text a formula cell keeps beside its formula. It is no input, but it is
    // held too, and one shared string or one repeated cell could otherwise multiply it past any
    // memory: it has an 8 MiB budget of its own.
    std::optional<std::string> add_value_bytes(std::uint64_t value_bytes);
    std::optional<std::string> add_sheet();

    std::uint64_t cells() const { return cells_; }

  private:
    std::string cells_message_;
    std::uint64_t cells_ = 0;
    std::uint64_t bytes_ = 0;
    std::uint64_t value_bytes_ = 0;
    std::uint64_t sheets_ = 0;
};

std::string csv_cells_message();      // "more than 65536 populated cells"
std::string workbook_cells_message(); // "the workbook contains more than 65536 populated cells"
inline constexpr const char *OUTSIDE_GRID_MESSAGE = "a cell is outside the supported workbook grid";

} // namespace plenko::interchange
