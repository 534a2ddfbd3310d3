/*
 * Checks the resource tree. build_resource_tree turns a SelectionContext of sheets, an optional
 * active range and extra app specs into one workbook root with one child per sheet. Each sheet
 * gains a range child when it is active, plus chart and comment children from an annotation
 * source: a function of sheet position, nullptr or a crdt::Document. flatten walks the tree so
 * that a resource's actions come before those of its children. The tests pin each spec's label,
 * parameter, hint, class and flags, the payloads the specs produce, and that reading a document
 * never writes to it.
 */
#include "src/actions/resource_tree.hpp"

#include <gtest/gtest.h>

#include "src/actions/action_specs.hpp"
#include "src/actions/json.hpp"
#include "src/doc/annotations.hpp"
#include "src/doc/sheet_ops.hpp"

namespace {

using namespace plenko::actions;
using orvu_actions::params::ActionArgs;
using orvu_actions::resource::flatten;

// One flattened spec with the fields compared below; a missing parameter label or hint becomes ""
// so rows compare as plain values.
struct Row {
    std::string resource_id;
    std::string kind;
    std::string resource_label;
    std::string name;
    std::string label;
    std::string param; // the parameter's label, "" without one
    std::string hint;
    bool destructive;
    // In the expected table, operations use 1 for the import and export specs that take a path and
    // 2 for the others.
    int op_class; // 0 for action specs
    // In the expected table this is true only for action specs that take no parameter.
    bool typed;
};

// Only the first parameter is recorded, and a spec without an operation class counts as 0.
std::vector<Row> table_of(const std::vector<Resource> &roots) {
    std::vector<Row> rows;
    for (const auto &f : flatten(roots)) {
        const auto &in = f.spec.input();
        rows.push_back({f.resource_id, f.resource_kind, f.resource_label, f.spec.name(), f.spec.label(),
                        in.params.empty() ? "" : in.params[0].label, in.hint.value_or(""),
                        f.spec.is_destructive(), f.spec.operation_class().value_or(0),
                        f.spec.is_typed_action()});
    }
    return rows;
}

// Two sheets, the second with a blank name, one app-level spec, and an active range B2:D9 on s1
// that carries a sum-selection spec.
SelectionContext two_sheets() {
    SelectionContext c;
    c.sheets = {{"s1", "Budget"}, {"s2", " "}};
    c.sheet_count = 2;
    c.app_specs.push_back(operation_spec("go-to-cell", "Go to cell…", 2, GoToCell{""}));
    c.active = ActiveSelection{
        "s1", "B2:D9", {action_spec("sum-selection", "Sum selection", SetCells{0, "s1", {}})}};
    return c;
}

// Only the sheet at position 0 has annotations: chart c1, open comment k1 and resolved comment k2.
SheetAnnotations budget_annotations(std::size_t p) {
    if (p != 0) return {};
    return {{{"c1", "Sales", "column", 1, 1, 3, 8}}, {{"k1", 2, 9, false}, {"k2", 0, 0, true}}};
}

TEST(ResourceTree, EveryResourceAndSpec) {
    const auto roots = build_resource_tree(two_sheets(), budget_annotations);
    // All sheets hang under a single workbook root.
    ASSERT_EQ(roots.size(), 1u);
    const std::string path_hint = "path (omit to use the system file picker)";
    const std::string wb = "plenko.workbook", sh = "plenko.sheet", ch = "plenko.chart", co = "plenko.comment";
    // App specs come first among the workbook's actions, and a blank sheet name is shown by
    // position as "Sheet2". Annotation numbers become labels: chart columns 1..3 and rows 1..8
    // read "B2:D9", and comment k1 at column 2, row 9 reads "C10".
    const std::vector<Row> expected = {
        {wb, wb, "Workbook", "go-to-cell", "Go to cell…", "", "", false, 2, false},
        {wb, wb, "Workbook", "import-csv", "Import CSV", "Direct spreadsheet path", path_hint, false, 1,
         false},
        {wb, wb, "Workbook", "import-xlsx", "Import Excel workbook", "Direct spreadsheet path", path_hint,
         false, 1, false},
        {wb, wb, "Workbook", "import-ods", "Import OpenDocument spreadsheet", "Direct spreadsheet path",
         path_hint, false, 1, false},
        {wb, wb, "Workbook", "export-csv", "Export CSV", "Direct spreadsheet path", path_hint, false, 1,
         false},
        {wb, wb, "Workbook", "export-xlsx", "Export Excel workbook", "Direct spreadsheet path", path_hint,
         false, 1, false},
        {wb, wb, "Workbook", "export-ods", "Export OpenDocument spreadsheet", "Direct spreadsheet path",
         path_hint, false, 1, false},
        {wb, wb, "Workbook", "commands", "Open command palette", "", "", false, 2, false},
        {wb, wb, "Workbook", "new-sheet", "New sheet", "Name", "sheet name…", false, 0, false},
        {"plenko.sheet:s1", sh, "Budget", "open", "Open sheet", "", "", false, 2, false},
        {"plenko.sheet:s1", sh, "Budget", "rename", "Rename sheet", "Name", "sheet name…", false, 0, false},
        {"plenko.sheet:s1", sh, "Budget", "delete", "Delete sheet", "", "", true, 0, true},
        {"plenko.sheet:s1", sh, "Budget", "insert-row", "Insert row above…", "Row",
         "1-based row number (e.g. 5)", false, 0, false},
        {"plenko.sheet:s1", sh, "Budget", "insert-column", "Insert column left…", "Column",
         "column letter (e.g. C)", false, 0, false},
        {"plenko.range:s1:B2:D9", "plenko.range", "B2:D9", "sum-selection", "Sum selection", "", "", false, 0,
         true},
        {"plenko.chart:s1:c1", ch, "Sales", "open", "Open chart range", "", "", false, 2, false},
        {"plenko.chart:s1:c1", ch, "Sales", "edit", "Edit chart", "Title | type | source range",
         "Current: Sales | column | B2:D9", false, 0, false},
        {"plenko.chart:s1:c1", ch, "Sales", "delete", "Delete chart", "", "", true, 0, true},
        {"plenko.comment:s1:k1", co, "C10", "open", "Open comment anchor", "", "", false, 2, false},
        {"plenko.comment:s1:k1", co, "C10", "edit", "Edit comment", "Comment", "comment…", false, 0, false},
        {"plenko.comment:s1:k1", co, "C10", "reply", "Reply to comment", "Reply", "reply…", false, 0, false},
        {"plenko.comment:s1:k1", co, "C10", "toggle-resolved", "Resolve comment", "", "", false, 0, true},
        {"plenko.comment:s1:k1", co, "C10", "delete", "Delete comment", "", "", true, 0, true},
        {"plenko.comment:s1:k2", co, "A1", "open", "Open comment anchor", "", "", false, 2, false},
        {"plenko.comment:s1:k2", co, "A1", "edit", "Edit comment", "Comment", "comment…", false, 0, false},
        {"plenko.comment:s1:k2", co, "A1", "reply", "Reply to comment", "Reply", "reply…", false, 0, false},
        {"plenko.comment:s1:k2", co, "A1", "toggle-resolved", "Reopen comment", "", "", false, 0, true},
        {"plenko.comment:s1:k2", co, "A1", "delete", "Delete comment", "", "", true, 0, true},
        {"plenko.sheet:s2", sh, "Sheet2", "open", "Open sheet", "", "", false, 2, false},
        {"plenko.sheet:s2", sh, "Sheet2", "rename", "Rename sheet", "Name", "sheet name…", false, 0, false},
        {"plenko.sheet:s2", sh, "Sheet2", "delete", "Delete sheet", "", "", true, 0, true},
        {"plenko.sheet:s2", sh, "Sheet2", "insert-row", "Insert row above…", "Row",
         "1-based row number (e.g. 5)", false, 0, false},
        {"plenko.sheet:s2", sh, "Sheet2", "insert-column", "Insert column left…", "Column",
         "column letter (e.g. C)", false, 0, false},
    };
    const auto rows = table_of(roots);
    // Row counts must match first, so a missing or extra spec stops the test before the pairwise
    // checks; each failure names the resource and the spec.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row &r = rows[i], &e = expected[i];
        const std::string at = e.resource_id + " " + e.name;
        EXPECT_EQ(r.resource_id, e.resource_id) << i;
        EXPECT_EQ(r.kind, e.kind) << at;
        EXPECT_EQ(r.resource_label, e.resource_label) << at;
        EXPECT_EQ(r.name, e.name) << at;
        EXPECT_EQ(r.label, e.label) << at;
        EXPECT_EQ(r.param, e.param) << at;
        EXPECT_EQ(r.hint, e.hint) << at;
        EXPECT_EQ(r.destructive, e.destructive) << at;
        EXPECT_EQ(r.op_class, e.op_class) << at;
        EXPECT_EQ(r.typed, e.typed) << at;
    }
}

