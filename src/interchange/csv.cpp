/*
 * Reads CSV text into one sparse sheet grid and writes a grid back as CSV. parse_csv walks the
 * bytes in a quoted or unquoted state and grows one field at a time. It hands each finished field,
 * with its column and row, to CsvCellSink, which drops empty fields, enforces the limits CsvLimits
 * selects and collects the placed cells for the grid built at the end. import_csv and export_csv
 * wrap the parser and the writer with capped file reading and FileWriter. write_csv walks the
 * grid's cells row by row, pads every row with commas to the grid's width and flushes its buffer
 * to the caller's sink in pieces.
 */
#include "src/interchange/csv.hpp"

#include <algorithm>

#include "src/interchange/file_io.hpp"
#include "src/interchange/import_limits.hpp"
#include "src/interchange/number_text.hpp"
#include "src/model/cell_coord.hpp"
#include "src/model/text.hpp"

namespace plenko::interchange {

namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";

// Collects parsed fields as cells; store is called at each field end in reading order, so cells
// are appended by row and then by column.
class CsvCellSink {
  public:
    explicit CsvCellSink(CsvLimits limits) : limits_(limits) {}

    // On success the field is moved into a new cell and left empty for the next field; on an error
    // nothing is stored. The rectangle comes from the largest column and row seen so far, not from
    // one cell: a cell at column 999 of row 0 and one at column 0 of row 999 together need 1000 *
    // 1000 cells.
    std::optional<std::string> store(std::string &field, std::uint64_t col, std::uint64_t row) {
        if (field.empty()) return std::nullopt;
        if (limits_ == CsvLimits::GridOnly) {
            if (col >= model::MAX_COLS || row >= model::MAX_ROWS) return std::string(OUTSIDE_GRID_MESSAGE);
        } else {
            // The budget keeps a running total over every stored cell, and its error is returned
            // before this cell is kept.
            if (auto e = budget_.add_cell(col, row, field.size())) return e;
            max_col_ = std::max(max_col_, col);
            max_row_ = std::max(max_row_, row);
            std::uint64_t need = (max_col_ + 1) * (max_row_ + 1); // both within the grid: no overflow
            if (need > MAX_CSV_RECTANGLE)
                return "CSV dimensions require " + std::to_string(need) + " cells, above the " +
                       std::to_string(MAX_CSV_RECTANGLE) + " import limit";
        }
        GridCell cell;
        cell.text = std::move(field);
        cells_.push_back(
            {{static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(col)}, std::move(cell)});
        // A moved-from string is valid but unspecified; clearing it makes sure the next field
        // starts empty.
        field.clear();
        return std::nullopt;
    }
    std::vector<PlacedCell> take() { return std::move(cells_); }

  private:
    CsvLimits limits_;
    ImportBudget budget_{csv_cells_message()};
    std::vector<PlacedCell> cells_;
    // Both stay zero until the first cell, so the rectangle always includes A1.
    std::uint64_t max_col_ = 0;
    std::uint64_t max_row_ = 0;
};

// Declared here so quote_csv_field can call it before its definition further down.
std::string always_quoted(std::string_view text);

// The same four bytes that end or open a field in parse_csv, so a field quoted only when it holds
// one reads back unchanged.
bool needs_quotes(std::string_view text) {
    return text.find_first_of(",\"\n\r") != std::string_view::npos;
}

} // namespace

std::expected<SheetGrid, std::string> parse_csv(std::string_view text, std::string name, CsvLimits limits) {
    // Only one mark is dropped; a second one stays at the start of the first field's text.
    if (text.starts_with(BOM)) text.remove_prefix(BOM.size());
    if (!model::is_valid_utf8(text)) return std::unexpected(std::string("the file is not valid UTF-8 text"));

    // A field is checked while it grows, so an import never holds one past the cell limit.
    auto check_field = [limits](std::uint64_t bytes) -> std::optional<std::string> {
        if (limits == CsvLimits::GridOnly) return std::nullopt;
        return ImportBudget::check_cell_bytes(bytes);
    };
    CsvCellSink sink(limits);
    std::string field;
    // Counted in 64 bits so a long run of commas or LFs cannot wrap before the sink checks the
    // coordinates.
    std::uint64_t row = 0, col = 0;
    // True between an opening quote and the quote that closes it; a quote may open inside a field,
    // so a"b,c"d reads as the single field ab,cd.
    bool quoted = false;
    std::size_t i = 0;
    const std::size_t n = text.size();
    // Every special character is ASCII, so walking bytes walks the scalars of valid UTF-8.
    while (i < n) {
        if (quoted) {
            // Copies the whole run up to the next quote at once. With no closing quote the run
            // reaches the end of the text and the final store below keeps it, so an unterminated
            // quote puts everything after it into one field.
            std::size_t q = text.find('"', i);
            std::size_t end = q == std::string_view::npos ? n : q;
            if (auto e = check_field(field.size() + (end - i))) return std::unexpected(*e);
            field.append(text.substr(i, end - i));
            i = end;
            if (i < n) {
                // A doubled quote gives one literal quote and stays quoted; a single quote ends
                // the quoted part but not the field, so "ab"c gives abc.
                if (i + 1 < n && text[i + 1] == '"') {
                    field.push_back('"');
                    i += 2;
                } else {
                    quoted = false;
                    ++i;
                }
            }
        } else {
            std::size_t end = text.find_first_of(",\"\n\r", i);
            if (end == std::string_view::npos) end = n;
            if (auto e = check_field(field.size() + (end - i))) return std::unexpected(*e);
            field.append(text.substr(i, end - i));
            i = end;
            if (i < n) {
                char c = text[i++];
                if (c == '"') {
                    quoted = true;
                } else if (c == ',') {
                    // A comma stores the field even when it is empty; the sink drops empty ones
                    // but col still advances, so ",x" puts x in column 1.
                    if (auto e = sink.store(field, col, row)) return std::unexpected(*e);
                    ++col;
                } else if (c == '\n') {
                    // An LF ends the field and the row. Because a CR outside quotes is dropped, CR
                    // LF reads as LF, and a lone CR between a and b just gives the field ab.
                    if (auto e = sink.store(field, col, row)) return std::unexpected(*e);
                    ++row;
                    col = 0;
                } // a CR outside quotes is dropped
            }
        }
        // The checks before each append cover the copied runs; this one also covers the escaped
        // quote, which is pushed one byte past what was checked.
        if (auto e = check_field(field.size())) return std::unexpected(*e);
    }
    // The last field has no terminator; after a final LF it is empty, so it adds no cell and no
    // extra row.
    if (auto e = sink.store(field, col, row)) return std::unexpected(*e);

    SheetGrid grid(std::move(name), sink.take());
    // An empty input still gives a grid of at least one row and one column.
    grid.extend_to(1, 1);
    return grid;
}

