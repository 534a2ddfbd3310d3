/*
 * Turns a toolbar or dropdown command code into its effect on the workbook. run_menu_command
 * switches on the code. Codes 0 to 7 become a number format through menu_command_format and go to
 * apply_selection_format. The other codes start imports or exports, add a sheet, clear formats,
 * open settings, toggle the formula view or insert an autosum. Formats reach the document as one
 * SetFormats batch through send_formats. Each command whose dispatch the document took is followed
 * by refresh_from_document before its status is written.
 */
#include "src/app/menu_commands.hpp"

#include <utility>
#include <vector>

#include "src/actions/constructors.hpp"
#include "src/actions/validation.hpp"
#include "src/app/chrome_layout.hpp"
#include "src/app/commits.hpp"
#include "src/app/refresh.hpp"
#include "src/app/selection_commands.hpp"
#include "src/app/typed_operations.hpp"
#include "src/doc/cells.hpp"

namespace plenko::app {
namespace {

using interchange::InterchangeFormat;
using model::CellCoord;

// An arg at or past N falls back to the first option: arg 9 over 4 options gives all[0].
template <typename T, std::size_t N> T option(const std::array<T, N> &all, std::uint8_t arg) {
    return arg < N ? all[arg] : all[0];
}

// One SetFormats over the cells, when there are any; false when it was refused (the status then
// says why).
bool send_formats(PlenkoApp &app, crdt::Document &doc, const std::vector<CellCoord> &cells,
                  const model::NumberFormat &format) {
    // An empty cell list counts as success with nothing sent, so callers still refresh and report.
    if (cells.empty()) return true;
    std::vector<std::pair<CellCoord, model::NumberFormat>> writes;
    writes.reserve(cells.size());
    for (const CellCoord &c : cells)
        writes.emplace_back(c, format);
    // dispatch_or_report posts a refusal itself, so callers simply stop on false.
    return dispatch_or_report(
        app, doc,
        actions::set_formats_action(app.view.active_sheet, active_sheet_identity(app, doc), writes));
}

} // namespace

model::NumberFormat menu_command_format(MenuCommand command) {
    // Code 0, and any code without a case, gives General.
    switch (command.code) {
    case 1:
        return model::NumberFormat::number();
    case 2:
        return model::NumberFormat::of_currency(option(model::ALL_CURRENCIES, command.arg));
    case 3:
        return model::NumberFormat::percent();
    case 4:
        return model::NumberFormat::date(option(model::ALL_DATE_STYLES, command.arg));
    case 5:
        return model::NumberFormat::time(option(model::ALL_TIME_CLOCKS, command.arg));
    case 6:
        return model::NumberFormat::boolean();
    case 7:
        return model::NumberFormat::text();
    default:
        return model::NumberFormat::general();
    }
}

void apply_selection_format(PlenkoApp &app, crdt::Document &doc, const model::NumberFormat &format) {
    // The typed value lands first, so the new format applies to what the user just entered.
    if (commit_open_edit(app, doc) == EditCommit::Refused) return;
    // The whole selection is checked against the batch limit before any cell is gathered, so an
    // oversized selection writes nothing rather than a part.
    if (over_batch_limit(app.grid.selected_cell_count())) {
        app.status.status = std::string(kTooManyCells);
        return;
    }
    // The batch cap is also passed as the most cells to gather.
    if (!send_formats(app, doc, selected_cells(app.grid, actions::MAX_BATCH_WRITES), format)) return;
    refresh_from_document(app, doc);
    app.status.status = "Applied " + model::format_label(format) + " to " + app.grid.selection_reference();
}

void clear_selection_format(PlenkoApp &app, crdt::Document &doc) {
    // Only the cells that hold input or a format are reset, not every cell of the selection.
    const std::vector<CellCoord> cells = formatted_or_populated_cells(app);
    if (over_batch_limit(cells.size())) {
        app.status.status = std::string(kTooManyCells);
        return;
    }
    if (!send_formats(app, doc, cells, model::NumberFormat::general())) return;
    refresh_from_document(app, doc);
    app.status.status = "Cleared format on " + app.grid.selection_reference();
}

void auto_sum(PlenkoApp &app, crdt::Document &doc) {
    const CellCoord cursor = app.grid.cursor;
    // Row 0 has no cell above it to sum.
    if (cursor.row == 0) {
        app.status.status = "Nothing above to sum";
        return;
    }
    const std::size_t sheet = app.view.active_sheet;
    // The run is measured from the raw text of the cells above the cursor on the active sheet; a
    // length of zero means there is nothing to sum.
    const std::uint32_t run = autosum_run_length(
        cursor.row, [&](std::uint32_t row) { return doc::read_cell_raw(doc, sheet, cursor.col, row); });
    if (run == 0) {
        app.status.status = "No numeric run above";
        return;
    }
    // The formula is built from the cursor's column and row and the run length, and written into
    // the cursor's own cell.
    const std::string formula = autosum_text(cursor.col, cursor.row, run);
    if (!dispatch_or_report(app, doc,
                            actions::set_cell_action(sheet, active_sheet_identity(app, doc), cursor.col,
                                                     cursor.row, formula, std::nullopt)))
        return;
    refresh_from_document(app, doc);
    app.status.status = "Inserted " + formula;
}

void open_settings_panel(PlenkoApp &app) {
    // Opening the settings closes any open dropdown and rebuilds the menu items.
    app.popups.settings_panel_open = true;
    app.popups.open_menu = kNoMenu;
    build_menu_items(app);
}

void run_menu_command(PlenkoApp &app, crdt::Document &doc, MenuCommand command) {
    switch (command.code) {
    // Codes 0 to 7 are all format commands, told apart by menu_command_format.
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
        apply_selection_format(app, doc, menu_command_format(command));
        break;
    case 8:
        add_sheet(app, doc);
        break;
    case 9:
        (void)begin_import_pick(app, InterchangeFormat::Csv);
        break;
    case 10:
        (void)begin_export_pick(app, InterchangeFormat::Csv);
        break;
    case 11:
        (void)begin_import_pick(app, InterchangeFormat::Xlsx);
        break;
    case 12:
        (void)begin_export_pick(app, InterchangeFormat::Xlsx);
        break;
    case 13:
        (void)begin_import_pick(app, InterchangeFormat::Ods);
        break;
    case 14:
        (void)begin_export_pick(app, InterchangeFormat::Ods);
        break;
    case 16:
        clear_selection_format(app, doc);
        break;
    case 17:
        open_settings_panel(app);
        break;
    case 18:
        toggle_formula_view(app);
        break;
    case 19:
        auto_sum(app, doc);
        break;
    // Code 15 and unknown codes do nothing beyond the redraw.
    default:
        break;
    }
    app.input.redraw = true;
}

} // namespace plenko::app