// Looks up the spec by name, runs it with the given arguments and reads its payload back as an
// action; a payload that does not decode records a failure and yields a default action.
PlenkoAction action_of(const Resource &r, std::string_view name, const ActionArgs &args = {}) {
    const auto *spec = r.find_action(name);
    EXPECT_NE(spec, nullptr) << name;
    auto action = deserialize_action(spec->execute(args).payload);
    EXPECT_TRUE(action.has_value());
    return action ? *action : PlenkoAction{};
}

// Works the same way for specs that carry an operation, run without arguments.
PlenkoOperation operation_of(const Resource &r, std::string_view name) {
    auto op = deserialize_operation(r.find_action(name)->execute().payload);
    EXPECT_TRUE(op.has_value());
    return op ? *op : PlenkoOperation{};
}

TEST(ResourceTree, ActionsCarryPositionsAndIdentities) {
    const auto roots = build_resource_tree(two_sheets(), budget_annotations);
    // A sheet's children follow the flattened order: the range, then the chart, then comments k1
    // and k2.
    const Resource &s1 = roots[0].children[0];
    const Resource &s2 = roots[0].children[1];
    const Resource &chart = s1.children[1];
    const Resource &open_thread = s1.children[2];
    const Resource &resolved_thread = s1.children[3];
    EXPECT_EQ(operation_of(s1, "open"), PlenkoOperation(RevealSheet{"s1"}));
    EXPECT_EQ(action_of(s2, "delete"), PlenkoAction(DeleteSheet{1, "s2"}));
    // Texts are converted before encoding: row "5" becomes the 0-based 4, column "c" becomes 2,
    // and " Q2 " is trimmed. Each action carries s2's position 1 together with its identity.
    EXPECT_EQ(action_of(s2, "insert-row", ActionArgs{{"value", "5"}}), PlenkoAction(InsertRow{1, "s2", 4}));
    EXPECT_EQ(action_of(s2, "insert-column", ActionArgs{{"value", "c"}}),
              PlenkoAction(InsertColumn{1, "s2", 2}));
    EXPECT_EQ(action_of(s2, "rename", ActionArgs{{"value", " Q2 "}}),
              PlenkoAction(RenameSheet{1, "s2", "Q2"}));
    EXPECT_EQ(operation_of(chart, "open"), PlenkoOperation(RevealCell{"s1", 1, 1}));
    EXPECT_EQ(action_of(chart, "delete"), PlenkoAction(DeleteChart{0, "s1", "c1"}));
    // "A1:B2" becomes columns 0..1 and rows 0..1, and the chart keeps its identity c1.
    EXPECT_EQ(action_of(chart, "edit", ActionArgs{{"value", "T | line | A1:B2"}}),
              PlenkoAction(PutChart{0, "s1", "c1", "T", "line", 0, 0, 1, 1}));
    EXPECT_EQ(operation_of(open_thread, "open"), PlenkoOperation(RevealCell{"s1", 2, 9}));
    // The toggle flips the stored state, so an open comment becomes resolved and a resolved one is
    // reopened.
    EXPECT_EQ(action_of(open_thread, "toggle-resolved"),
              PlenkoAction(SetCommentResolved{0, "s1", "k1", true}));
    EXPECT_EQ(action_of(resolved_thread, "toggle-resolved"),
              PlenkoAction(SetCommentResolved{0, "s1", "k2", false}));
    EXPECT_EQ(action_of(open_thread, "delete"), PlenkoAction(DeleteComment{0, "s1", "k1"}));
    // With a sheet_count of 2, empty text names the new sheet "Sheet3".
    EXPECT_EQ(std::get<AddSheet>(action_of(roots[0], "new-sheet", ActionArgs{{"value", ""}})).name, "Sheet3");
    EXPECT_EQ(operation_of(roots[0], "commands"), PlenkoOperation(OpenCommandPalette{}));
}

