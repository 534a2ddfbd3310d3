/*
 * Builds the action specs the application offers for the current selection and cursor, and sorts
 * them into the selection context that the resource tree and palette list. selection_actions calls
 * selection_specs, which reads the grid's selection box, cursor and formula-view flag and the
 * view's active sheet. It resolves that sheet's identity through record_identity_at, which lines
 * up the tab names with the sheet records. Cell-list specs (formats, clear, fills) cap their lists
 * at kSpecListLimit. Nothing is stored, so each call rebuilds everything from the app's state of
 * the moment.
 */
#include "src/app/selection_context.hpp"

#include <utility>
#include <vector>

#include "src/actions/action_specs.hpp"
#include "src/actions/constructors.hpp"
#include "src/actions/encoding.hpp"
#include "src/actions/sum_selection.hpp"
#include "src/actions/validation.hpp"
#include "src/app/refresh.hpp"
#include "src/app/selection_commands.hpp"
#include "src/formula/cell_value.hpp"
#include "src/formula/reference_rewrite.hpp"
#include "src/model/cell_coord.hpp"

namespace plenko::app {

namespace {

using actions::ActionSpec;
using actions::Index;
using actions::PlenkoAction;

// Specs are built for every refresh of the palette and the resource tree, so their cell lists
// stop one past what an action accepts: a spec over a larger selection stays small and is
// refused with the validation's message when it runs.
constexpr std::uint64_t kSpecListLimit = actions::MAX_BATCH_WRITES + 1;

// Pairs every listed cell with the same format in one set-formats action; the list is used as
// given, so capping it is the caller's job.
ActionSpec formats_spec(std::string name, std::string label, Index sheet, const std::string &sheet_id,
                        const std::vector<model::CellCoord> &cells, const model::NumberFormat &format) {
    std::vector<std::pair<model::CellCoord, model::NumberFormat>> writes;
    writes.reserve(cells.size());
    for (const auto &c : cells)
        writes.emplace_back(c, format);
    return actions::action_spec(std::move(name), std::move(label),
                                actions::set_formats_action(sheet, sheet_id, writes));
}

ActionSpec format_spec(const PlenkoApp &app, Index sheet, const std::string &sheet_id, std::string name,
                       std::string label, const model::NumberFormat &format) {
    return formats_spec(std::move(name), std::move(label), sheet, sheet_id,
                        selected_cells(app.grid, kSpecListLimit), format);
}

ActionSpec clear_format_spec(const PlenkoApp &app, Index sheet, const std::string &sheet_id) {
    // Capped like the other lists: one past the batch limit, so that the spec is refused as too
    // large instead of carrying every cell of a huge selection.
    std::vector<model::CellCoord> cells = formatted_or_populated_cells(app);
    if (cells.size() > kSpecListLimit) cells.resize(kSpecListLimit);
    // The empty braces write a default-constructed NumberFormat to each formatted or populated
    // cell, which is how this spec clears them.
    return formats_spec("clear-format", "Clear formatting", sheet, sheet_id, cells, {});
}

// `down` picks both the fill direction and the spec's name and label.
ActionSpec fill_spec(const PlenkoApp &app, Index sheet, const std::string &sheet_id, bool down) {
    const auto writes =
        fill_writes(app.grid, down ? FillDirection::Down : FillDirection::Right, kSpecListLimit);
    return actions::action_spec(down ? "fill-down" : "fill-right", down ? "Fill down" : "Fill right",
                                actions::set_cells_action(sheet, sheet_id, writes));
}

} // namespace

std::string selection_label(const PlenkoApp &app) {
    return selection_label(app.grid);
}

std::string record_identity_at(const PlenkoApp &app, std::size_t index) {
    // The records skip sheets that have no identity but keep the sheets' order and names: walking
    // both lines them up, so one sheet without a record costs only its own identity.
    const auto &records = app.view.sheet_records;
    const auto &names = app.view.sheet_names;
    std::size_t r = 0;
    // Example: names [A, B, C] with records [A, C]. At i 0, A matches and r moves to 1. At i 1,
    // record C does not match B, so index 1 gets the empty string and r stays. At i 2, C matches
    // and index 2 gets C's identity. The loop also ends once every record is used, so a later
    // index, or one past the names, yields the empty string.
    for (std::size_t i = 0; i < names.size() && r < records.size(); ++i) {
        const bool own = records[r].name == names[i];
        if (i == index) return own ? records[r].identity : std::string();
        if (own) ++r;
    }
    return {};
}

std::optional<std::uint32_t> autosum_run_top(const PlenkoApp &app) {
    const auto cursor = app.grid.cursor;
    // The same run the AutoSum command finds.
    const std::uint32_t run = autosum_run_length(
        cursor.row, [&](std::uint32_t row) { return std::string(app.grid.cell_input(cursor.col, row)); });
    // The run ends just above the cursor, so cursor row 5 with a run of 3 gives top row 2,
    // covering rows 2 to 4.
    if (run == 0) return std::nullopt;
    return cursor.row - run;
}

std::vector<ActionSpec> selection_specs(const PlenkoApp &app) {
    const auto sheet = static_cast<Index>(app.view.active_sheet);
    // May be empty when the active sheet has no record; the specs are still built with it, and
    // selection_actions then drops them.
    const std::string sheet_id = record_identity_at(app, app.view.active_sheet);
    const grid::CellBox box = app.grid.selection_range();
    const auto cursor = app.grid.cursor;

    std::vector<ActionSpec> specs;
    // Chart and comment specs cover the selection's bounding box, not each selected cell; the two
    // chart specs differ only in the boolean the line chart sets.
    specs.push_back(actions::action_spec("insert-column-chart", "Create column chart from selection",
                                         actions::new_chart_action(sheet, sheet_id, "Selection chart", false,
                                                                   box.c0, box.r0, box.c1, box.r1)));
    specs.push_back(actions::action_spec(
        "insert-line-chart", "Create line chart from selection",
        actions::new_chart_action(sheet, sheet_id, "Selection chart", true, box.c0, box.r0, box.c1, box.r1)));
    specs.push_back(actions::action_spec(
        "comment-selection", "Comment on selection",
        actions::new_comment_action(sheet, sheet_id, box.c0, box.r0, box.c1, box.r1, "You", "New comment")));
    const auto sums = actions::sum_selection_writes(box.c0, box.r0, box.c1, box.r1);
    specs.push_back(actions::action_spec("sum-selection", "Sum selection",
                                         actions::set_cells_action(sheet, sheet_id, sums)));
    // Row and column commands act on the cursor's row or column, not the selection; only the two
    // deletes are marked destructive.
    specs.push_back(actions::action_spec("insert-row-active", "Insert row above",
                                         actions::InsertRow{sheet, sheet_id, cursor.row}));
    specs.push_back(actions::action_spec("delete-row-active", "Delete row",
                                         actions::DeleteRow{sheet, sheet_id, cursor.row})
                        .destructive());
    specs.push_back(actions::action_spec("insert-column-active", "Insert column left",
                                         actions::InsertColumn{sheet, sheet_id, cursor.col}));
    specs.push_back(actions::action_spec("delete-column-active", "Delete column",
                                         actions::DeleteColumn{sheet, sheet_id, cursor.col})
                        .destructive());
    specs.push_back(format_spec(app, sheet, sheet_id, "format-currency", "Format as currency",
                                model::NumberFormat::of_currency(effective_currency(app))));
    specs.push_back(format_spec(app, sheet, sheet_id, "format-percent", "Format as percent",
                                model::NumberFormat{model::FormatKind::Percent}));
    specs.push_back(clear_format_spec(app, sheet, sheet_id));
    specs.push_back(fill_spec(app, sheet, sheet_id, true));
    specs.push_back(fill_spec(app, sheet, sheet_id, false));
    if (auto top = autosum_run_top(app)) {
        // Uses the range autosum_run_top found, in the cursor's column, ending one row above the
        // cursor, so the formula never reads the cell it is written into.
        std::string formula = "=SUM(" + model::format_a1(cursor.col, *top) + ":" +
                              model::format_a1(cursor.col, cursor.row - 1) + ")";
        specs.push_back(actions::action_spec(
            "autosum-active", "AutoSum column",
            actions::set_cell_action(sheet, sheet_id, cursor.col, cursor.row, formula, std::nullopt)));
    }
    specs.push_back(
        actions::text_operation_spec({"go-to-cell", "Go to cell\u2026", "Cell reference", "e.g. B12"},
                                     orvu_actions::resource::VIEW_OPERATION,
                                     std::string(actions::OPERATION_TYPE_ID), actions::encode_go_to_cell));
    // The label follows the current flag, so the spec names what running it would do.
    specs.push_back(actions::operation_spec(
        "toggle-formula-view", app.grid.formula_view ? "Hide formulas" : "Show formulas",
        orvu_actions::resource::VIEW_OPERATION, actions::ToggleFormulaView{}));
    return specs;
}

actions::SelectionContext selection_actions(const PlenkoApp &app) {
    const std::string sheet_id = record_identity_at(app, app.view.active_sheet);
    std::vector<ActionSpec> specs = selection_specs(app);
    actions::SelectionContext context;
    // One entry per tab, in tab order; a sheet without a record is still listed, with an empty
    // identity.
    for (std::size_t i = 0; i < app.view.sheet_names.size(); ++i)
        context.sheets.push_back({record_identity_at(app, i), app.view.sheet_names[i]});
    context.sheet_count = app.view.sheet_names.size();
    // The selection's specs go under the active sheet's range; the two view operations are not
    // about the selection and stay with the workbook.
    std::vector<ActionSpec> selection_specs;
    // Matching is by name, so only these two specs become workbook-level; everything else belongs
    // to the active selection.
    for (auto &spec : specs) {
        if (spec.name() == "go-to-cell" || spec.name() == "toggle-formula-view")
            context.app_specs.push_back(std::move(spec));
        else
            selection_specs.push_back(std::move(spec));
    }
    // Without an identity for the active sheet there is no active selection, and the selection
    // specs built above are discarded.
    if (!sheet_id.empty())
        context.active = actions::ActiveSelection{sheet_id, selection_label(app), std::move(selection_specs)};
    return context;
}

} // namespace plenko::app
