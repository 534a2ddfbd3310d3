/*
 * Builds the action system's context for a dispatched action from the action alone, without
 * reading the document. summarize visits the action variant and picks a history label and a
 * resource (identity, kind, label) through small helpers that all end in labelled. action_summary
 * then puts that label and resource on a context that names the application. Identities come from
 * the resource_ids helpers, so they are the ones the resource tree uses, and counts and row
 * numbers are printed in plain decimal.
 */
#include "src/actions/action_summary.hpp"

#include <charconv>

#include "src/actions/resource_ids.hpp"
#include "src/model/cell_coord.hpp"

namespace plenko::actions {

using orvu_actions::context::ActionContext;
using orvu_actions::context::ApplicationInfo;
using orvu_actions::context::ResourceInfo;

namespace {

// Merges the lambdas in summarize into one visitor, so std::visit calls the lambda whose parameter
// matches the alternative the variant holds; an alternative with no lambda that accepts it makes
// the visit fail to compile.
template <class... F> struct Overload : F... { using F::operator()...; };
template <class... F> Overload(F...) -> Overload<F...>;

// 24 bytes hold any uint64 in decimal (at most 20 digits), so to_chars cannot run out of room and
// r.ptr marks the end of the digits; 42 gives "42".
std::string decimal(std::uint64_t n) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    return std::string(buf, r.ptr);
}

ActionContext labelled(std::string_view label, std::string id, std::string_view kind, std::string res_label) {
    ActionContext c;
    c.label = std::string(label);
    c.resource = ResourceInfo{std::move(id), std::string(kind), std::move(res_label)};
    return c;
}

ActionContext sheet(std::string_view label, std::string_view sheet_id, std::string res_label) {
    return labelled(label, sheet_resource_id(sheet_id), SHEET_KIND, std::move(res_label));
}

// The identity keeps the 0-based index while the label is 1-based: at 0 gives "Row 1". Widening to
// uint64 before adding keeps at 4294967295 from wrapping, so it gives "Row 4294967296".
ActionContext row(std::string_view label, std::string_view sheet_id, std::uint32_t at) {
    return labelled(label, row_resource_id(sheet_id, at), ROW_KIND, "Row " + decimal(std::uint64_t{at} + 1));
}

// Both the identity and the letters come from the 0-based column index.
ActionContext column(std::string_view label, std::string_view sheet_id, std::uint32_t at) {
    return labelled(label, column_resource_id(sheet_id, at), COLUMN_KIND, model::column_letters(at));
}

ActionContext chart(std::string_view label, std::string_view sheet_id, std::string_view chart_id,
                    std::string res_label) {
    return labelled(label, chart_resource_id(sheet_id, chart_id), CHART_KIND, std::move(res_label));
}

// Actions that carry no anchor cell label their thread with this default.
ActionContext thread(std::string_view label, std::string_view sheet_id, std::string_view comment_id,
                     std::string res_label = "Comment thread") {
    return labelled(label, comment_resource_id(sheet_id, comment_id), COMMENT_KIND, std::move(res_label));
}

ActionContext workbook(std::string_view label, std::string res_label) {
    return labelled(label, std::string(WORKBOOK_RESOURCE_ID), WORKBOOK_KIND, std::move(res_label));
}

// The result sets only label and resource; the application is added by action_summary.
ActionContext summarize(const PlenkoAction &action) {
    return std::visit(
        Overload{
            [](const ImportSheets &a) {
                // The resource is the whole workbook rather than each sheet; three sheets give "3
                // imported sheet(s)".
                return workbook("Import workbook", decimal(a.sheets.size()) + " imported sheet(s)");
            },
            [](const SetCell &a) { return cell_summary("Edit cell", a.sheet_id, a.col, a.row); },
            [](const SetFormat &a) { return cell_summary("Format cell", a.sheet_id, a.col, a.row); },
            [](const SetCells &a) { return range_summary("Edit range", a.sheet_id, a.cells.size()); },
            [](const SetFormats &a) { return range_summary("Format range", a.sheet_id, a.cells.size()); },
            [](const AddSheet &a) { return sheet("Add sheet", a.new_sheet_id, a.name); },
            [](const InsertSheet &a) { return sheet("Insert sheet", a.new_sheet_id, a.name); },
            [](const DeleteSheet &a) { return sheet("Delete sheet", a.sheet_id, "Sheet"); },
            [](const RenameSheet &a) { return sheet("Rename sheet", a.sheet_id, a.name); },
            [](const MoveSheet &a) { return sheet("Move sheet", a.sheet_id, "Sheet"); },
            // A copy is named by the identity it will have, not the one it was made from.
            [](const DuplicateSheet &a) { return sheet("Duplicate sheet", a.new_sheet_id, "Sheet"); },
            [](const SetSheetColor &a) { return sheet("Change sheet color", a.sheet_id, "Sheet"); },
            [](const InsertRow &a) { return row("Insert row", a.sheet_id, a.at); },
            [](const DeleteRow &a) { return row("Delete row", a.sheet_id, a.at); },
            [](const InsertColumn &a) { return column("Insert column", a.sheet_id, a.at); },
            [](const DeleteColumn &a) { return column("Delete column", a.sheet_id, a.at); },
            [](const SetDocSettings &) { return workbook("Update workbook settings", "Workbook"); },
            [](const PutChart &a) { return chart("Update chart", a.sheet_id, a.chart_id, a.title); },
            [](const DeleteChart &a) { return chart("Delete chart", a.sheet_id, a.chart_id, "Chart"); },
            [](const PutComment &a) {
                // Only adding a comment labels the thread by its anchor cell's A1 text from c0 and
                // r0; the later comment actions carry no cell and take the default label.
                return thread("Add comment", a.sheet_id, a.comment_id, model::format_a1(a.c0, a.r0));
            },
            [](const ReplyComment &a) { return thread("Reply to comment", a.sheet_id, a.comment_id); },
            [](const EditComment &a) { return thread("Edit comment", a.sheet_id, a.comment_id); },
            [](const DeleteComment &a) { return thread("Delete comment", a.sheet_id, a.comment_id); },
            [](const SetCommentResolved &a) {
                // The label follows the new state: true resolves, false reopens.
                return thread(a.resolved ? "Resolve comment" : "Reopen comment", a.sheet_id, a.comment_id);
            },
        },
        action);
}

} // namespace

// The action is not read; the context names only the application.
ActionContext action_context(std::string_view app_id, std::string_view app_name, const PlenkoAction &) {
    ActionContext c;
    c.application = ApplicationInfo{std::string(app_id), std::string(app_name)};
    return c;
}

// The application always comes from APP_DESKTOP_ID and APP_NAME, and only label and resource are
// taken over from summarize.
ActionContext action_summary(const PlenkoAction &action) {
    ActionContext c = action_context(APP_DESKTOP_ID, APP_NAME, action);
    ActionContext s = summarize(action);
    c.label = std::move(s.label);
    c.resource = std::move(s.resource);
    return c;
}

ActionContext cell_summary(std::string_view history_label, std::string_view sheet_id, std::uint32_t col,
                           std::uint32_t row) {
    return labelled(history_label, cell_resource_id(sheet_id, col, row), CELL_KIND,
                    model::format_a1(col, row));
}

// The resource is one per sheet, not per cell set, so every batch on a sheet names the same
// identity; count is printed as given, 12 giving "12 cells".
ActionContext range_summary(std::string_view history_label, std::string_view sheet_id, std::uint64_t count) {
    return labelled(history_label, sheet_range_id(sheet_id), RANGE_KIND, decimal(count) + " cells");
}

} // namespace plenko::actions
