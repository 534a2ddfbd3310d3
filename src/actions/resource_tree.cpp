/*
 * Builds the resource tree for the workbook. Its root holds the app-wide, import and export
 * actions, with one child per sheet, and each sheet holds its selection range (for the active
 * sheet only), its charts and its comments. Input comes from a SelectionContext plus per-sheet
 * annotations, which are read from the CRDT document or supplied by a callback. Every resource is
 * assembled by chaining with_action and with_child on moved values. It also builds standalone cell
 * resources and action addresses that pair an identity text from resource_ids with an action name.
 */
#include "src/actions/resource_tree.hpp"

#include <charconv>

#include "src/actions/action_specs.hpp"
#include "src/actions/resource_ids.hpp"
#include "src/doc/annotations.hpp"
#include "src/doc/workbook.hpp"
#include "src/model/cell_coord.hpp"
#include "src/model/text.hpp"

namespace plenko::actions {

using orvu_actions::door::ActionAddress;
using orvu_actions::resource::DOCUMENT_OPERATION;
using orvu_actions::resource::new_resource;
using orvu_actions::resource::new_static_resource;
using orvu_actions::resource::VIEW_OPERATION;

namespace {

std::string decimal(std::uint64_t n) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    return std::string(buf, r.ptr);
}

// One row per workbook import or export action: name becomes the action name, label the shown
// text, and kind the interchange kind passed to path_operation_spec.
struct InterchangeSpec {
    const char *name;
    const char *label;
    InterchangeKind kind;
};
constexpr InterchangeSpec INTERCHANGE_SPECS[] = {
    {"import-csv", "Import CSV", InterchangeKind::ImportCsv},
    {"import-xlsx", "Import Excel workbook", InterchangeKind::ImportXlsx},
    {"import-ods", "Import OpenDocument spreadsheet", InterchangeKind::ImportOds},
    {"export-csv", "Export CSV", InterchangeKind::ExportCsv},
    {"export-xlsx", "Export Excel workbook", InterchangeKind::ExportXlsx},
    {"export-ods", "Export OpenDocument spreadsheet", InterchangeKind::ExportOds},
};

// An open action reveals the chart's first corner (c0, r0); the edit form shows the current title,
// type and range as its hint; delete carries the sheet position and both ids.
Resource chart_resource(Index position, const std::string &sheet_id, const ChartEntry &chart) {
    const std::string description =
        chart_description(chart.title, chart.kind, chart.c0, chart.r0, chart.c1, chart.r1);
    return new_resource(chart_resource_id(sheet_id, chart.id), std::string(CHART_KIND), chart.title)
        .with_action(operation_spec("open", "Open chart range", VIEW_OPERATION,
                                    RevealCell{sheet_id, chart.c0, chart.r0}))
        .with_action(
            edit_chart_spec({"edit", "Edit chart", "Title | type | source range", "Current: " + description},
                            position, sheet_id, chart.id))
        .with_action(
            resource_action_spec("delete", "Delete chart", DeleteChart{position, sheet_id, chart.id}));
}

// The label is the anchor in A1 text. The toggle's label and target value follow resolved: a
// resolved comment offers "Reopen comment" and sets resolved to false.
Resource comment_resource(Index position, const std::string &sheet_id, const CommentEntry &comment) {
    return new_resource(comment_resource_id(sheet_id, comment.id), std::string(COMMENT_KIND),
                        model::format_a1(comment.c0, comment.r0))
        .with_action(operation_spec("open", "Open comment anchor", VIEW_OPERATION,
                                    RevealCell{sheet_id, comment.c0, comment.r0}))
        .with_action(edit_comment_spec({"edit", "Edit comment", "Comment", "comment…"}, position, sheet_id,
                                       comment.id))
        .with_action(reply_comment_spec({"reply", "Reply to comment", "Reply", "reply…"}, position, sheet_id,
                                        comment.id))
        .with_action(
            resource_action_spec("toggle-resolved", comment.resolved ? "Reopen comment" : "Resolve comment",
                                 SetCommentResolved{position, sheet_id, comment.id, !comment.resolved}))
        .with_action(
            resource_action_spec("delete", "Delete comment", DeleteComment{position, sheet_id, comment.id}));
}

// p must index context.sheets, and build_resource_tree calls this only for positions inside that
// list.
Resource sheet_resource(const SelectionContext &context, std::size_t p, const SheetAnnotations &annotations) {
    const SheetEntry &sheet = context.sheets[p];
    const Index position = p;
    // A blank or whitespace-only name is shown as a 1-based "SheetN", so position 0 gives
    // "Sheet1".
    std::string label =
        model::trim_white_space(sheet.name).empty() ? "Sheet" + decimal(std::uint64_t{p} + 1) : sheet.name;
    Resource r =
        new_resource(sheet_resource_id(sheet.id), std::string(SHEET_KIND), std::move(label))
            .with_action(operation_spec("open", "Open sheet", VIEW_OPERATION, RevealSheet{sheet.id}));
    // Only the sheet that matches the active selection gets a range child, and its actions are
    // active.specs in their given order.
    if (context.active && context.active->sheet_id == sheet.id) {
        const ActiveSelection &active = *context.active;
        Resource range = new_resource(range_resource_id(sheet.id, active.selection), std::string(RANGE_KIND),
                                      active.selection);
        for (const auto &spec : active.specs)
            range = std::move(range).with_action(spec);
        r = std::move(r).with_child(std::move(range));
    }
    // The sheet's actions end up ordered as open, rename, delete, insert-row and insert-column.
    r = std::move(r)
            .with_action(
                rename_sheet_spec({"rename", "Rename sheet", "Name", "sheet name…"}, position, sheet.id))
            .with_action(resource_action_spec("delete", "Delete sheet", DeleteSheet{position, sheet.id}))
            .with_action(
                insert_row_spec({"insert-row", "Insert row above…", "Row", "1-based row number (e.g. 5)"},
                                position, sheet.id))
            .with_action(insert_column_spec(
                {"insert-column", "Insert column left…", "Column", "column letter (e.g. C)"}, position,
                sheet.id));
    // Chart children come before comment children, each in annotation order and after any range
    // child.
    for (const ChartEntry &chart : annotations.charts)
        r = std::move(r).with_child(chart_resource(position, sheet.id, chart));
    for (const CommentEntry &comment : annotations.comments)
        r = std::move(r).with_child(comment_resource(position, sheet.id, comment));
    return r;
}

} // namespace

