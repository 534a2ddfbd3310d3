// plenko-dev eval FILE.csv: evaluates a sheet of raw cell inputs given as CSV (row i, field j is
// the cell at column j, row i) and prints the values as CSV of the same shape.
// plenko-dev eval --formats FMT.csv FILE.csv: the same, but prints each cell's display text under
// its own format (format spec texts in FMT.csv, same layout) or, for a formula cell without one,
// under the format inferred from its formula.
//
// The CSV reading and quoting here are the interchange format's rules in a few lines, kept local
// to this command.
#include <iostream>
#include <string>

#include "src/formula/cell_display.hpp"
#include "src/formula/eval.hpp"
#include "src/formula/format_inference.hpp"
#include "src/model/number_format.hpp"
#include "tools/plenko-dev/command.hpp"

namespace {

using plenko::formula::CellMap;

CellMap parse_csv(const std::string &text) {
    CellMap cells;
    std::string field;
    std::uint32_t row = 0, col = 0;
    bool quoted = false, has_content = false;
    auto store = [&] {
        if (has_content && !field.empty()) cells[{col, row}] = field;
        field.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '\n') {
            store();
            ++row;
            col = 0;
            has_content = false;
        } else if (c == '\r') {
        } else if (c == '"') {
            quoted = true;
            has_content = true;
        } else if (c == ',') {
            store();
            ++col;
            has_content = false;
        } else {
            field += c;
            has_content = true;
        }
    }
    store();
    return cells;
}

std::string quote_csv_field(const std::string &text) {
    if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The explicit formats of a CSV of spec texts; General ones are no format of their own.
plenko::formula::FormatMap parse_formats(const std::string &text) {
    plenko::formula::FormatMap formats;
    for (const auto &[coord, spec] : parse_csv(text)) {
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
    plenko::formula::FormatMap formats = parse_formats(format_text);
    CellMap cells = parse_csv(text);
    std::uint64_t max_col = 0, max_row = 0;
    for (const auto &[coord, raw] : cells) {
        max_col = std::max<std::uint64_t>(max_col, coord.col);
        max_row = std::max<std::uint64_t>(max_row, coord.row);
    }
    if ((max_col + 1) * (max_row + 1) > 100'000'000) {
        std::cerr << "the sheet spans more than 100000000 cells\n";
        return 1;
    }
    auto values = plenko::formula::evaluate_sheet(cells);
    std::string out;
    for (std::uint32_t r = 0; r <= max_row; ++r) {
        for (std::uint32_t c = 0; c <= max_col; ++c) {
            if (c > 0) out += ',';
            auto it = values.find({c, r});
            if (it == values.end()) continue;
            if (!with_formats) {
                out += quote_csv_field(plenko::formula::value_to_text(it->second));
                continue;
            }
            plenko::model::NumberFormat format;
            if (auto own = formats.find({c, r}); own != formats.end()) {
                format = own->second;
            } else if (const std::string &raw = cells.at({c, r}); raw.starts_with('=')) {
                format = plenko::formula::infer_formula_format(std::string_view(raw).substr(1), formats)
                             .value_or(plenko::model::NumberFormat::general());
            }
            out += quote_csv_field(plenko::formula::cell_display_text(it->second, format));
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
