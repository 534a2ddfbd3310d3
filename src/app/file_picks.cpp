#include "src/app/file_picks.hpp"

#include <string>

namespace plenko::app {
namespace {

std::string format_name(interchange::InterchangeFormat format) {
    switch (format) {
    case interchange::InterchangeFormat::Csv:
        return "CSV";
    case interchange::InterchangeFormat::Xlsx:
        return "Excel";
    case interchange::InterchangeFormat::Ods:
        return "Calc";
    }
    return "CSV";
}

} // namespace

// Placeholders until the pickers and jobs are joined to the menus: they only say what was asked.
void begin_import_pick(PlenkoApp &app, interchange::InterchangeFormat format) {
    app.status.status = "Import " + format_name(format) + " is not available yet";
    app.input.redraw = true;
}

void begin_export_pick(PlenkoApp &app, crdt::Document &, interchange::InterchangeFormat format) {
    app.status.status = "Export " + format_name(format) + " is not available yet";
    app.input.redraw = true;
}

} // namespace plenko::app
