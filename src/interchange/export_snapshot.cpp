/*
 * Turns sheets into the sparse grids the export writers take. export_snapshot evaluates a sheet's
 * raw inputs, fills in inferred formats for formula cells that have none, and passes inputs,
 * formats and values to build_sheet_grid, which decides each cell's text and number. The
 * document-level helpers read every sheet as a view and run each through export_snapshot in index
 * order.
 */
#include "src/interchange/export_snapshot.hpp"

#include "src/doc/workbook.hpp"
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
        // A cell missing from the computed values is taken as empty.
        formula::CellValue value = v != values.end() ? v->second : formula::CellValue{formula::Empty{}};
        bool is_formula = input.front() == '=';
        if (is_formula) cell.formula = input;
        const double *number = formula::as_number(value);
        // The branch order sets the precedence. A non-formula cell in Text format keeps its input
        // even when it evaluated to a number, but a formula in Text format still shows its value.
        // A typed 42 in General gives number 42 with its general text, and a formula giving text
        // shows that text.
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
    formula::ValueMap values = formula::evaluate_sheet(raw, formula::text_cells_of(formats));
    formula::FormatMap completed = formats;
    for (const auto &[coord, input] : raw) {
        // Inference reads only the explicit formats, not the ones added earlier in this loop, so
        // the result does not depend on the order in which raw is walked.
        if (input.empty() || input.front() != '=' || formats.contains(coord)) continue;
        if (auto f = formula::infer_formula_format(std::string_view(input).substr(1), formats))
            completed[coord] = *f;
    }
    return build_sheet_grid(std::move(name), raw, completed, values);
}

SheetGrid export_snapshot(const doc::SheetView &view) {
    formula::CellMap raw;
    raw.reserve(view.raw.size());
    for (const auto &[coord, text] : view.raw)
        raw.emplace(coord, text);
    return export_snapshot(view.name, raw, view.formats);
}

std::vector<doc::SheetView> collect_sheet_views(crdt::Document &doc, std::size_t count,
                                                model::Currency currency) {
    std::vector<doc::SheetView> views;
    views.reserve(count);
    // Sheets are read by index, so the views come out in sheet order.
    for (std::size_t i = 0; i < count; ++i)
        views.push_back(doc::read_sheet(doc, i, currency));
    return views;
}

std::vector<SheetGrid> sheet_views_to_grids(const std::vector<doc::SheetView> &views) {
    std::vector<SheetGrid> grids;
    grids.reserve(views.size());
    for (const auto &v : views)
        grids.push_back(export_snapshot(v));
    return grids;
}

std::vector<SheetGrid> collect_saved_sheet_grids(crdt::Document &doc, model::Currency currency) {
    return sheet_views_to_grids(collect_sheet_views(doc, doc::sheet_count(doc), currency));
}

} // namespace plenko::interchange
