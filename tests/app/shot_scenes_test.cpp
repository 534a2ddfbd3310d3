// Each screenshot scene leaves the application as its stage says, on the sample workbook.
#include <gtest/gtest.h>

#include "platform/orvu_ui/state.hpp"
#include "src/app/plenko_app.hpp"
#include "src/app/shot_scenes.hpp"
#include "src/app/status_line.hpp"
#include "src/doc/annotations.hpp"
#include "src/model/cell_coord.hpp"

namespace plenko::app {
namespace {

// Builds a fresh app in shot mode and polls one frame before applying the named scene. The scene
// then edits the document that the state holds.
struct Shot {
    PlenkoApp app;
    orvu_ui::state::State state;
    explicit Shot(std::string_view scene) {
        app.life.shot_mode = true;
        app.poll_frame(state);
        apply_shot_scene(app, state.document(), scene);
    }
    // Parses an A1 reference and returns that cell's raw input text, not its computed value.
    std::string raw(std::string_view a1) {
        auto c = model::parse_a1(a1).value();
        return std::string(app.grid.cell_input(c.col, c.row));
    }
};

TEST(ShotScenes, EditorScenes) {
    Shot editing("editing");
    ASSERT_TRUE(editing.app.grid.editor);
    // The editing scene opens the editor on E2 (column 4, row 1) with its SUM formula.
    EXPECT_EQ(editing.app.grid.cursor, (model::CellCoord{4, 1}));
    EXPECT_EQ(editing.app.grid.editor->text, "=SUM(B2:D2)");

    Shot point("pointmode");
    ASSERT_TRUE(point.app.grid.editor);
    EXPECT_EQ(point.app.grid.editor->text, "=B2+C2");
    // A caret at character 6 is the end of the six-character "=B2+C2".
    EXPECT_EQ(point.app.grid.editor_caret_char(), std::optional<std::size_t>(6));
    EXPECT_EQ(point.app.grid.cursor, (model::CellCoord{2, 9}));
    EXPECT_FALSE(point.app.grid.point_dragging);

    Shot bar("fbarselect");
    // The formula bar scene selects characters 5 to 10 of the editor text.
    EXPECT_EQ(bar.app.grid.editor_selection_chars(),
              (std::optional<std::pair<std::size_t, std::size_t>>{{5, 10}}));
}

TEST(ShotScenes, SelectionAndPopupScenes) {
    Shot summary("summary");
    EXPECT_EQ(summary.app.grid.selection_reference(), "B2:B6");
    // The summary scene pins its status so it stays in place, and the line includes a Sum.
    EXPECT_TRUE(summary.app.status.status_pinned);
    EXPECT_NE(summary.app.status.status_line.find("Sum"), std::string::npos)
        << summary.app.status.status_line;

    Shot multi("multiselect");
    EXPECT_EQ(multi.app.grid.all_ranges().size(), 2u);
    // With two ranges, the reference shows a cell count rather than an A1 range.
    EXPECT_EQ(multi.app.grid.selection_reference(), "11 cells");

    Shot tabs("tabmenu");
    EXPECT_EQ(tabs.app.popups.popup, std::optional<TabPopup>(TabPopup{0}));

    Shot palette("commandpalette");
    EXPECT_TRUE(palette.app.popups.palette.is_open());

    Shot scrolled("scrollbars");
    EXPECT_GT(scrolled.app.grid.scroll_y, 0.0);

    Shot loading("loading");
    EXPECT_TRUE(loading.app.status.loading_overlay);

    Shot file("file");
    EXPECT_EQ(file.app.popups.open_menu, kFileMenu);
    // Scene names match exactly, so "File" applies no scene: no menu opens and no editor starts.
    Shot none("File"); // names are exact
    EXPECT_EQ(none.app.popups.open_menu, kNoMenu);
    EXPECT_FALSE(none.app.grid.editor);
}

TEST(ShotScenes, ScenesThatEdit) {
    Shot fill("fillseries");
    // Numbers, day names and "Task n" each continue as a series down to row 21.
    for (auto [cell, text] : std::vector<std::pair<std::string, std::string>>{{"B18", "3"},
                                                                              {"B21", "6"},
                                                                              {"C17", "Tue"},
                                                                              {"C21", "Sat"},
                                                                              {"D17", "Task 2"},
                                                                              {"D21", "Task 6"}})
        EXPECT_EQ(fill.raw(cell), text) << cell;
    EXPECT_EQ(fill.app.grid.selection_reference(), "B16:D21");
    // The pill shows the scene's own message, not the line of the update before it.
    EXPECT_EQ(fill.app.status.status_line.find("Pasted"), std::string::npos);
    // The status line is exactly what compose_status_line builds from the current app state.
    EXPECT_EQ(fill.app.status.status_line, compose_status_line(fill.app));

    Shot paste("pasteformula");
    EXPECT_EQ(paste.raw("F2"), "=SUM(C2:E2)");
    // The paste leaves the cursor on F2, column 5, row 1.
    EXPECT_EQ(paste.app.grid.cursor, (model::CellCoord{5, 1}));
    EXPECT_TRUE(paste.app.status.status_line.starts_with("Pasted into F2")) << paste.app.status.status_line;

    Shot cards("charts");
    auto &doc = cards.state.document();
    // Two charts and one comment thread appear both in the app's view and, for the charts, in the
    // document itself.
    EXPECT_EQ(cards.app.view.charts.size(), 2u);
    ASSERT_EQ(cards.app.view.comments.size(), 1u);
    EXPECT_TRUE(cards.app.view.comments[0].resolved);
    EXPECT_EQ(cards.app.view.comments[0].replies.size(), 1u);
    EXPECT_EQ(doc::read_charts(doc, 0).size(), 2u);
    EXPECT_EQ(cards.app.status.status_line, "2 charts and 1 resolved comment thread added");
    // The accessibility tree publishes every card's object: two charts, then the thread.
    auto tree = cards.app.accessibility_tree();
    ASSERT_FALSE(tree.children.empty());
    // The last child of the tree holds three objects: the two charts, then the thread.
    EXPECT_EQ(tree.children.back().children.size(), 3u);
}

TEST(ShotScenes, StatusScenesPinTheirText) {
    // Each scene pins its own exact status line.
    for (auto [scene, text] : std::vector<std::pair<std::string, std::string>>{
             {"error", "Excel import failed: the workbook is password protected"},
             {"conflict", "Budget was updated by a collaborator; showing the latest value"},
             {"reducedmotion", "Changes saved"}}) {
        Shot shot(scene);
        EXPECT_EQ(shot.app.status.status_line, text) << scene;
        EXPECT_TRUE(shot.app.status.status_pinned) << scene;
    }
    Shot reduced("reducedmotion");
    // The reduced-motion scene needs no further animation frames.
    EXPECT_FALSE(reduced.app.needs_animation_frame());
}

} // namespace
} // namespace plenko::app
