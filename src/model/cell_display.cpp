/*
 * Turns an evaluated value into the text shown for it. std::visit picks the variant's alternative,
 * and only a double consults the number format, through number_display, which chooses a formatter
 * by the format's kind.
 */
#include "src/model/cell_display.hpp"

#include "src/model/date_time_display.hpp"
#include "src/model/number_display.hpp"

namespace plenko::model {

namespace {

std::string number_display(double x, const NumberFormat &format) {
    switch (format.kind) {
    case FormatKind::General:
    case FormatKind::Text:
        return format_general(x);
    case FormatKind::Number:
        return format_number(x, 2);
    case FormatKind::Currency:
        return format_currency(x, format.currency);
    case FormatKind::Percent:
        return format_percent(x);
    case FormatKind::Date:
        return format_date(x, format.date_style);
    case FormatKind::Time:
        return format_time(x, format.clock);
    case FormatKind::Boolean:
        // -0.0 compares equal to 0 and shows "FALSE"; NaN compares unequal to everything,
        // including 0.
        return x == 0 ? "FALSE" : "TRUE";
    }
    // Reached only for a kind value outside the listed enumerators; it falls back to the general
    // display.
    return format_general(x);
}

} // namespace

std::string format_cell_display(const DisplayValue &value, const NumberFormat &format) {
    struct Visitor {
        const NumberFormat &format;
        std::string operator()(DisplayEmpty) const { return {}; }
        std::string operator()(double x) const { return number_display(x, format); }
        std::string operator()(bool b) const { return b ? "TRUE" : "FALSE"; }
        // The view's characters are copied into the returned string, so the result does not depend
        // on what the view points at.
        std::string operator()(DisplayText t) const { return std::string(t.text); }
        std::string operator()(DisplayError e) const { return std::string(e.text); }
    };
    return std::visit(Visitor{format}, value);
}

} // namespace plenko::model
