/*
 * Serializes sheet grids to a JSON array with one object per sheet, holding its name, size and
 * cells, with keys in insertion order and an indent of one space.
 */
#include "src/interchange/grid_json.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

#include "src/model/number_format.hpp"
#include "src/model/text.hpp"

namespace plenko::interchange {

std::string grids_to_json(std::span<const SheetGrid> grids) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto &g : grids) {
        nlohmann::ordered_json sheet;
        // Strings are sanitized because nlohmann::json throws on invalid UTF-8 when dumping.
        sheet["name"] = model::sanitize_utf8(g.name());
        sheet["rows"] = g.row_count();
        sheet["cols"] = g.col_count();
        nlohmann::ordered_json cells = nlohmann::ordered_json::array();
        for (const auto &pc : g.cells()) {
            nlohmann::ordered_json c;
            c["col"] = pc.pos.col;
            c["row"] = pc.pos.row;
            c["text"] = model::sanitize_utf8(pc.cell.text);
            if (pc.cell.formula) c["formula"] = model::sanitize_utf8(*pc.cell.formula);
            // NaN and infinities are left out, as JSON has no literal for them; the text field
            // still holds the cell's display.
            if (pc.cell.number && std::isfinite(*pc.cell.number)) c["number"] = *pc.cell.number;
            c["format"] = model::format_spec_text(pc.cell.format);
            cells.push_back(std::move(c));
        }
        sheet["cells"] = std::move(cells);
        out.push_back(std::move(sheet));
    }
    return out.dump(1);
}

} // namespace plenko::interchange