// The range child follows active.sheet_id, and a nullptr annotation source adds no chart or
// comment children.
TEST(ResourceTree, OnlyTheActiveSheetHasARange) {
    SelectionContext c = two_sheets();
    c.active->sheet_id = "s2";
    auto roots = build_resource_tree(c, nullptr);
    EXPECT_TRUE(roots[0].children[0].children.empty());
    ASSERT_EQ(roots[0].children[1].children.size(), 1u);
    EXPECT_EQ(roots[0].children[1].children[0].id, "plenko.range:s2:B2:D9");

    c.active.reset();
    roots = build_resource_tree(c, nullptr);
    for (const auto &sheet : roots[0].children)
        EXPECT_TRUE(sheet.children.empty());

    // The workbook resource alone has no children.
    const Resource wb = workbook_resource(two_sheets());
    EXPECT_TRUE(wb.children.empty());
    // Nine actions: the one app spec plus the eight built-in workbook specs listed in the first
    // test.
    EXPECT_EQ(wb.actions.size(), 9u);
}

TEST(ResourceTree, CellResourceAndAddresses) {
    // Column 27 counted from zero is AB (A..Z are 0..25 and AA is 26), and row 0 shows as 1,
    // giving "AB1".
    const Resource cell = cell_resource("s1", 27, 0);
    EXPECT_EQ(cell.id, "plenko.cell:s1:27:0");
    EXPECT_EQ(cell.kind, "plenko.cell");
    EXPECT_EQ(cell.label, "AB1");
    ASSERT_EQ(cell.actions.size(), 1u);
    EXPECT_EQ(cell.actions[0].label(), "Open cell");
    EXPECT_EQ(cell.actions[0].operation_class(), 2);
    EXPECT_EQ(operation_of(cell, "open"), PlenkoOperation(RevealCell{"s1", 27, 0}));

    EXPECT_EQ(sheet_open_address("s1"), (orvu_actions::door::ActionAddress{"plenko.sheet:s1", "open"}));
    EXPECT_EQ(cell_open_address("s1", 2, 9),
              (orvu_actions::door::ActionAddress{"plenko.cell:s1:2:9", "open"}));
    // The encoded address joins the resource id and the action name with '#'.
    EXPECT_EQ(action_address("plenko.chart:s1:c1", "edit").encode(), "plenko.chart:s1:c1#edit");
}

} // namespace

