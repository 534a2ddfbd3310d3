// plenko-dev eval FILE.csv: evaluates a sheet of raw cell inputs given as CSV (row i, field j is
// the cell at column j, row i) and prints the values as CSV of the same shape.
// plenko-dev eval --formats FMT.csv FILE.csv: the same, but prints each cell's display text under
// its own format (format spec texts in FMT.csv, same layout) or, for a formula cell without one,
// under the format inferred from its formula.
//
#include <iostream>
#include <optional>
#include <string>

#include "src/formula/cell_display.hpp"
#include "src/formula/eval.hpp"
#include "src/formula/format_inference.hpp"
#include "src/interchange/csv.hpp"
#include "src/model/number_format.hpp"
#include "tools/plenko-dev/command.hpp"

namespace {

using plenko::formula::CellMap;

// The non-empty fields of a CSV text, read by the interchange reader, keyed by coordinate. This is
// no import into a workbook, so none of the import limits apply; the grid still bounds the cells.
std::optional<CellMap> read_csv_cells(const std::string &text) {
    auto grid = plenko::interchange::parse_csv(text, "eval", plenko::interchange::CsvLimits::GridOnly);
    if (!grid) {
        std::cerr << grid.error() << "\n";
        return std::nullopt;
    }
    CellMap cells;
    for (const auto &placed : grid->cells())
        if (!placed.cell.text.empty()) cells[{placed.pos.col, placed.pos.row}] = placed.cell.text;
    return cells;
}

// The explicit formats of a CSV of spec texts; General ones are no format of their own.
plenko::formula::FormatMap parse_formats(const CellMap &specs) {
    plenko::formula::FormatMap formats;
    for (const auto &[coord, spec] : specs) {
        auto f = plenko::model::parse_format_spec_usd(spec);
        if (!f.is_general()) formats[coord] = f;
    }
    return formats;
}

int run(const plenko::dev::Args &args) {
    bool with_formats = args.size() == 3 && args[0] == "--formats";
    if (args.size() != 1 && !with_formats) {
        std::cerr << "usage: plenko-dev eval [--formats FMT.csv] FILE.csv\n";
        return 2;
    }
    std::string text, format_text;
    const std::string &path = args.back();
    if (!plenko::dev::read_file(path, text) ||
        (with_formats && !plenko::dev::read_file(args[1], format_text))) {
        std::cerr << "cannot read " << (with_formats ? args[1] + " or " : "") << path << "\n";
        return 1;
    }
    auto format_specs = read_csv_cells(format_text);
    auto read_cells = read_csv_cells(text);
    if (!format_specs || !read_cells) return 1;
    plenko::formula::FormatMap formats = parse_formats(*format_specs);
    const CellMap &cells = *read_cells;
    std::uint64_t max_col = 0, max_row = 0;
    for (const auto &[coord, raw] : cells) {
        max_col = std::max<std::uint64_t>(max_col, coord.col);
        max_row = std::max<std::uint64_t>(max_row, coord.row);
    }
    if ((max_col + 1) * (max_row + 1) > 100'000'000) {
        std::cerr << "the sheet spans more than 100000000 cells\n";
        return 1;
    }
    auto values = plenko::formula::evaluate_sheet(cells, plenko::formula::text_cells_of(formats));
    std::string out;
    for (std::uint32_t r = 0; r <= max_row; ++r) {
        for (std::uint32_t c = 0; c <= max_col; ++c) {
            if (c > 0) out += ',';
            auto it = values.find({c, r});
            if (it == values.end()) continue;
            if (!with_formats) {
                out += plenko::interchange::quote_csv_field(plenko::formula::value_to_text(it->second));
                continue;
            }
            plenko::model::NumberFormat format;
            if (auto own = formats.find({c, r}); own != formats.end()) {
                format = own->second;
            } else if (const std::string &raw = cells.at({c, r}); raw.starts_with('=')) {
                format = plenko::formula::infer_formula_format(std::string_view(raw).substr(1), formats)
                             .value_or(plenko::model::NumberFormat::general());
            }
            out +=
                plenko::interchange::quote_csv_field(plenko::formula::cell_display_text(it->second, format));
        }
        out += '\n';
    }
    std::cout << out;
    return 0;
}

const plenko::dev::Command cmd{
    "eval",
    "eval [--formats FMT.csv] FILE.csv\n"
    "                      raw cell inputs as CSV -> evaluated values (or, with formats,\n"
    "                      display texts under own or inferred formats) as CSV",
    run};

} // namespace
