/*
 * Checks the history context built for each workbook action: its history label, its resource id,
 * kind and label, and its application. The case table covers every variant of PlenkoAction. Each
 * variant index met is marked, so a variant with no row fails.
 */
#include "src/actions/action_summary.hpp"

#include <gtest/gtest.h>

#include "src/actions/resource_ids.hpp"

namespace {

using namespace plenko::actions;

// One expected summary: the history label, then the resource id, kind and label.
struct Case {
    PlenkoAction action;
    const char *history;
    const char *id;
    const char *kind;
    const char *label;
};

TEST(ActionSummary, EveryVariant) {
    // Two default sheets, so the label can count them.
    ImportSheets import;
    import.sheets.resize(2);
    SetCells three{
        0,
        "s1",
        {CellWrite{}, CellWrite{}, CellWrite{}},
    };
    SetFormats two{1, "s1", {FormatWrite{}, FormatWrite{}}};
    // Cell labels are A1 references built from a zero-based column and row: column 27, row 0 gives
    // AB1. Named sheets and charts show their names untrimmed, sheets known only by id show Sheet,
    // and thread actions other than adding show Comment thread. A duplicate's resource id names
    // the new sheet. Row 4294967295 prints as Row 4294967296, so the one-based number does not
    // wrap.
    const std::vector<Case> cases = {
        {import, "Import workbook", "plenko.workbook", "plenko.workbook", "2 imported sheet(s)"},
        {ImportSheets{}, "Import workbook", "plenko.workbook", "plenko.workbook", "0 imported sheet(s)"},
        {SetCell{0, "s1", 27, 0, "x", std::nullopt}, "Edit cell", "plenko.cell:s1:27:0", "plenko.cell",
         "AB1"},
        {SetFormat{0, "s1", 1, 2, "general"}, "Format cell", "plenko.cell:s1:1:2", "plenko.cell", "B3"},
        {three, "Edit range", "plenko.range:s1", "plenko.range", "3 cells"},
        {SetCells{0, "s1", {}}, "Edit range", "plenko.range:s1", "plenko.range", "0 cells"},
        {two, "Format range", "plenko.range:s1", "plenko.range", "2 cells"},
        {AddSheet{" Q1 ", "n1"}, "Add sheet", "plenko.sheet:n1", "plenko.sheet", " Q1 "},
        {InsertSheet{2, std::nullopt, std::string("a"), "Ins", "n2"}, "Insert sheet", "plenko.sheet:n2",
         "plenko.sheet", "Ins"},
        {DeleteSheet{1, "s2"}, "Delete sheet", "plenko.sheet:s2", "plenko.sheet", "Sheet"},
        {RenameSheet{1, "s2", "Budget "}, "Rename sheet", "plenko.sheet:s2", "plenko.sheet", "Budget "},
        {MoveSheet{0, "s2", 3, std::nullopt, std::nullopt}, "Move sheet", "plenko.sheet:s2", "plenko.sheet",
         "Sheet"},
        {DuplicateSheet{0, "s2", "copy"}, "Duplicate sheet", "plenko.sheet:copy", "plenko.sheet", "Sheet"},
        {SetSheetColor{0, "s2", 3}, "Change sheet color", "plenko.sheet:s2", "plenko.sheet", "Sheet"},
        {InsertRow{0, "s1", 0}, "Insert row", "plenko.row:s1:0", "plenko.row", "Row 1"},
        {DeleteRow{0, "s1", 4294967295u}, "Delete row", "plenko.row:s1:4294967295", "plenko.row",
         "Row 4294967296"},
        {InsertColumn{0, "s1", 26}, "Insert column", "plenko.column:s1:26", "plenko.column", "AA"},
        {DeleteColumn{0, "s1", 0}, "Delete column", "plenko.column:s1:0", "plenko.column", "A"},
        {SetDocSettings{}, "Update workbook settings", "plenko.workbook", "plenko.workbook", "Workbook"},
        {PutChart{0, "s1", "c1", " Sales", "line", 1, 1, 3, 8}, "Update chart", "plenko.chart:s1:c1",
         "plenko.chart", " Sales"},
        {DeleteChart{0, "s1", "c1"}, "Delete chart", "plenko.chart:s1:c1", "plenko.chart", "Chart"},
        {PutComment{0, "s1", "k1", 2, 9, 3, 11, "You", "hi"}, "Add comment", "plenko.comment:s1:k1",
         "plenko.comment", "C10"},
        {ReplyComment{0, "s1", "k1", "r1", "You", "ok"}, "Reply to comment", "plenko.comment:s1:k1",
         "plenko.comment", "Comment thread"},
        {EditComment{0, "s1", "k1", "b"}, "Edit comment", "plenko.comment:s1:k1", "plenko.comment",
         "Comment thread"},
        {DeleteComment{0, "s1", "k1"}, "Delete comment", "plenko.comment:s1:k1", "plenko.comment",
         "Comment thread"},
        {SetCommentResolved{0, "s1", "k1", true}, "Resolve comment", "plenko.comment:s1:k1", "plenko.comment",
         "Comment thread"},
        {SetCommentResolved{0, "s1", "k1", false}, "Reopen comment", "plenko.comment:s1:k1", "plenko.comment",
         "Comment thread"},
    };
    // One flag per variant index; a variant never reached by a row fails the last loop and is
    // named through ACTION_NAMES.
    std::vector<bool> seen(std::variant_size_v<PlenkoAction>);
    for (const Case &c : cases) {
        const auto ctx = action_summary(c.action);
        const std::string_view name = action_name(c.action);
        seen[c.action.index()] = true;
        EXPECT_EQ(ctx.label, c.history) << name;
        // ASSERT ends the whole case, since the lines after it read through the optional.
        ASSERT_TRUE(ctx.resource) << name;
        EXPECT_EQ(ctx.resource->id, c.id) << name;
        EXPECT_EQ(ctx.resource->kind, c.kind) << name;
        EXPECT_EQ(ctx.resource->label, c.label) << name;
        ASSERT_TRUE(ctx.application) << name;
        EXPECT_EQ(ctx.application->id, APP_DESKTOP_ID);
        EXPECT_EQ(ctx.application->name, "Plenko");
    }
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_TRUE(seen[i]) << ACTION_NAMES[i];
}

// action_context carries only the given application, with an empty label and no resource.
TEST(ActionSummary, ContextHoldsOnlyTheApplication) {
    const auto ctx = action_context("org.example.Test", "Name", AddSheet{"x", "y"});
    EXPECT_EQ(ctx.label, "");
    EXPECT_FALSE(ctx.resource.has_value());
    ASSERT_TRUE(ctx.application);
    EXPECT_EQ(ctx.application->id, "org.example.Test");
    EXPECT_EQ(ctx.application->name, "Name");
}

// Resource ids join a kind prefix and the parts with colons, and numbers print in full decimal. A
// range id adds its reference after the sheet, while the sheet-wide range id has none.
TEST(ResourceIds, Forms) {
    EXPECT_EQ(sheet_resource_id("s1"), "plenko.sheet:s1");
    EXPECT_EQ(chart_resource_id("s1", "c"), "plenko.chart:s1:c");
    EXPECT_EQ(comment_resource_id("s1", "k"), "plenko.comment:s1:k");
    EXPECT_EQ(cell_resource_id("s1", 27, 0), "plenko.cell:s1:27:0");
    EXPECT_EQ(range_resource_id("s1", "B2:D9"), "plenko.range:s1:B2:D9");
    EXPECT_EQ(sheet_range_id("s1"), "plenko.range:s1");
    EXPECT_EQ(row_resource_id("s1", 4294967295u), "plenko.row:s1:4294967295");
    EXPECT_EQ(column_resource_id("s1", 16383), "plenko.column:s1:16383");
}

} // namespace
