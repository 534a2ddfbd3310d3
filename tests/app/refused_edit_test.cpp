// A cell edit the workbook refuses is never thrown away, whichever way it was committed: the edit
// opens again where it was with its whole text, the selection goes back, and a message stands
// while the edit is open. A close leaves the window open once for it.
#include "src/app/refused_edit.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>

#include "src/app/menu_commands.hpp"
#include "src/app/selection_commands.hpp"
#include "src/app/status_line.hpp"
#include "src/doc/workbook.hpp"
#include "tests/app/app_bench.hpp"
#include "tests/app/command_fixture.hpp"
#include "tests/persist/persist_test_util.hpp"

namespace plenko::app {
namespace {

using testing::Bench;
using namespace orvu_ui::event;
using orvu_ui::Rect;
namespace fs = std::filesystem;

const std::string kTooLarge = "Cell input is too large (32770 bytes; a cell holds at most 32768). The edit "
                              "stays open: change it, or press Escape to drop it";

// B2 edited with a text just under the limit, then typed past it.
void edit_past_the_limit(Bench &b) {
    b.click_cell("B2");
    b.app.grid.begin_cell_edit(std::string(32760, 'x'));
    for (const char *ch : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"})
        b.send(Key::typed(ch));
}

TEST(RefusedEdit, EveryWayOfCommittingKeepsTheWholeTextOpen) {
    const struct {
        const char *way;
        std::function<void(Bench &)> commit;
    } ways[] = {
        {"Return", [](Bench &b) { b.key(NamedKey::Enter); }},
        {"Tab", [](Bench &b) { b.key(NamedKey::Tab); }},
        {"a click on another cell", [](Bench &b) { b.click_cell("D5"); }},
        {"a drag from another cell",
         [](Bench &b) {
             Rect r = b.cell("D5");
             b.press(r.x0 + 4, r.y0 + 4);
             b.move(r.x0 + 200, r.y0 + 100);
             b.release();
         }},
        {"a click on a column header",
         [](Bench &b) {
             Rect r = b.cell("D5");
             b.click((r.x0 + r.x1) / 2, b.app.grid.viewport.y0 + 2);
         }},
        {"another sheet", [](Bench &b) { activate_sheet(b.app, b.doc(), 1); }},
        {"a format command",
         [](Bench &b) { apply_selection_format(b.app, b.doc(), model::NumberFormat::percent()); }},
        {"a fill command", [](Bench &b) { fill_down(b.app, b.doc()); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.way);
        Bench b;
        add_sheet(b.app, b.doc());
        activate_sheet(b.app, b.doc(), 0);
        edit_past_the_limit(b);
        way.commit(b);
        ASSERT_TRUE(b.app.grid.editor);
        EXPECT_TRUE(b.app.grid.editor->text == std::string(32760, 'x') + "abcdefghij");
        EXPECT_EQ(model::format_a1(b.app.grid.editor->col, b.app.grid.editor->row), "B2");
        EXPECT_EQ(model::format_a1(b.app.grid.cursor.col, b.app.grid.cursor.row), "B2");
        EXPECT_EQ(b.app.grid.selection_reference(), "B2");
        EXPECT_EQ(b.app.view.active_sheet, 0u);
        EXPECT_EQ(b.raw("B2"), "");
        EXPECT_EQ(b.app.status.status, kTooLarge);
        EXPECT_TRUE(refused_edit_stands(b.app));
        EXPECT_TRUE(b.app.status.message_posted);
        // The edit goes on where it was: its caret, its own undo.
        b.key(NamedKey::Backspace);
        b.ctrl("z");
        EXPECT_EQ(b.app.grid.editor->text.size(), 32770u);
        for (int i = 0; i < 2; ++i)
            b.key(NamedKey::Backspace);
        way.commit(b);
        EXPECT_FALSE(b.app.grid.editor);
        EXPECT_TRUE(b.raw("B2") == std::string(32760, 'x') + "abcdefgh") << b.raw("B2").size();
    }
}

TEST(RefusedEdit, TheMessageStandsWhileTheEditIsOpen) {
    Bench b;
    edit_past_the_limit(b);
    b.key(NamedKey::Enter);
    // A routine save does not take its place.
    take_persistence_status(b.app, persist::kSavedStatus, b.doc().heads());
    EXPECT_EQ(b.app.status.status, kTooLarge);
    end_closed_edit_refusal(b.app);
    EXPECT_TRUE(refused_edit_stands(b.app));
    b.key(NamedKey::Escape);
    end_closed_edit_refusal(b.app);
    EXPECT_FALSE(refused_edit_stands(b.app));
    EXPECT_FALSE(b.app.status.edit_refusal);
    EXPECT_EQ(b.raw("B2"), "");
}

struct ClosingWithRefusedEdit : testing::SampleWorkbook {
    fs::path root = fs::temp_directory_path() / ("plenko_refused_close_" + std::to_string(::getpid()));
    fs::path book = root / "data" / "workbook.automerge";

    ClosingWithRefusedEdit() {
        fs::remove_all(root);
        fs::create_directories(book.parent_path());
        app.persistence.workbook_path = [this] { return std::optional<fs::path>(book); };
        app.persistence.recovery_folders = [this] {
            return persist::RecoveryFolders{{root / "state"}, {}, {}};
        };
        write("C3", "kept");
        app.grid.set_cursor(0, 0);
        app.grid.begin_cell_edit(std::string(40000, 'y'));
    }
    ~ClosingWithRefusedEdit() { fs::remove_all(root); }
    orvu_ui::widget::CloseReport close() { return app.close_requested(state, std::chrono::seconds(5)); }
    std::string saved_c3() {
        const std::string bytes = persist::testing::slurp(book);
        auto loaded = crdt::Document::load(
            std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()));
        return loaded ? doc::read_cell_raw(*loaded, 0, 2, 2) : "<not a workbook>";
    }
};

TEST(RefusedEdit, ACloseStaysOpenOnceAndASecondOneLaterGoesWithoutTheEdit) {
    ClosingWithRefusedEdit w;
    const std::string note =
        "the open edit of A1 was not kept: cell input is too large (40000 bytes; a cell holds at most 32768)";
    auto report = w.close();
    EXPECT_TRUE(report.stay_open);
    EXPECT_FALSE(report.kept); // a signal's close ends with a failure status and says why
    EXPECT_EQ(report.message, note);
    ASSERT_TRUE(w.app.grid.editor);
    EXPECT_TRUE(w.app.grid.editor->text == std::string(40000, 'y'));
    EXPECT_TRUE(w.app.status.status.starts_with("The edit of A1 cannot be kept: cell input is too large"))
        << w.app.status.status;
    EXPECT_TRUE(refused_edit_stands(w.app));
    EXPECT_EQ(w.saved_c3(), "kept"); // the rest was saved meanwhile

    // At once again: not yet an answer to the message.
    report = w.close();
    EXPECT_TRUE(report.stay_open);
    ASSERT_TRUE(w.app.grid.editor);

    // Once the message has been up for a second, the user chose to go without the edit.
    *w.app.status.close_refused_for_edit -= kEditCloseAnswerDelay;
    report = w.close();
    EXPECT_FALSE(report.stay_open);
    EXPECT_FALSE(report.kept);
    EXPECT_EQ(report.message, note);
    EXPECT_FALSE(w.app.grid.editor);
    EXPECT_EQ(w.saved_c3(), "kept");
}

TEST(RefusedEdit, AnEditThatFitsClosesAsBefore) {
    ClosingWithRefusedEdit w;
    w.app.grid.begin_cell_edit(std::string(32768, 'y'));
    auto report = w.close();
    EXPECT_FALSE(report.stay_open);
    EXPECT_TRUE(report.kept);
    EXPECT_FALSE(report.message);
    EXPECT_EQ(w.raw("A1").size(), 32768u);
}

} // namespace
} // namespace plenko::app