// For a/b/data.csv the name is data; an empty stem or one that is not valid UTF-8 falls back to
// the fixed name.
std::string imported_sheet_name(const std::filesystem::path &path) {
    std::string stem = path.stem().string();
    if (stem.empty() || !model::is_valid_utf8(stem)) return "Imported";
    return stem;
}

// Reads at most MAX_IMPORT_FILE_BYTES and parses with the default Import limits; any failure
// passes its message through unchanged.
std::expected<std::vector<SheetGrid>, std::string> import_csv(const std::filesystem::path &path) {
    auto bytes = read_file_capped(path, MAX_IMPORT_FILE_BYTES);
    if (!bytes) return std::unexpected(bytes.error());
    auto grid = parse_csv(*bytes, imported_sheet_name(path));
    if (!grid) return std::unexpected(grid.error());
    std::vector<SheetGrid> grids;
    grids.push_back(std::move(*grid));
    return grids;
}

// Example: a,b becomes "a,b" and say "hi" becomes "say ""hi"""; text without any of the four bytes
// is returned as it is.
std::string quote_csv_field(std::string_view text) {
    if (!needs_quotes(text)) return std::string(text);
    return always_quoted(text);
}

namespace {

std::string always_quoted(std::string_view text) {
    std::string out;
    // The reserve fits a field without quotes; each inner quote is written twice and grows the
    // string past it.
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

} // namespace

// Relies on cells() being ordered by row and then by column: next only moves forward, and a row
// takes cells only while their row equals r.
void write_csv(const SheetGrid &grid, const std::function<void(std::string_view)> &sink) {
    constexpr std::size_t FLUSH_AT = 1 << 16;
    std::string buf;
    auto cells = grid.cells();
    std::size_t next = 0;
    const std::uint64_t cols = grid.col_count();
    for (std::uint32_t r = 0; r < grid.row_count(); ++r) {
        std::uint64_t commas = 0; // separators written in this row so far
        for (; next < cells.size() && cells[next].pos.row == r; ++next) {
            const auto &pc = cells[next];
            // Writes the separators between the previous cell and this one, since commas holds the
            // last cell's column. In a 5-column row with cells in columns 0 and 3, this writes 0
            // and then 3 commas, and the padding below adds 5 - 1 - 3 = 1.
            buf.append(pc.pos.col - commas, ',');
            commas = pc.pos.col;
            std::string field = cell_value_text(pc.cell);
            // A text that starts the file with a byte-order mark would lose it when read back.
            if (pc.pos.row == 0 && pc.pos.col == 0 && field.starts_with(BOM))
                buf += always_quoted(field);
            else
                buf += quote_csv_field(field);
            // Flushing between cells keeps the buffer near FLUSH_AT however many cells a row
            // holds.
            if (buf.size() >= FLUSH_AT) {
                sink(buf);
                buf.clear();
            }
        }
        // Pads the row to cols fields; a row without cells gets cols - 1 commas and a zero-width
        // grid gets none.
        if (cols > 0) buf.append(cols - 1 - commas, ',');
        buf.push_back('\n');
        if (buf.size() >= FLUSH_AT) {
            sink(buf);
            buf.clear();
        }
    }
    if (!buf.empty()) sink(buf);
}

std::string write_csv(const SheetGrid &grid) {
    std::string out;
    write_csv(grid, [&](std::string_view piece) { out.append(piece); });
    return out;
}

// Only the first grid is written. If the open fails, FileWriter writes nothing and finish returns
// the open's error.
std::expected<void, std::string> export_csv(const std::filesystem::path &path,
                                            std::span<const SheetGrid> grids) {
    if (grids.empty()) return std::unexpected(std::string("there is no active sheet to export"));
    FileWriter out(path);
    write_csv(grids.front(), [&](std::string_view piece) { out.write(piece); });
    return out.finish();
}

} // namespace plenko::interchange
