#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/orvu_ui/state.hpp"
#include "src/app/commits.hpp"
#include "src/app/frame_update.hpp"
#include "src/app/opening.hpp"
#include "src/app/plenko_app.hpp"
#include "src/app/refresh.hpp"
#include "src/app/status_line.hpp"
#include "src/doc/annotations.hpp"
#include "src/doc/cells.hpp"
#include "src/doc/sheet_ops.hpp"
#include "src/doc/workbook.hpp"
#include "src/formula/cell_display.hpp"
#include "src/model/cell_coord.hpp"
#include "src/persist/document_file.hpp"
#include "src/persist/load_worker.hpp"

namespace plenko::app {
namespace {

using orvu_ui::event::Key;
using orvu_ui::event::Modifiers;
using orvu_ui::event::NamedKey;

// A private data folder for the workbook file, and state and cache folders for recovery files,
// removed afterwards.
class DataHome {
  public:
    DataHome() {
        dir_ = std::filesystem::temp_directory_path() /
               ("plenko-app-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        for (int i = 0; i < 3; ++i) {
            if (const char *v = std::getenv(kVariables[i])) old_[i] = v;
            ::setenv(kVariables[i], (i == 0 ? dir_ : dir_ / kVariables[i]).c_str(), 1);
        }
    }
    ~DataHome() {
        for (int i = 0; i < 3; ++i) {
            if (old_[i])
                ::setenv(kVariables[i], old_[i]->c_str(), 1);
            else
                ::unsetenv(kVariables[i]);
        }
        // A save the test left running finishes on its own thread and may still write here.
        std::error_code ec;
        for (int tries = 0;
             tries < 50 && std::filesystem::remove_all(dir_, ec) == static_cast<std::uintmax_t>(-1); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::filesystem::path workbook() const { return dir_ / "orvu" / "plenko" / "workbook.automerge"; }
    const std::filesystem::path &dir() const { return dir_; }

  private:
    static constexpr const char *kVariables[] = {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"};
    static inline int counter_ = 0;
    std::filesystem::path dir_;
    std::optional<std::string> old_[3];
};

// Runs frames until the condition holds (workers run on their own threads).
template <class F> bool frames_until(PlenkoApp &app, orvu_ui::state::State &state, F &&done) {
    for (int i = 0; i < 2000; ++i) {
        app.poll_frame(state);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

void type(PlenkoApp &app, orvu_ui::state::State &state, const std::string &text) {
    orvu_ui::widget::EventCtx ctx;
    bool consumed = false;
    for (char c : text)
        app.handle_event(Key::typed(std::string(1, c)), Modifiers::none(), state, ctx, consumed, 1.0);
    app.handle_event(Key::named(NamedKey::Enter), Modifiers::none(), state, ctx, consumed, 1.0);
}

std::string shown(PlenkoApp &app, std::string_view a1) {
    auto coord = model::parse_a1(a1).value();
    auto value = app.grid.cell_value(coord.col, coord.row);
    return formula::cell_display_text(value, model::NumberFormat{});
}

TEST(PlenkoApp, FreshObjectAnswers) {
    PlenkoApp app;
    EXPECT_EQ(app.debug_name(), "PlenkoApp");
    EXPECT_EQ(app.type_name(), "plenko::app::PlenkoApp");
    EXPECT_TRUE(app.needs_redraw());
    EXPECT_FALSE(app.has_pending_request());
    EXPECT_FALSE(app.window_title().has_value());
    EXPECT_EQ(app.status.status, "Ready");
    EXPECT_EQ(app.operation_namespaces(), std::vector<std::string>{"plenko.operation"});
    EXPECT_TRUE(app.control_action_bindings().empty());
    EXPECT_FALSE(app.take_heads_before_action().has_value());
    app.clear_redraw();
    EXPECT_FALSE(app.needs_redraw());
}

TEST(PlenkoApp, ReducedMotionStopsAnimationFrames) {
    PlenkoApp app;
    app.status.status_bubble.poke(orvu_ui::clock::now());
    EXPECT_TRUE(app.needs_animation_frame());
    app.set_reduced_motion(true);
    EXPECT_FALSE(app.needs_animation_frame());
}

TEST(PlenkoApp, ShotModeOpensTheSampleWorkbook) {
    DataHome home;
    PlenkoApp app;
    app.life.shot_mode = true;
    orvu_ui::state::State state;
    app.poll_frame(state);
    ASSERT_TRUE(app.life.workbook_open);
    EXPECT_FALSE(app.persistence.reply.has_value());
    EXPECT_EQ(app.view.sheet_names, (std::vector<std::string>{"Budget", "Sales"}));
    EXPECT_EQ(app.window_title()->text, "Budget");
    EXPECT_EQ(app.grid.cursor, (model::CellCoord{4, 1}));
    for (auto [cell, text] : std::vector<std::pair<std::string, std::string>>{
             {"E2", "3600"}, {"B7", "2040"}, {"E7", "6355"}, {"B10", "OK"}, {"B11", "560"}})
        EXPECT_EQ(shown(app, cell), text) << cell;
    EXPECT_EQ(app.view.sheet_cache->view.raw.at({1, 1}), "1200");
    EXPECT_EQ(app.view.sheet_cache->view.formats.at({1, 1}),
              model::NumberFormat::of_currency(model::Currency::USD));
    activate_sheet(app, state.document(), 1);
    EXPECT_EQ(app.status.status, "Sheet: Sales");
    EXPECT_EQ(shown(app, "F2"), "55500");
    EXPECT_EQ(app.view.sheet_cache->view.formats.at({6, 5}), model::NumberFormat::percent());
    // Nothing is ever written in shot mode.
    for (int i = 0; i < 3; ++i)
        app.poll_frame(state);
    EXPECT_FALSE(std::filesystem::exists(home.workbook()));
}

TEST(PlenkoApp, OpeningAddsASheetOnlyToAnEmptyDocument) {
    PlenkoApp empty;
    orvu_ui::state::State state;
    build_sample_workbook(empty, state.document(), std::nullopt);
    EXPECT_TRUE(empty.life.workbook_open);
    EXPECT_EQ(doc::read_sheet_names(state.document()), std::vector<std::string>{"Sheet1"});

    orvu_ui::state::State other;
    doc::append_sheet_named(other.document(), "Mine");
    doc::append_sheet_named(other.document(), "Second");
    PlenkoApp app;
    build_sample_workbook(app, other.document(), std::nullopt);
    EXPECT_EQ(doc::read_sheet_names(other.document()), (std::vector<std::string>{"Mine", "Second"}));
}

TEST(PlenkoApp, RefreshRebuildsOnlyOnChange) {
    PlenkoApp app;
    app.life.shot_mode = true;
    orvu_ui::state::State state;
    app.poll_frame(state);
    app.clear_redraw();
    app.poll_frame(state);
    app.poll_frame(state);
    EXPECT_FALSE(app.needs_redraw());

    // The last sheet deleted while active: the index moves to the new last sheet.
    activate_sheet(app, state.document(), 1);
    doc::delete_sheet(state.document(), 1);
    app.poll_frame(state);
    EXPECT_EQ(app.view.active_sheet, 0u);
    EXPECT_EQ(app.view.sheet_names, std::vector<std::string>{"Budget"});
    EXPECT_TRUE(app.needs_redraw());
}

TEST(PlenkoApp, EmptyDocumentClampsToTheFirstSheet) {
    PlenkoApp app;
    orvu_ui::state::State state;
    app.view.active_sheet = 5;
    refresh_from_document(app, state.document());
    EXPECT_EQ(app.view.active_sheet, 0u);
    EXPECT_TRUE(app.view.sheet_cache->view.raw.empty());
}

TEST(PlenkoApp, StatusLinePokesOnlyOnChange) {
    PlenkoApp app;
    app.life.shot_mode = true;
    orvu_ui::state::State state;
    app.poll_frame(state);
    // "Ready" gives way to the active cell's format: the sample opens on a Currency cell.
    EXPECT_EQ(app.status.status_line, "Currency (USD)");
    EXPECT_TRUE(app.status.status_bubble.is_visible(orvu_ui::clock::now()));
}

TEST(PlenkoApp, TypedCellsAreSavedAndLoadedAtTheNextStart) {
    DataHome home;
    {
        PlenkoApp app;
        orvu_ui::state::State state;
        ASSERT_TRUE(frames_until(app, state, [&] { return app.life.workbook_open; }));
        EXPECT_EQ(app.view.sheet_names, std::vector<std::string>{"Sheet1"});
        type(app, state, "12");
        type(app, state, "=A1*2");
        EXPECT_EQ(shown(app, "A2"), "24");
        EXPECT_TRUE(app.take_heads_before_action().has_value());
        ASSERT_TRUE(frames_until(app, state, [&] {
            return !app.persistence.reply && app.persistence.saved_heads == state.document().heads();
        }));
    }
    PlenkoApp app;
    orvu_ui::state::State state;
    ASSERT_TRUE(frames_until(app, state, [&] { return app.life.workbook_open; }));
    app.poll_frame(state);
    EXPECT_EQ(app.view.sheet_names, std::vector<std::string>{"Sheet1"});
    EXPECT_EQ(shown(app, "A2"), "24");
}

TEST(PlenkoApp, InputIsHeldBackUntilTheWorkbookIsOpen) {
    DataHome home;
    PlenkoApp app;
    orvu_ui::state::State state;
    auto heads = state.document().heads();
    type(app, state, "7");
    EXPECT_EQ(state.document().heads(), heads);
    EXPECT_FALSE(app.grid.editor.has_value());
}

} // namespace
} // namespace plenko::app

namespace plenko::app {
namespace {

// A workbook saved with what an import of its grids would not carry: a tab colour and a chart.
std::vector<crdt::ChangeHash> write_saved_workbook(const std::filesystem::path &path) {
    crdt::Document saved;
    auto sheet = doc::append_sheet_named(saved, "Kept");
    doc::write_cell_raw(saved, sheet, 0, 0, "41");
    doc::write_sheet_color(saved, sheet, 3);
    doc::write_chart(saved, sheet, doc::SheetChart{"c1", "Chart", doc::ChartKind::Column, 0, 0, 0, 3});
    std::filesystem::create_directories(path.parent_path());
    auto bytes = saved.save();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return saved.heads();
}

TEST(PlenkoAppOpening, EditsDuringASlowLoadAreHeldBackAndTheSavedFileIsMerged) {
    DataHome home;
    auto saved_heads = write_saved_workbook(home.workbook());
    PlenkoApp app;
    std::function<void()> load;
    app.persistence.spawn = [&](std::string name,
                                std::function<void()> work) -> std::expected<void, std::string> {
        if (name != persist::kLoadThreadName) {
            work(); // the recovery files' read, over before the load
            return {};
        }
        load = std::move(work); // the load runs only when the test says so
        return {};
    };
    orvu_ui::state::State state;
    app.poll_frame(state);
    ASSERT_TRUE(load);
    EXPECT_EQ(app.status.status, "Loading workbook…");
    type(app, state, "99");
    app.poll_frame(state);
    EXPECT_TRUE(state.document().heads().empty());
    EXPECT_FALSE(app.life.workbook_open);

    load();
    app.poll_frame(state);
    ASSERT_TRUE(app.life.workbook_open);
    auto &doc = state.document();
    EXPECT_EQ(doc::read_sheet_names(doc), std::vector<std::string>{"Kept"});
    EXPECT_EQ(doc::read_sheet_color(doc, 0), std::optional<std::uint32_t>(3));
    EXPECT_EQ(doc::read_charts(doc, 0).size(), 1u);
    EXPECT_EQ(shown(app, "A1"), "41");
    // The merged file counts as saved: only what the refresh itself added is written back.
    EXPECT_EQ(app.persistence.saved_heads, saved_heads);
}

TEST(PlenkoAppOpening, AnUndecodableFileIsKeptAsideAndNamed) {
    DataHome home;
    std::filesystem::create_directories(home.workbook().parent_path());
    std::ofstream(home.workbook()) << "not a workbook";
    PlenkoApp app;
    orvu_ui::state::State state;
    ASSERT_TRUE(frames_until(app, state, [&] { return app.life.workbook_open; }));
    EXPECT_TRUE(
        app.status.status.starts_with("Could not load saved workbook: could not decode saved workbook: "))
        << app.status.status;
    auto kept = app.status.status.find("; kept it as workbook.automerge.unreadable-");
    ASSERT_NE(kept, std::string::npos) << app.status.status;
    auto name = app.status.status.substr(kept + std::string("; kept it as ").size());
    std::ifstream aside(home.workbook().parent_path() / name);
    std::string bytes((std::istreambuf_iterator<char>(aside)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "not a workbook");
    // The new workbook is saved where the old file was.
    type(app, state, "1");
    ASSERT_TRUE(frames_until(app, state, [&] { return std::filesystem::exists(home.workbook()); }));
}

TEST(PlenkoAppOpening, StatusIsReadyOnceTheWorkbookOpens) {
    for (const bool saved : {false, true}) {
        DataHome home;
        if (saved) write_saved_workbook(home.workbook());
        PlenkoApp app;
        orvu_ui::state::State state;
        app.poll_frame(state);
        ASSERT_TRUE(frames_until(app, state, [&] { return app.life.workbook_open; }));
        app.poll_frame(state);
        EXPECT_EQ(app.status.status, "Ready") << (saved ? "loaded" : "new");
        // The folder goes at the end of the case: let the save of the opened workbook finish.
        EXPECT_TRUE(frames_until(app, state, [&] {
            return !app.persistence.reply && app.persistence.saved_heads == state.document().heads();
        }));
    }
}

TEST(PlenkoAppOpening, FileWarningsStayUntilTheUsersNextEdit) {
    DataHome home;
    std::filesystem::create_directories(home.workbook().parent_path());
    std::ofstream(home.workbook()) << "not a workbook";
    PlenkoApp app;
    orvu_ui::state::State state;
    ASSERT_TRUE(frames_until(app, state, [&] { return app.life.workbook_open; }));
    const std::string warning = app.status.status;
    ASSERT_NE(warning.find("; kept it as "), std::string::npos) << warning;
    // The new workbook counts as saved and is written with the first change only; the warning stays.
    ASSERT_TRUE(frames_until(app, state, [&] {
        return app.persistence.saved_heads == state.document().heads() && !app.persistence.reply;
    }));
    EXPECT_FALSE(std::filesystem::exists(home.workbook()));
    app.poll_frame(state);
    EXPECT_EQ(app.status.status, warning);
    EXPECT_EQ(app.status.status_line, warning);
    EXPECT_TRUE(app.status.file_warning.has_value()) << "the pill stays";
    type(app, state, "1");
    app.poll_frame(state);
    EXPECT_EQ(app.status.status, "Ready");
    EXPECT_FALSE(app.status.file_warning.has_value());
    EXPECT_TRUE(frames_until(app, state, [&] {
        return !app.persistence.reply && app.persistence.saved_heads == state.document().heads();
    }));
}

TEST(StatusOfPersistence, WarningsGiveWayOnlyToTheUsersEditsAndCommands) {
    PlenkoApp app;
    const persist::Heads at_warning{crdt::ChangeHash{}};
    const std::string unreadable = "Could not load saved workbook: bad; kept it as w.unreadable-1";
    take_persistence_status(app, unreadable, at_warning);
    take_persistence_status(app, "Workbook saved", at_warning);
    EXPECT_EQ(app.status.status, unreadable);
    expire_file_warning(app, at_warning); // nothing happened since
    EXPECT_EQ(app.status.status, unreadable);
    expire_file_warning(app, {}); // an edit
    EXPECT_EQ(app.status.status, "Ready");
    take_persistence_status(app, "Workbook saved", {}); // no warning stands: the routine message shows
    EXPECT_EQ(app.status.status, "Workbook saved");

    // A failing save stands in the unsaved notice instead, through edits, until a save succeeds.
    const std::string failing = "Could not save workbook: disk full; changes will be retried";
    take_persistence_status(app, failing, at_warning);
    EXPECT_FALSE(app.status.file_warning.has_value());
    expire_file_warning(app, {});
    EXPECT_EQ(app.status.status, failing);
    take_persistence_status(app, "Workbook saved", {});
    EXPECT_EQ(app.status.status, "Workbook saved");

    take_persistence_status(app, "Saved workbook could not be merged: bad; kept it as w.unreadable-1", {});
    app.status.status = "Pasted into F2"; // a command's message replaces it
    expire_file_warning(app, {});
    EXPECT_EQ(app.status.status, "Pasted into F2");
    EXPECT_FALSE(app.status.file_warning.has_value());
}

TEST(PlenkoAppOpening, AnUnwritableDataFolderGivesTheRetryMessage) {
    PlenkoApp app;
    // A folder no one can create, whatever the user's rights: saves fail, reads find nothing.
    app.persistence.workbook_path = [] {
        return std::optional<std::filesystem::path>("/proc/plenko-test/orvu/plenko/workbook.automerge");
    };
    app.persistence.recovery_folders = [] { return persist::RecoveryFolders{}; };
    orvu_ui::state::State state;
    ASSERT_TRUE(frames_until(app, state, [&] { return app.life.workbook_open; }));
    type(app, state, "5");
    ASSERT_TRUE(
        frames_until(app, state, [&] { return app.status.status.starts_with("Could not save workbook: "); }));
    EXPECT_TRUE(app.status.status.ends_with("; changes will be retried")) << app.status.status;
    EXPECT_EQ(shown(app, "A1"), "5");
}

namespace fs = std::filesystem;

std::vector<std::string> files_in(const fs::path &folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(folder, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string a1_of_file(const fs::path &file, std::uint32_t row) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto doc =
        crdt::Document::load(std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()));
    return doc ? doc::read_cell_raw(*doc, 0, 0, row) : "<not a workbook>";
}

// A last save that fails leaves a recovery file; the next start merges it into the workbook, says
// so, saves, and only then removes it. A recovery file that does not load stays and is named.
TEST(PlenkoAppRecovery, WorkALastSaveCouldNotKeepComesBackAtTheNextStart) {
    DataHome home;
    const fs::path recovery = home.dir() / "XDG_STATE_HOME" / "orvu" / "plenko";
    const fs::path book = home.workbook();
    {
        PlenkoApp app;
        orvu_ui::state::State state;
        ASSERT_TRUE(frames_until(app, state, [&] { return app.life.workbook_open; }));
        type(app, state, "1");
        ASSERT_TRUE(frames_until(app, state, [&] {
            return !app.persistence.reply && app.persistence.saved_heads == state.document().heads();
        }));
        // A folder now stands where the file goes: the save's rename cannot replace it.
        fs::rename(book, home.dir() / "kept");
        fs::create_directories(book / "inside");
        type(app, state, "2");
        const auto report = app.close_requested(state, std::chrono::seconds(5));
        ASSERT_TRUE(report.message.has_value());
        EXPECT_TRUE(report.kept);
        ASSERT_EQ(files_in(recovery).size(), 1u);
        EXPECT_NE(report.message->find((recovery / files_in(recovery)[0]).string()), std::string::npos);
    }
    fs::remove_all(book);
    fs::rename(home.dir() / "kept", book);
    EXPECT_EQ(a1_of_file(book, 1), "");
    const fs::path bad = recovery / "workbook.automerge.recovered-20000101-000000";
    std::ofstream(bad) << "not a workbook";

    PlenkoApp app;
    orvu_ui::state::State state;
    ASSERT_TRUE(frames_until(app, state, [&] { return app.life.workbook_open; }));
    EXPECT_TRUE(app.status.status.starts_with("Recovered changes that could not be saved on 20"))
        << app.status.status;
    EXPECT_NE(app.status.status.find("; could not recover " + bad.string() + " ("), std::string::npos)
        << app.status.status;
    EXPECT_TRUE(app.status.status.ends_with("); the file is kept")) << app.status.status;
    app.poll_frame(state);
    EXPECT_EQ(shown(app, "A1"), "1");
    EXPECT_EQ(shown(app, "A2"), "2");
    // Saved, then the merged file goes; the one that did not load stays.
    ASSERT_TRUE(frames_until(app, state, [&] { return files_in(recovery).size() == 1; }));
    EXPECT_EQ(files_in(recovery), std::vector<std::string>{bad.filename().string()});
    EXPECT_EQ(a1_of_file(book, 1), "2");
    // The message stays until the user's next edit.
    EXPECT_TRUE(app.status.status.starts_with("Recovered changes")) << app.status.status;
    type(app, state, "3");
    app.poll_frame(state);
    EXPECT_EQ(app.status.status, "Ready");
}

void write_file(const fs::path &path, crdt::Document &doc) {
    fs::create_directories(path.parent_path());
    const crdt::Bytes bytes = doc.save();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Starts a workbook holding "1" in A1 and saves it; the app is closed again.
void save_a_workbook() {
    PlenkoApp app;
    orvu_ui::state::State state;
    ASSERT_TRUE(frames_until(app, state, [&] { return app.life.workbook_open; }));
    type(app, state, "1");
    ASSERT_TRUE(frames_until(app, state, [&] {
        return !app.persistence.reply && app.persistence.saved_heads == state.document().heads();
    }));
}

// A workbook of its own history (not the one a test starts): a sheet "Plan" holding a cell with a
// stored format, a tab colour, a chart and a comment thread with a reply, then a plain "Notes".
crdt::Document other_workbook() {
    crdt::Document other;
    const std::size_t plan = doc::append_sheet(other, "Plan", "11111111-1111-4111-8111-111111111111");
    doc::write_cell_raw(other, plan, 0, 0, "from elsewhere");
    doc::write_cell_raw(other, plan, 1, 2, "0.25");
    doc::write_cell_format_text(other, plan, 1, 2, "percent");
    doc::write_sheet_color(other, plan, 4);
    doc::write_chart(other, plan, doc::SheetChart{"chart-1", "Trend", doc::ChartKind::Line, 1, 0, 1, 5});
    doc::CommentThread thread{"comment-1", "Ada", "Check this", {{"reply-1", "Bo", "Done"}}, 1, 2,
                              1,           2,     false};
    doc::write_comment(other, plan, thread);
    doc::write_cell_raw(other, doc::append_sheet_named(other, "Notes"), 0, 0, "n");
    return other;
}

// A saved workbook that can be neither read nor kept aside blocks every save: the unsaved notice
// (the pill that does not fade) says so first, from the opening on and through the user's edits,
// not only until the first edit takes the load's message away.
TEST(StatusOfPersistence, ABlockedSaveStandsInTheNoticeFromTheMomentItIsKnown) {
    DataHome home;
    const fs::path book = home.workbook();
    const std::string kept = "workbook.automerge.unreadable-20240305-060708";
    std::filesystem::create_directories(book.parent_path());
    std::ofstream(book) << "not a document";
    // Every name for keeping it aside is taken.
    std::ofstream(book.parent_path() / kept) << "";
    for (int n = 1; n < 1000; ++n)
        std::ofstream(book.parent_path() / (kept + "-" + std::to_string(n))) << "";
    PlenkoApp app;
    app.persistence.wall_clock = [] {
        return std::chrono::system_clock::time_point{} + std::chrono::seconds(1709618828);
    };
    orvu_ui::state::State state;
    ASSERT_TRUE(frames_until(app, state, [&] { return app.life.workbook_open; }));
    const std::string notice =
        "Could not save workbook: the saved workbook there could be neither used nor kept "
        "aside (File exists); changes will not be saved";
    app.poll_frame(state);
    EXPECT_EQ(unsaved_notice(app), notice);
    EXPECT_TRUE(app.status.status_line.starts_with(notice)) << app.status.status_line;
    EXPECT_EQ(app.status.status_line.find("changes will not be saved"),
              app.status.status_line.rfind("changes will not be saved"))
        << "said once: " << app.status.status_line;
    type(app, state, "5");
    for (int i = 0; i < 5; ++i)
        app.poll_frame(state);
    EXPECT_EQ(shown(app, "A1"), "5");
    EXPECT_EQ(app.status.status_line, notice);
    std::ifstream in(book);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a document");
}

// What another program did to the workbook file shows in the window and stands until the user's
// next edit; the same history's changes are in the window's workbook and in the file, another
// workbook is kept beside it and named.
TEST(StatusOfPersistence, TheWorkbookFileTakenBackIsToldAndMerged) {
    enum class Meddle { Delete, SameHistory, OtherHistory };
    for (const Meddle meddle : {Meddle::Delete, Meddle::SameHistory, Meddle::OtherHistory}) {
        SCOPED_TRACE(static_cast<int>(meddle));
        DataHome home;
        const fs::path book = home.workbook();
        PlenkoApp app;
        app.persistence.wall_clock = [] {
            return std::chrono::system_clock::time_point{} + std::chrono::seconds(1709618828);
        };
        orvu_ui::state::State state;
        ASSERT_TRUE(frames_until(app, state, [&] { return app.life.workbook_open; }));
        type(app, state, "1");
        auto saved = [&] {
            return !app.persistence.reply && app.persistence.saved_heads == state.document().heads();
        };
        ASSERT_TRUE(frames_until(app, state, saved));

        std::string want;
        if (meddle == Meddle::Delete) {
            fs::remove(book);
            want = persist::kFileMissingStatus;
        } else {
            const std::string bytes = [&] {
                std::ifstream in(book, std::ios::binary);
                return std::string(std::istreambuf_iterator<char>(in), {});
            }();
            auto other = crdt::Document::load(
                std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()));
            ASSERT_TRUE(other.has_value());
            crdt::Document theirs = meddle == Meddle::SameHistory ? other->fork() : other_workbook();
            doc::write_cell_raw(theirs, 0, 1, 0, "theirs");
            const crdt::Bytes out = theirs.save();
            std::ofstream(book.string() + ".new", std::ios::binary)
                .write(reinterpret_cast<const char *>(out.data()), static_cast<std::streamsize>(out.size()));
            fs::rename(book.string() + ".new", book);
            want = meddle == Meddle::SameHistory
                       ? std::string(persist::kFileMergedStatus)
                       : persist::file_kept_status("workbook.automerge.replaced-20240305-060708");
        }
        type(app, state, "2");
        ASSERT_TRUE(frames_until(app, state, [&] { return saved() && app.status.status == want; }))
            << app.status.status;
        EXPECT_EQ(shown(app, "B1"), meddle == Meddle::SameHistory ? "theirs" : "");
        EXPECT_EQ(a1_of_file(book, 0), "1");
        EXPECT_EQ(a1_of_file(book, 1), "2");
        for (int i = 0; i < 5; ++i)
            app.poll_frame(state);
        EXPECT_EQ(app.status.status, want) << "it stands";
        type(app, state, "3");
        app.poll_frame(state);
        EXPECT_EQ(app.status.status, "Ready") << "until the next edit";
        if (meddle == Meddle::OtherHistory) {
            const fs::path kept = book.parent_path() / "workbook.automerge.replaced-20240305-060708";
            EXPECT_EQ(a1_of_file(kept, 0), "from elsewhere");
        }
    }
}

// Each thing another program does to the workbook file replaces the message of the one before,
// naming its own file, says how many more the quit lists, and is heard even when it reads as the
// last.
TEST(StatusOfPersistence, TheLatestFileEventIsShown) {
    DataHome home;
    const fs::path book = home.workbook();
    PlenkoApp app;
    app.persistence.wall_clock = [] {
        return std::chrono::system_clock::time_point{} + std::chrono::seconds(1709618828);
    };
    orvu_ui::state::State state;
    ASSERT_TRUE(frames_until(app, state, [&] { return app.life.workbook_open; }));
    auto saved = [&] {
        return !app.persistence.reply && app.persistence.saved_heads == state.document().heads();
    };
    const auto put = [&](crdt::Document doc) {
        const crdt::Bytes out = doc.save();
        std::ofstream(book.string() + ".new", std::ios::binary)
            .write(reinterpret_cast<const char *>(out.data()), static_cast<std::streamsize>(out.size()));
        fs::rename(book.string() + ".new", book);
    };
    int copies = 0;
    const auto same_history = [&] {
        std::ifstream in(book, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto doc = crdt::Document::load(
            std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()));
        EXPECT_TRUE(doc.has_value());
        doc::write_cell_raw(*doc, 0, 2, 0, "theirs " + std::to_string(++copies));
        return std::move(*doc);
    };
    type(app, state, "1");
    ASSERT_TRUE(frames_until(app, state, saved));

    const std::string kept = "workbook.automerge.replaced-20240305-060708";
    const std::string wants[] = {
        persist::file_kept_status(kept),
        std::string(persist::kFileMergedStatus) + " (and 1 earlier, listed at quit)",
        std::string(persist::kFileMergedStatus) + " (and 2 earlier, listed at quit)",
        persist::file_kept_status(kept + "-1") + " (and 3 earlier, listed at quit)",
    };
    int row = 1;
    for (const std::string &want : wants) {
        SCOPED_TRACE(want);
        put(want.find("merged") != std::string::npos ? same_history() : other_workbook());
        const auto heard = app.status.messages_shown;
        type(app, state, std::to_string(++row));
        ASSERT_TRUE(frames_until(app, state, [&] { return saved() && app.status.status == want; }))
            << app.status.status;
        app.poll_frame(state);
        EXPECT_TRUE(app.status.status_line.starts_with(want)) << app.status.status_line;
        EXPECT_EQ(app.status.messages_shown, heard + 1);
    }
}

// A first start writes nothing until the user's first change, whatever the opening wrote itself.
TEST(PlenkoAppOpening, AFirstStartWritesNothingUntilTheFirstChange) {
    DataHome home;
    PlenkoApp app;
    orvu_ui::state::State state;
    ASSERT_TRUE(frames_until(app, state, [&] { return app.life.workbook_open; }));
    for (int i = 0; i < 200; ++i) {
        app.poll_frame(state);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(fs::exists(home.workbook()));
    EXPECT_FALSE(fs::exists(home.workbook().parent_path())) << "not even its folder";
    type(app, state, "1");
    ASSERT_TRUE(frames_until(app, state, [&] { return fs::exists(home.workbook()); }));
}

// A recovery file of another history (the workbook was replaced, or another data folder wrote it)
// brings each of its sheets back whole next to the workbook's own: cells, formats, tab colour,
// charts, comment threads with their replies, each sheet once however many files hold it; the
// saved workbook then holds them, and the files go.
TEST(PlenkoAppRecovery, AFileOfAnotherHistoryComesBackWhole) {
    DataHome home;
    save_a_workbook();
    crdt::Document other = other_workbook();
    const fs::path recovery = home.dir() / "XDG_STATE_HOME" / "orvu" / "plenko";
    const fs::path cache = home.dir() / "XDG_CACHE_HOME" / "orvu" / "plenko";
    write_file(recovery / "workbook.automerge.recovered-20250101-000000", other);
    doc::write_cell_raw(other, 1, 1, 0, "later");
    write_file(cache / "workbook.automerge.recovered-20250101-000100", other);

    PlenkoApp app;
    orvu_ui::state::State state;
    ASSERT_TRUE(frames_until(app, state, [&] { return app.life.workbook_open; }));
    EXPECT_TRUE(app.status.status.starts_with("Recovered changes that could not be saved on 20"))
        << app.status.status;
    ASSERT_TRUE(
        frames_until(app, state, [&] { return files_in(recovery).empty() && files_in(cache).empty(); }));

    std::ifstream in(home.workbook(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto saved =
        crdt::Document::load(std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()));
    ASSERT_TRUE(saved.has_value());
    for (crdt::Document *doc : {&state.document(), &*saved}) {
        ASSERT_EQ(doc::read_sheet_names(*doc), (std::vector<std::string>{"Sheet1", "Plan", "Notes"}));
        EXPECT_EQ(doc::read_cell_raw(*doc, 0, 0, 0), "1");
        EXPECT_TRUE(doc::same_sheet_content(*doc, 1, other, 0));
        EXPECT_TRUE(doc::same_sheet_content(*doc, 2, other, 1));
        EXPECT_EQ(doc::read_sheet_color(*doc, 1), std::optional<std::uint32_t>(4));
        EXPECT_EQ(doc::read_charts(*doc, 1), doc::read_charts(other, 0));
        const auto threads = doc::read_comments(*doc, 1);
        ASSERT_EQ(threads.size(), 1u);
        EXPECT_EQ(threads[0].replies, (std::vector<doc::CommentReply>{{"reply-1", "Bo", "Done"}}));
        EXPECT_EQ(doc::read_cell_raw(*doc, 2, 1, 0), "later");
        // Fresh identities, as for imported sheets.
        EXPECT_NE(doc::sheet_identity(*doc, 1), doc::sheet_identity(other, 0));
    }
    EXPECT_EQ(app.view.sheet_names.size(), 3u);
}

// Another history comes in once, also across a session whose saves all failed: the recovery file
// that session leaves holds the copies of its sheets, and the file they came from goes with it.
TEST(PlenkoAppRecovery, AnotherHistoryComesInOnceAcrossAFailingSession) {
    DataHome home;
    save_a_workbook();
    const fs::path recovery = home.dir() / "XDG_STATE_HOME" / "orvu" / "plenko";
    const fs::path source = recovery / "workbook.automerge.recovered-20250101-000000";
    crdt::Document other = other_workbook();
    write_file(source, other);
    const fs::path book = home.workbook();
    const std::vector<std::string> sheets = {"Sheet1", "Plan", "Notes"};
    for (int session = 0; session < 2; ++session) {
        SCOPED_TRACE(session);
        PlenkoApp app;
        orvu_ui::state::State state;
        ASSERT_TRUE(frames_until(app, state, [&] { return app.life.workbook_open; }));
        app.poll_frame(state);
        EXPECT_EQ(doc::read_sheet_names(state.document()), sheets);
        // A folder now stands where the file goes: every save fails.
        fs::rename(book, home.dir() / "kept");
        fs::create_directories(book / "inside");
        type(app, state, "2");
        const auto report = app.close_requested(state, std::chrono::seconds(5));
        EXPECT_TRUE(report.kept);
        const auto left = files_in(recovery);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_NE(recovery / left[0], source) << "the file the sheets came from is still there";
        fs::remove_all(book);
        fs::rename(home.dir() / "kept", book);
    }
}

// Where a part of another history's workbook cannot be brought back (here a sheet that is no
// sheet map), none of it is added, so that trying again later adds nothing twice; the file stays
// and the status names it, also after the workbook is saved.
TEST(PlenkoAppRecovery, AFileThatCannotComeBackWholeIsKeptAndNamed) {
    DataHome home;
    save_a_workbook();
    crdt::Document other = other_workbook();
    const crdt::ObjId sheets = doc::get_or_create_sheets(other);
    ASSERT_TRUE(other.insert(sheets, 1, crdt::Scalar::str("not a sheet")).has_value());
    const fs::path recovery = home.dir() / "XDG_STATE_HOME" / "orvu" / "plenko";
    const fs::path file = recovery / "workbook.automerge.recovered-20250101-000000";
    write_file(file, other);

    PlenkoApp app;
    orvu_ui::state::State state;
    ASSERT_TRUE(frames_until(app, state, [&] { return app.life.workbook_open; }));
    EXPECT_EQ(app.status.status,
              "Could not recover " + file.string() + " (sheet 2 of it cannot be read); the file is kept");
    EXPECT_EQ(doc::read_sheet_names(state.document()), std::vector<std::string>{"Sheet1"});
    type(app, state, "2");
    ASSERT_TRUE(frames_until(app, state, [&] {
        return !app.persistence.reply && app.persistence.saved_heads == state.document().heads();
    }));
    EXPECT_EQ(files_in(recovery), std::vector<std::string>{file.filename().string()});
}

// Recovery files are read off the interface thread like the workbook: a FIFO among them does not
// hold the start, and a file over the workbook's size limit is kept and named, never read.
TEST(PlenkoAppRecovery, AFifoOrAnOversizedFileDoesNotHoldTheStart) {
    DataHome home;
    const fs::path recovery = home.dir() / "XDG_STATE_HOME" / "orvu" / "plenko";
    fs::create_directories(recovery);
    ASSERT_EQ(::mkfifo((recovery / "workbook.automerge.recovered-20250101-000000").c_str(), 0600), 0);
    const fs::path big = recovery / "workbook.automerge.recovered-20250101-000100";
    std::ofstream(big).put('x');
    fs::resize_file(big, persist::kMaxDocumentFileBytes + 1); // sparse: takes no room

    PlenkoApp app;
    orvu_ui::state::State state;
    ASSERT_TRUE(frames_until(app, state, [&] { return app.life.workbook_open; }));
    EXPECT_EQ(app.status.status,
              "Could not recover " + big.string() + " (the file is larger than 1024 MiB); the file is kept");
    type(app, state, "3");
    ASSERT_TRUE(frames_until(app, state, [&] { return fs::exists(home.workbook()); }));
    EXPECT_EQ(files_in(recovery).size(), 2u);
    EXPECT_EQ(fs::file_size(big), persist::kMaxDocumentFileBytes + 1);
}

// A recovery file is written only for changes no file holds: not for a workbook nobody changed,
// and not again for recovered changes that still could not be saved.
TEST(PlenkoAppRecovery, OnlyChangesNoFileHoldsGoToARecoveryFile) {
    DataHome home;
    const fs::path recovery = home.dir() / "recovery";
    auto start = [&](PlenkoApp &app, orvu_ui::state::State &state) {
        // A folder no one can create: every save fails.
        app.persistence.workbook_path = [] {
            return std::optional<fs::path>("/proc/plenko-test/orvu/plenko/workbook.automerge");
        };
        app.persistence.recovery_folders = [&] { return persist::RecoveryFolders{{recovery}, {}, {}}; };
        return frames_until(app, state, [&] { return app.life.workbook_open; });
    };
    {
        PlenkoApp app;
        orvu_ui::state::State state;
        ASSERT_TRUE(start(app, state));
        const auto report = app.close_requested(state, std::chrono::seconds(2));
        EXPECT_FALSE(report.message.has_value()) << *report.message;
        EXPECT_TRUE(report.kept);
        EXPECT_FALSE(fs::exists(recovery));
    }
    {
        PlenkoApp app;
        orvu_ui::state::State state;
        ASSERT_TRUE(start(app, state));
        type(app, state, "5");
        EXPECT_TRUE(app.close_requested(state, std::chrono::seconds(2)).kept);
        EXPECT_EQ(files_in(recovery).size(), 1u);
    }
    const std::vector<std::string> written = files_in(recovery);
    {
        PlenkoApp app;
        orvu_ui::state::State state;
        ASSERT_TRUE(start(app, state));
        app.poll_frame(state);
        EXPECT_EQ(shown(app, "A1"), "5");
        EXPECT_TRUE(app.status.status.starts_with("Recovered changes")) << app.status.status;
        const auto report = app.close_requested(state, std::chrono::seconds(2));
        EXPECT_TRUE(report.kept);
        ASSERT_TRUE(report.message.has_value());
        EXPECT_TRUE(
            report.message->ends_with("; the recovered changes stay in " + (recovery / written[0]).string()))
            << *report.message;
        EXPECT_EQ(files_in(recovery), written);
    }
}

} // namespace
} // namespace plenko::app

namespace plenko::app {
namespace {

// There is no close hook and no join: the program may exit while its save worker hashes and
// writes. The process must end cleanly, not crash in a library's exit-time cleanup.
TEST(PlenkoAppExit, ExitingWhileASaveRunsEndsCleanly) {
    DataHome home;
    for (int round = 0; round < 30; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            PlenkoApp app;
            orvu_ui::state::State state;
            build_sample_workbook(app, state.document(), std::nullopt);
            type(app, state, "1");
            app.poll_frame(state); // starts a save on its worker
            std::exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "round " << round << ": signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

} // namespace
} // namespace plenko::app
