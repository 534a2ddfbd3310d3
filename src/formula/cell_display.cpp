/*
 * Turns each CellValue alternative into the matching display value and passes it, with the number
 * format, to the model's cell display formatter; errors go as their error_text.
 */
#include "src/formula/cell_display.hpp"

#include "src/model/cell_display.hpp"

namespace plenko::formula {

std::string cell_display_text(const CellValue &value, const model::NumberFormat &format) {
    model::DisplayValue shown;
    // Case numbers follow the variant's alternative order, so reordering CellValue's alternatives
    // changes what this switch shows.
    switch (value.index()) {
    case 0:
        shown = model::DisplayEmpty{};
        break;
    case 1:
        shown = std::get<double>(value);
        break;
    case 2:
        shown = model::DisplayText{std::get<std::string>(value)};
        break;
    case 3:
        shown = std::get<bool>(value);
        break;
    default:
        shown = model::DisplayError{error_text(std::get<CellError>(value))};
        break;
    }
    return model::format_cell_display(shown, format);
}

} // namespace plenko::formula