namespace {

// Annotations are read from the document by sheet identity; a commit that returns no value after
// building shows that nothing was written.
TEST(ResourceTreeDocument, ReadsAnnotationsWithoutWriting) {
    using namespace plenko;
    crdt::Document d;
    doc::append_sheet(d, "Budget", "s1");
    doc::append_sheet(d, "", "s2");
    doc::write_chart(d, 0, {"c1", "Sales", doc::ChartKind::Column, 1, 1, 3, 8});
    doc::write_comment(d, 1, {"k2", "You", "b", {}, 2, 9, 3, 11, false});
    // k1 is written after k2, so the order checked below comes from sorting, not from insertion.
    doc::write_comment(d, 1, {"k1", "You", "a", {}, 0, 0, 0, 0, true});
    d.commit();

    SelectionContext c;
    // s3 is listed in the context but absent from the document, so it gets no annotation children.
    c.sheets = {{"s1", "Budget"}, {"s2", ""}, {"s3", "not in the document"}};
    c.sheet_count = 3;
    const auto roots = build_resource_tree(c, d);
    EXPECT_FALSE(d.commit().has_value()) << "building the tree wrote to the document";

    const auto &sheets = roots[0].children;
    ASSERT_EQ(sheets.size(), 3u);
    ASSERT_EQ(sheets[0].children.size(), 1u);
    EXPECT_EQ(sheets[0].children[0].id, "plenko.chart:s1:c1");
    EXPECT_EQ(sheets[0].children[0].find_action("edit")->input().hint, "Current: Sales | column | B2:D9");
    // The empty name in the context is shown by position.
    EXPECT_EQ(sheets[1].label, "Sheet2");
    ASSERT_EQ(sheets[1].children.size(), 2u);
    EXPECT_EQ(sheets[1].children[0].id, "plenko.comment:s2:k1"); // ordered by identity
    EXPECT_EQ(sheets[1].children[0].find_action("toggle-resolved")->label(), "Reopen comment");
    EXPECT_EQ(sheets[1].children[1].label, "C10");
    EXPECT_TRUE(sheets[2].children.empty());
}

// With no workbook in the document, the sheet still comes from the context and the root is left
// without keys.
TEST(ResourceTreeDocument, ADocumentWithoutAWorkbookStaysUntouched) {
    crdt::Document d;
    SelectionContext c;
    c.sheets = {{"s1", "A"}};
    c.sheet_count = 1;
    const auto roots = build_resource_tree(c, d);
    EXPECT_EQ(roots[0].children.size(), 1u);
    EXPECT_FALSE(d.commit().has_value());
    EXPECT_TRUE(d.keys(crdt::ObjId::root())->empty());

    // A workbook root of the wrong kind is not repaired either.
    (void)d.put(crdt::ObjId::root(), "wb", crdt::Scalar::integer(7));
    // The put is committed first, so the later empty commit reflects only what building the tree
    // did.
    d.commit();
    (void)build_resource_tree(c, d);
    EXPECT_FALSE(d.commit().has_value());
}

} // namespace
