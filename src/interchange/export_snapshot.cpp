#include "src/interchange/export_snapshot.hpp"

#include "src/formula/cell_value.hpp"
#include "src/formula/eval.hpp"
#include "src/model/number_display.hpp"

namespace plenko::interchange {

SheetGrid build_sheet_grid(std::string name, const formula::CellMap &raw, const formula::FormatMap &formats,
                           const formula::ValueMap &values) {
    std::vector<PlacedCell> cells;
    cells.reserve(raw.size());
    for (const auto &[coord, input] : raw) {
        if (input.empty()) continue;
        GridCell cell;
        auto f = formats.find(coord);
        if (f != formats.end()) cell.format = f->second;
        auto v = values.find(coord);
        formula::CellValue value = v != values.end() ? v->second : formula::CellValue{formula::Empty{}};
        bool is_formula = input.front() == '=';
        if (is_formula) cell.formula = input;
        const double *number = formula::as_number(value);
        if (!is_formula && cell.format.kind == model::FormatKind::Text) {
            cell.text = input; // "00123" stays as typed
        } else if (number) {
            cell.number = *number;
            cell.text = model::format_general(*number);
        } else if (is_formula) {
            cell.text = formula::value_to_text(value);
        } else {
            cell.text = input;
        }
        cells.push_back({{coord.row, coord.col}, std::move(cell)});
    }
    SheetGrid grid(std::move(name), std::move(cells));
    grid.extend_to(1, 1);
    return grid;
}

SheetGrid export_snapshot(std::string name, const formula::CellMap &raw, const formula::FormatMap &formats) {
    formula::ValueMap values = formula::evaluate_sheet(raw);
    formula::FormatMap completed = formats;
    for (const auto &[coord, input] : raw) {
        if (input.empty() || input.front() != '=' || formats.contains(coord)) continue;
        if (auto f = formula::infer_formula_format(std::string_view(input).substr(1), formats))
            completed[coord] = *f;
    }
    return build_sheet_grid(std::move(name), raw, completed, values);
}

} // namespace plenko::interchange