// Action order is app_specs first, then the six interchange actions, then commands and new-sheet;
// new_sheet_spec receives the sheet count.
Resource workbook_resource(const SelectionContext &context) {
    Resource r = new_static_resource(WORKBOOK_RESOURCE_ID, WORKBOOK_KIND, "Workbook");
    for (const auto &spec : context.app_specs)
        r = std::move(r).with_action(spec);
    for (const InterchangeSpec &s : INTERCHANGE_SPECS)
        r = std::move(r).with_action(path_operation_spec(s.name, s.label, DOCUMENT_OPERATION, s.kind,
                                                         interchange_params(), std::string(PATH_HINT)));
    return std::move(r)
        .with_action(operation_spec("commands", "Open command palette", VIEW_OPERATION, OpenCommandPalette{}))
        .with_action(new_sheet_spec({"new-sheet", "New sheet", "Name", "sheet name…"}, context.sheet_count));
}

// With an empty callback every sheet gets empty annotations and so no chart or comment children.
// The result is always a single root.
std::vector<Resource> build_resource_tree(const SelectionContext &context,
                                          const AnnotationReader &annotations) {
    Resource workbook = workbook_resource(context);
    for (std::size_t p = 0; p < context.sheets.size(); ++p)
        workbook = std::move(workbook).with_child(
            sheet_resource(context, p, annotations ? annotations(p) : SheetAnnotations{}));
    std::vector<Resource> roots;
    roots.push_back(std::move(workbook));
    return roots;
}

// Copies each chart's fields and its kind as text, while comment threads keep only id, anchor and
// resolved state.
SheetAnnotations read_sheet_annotations(crdt::Document &doc, std::size_t position) {
    // The document's readers repair a missing or mistyped workbook root or sheet list as they go;
    // when the sheet is there, both already are, so reading it changes nothing.
    if (position >= doc::peek_sheet_count(doc)) return {};
    SheetAnnotations out;
    for (doc::SheetChart &chart : doc::read_charts(doc, position))
        out.charts.push_back({std::move(chart.id), std::move(chart.title),
                              std::string(doc::chart_kind_text(chart.kind)), chart.c0, chart.r0, chart.c1,
                              chart.r1});
    for (doc::CommentThread &thread : doc::read_comments(doc, position))
        out.comments.push_back({std::move(thread.id), thread.c0, thread.r0, thread.resolved});
    return out;
}

std::vector<Resource> build_resource_tree(const SelectionContext &context, crdt::Document &doc) {
    // Annotations are read one sheet at a time as the tree is built, using the document captured
    // for the duration of this call.
    return build_resource_tree(context, [&doc](std::size_t p) { return read_sheet_annotations(doc, p); });
}

// Stands outside the tree: a single cell resource whose only action, open, reveals that cell.
Resource cell_resource(std::string_view sheet_id, std::uint32_t col, std::uint32_t row) {
    return new_resource(cell_resource_id(sheet_id, col, row), std::string(CELL_KIND),
                        model::format_a1(col, row))
        .with_action(
            operation_spec("open", "Open cell", VIEW_OPERATION, RevealCell{std::string(sheet_id), col, row}));
}

// Pairs a resource's identity text with one of its action names; the two helpers below point at
// the "open" actions built above.
ActionAddress action_address(std::string_view resource_id, std::string_view action_name) {
    return ActionAddress{std::string(resource_id), std::string(action_name)};
}

ActionAddress sheet_open_address(std::string_view sheet_id) {
    return action_address(sheet_resource_id(sheet_id), "open");
}

ActionAddress cell_open_address(std::string_view sheet_id, std::uint32_t col, std::uint32_t row) {
    return action_address(cell_resource_id(sheet_id, col, row), "open");
}

} // namespace plenko::actions
