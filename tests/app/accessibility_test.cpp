/*
 * Checks the accessibility tree that PlenkoApp builds over the sample workbook: the root's four
 * children (toolbar, sheet tabs, worksheet, annotations), with their labels, identities and
 * bounds, and which window of grid cells is announced. SampleApp writes the sample workbook into
 * its own document and refreshes the app's view from it. Each test then sets chrome rectangles,
 * the cursor, the viewport or lifecycle flags on the app, and reads accessibility_tree() or
 * described_window() again. cell_node finds a cell by walking the worksheet node's rows, so it
 * cannot find a cell outside the announced window.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "src/app/accessibility.hpp"
#include "src/app/opening.hpp"
#include "src/app/plenko_app.hpp"
#include "src/app/refresh.hpp"
#include "src/model/cell_coord.hpp"

namespace plenko::app {
namespace {

using orvu_ui::a11y::AccessNode;

// Flags the workbook open before refreshing, as an opening would; the worksheet node's busy state
// depends on the lifecycle flags, as FallbackWindowFormulaViewAndBusy shows.
struct SampleApp {
    PlenkoApp app;
    crdt::Document doc;
    SampleApp() {
        write_sample_workbook(doc);
        app.life.workbook_open = true;
        refresh_from_document(app, doc);
    }
};

// An unlabeled node shows as "?", so a missing label fails the comparison visibly instead of
// shrinking the list.
std::vector<std::string> labels(const std::vector<AccessNode> &nodes) {
    std::vector<std::string> out;
    for (const auto &n : nodes)
        out.push_back(n.label.value_or("?"));
    return out;
}

// Searches under root child 2, the worksheet. Rows are matched by id, which is the zero-based row
// ("E2" gives row 1), and then cells by label. It throws when the cell is outside the announced
// window, so the test fails instead of reading a wrong node.
const AccessNode &cell_node(const AccessNode &root, std::string_view a1) {
    auto coord = *model::parse_a1(a1);
    const AccessNode &sheet = root.children.at(2);
    for (const auto &row : sheet.children)
        if (row.id == coord.row)
            for (const auto &cell : row.children)
                if (cell.label == a1) return cell;
    throw std::runtime_error("no node for " + std::string(a1));
}

TEST(Accessibility, SampleWorkbookTree) {
    SampleApp s;
    auto &chrome = s.app.chrome;
    // Of these five buttons the tree announces four. The expected labels below add Show formulas,
    // Name box, Formula bar and Add sheet after them; those four come from the app, not from this
    // list.
    chrome.toolbar_buttons = {{"File", {0, 0, 40, 30}, {}, kFileMenu},
                              {"$", {40, 0, 60, 30}, {0, 0}, std::nullopt}, // a format chip: not announced
                              {"Format", {60, 0, 100, 30}, {}, kFormatMenu},
                              {"AutoSum", {100, 0, 140, 30}, {19, 0}, std::nullopt},
                              {"Settings", {140, 0, 180, 30}, {17, 0}, std::nullopt}};
    chrome.name_box_rect = {0, 30, 80, 60};
    // Only sheet 0 gets a tab rectangle, so the second tab's bounds come out as an all-zero rect.
    chrome.tab_hits = {{{10, 500, 90, 530}, 0}};
    const AccessNode root = s.app.accessibility_tree();

    EXPECT_EQ(root.role, role::kRoot);
    EXPECT_EQ(root.label, "Spreadsheet");
    EXPECT_EQ(root.description, "Editable workbook with formula bar and sheet tabs");
    ASSERT_EQ(root.children.size(), 4u);
    std::vector<std::uint8_t> roles;
    for (const auto &c : root.children)
        roles.push_back(c.role);
    EXPECT_EQ(roles, (std::vector<std::uint8_t>{role::kToolbar, role::kTabGroup, role::kWorksheet,
                                                role::kAnnotations}));

    const AccessNode &toolbar = root.children[0];
    EXPECT_EQ(labels(toolbar.children),
              (std::vector<std::string>{"File menu", "Format menu", "AutoSum", "Document settings",
                                        "Show formulas", "Name box", "Formula bar", "Add sheet"}));
    const AccessNode &name_box = toolbar.children[5];
    EXPECT_EQ(name_box.role, role::kTextField);
    EXPECT_EQ(name_box.value, "A1");
    EXPECT_EQ(name_box.identity, "plenko.name-box");
    // Recomputes the name box's node id as a 64-bit FNV-1a hash (xor each byte, then multiply)
    // over the identity string followed by one 0xff byte.
    std::uint64_t fnv = 0xcbf29ce484222325ull;
    for (unsigned char b : std::string("plenko.name-box\xff"))
        fnv = (fnv ^ b) * 0x100000001b3ull;
    EXPECT_EQ(name_box.id, fnv);
    EXPECT_EQ(name_box.bounds, (Rect{0, 30, 80, 60}));
    EXPECT_EQ(toolbar.children[2].identity, "plenko.toolbar.autosum");

    const AccessNode &tabs = root.children[1];
    ASSERT_EQ(tabs.children.size(), 2u);
    EXPECT_EQ(tabs.children[0].label, "Budget");
    EXPECT_EQ(tabs.children[0].identity, "plenko.tab:" + s.app.view.sheet_records[0].identity);
    EXPECT_TRUE(tabs.children[0].selected);
    EXPECT_EQ(tabs.children[0].bounds, (Rect{10, 500, 90, 530}));
    EXPECT_FALSE(tabs.children[1].selected);
    EXPECT_EQ(tabs.children[1].bounds, (Rect{0, 0, 0, 0}));

    // Before the first layout: 8 columns and 24 rows around the cursor on A1.
    const AccessNode &sheet = root.children[2];
    EXPECT_EQ(sheet.label, "Budget");
    EXPECT_EQ(sheet.value, "Active cell A1");
    EXPECT_EQ(
        sheet.description,
        "Worksheet; selected range A1; 48 columns by 200 rows; only the visible grid window is announced");
    EXPECT_FALSE(sheet.busy);
    // There are 25 children: the column header row followed by rows 1 to 24. So children[1] is row
    // 1, where the A1 cursor sits, and it is the only selected row.
    ASSERT_EQ(sheet.children.size(), 25u);
    const AccessNode &headers = sheet.children[0];
    // The header row's id has all bits set, which no zero-based row index reaches, so it cannot
    // collide with a row's id; row 24's id is 23.
    EXPECT_EQ(headers.id, ~std::uint64_t{0});
    EXPECT_EQ(labels(headers.children),
              (std::vector<std::string>{"Column A", "Column B", "Column C", "Column D", "Column E",
                                        "Column F", "Column G", "Column H"}));
    // position_in_set counts within the 48 columns of the extent, not within the 8 announced.
    EXPECT_EQ(headers.children[7].position_in_set, 8u);
    EXPECT_EQ(headers.children[7].set_size, 48u);
    EXPECT_EQ(sheet.children[24].label, "Row 24");
    EXPECT_EQ(sheet.children[24].id, 23u);
    EXPECT_TRUE(sheet.children[1].selected);
    EXPECT_FALSE(sheet.children[2].selected);

    const AccessNode &a1 = cell_node(root, "A1");
    EXPECT_TRUE(a1.focused);
    EXPECT_EQ(a1.description, "Column A, row 1");
    EXPECT_EQ(cell_node(root, "A2").value, "Rent");
    const auto &cells = s.app.view.sheet_records[0].cells;
    // E2 is column 4, row 1, zero-based. Its display must differ from its raw formula, or the
    // expected value below could not tell the two apart.
    auto e2 = std::find_if(cells.begin(), cells.end(),
                           [](const SearchCell &c) { return c.col == 4 && c.row == 1; });
    ASSERT_NE(e2, cells.end());
    ASSERT_NE(e2->display, e2->raw);
    const std::string e2_display = e2->display;
    // A formula cell announces its result followed by its input in parentheses.
    EXPECT_EQ(cell_node(root, "E2").value, e2_display + " (input: =SUM(B2:D2))");
    // H1 is empty in the sample, so its node has no value at all rather than an empty string.
    EXPECT_FALSE(cell_node(root, "H1").value);
    EXPECT_EQ(root.children[3].label, "Comments and charts");
}

TEST(Accessibility, FallbackWindowFormulaViewAndBusy) {
    SampleApp s;
    s.app.grid.cursor = s.app.grid.anchor = {47, 199}; // the last column and row of the default extent
    auto window = described_window(s.app);
    // The fallback window ends on the cursor at column 47, row 199, so its 8 columns are 40..47
    // and its 24 rows are 176..199.
    EXPECT_EQ(window.columns.front(), 40u);
    EXPECT_EQ(window.columns.size(), 8u);
    EXPECT_EQ(window.rows.front(), 176u);
    EXPECT_EQ(window.rows.back(), 199u);

    // Moves back to A1 so that E2 falls inside the announced window again; cell_node would throw
    // otherwise.
    s.app.grid.set_cursor(0, 0);
    s.app.grid.formula_view = true;
    auto root = s.app.accessibility_tree();
    EXPECT_EQ(cell_node(root, "E2").value, "=SUM(B2:D2)");
    // No toolbar buttons are laid out in this test, so the formula toggle is the toolbar's first
    // child. Its label names the mode it switches to.
    EXPECT_EQ(root.children[0].children[0].label, "Show calculated results");

    // Busy holds while a load has started and the workbook is not yet open; shot mode clears it.
    s.app.life.workbook_open = false;
    s.app.persistence.load_started = true;
    EXPECT_TRUE(s.app.accessibility_tree().children[2].busy);
    s.app.life.shot_mode = true;
    EXPECT_FALSE(s.app.accessibility_tree().children[2].busy);
}

TEST(Accessibility, VisibleGridWhenThereIsRoom) {
    SampleApp s;
    // After the viewport changes, rebuild_offsets must run so that grid_has_room and the visible
    // ranges use the new 400 by 300 size.
    s.app.grid.viewport = {0, 0, 400, 300};
    s.app.grid.rebuild_offsets();
    ASSERT_TRUE(s.app.grid.grid_has_room());
    auto window = described_window(s.app);
    auto cols = s.app.grid.visible_columns();
    auto rows = s.app.grid.visible_rows();
    // With room, the announced window is exactly the visible columns and rows, not the 8 by 24
    // fallback.
    EXPECT_EQ(window.columns.size(), cols.end - cols.begin);
    EXPECT_EQ(window.rows.size(), rows.end - rows.begin);
    auto root = s.app.accessibility_tree();
    // children[1] is the first data row after the header row; its bounds span the viewport's full
    // width.
    const AccessNode &row = root.children[2].children.at(1);
    EXPECT_EQ(row.bounds->x0, 0);
    EXPECT_EQ(row.bounds->x1, 400);
    EXPECT_EQ(row.children.size(), window.columns.size());
}

} // namespace
} // namespace plenko::app
