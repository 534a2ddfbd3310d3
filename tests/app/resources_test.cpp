/*
 * Checks how the app turns resource addresses into resources, and how its resource tree, selection
 * actions and root resource follow the sample workbook and the cursor. SampleApp builds one
 * document and refreshes the app's view from it, so sheet identities come from that document. The
 * first test resolves well-formed addresses and rejects malformed, out-of-range or unknown ones.
 * The second moves the cursor, reads the tree and the AutoSum action under it, bounds the payload
 * of commands over a very large selection, and calls root_resource with its argument cases.
 */
#include <gtest/gtest.h>

#include "src/actions/constructors.hpp"
#include "src/actions/resource_ids.hpp"
#include "src/app/opening.hpp"
#include "src/app/plenko_app.hpp"
#include "src/app/refresh.hpp"
#include "src/app/selection_context.hpp"
#include "src/model/cell_coord.hpp"

namespace plenko::app {
namespace {

using orvu_actions::resource::Resource;

// The constructor's order matters: the document is written first, the workbook is marked open, and
// only then is the view refreshed, so sheet_records is filled before id() reads it.
struct SampleApp {
    PlenkoApp app;
    crdt::Document doc;
    SampleApp() {
        write_sample_workbook(doc);
        app.life.workbook_open = true;
        refresh_from_document(app, doc);
    }
    // at() throws when the workbook has fewer than i + 1 sheets, so a wrong sheet index fails the
    // test instead of reading past the end.
    std::string id(std::size_t i) const { return app.view.sheet_records.at(i).identity; }
};

TEST(Resources, AddressesResolveOnlyToWhatExists) {
    SampleApp s;
    const std::string budget = s.id(0);
    // The address is the sheet identity, then a zero-based column and row: 3:4 is column D, row 5,
    // which the label "D5" below confirms.
    auto cell = s.app.resolve_address(s.doc, "plenko.cell:" + budget + ":3:4");
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->id, actions::cell_resource_id(budget, 3, 4));
    EXPECT_EQ(cell->label, "D5");
    ASSERT_EQ(cell->actions.size(), 1u);
    EXPECT_EQ(cell->actions[0].name(), "open");

    // Each entry must fail to resolve: a column or row index out of range, an extra part, a
    // non-numeric or empty part, an unknown sheet, a range other than the A1 one accepted below, a
    // chart, and text with no known prefix.
    for (const std::string &bad : std::vector<std::string>{
             "plenko.cell:" + budget + ":16384:0", "plenko.cell:" + budget + ":0:1048576",
             "plenko.cell:" + budget + ":3:4:5", "plenko.cell:" + budget + ":x:4",
             "plenko.cell:" + budget + ":3:", "plenko.cell:nosuchsheet:3:4", "plenko.sheet:nosuchsheet",
             "plenko.range:" + budget + ":B2", "plenko.chart:" + budget + ":c1", "something else"})
        EXPECT_FALSE(s.app.resolve_address(s.doc, bad)) << bad;

    auto workbook = s.app.resolve_address(s.doc, "plenko.workbook");
    ASSERT_TRUE(workbook);
    EXPECT_EQ(workbook->label, "Workbook");
    // Sheet 1 is the sample workbook's second sheet, so its label is "Sales".
    auto sheet = s.app.resolve_address(s.doc, "plenko.sheet:" + s.id(1));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->label, "Sales");
    auto range = s.app.resolve_address(s.doc, "plenko.range:" + budget + ":A1");
    ASSERT_TRUE(range);
    EXPECT_EQ(range->kind, "plenko.range");
}

TEST(Resources, TreeAndRootFollowTheSelection) {
    SampleApp s;
    // set_cursor takes a zero-based column, then row: (1, 7) is B8.
    s.app.grid.set_cursor(1, 7); // B8, under the B2:B7 run of numbers and a total
    auto tree = s.app.resource_tree(s.doc);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->id, "plenko.workbook");
    // One child per sheet of the sample workbook, and the workbook level offers go-to and formula
    // view but not fill-down.
    ASSERT_EQ(tree->children.size(), 2u);
    EXPECT_TRUE(tree->find_action("go-to-cell"));
    EXPECT_TRUE(tree->find_action("toggle-formula-view"));
    EXPECT_FALSE(tree->find_action("fill-down"));
    const Resource &budget = tree->children[0];
    ASSERT_EQ(budget.children.size(), 1u);
    const Resource &range = budget.children[0];
    EXPECT_EQ(range.id, "plenko.range:" + s.id(0) + ":B8");
    EXPECT_FALSE(range.find_action("go-to-cell"));
    const auto *autosum = range.find_action("autosum-active");
    ASSERT_TRUE(autosum);
    // AutoSum's payload carries the sum of the numbers above the cursor, B2 through B7.
    EXPECT_NE(autosum->execute().payload.find("=SUM(B2:B7)"), std::string::npos);
    EXPECT_TRUE(tree->children[1].children.empty());

    // Text above the cursor, or row 1, offers no AutoSum.
    for (auto [col, row] : {std::pair{0u, 2u}, std::pair{1u, 0u}, std::pair{1u, 1u}}) {
        // (0, 2) is A3, (1, 0) is B1 and (1, 1) is B2; none of them gets an AutoSum top row.
        s.app.grid.set_cursor(col, row);
        EXPECT_FALSE(autosum_run_top(s.app)) << col << "," << row;
    }

    // A selection over the batch limit still offers the format and fill commands, each carrying
    // at most one cell more than an action accepts (refused when run), never the whole selection.
    s.app.grid.select_range(0, 0, model::MAX_COLS - 1, 2000);
    auto context = selection_actions(s.app);
    ASSERT_TRUE(context.active);
    for (const auto &spec : context.active->specs)
        if (spec.name() == "format-currency" || spec.name() == "fill-down" || spec.name() == "clear-format") {
            // 4 << 20 is 4,194,304 bytes; a payload under that shows the whole 16384-wide,
            // 2001-row selection was not packed into it.
            EXPECT_LT(spec.execute().payload.size(), std::size_t{4} << 20) << spec.name();
        }

    // Only this pair of arguments yields the workbook, with no children and marked complete; a
    // workbook id as the first argument, or nullopt as the second, yields nothing.
    auto root = s.app.root_resource(std::nullopt, std::string());
    ASSERT_EQ(root.resources.size(), 1u);
    EXPECT_EQ(root.resources[0].id, "plenko.workbook");
    EXPECT_TRUE(root.resources[0].children.empty());
    EXPECT_TRUE(root.complete);
    EXPECT_TRUE(s.app.root_resource(std::string("plenko.workbook"), std::string()).resources.empty());
    EXPECT_TRUE(s.app.root_resource(std::nullopt, std::nullopt).resources.empty());
}

} // namespace
} // namespace plenko::app
