// Closing the workbook: the open edit is committed and saved before the program ends; a save that
// fails or does not finish in time leaves a recovery file, and the report says where (or that the
// changes are lost).
#include "src/app/closing.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <thread>

#include "src/app/commits.hpp"
#include "src/app/frame_update.hpp"
#include "src/app/opening.hpp"
#include "src/app/status_line.hpp"
#include "src/doc/workbook.hpp"
#include "src/persist/save_worker.hpp"
#include "tests/app/command_fixture.hpp"
#include "tests/persist/persist_test_util.hpp"

namespace plenko::app {
namespace {

namespace fs = std::filesystem;
using persist::testing::names_in;
using persist::testing::slurp;

struct ClosingWorkbook : testing::SampleWorkbook {
    fs::path root =
        fs::temp_directory_path() / ("plenko_closing_" + std::to_string(::getpid()) + "_" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path book = root / "data" / "workbook.automerge";
    fs::path recovery = root / "state" / "orvu" / "plenko";

    ClosingWorkbook() {
        fs::remove_all(root);
        fs::create_directories(book.parent_path());
        app.persistence.workbook_path = [this] { return std::optional<fs::path>(book); };
        app.persistence.recovery_folders = [this] { return folders(); };
        cursor("A1");
        app.grid.begin_cell_edit(std::string("42"));
    }
    ~ClosingWorkbook() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    persist::RecoveryFolders folders() const { return {{recovery}, {}, {}}; }
    orvu_ui::widget::CloseReport close(std::chrono::milliseconds wait = std::chrono::seconds(5)) {
        return close_workbook(app, doc(), wait, app.persistence.recovery_folders());
    }
    // A1 of the first sheet as a saved file holds it.
    static std::string a1_in(const fs::path &file) {
        const std::string bytes = slurp(file);
        auto loaded = crdt::Document::load(
            std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()));
        if (!loaded) return "<not a workbook>";
        return doc::read_cell_raw(*loaded, 0, 0, 0);
    }
    // The save's rename cannot replace a folder, not even for a process that may write anywhere.
    void make_saves_fail() { persist::testing::spit(book / "inside", "x"); }
    void make_saves_fail_again() {
        fs::remove(book);
        make_saves_fail();
    }
};

TEST(Closing, OpenEditIsCommittedAndSavedBeforeTheEnd) {
    ClosingWorkbook w;
    const auto report = w.close();
    EXPECT_FALSE(report.message.has_value()) << *report.message;
    EXPECT_TRUE(report.kept);
    EXPECT_FALSE(w.app.grid.editor.has_value());
    EXPECT_EQ(ClosingWorkbook::a1_in(w.book), "42");
    EXPECT_EQ(names_in(w.book.parent_path()), std::vector<std::string>{"workbook.automerge"});
    EXPECT_FALSE(fs::exists(w.recovery));
}

TEST(Closing, AnOpenSheetRenameIsCommittedWithTheOpenEdit) {
    ClosingWorkbook w;
    w.app.popups.rename_label = RenameLabel{0, orvu_ui::widget::editable_label::EditableLabel("Sheet1"),
                                            orvu_ui::Rect{8, 670, 80, 698}};
    auto &label = w.app.popups.rename_label->label;
    label.begin_edit();
    label.handle_event(orvu_ui::event::Key::typed("x"), {}); // replaces the selected name
    label.handle_event(orvu_ui::event::Key::typed("2"), {});
    const auto report = w.close();
    EXPECT_FALSE(report.message.has_value()) << *report.message;
    EXPECT_FALSE(w.app.popups.rename_label);
    const std::string bytes = slurp(w.book);
    auto saved =
        crdt::Document::load(std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(doc::read_sheet_names(*saved), std::vector<std::string>({"x2", "Sales"}));
    EXPECT_EQ(ClosingWorkbook::a1_in(w.book), "42");
}

TEST(Closing, AFailedSaveLeavesARecoveryFileThatTheReportNames) {
    ClosingWorkbook w;
    w.make_saves_fail();
    const auto report = w.close();
    ASSERT_TRUE(report.message.has_value());
    EXPECT_TRUE(report.kept);
    const std::vector<std::string> names = names_in(w.recovery);
    ASSERT_EQ(names.size(), 1u);
    const fs::path file = w.recovery / names[0];
    EXPECT_EQ(*report.message,
              "Plenko could not save the workbook (Is a directory); the last changes are in " +
                  file.string());
    EXPECT_EQ(ClosingWorkbook::a1_in(file), "42");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(names_in(w.book.parent_path()), std::vector<std::string>{"workbook.automerge"});
}

TEST(Closing, ASaveThatDoesNotFinishInTimeIsNotWaitedForLonger) {
    ClosingWorkbook w;
    // A worker that never gets to run keeps its channel open and silent.
    std::vector<std::function<void()>> parked;
    w.app.persistence.spawn = [&](std::string,
                                  std::function<void()> work) -> std::expected<void, std::string> {
        parked.push_back(std::move(work));
        return {};
    };
    const auto started = std::chrono::steady_clock::now();
    const auto report = w.close(std::chrono::milliseconds(100));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    ASSERT_TRUE(report.message.has_value());
    EXPECT_TRUE(
        report.message->starts_with("Plenko could not save the workbook (saving did not finish in time)"))
        << *report.message;
    EXPECT_EQ(parked.size(), 1u);
    ASSERT_EQ(names_in(w.recovery).size(), 1u);
    EXPECT_EQ(ClosingWorkbook::a1_in(w.recovery / names_in(w.recovery)[0]), "42");
}

// A quit with every change saved still finds the workbook file as the last save left it: deleted
// (or its folder removed) it is written again, replaced by a copy changed elsewhere it is merged,
// and an untouched file is not written at all.
TEST(Closing, AQuitWithNoEditChecksTheWorkbookFile) {
    enum class Meddle { None, DeleteFile, RemoveFolder, SameHistory };
    for (const Meddle meddle :
         {Meddle::None, Meddle::DeleteFile, Meddle::RemoveFolder, Meddle::SameHistory}) {
        SCOPED_TRACE(static_cast<int>(meddle));
        ClosingWorkbook w;
        ASSERT_FALSE(w.close().message.has_value());
        struct stat before {};
        ASSERT_EQ(::stat(w.book.c_str(), &before), 0);
        if (meddle == Meddle::DeleteFile) fs::remove(w.book);
        if (meddle == Meddle::RemoveFolder) fs::remove_all(w.book.parent_path());
        if (meddle == Meddle::SameHistory) {
            const std::string bytes = slurp(w.book);
            auto theirs = crdt::Document::load(
                std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()));
            ASSERT_TRUE(theirs.has_value());
            doc::write_cell_raw(*theirs, 0, 9, 9, "theirs");
            const crdt::Bytes out = theirs->save();
            persist::testing::spit(w.root / "incoming", std::string(out.begin(), out.end()));
            fs::rename(w.root / "incoming", w.book);
        }

        const auto report = w.close();
        EXPECT_FALSE(report.message.has_value()) << *report.message;
        EXPECT_TRUE(report.kept);
        EXPECT_FALSE(fs::exists(w.recovery));
        EXPECT_EQ(ClosingWorkbook::a1_in(w.book), "42");
        const std::string bytes = slurp(w.book);
        auto saved = crdt::Document::load(
            std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()));
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(doc::read_cell_raw(*saved, 0, 9, 9), meddle == Meddle::SameHistory ? "theirs" : "");
        EXPECT_EQ(w.raw("J10"), meddle == Meddle::SameHistory ? "theirs" : "");
        EXPECT_EQ(saved->heads(), w.doc().heads()) << "the file holds what the window shows";
        struct stat after {};
        ASSERT_EQ(::stat(w.book.c_str(), &after), 0);
        if (meddle == Meddle::None) {
            EXPECT_EQ(after.st_ino, before.st_ino) << "an untouched file is not written again";
        }
    }
}

// A quit with no edit since the opening, after another program took the workbook file away and it
// cannot be written again: the work goes to a recovery file, never nowhere.
TEST(Closing, AWorkbookFileTakenAwayAndNotWrittenAgainLeavesARecoveryFile) {
    enum class Meddle { FolderInItsPlace, FileInTheDataFoldersPlace };
    for (const Meddle meddle : {Meddle::FolderInItsPlace, Meddle::FileInTheDataFoldersPlace}) {
        SCOPED_TRACE(static_cast<int>(meddle));
        ClosingWorkbook w;
        ASSERT_FALSE(w.close().message.has_value());
        // As after an opening with nothing typed since.
        w.app.persistence.kept_heads = w.doc().heads();
        if (meddle == Meddle::FolderInItsPlace) {
            w.make_saves_fail_again();
        } else {
            fs::remove_all(w.book.parent_path());
            persist::testing::spit(w.book.parent_path(), "not a folder");
        }

        const auto report = w.close();
        EXPECT_TRUE(report.kept);
        ASSERT_TRUE(report.message.has_value());
        ASSERT_EQ(names_in(w.recovery).size(), 1u);
        const fs::path kept = w.recovery / names_in(w.recovery)[0];
        EXPECT_NE(report.message->find(kept.string()), std::string::npos) << *report.message;
        EXPECT_EQ(ClosingWorkbook::a1_in(kept), "42");
    }
}

// A quit refused after its last save did not finish in time: once that save lands, the refusal
// goes from the line and from the message, and the next quit is a first one again.
TEST(Closing, ALateSaveTakesTheRefusalAway) {
    ClosingWorkbook w;
    std::vector<std::function<void()>> parked;
    w.app.persistence.spawn = [&](std::string,
                                  std::function<void()> work) -> std::expected<void, std::string> {
        parked.push_back(std::move(work));
        return {};
    };
    persist::testing::spit(w.root / "state", "not a folder");
    const auto first = w.close(std::chrono::milliseconds(50));
    ASSERT_TRUE(first.stay_open);
    ASSERT_TRUE(w.app.status.quit_refused.has_value());
    ASSERT_EQ(parked.size(), 1u);

    parked.front()();
    update_frame(w.app, w.doc(), orvu_ui::clock::now());
    EXPECT_FALSE(w.app.status.quit_refused.has_value());
    EXPECT_EQ(w.app.status.status_line, "Workbook saved");
    EXPECT_EQ(ClosingWorkbook::a1_in(w.book), "42");
}

// Kept nowhere: the window stays and says why until a save succeeds; asked again while it says so,
// the changes go; a recovery place that takes them again, or a save that succeeds, closes as ever.
TEST(Closing, ChangesThatCannotBeKeptAnywhereKeepTheWindowOpenOnce) {
    enum class Then { QuitAgain, RecoveryTakesThem, SaveSucceeds };
    for (const Then then : {Then::QuitAgain, Then::RecoveryTakesThem, Then::SaveSucceeds}) {
        SCOPED_TRACE(static_cast<int>(then));
        ClosingWorkbook w;
        w.make_saves_fail();
        persist::testing::spit(w.root / "state", "not a folder");
        const auto first = w.close();
        EXPECT_FALSE(first.kept);
        EXPECT_TRUE(first.stay_open);
        ASSERT_TRUE(first.message.has_value());
        EXPECT_TRUE(
            first.message->starts_with("Plenko could not save the workbook (Is a directory) nor write a "
                                       "recovery file ("))
            << *first.message;
        EXPECT_TRUE(first.message->ends_with("); the last changes are lost")) << *first.message;
        const std::string refusal =
            "Plenko cannot save your changes (Is a directory) nor keep them in a recovery file. Export them "
            "to "
            "another place from the palette, free the disk, or press Control+Q again to quit without them.";
        EXPECT_EQ(w.app.status.quit_refused, refusal);
        EXPECT_EQ(compose_status_line(w.app), refusal);
        // The refusal is the message a screen reader is told, once.
        EXPECT_EQ(status_message(w.app), refusal);
        const auto told = w.app.status.messages_shown;
        note_shown_message(w.app);
        note_shown_message(w.app);
        EXPECT_EQ(w.app.status.messages_shown, told + 1);
        EXPECT_EQ(w.raw("A1"), "42") << "the open edit is in the workbook the window shows";

        if (then == Then::QuitAgain) {
            const auto second = w.close();
            EXPECT_FALSE(second.kept);
            EXPECT_FALSE(second.stay_open);
            EXPECT_EQ(second.message, first.message);
        } else if (then == Then::RecoveryTakesThem) {
            fs::remove(w.root / "state");
            const auto second = w.close();
            EXPECT_TRUE(second.kept);
            EXPECT_FALSE(second.stay_open);
            ASSERT_EQ(names_in(w.recovery).size(), 1u);
            EXPECT_EQ(ClosingWorkbook::a1_in(w.recovery / names_in(w.recovery)[0]), "42");
        } else {
            // The disk takes the workbook again: the next save clears the message, and a quit
            // after another edit is a first one again.
            fs::remove_all(w.book);
            const auto t = orvu_ui::clock::now() + std::chrono::seconds(2);
            for (int i = 0; i < 500 && w.app.status.quit_refused; ++i) {
                update_frame(w.app, w.doc(), t);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            EXPECT_FALSE(w.app.status.quit_refused.has_value());
            EXPECT_EQ(compose_status_line(w.app).find("Control+Q again"), std::string::npos)
                << compose_status_line(w.app);
            EXPECT_EQ(ClosingWorkbook::a1_in(w.book), "42");
            w.make_saves_fail_again();
            w.write("A2", "7");
            const auto second = w.close();
            EXPECT_TRUE(second.stay_open) << "a new refusal, not the second quit";
            EXPECT_EQ(w.app.status.quit_refused, refusal);
        }
    }
}

// Only a temporary folder takes the changes: the window stays once, naming the file; the next close
// keeps them there (the same file when nothing changed, a new one in its place otherwise); a save
// that succeeds meanwhile makes the file needless.
TEST(Closing, ChangesKeptOnlyInATemporaryFolderKeepTheWindowOpenOnce) {
    enum class Then { QuitAgain, EditThenQuit, SaveSucceeds };
    for (const Then then : {Then::QuitAgain, Then::EditThenQuit, Then::SaveSucceeds}) {
        SCOPED_TRACE(static_cast<int>(then));
        ClosingWorkbook w;
        const fs::path run = w.root / "run" / "orvu" / "plenko";
        w.app.persistence.recovery_folders = [&] {
            return persist::RecoveryFolders{{w.recovery}, {run}, {}};
        };
        w.make_saves_fail();
        persist::testing::spit(w.root / "state", "not a folder");
        const auto first = w.close();
        EXPECT_TRUE(first.kept);
        EXPECT_TRUE(first.stay_open);
        ASSERT_EQ(names_in(run).size(), 1u);
        const fs::path file = run / names_in(run)[0];
        EXPECT_EQ(ClosingWorkbook::a1_in(file), "42");
        EXPECT_EQ(first.message,
                  "Plenko could not save the workbook (Is a directory); the last changes are in " +
                      file.string() + ", a temporary file that is removed at logout");
        const std::string refusal =
            "Plenko cannot save your changes (Is a directory); they are only in " + file.string() +
            ", a temporary file that is removed when you log out. Export them to another "
            "place from the palette, free the disk, or press Control+Q again to quit and "
            "keep them there.";
        EXPECT_EQ(w.app.status.quit_refused, refusal);
        EXPECT_EQ(compose_status_line(w.app), refusal);
        EXPECT_EQ(status_message(w.app), refusal);

        if (then == Then::QuitAgain) {
            const auto second = w.close();
            EXPECT_TRUE(second.kept);
            EXPECT_FALSE(second.stay_open);
            EXPECT_EQ(second.message, first.message);
            EXPECT_EQ(names_in(run), std::vector<std::string>{file.filename().string()});
        } else if (then == Then::EditThenQuit) {
            w.write("A2", "7");
            const auto second = w.close();
            EXPECT_TRUE(second.kept);
            EXPECT_FALSE(second.stay_open);
            ASSERT_EQ(names_in(run).size(), 1u) << "the older file is left beside the newer";
            const fs::path newer = run / names_in(run)[0];
            EXPECT_NE(newer, file);
            EXPECT_EQ(ClosingWorkbook::a1_in(newer), "42");
            ASSERT_TRUE(second.message.has_value());
            EXPECT_NE(second.message->find(newer.string()), std::string::npos) << *second.message;
        } else {
            fs::remove_all(w.book);
            const auto t = orvu_ui::clock::now() + std::chrono::seconds(2);
            for (int i = 0; i < 500 && fs::exists(file); ++i) {
                update_frame(w.app, w.doc(), t);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            EXPECT_FALSE(fs::exists(file));
            EXPECT_EQ(ClosingWorkbook::a1_in(w.book), "42");
        }
    }
}

// Recovered at opening from a temporary folder and not saved since: a lasting folder takes the
// work when it can (the temporary file goes); otherwise the window stays once to say where it is.
TEST(Closing, RecoveredWorkOnlyInATemporaryFolderIsMovedOrTold) {
    for (const bool lasting_writable : {true, false}) {
        SCOPED_TRACE(lasting_writable);
        ClosingWorkbook w;
        const fs::path run = w.root / "run" / "orvu" / "plenko";
        w.app.persistence.recovery_folders = [&] {
            return persist::RecoveryFolders{{w.recovery}, {run}, {}};
        };
        commit_open_edit(w.app, w.doc());
        const crdt::Bytes bytes = w.doc().save();
        const fs::path recovered =
            *persist::write_recovery_file(bytes, {run}, std::chrono::system_clock::now());
        // As opening leaves it: merged, not yet saved.
        w.app.persistence.recovered_files = {recovered};
        w.app.persistence.saved_heads.clear();
        w.app.persistence.kept_heads = w.doc().heads();
        w.make_saves_fail();
        if (!lasting_writable) persist::testing::spit(w.root / "state", "not a folder");
        const auto first = w.close();
        EXPECT_TRUE(first.kept);
        ASSERT_TRUE(first.message.has_value());
        if (lasting_writable) {
            EXPECT_FALSE(first.stay_open);
            ASSERT_EQ(names_in(w.recovery).size(), 1u);
            EXPECT_EQ(ClosingWorkbook::a1_in(w.recovery / names_in(w.recovery)[0]), "42");
            EXPECT_FALSE(fs::exists(recovered));
            EXPECT_TRUE(first.message->ends_with("; the recovered changes are in " +
                                                 (w.recovery / names_in(w.recovery)[0]).string()))
                << *first.message;
        } else {
            EXPECT_TRUE(first.stay_open);
            EXPECT_EQ(w.app.status.quit_refused,
                      temporary_quit_refusal("Is a directory", recovered.string()));
            const auto second = w.close();
            EXPECT_TRUE(second.kept);
            EXPECT_FALSE(second.stay_open);
            EXPECT_TRUE(fs::exists(recovered));
            EXPECT_EQ(second.message, first.message);
        }
    }
}

// A quit with nothing typed since the opening, after another program moved a file over the
// workbook, and the disk then refusing the new file: the quit's check takes that file over (keeps
// it aside, or merges the older copy), the write fails, and no file holds the workbook any more.
// The work goes to a recovery file, and stderr says where everything went.
TEST(Closing, AFailedSaveAfterAnotherProgramTookTheFileOverLeavesARecoveryFile) {
    enum class Meddle { AnotherWorkbook, NoWorkbook, AnOlderCopy };
    for (const Meddle meddle : {Meddle::AnotherWorkbook, Meddle::NoWorkbook, Meddle::AnOlderCopy}) {
        SCOPED_TRACE(static_cast<int>(meddle));
        ClosingWorkbook w;
        const crdt::Bytes older = w.doc().save(); // before the open edit is committed
        ASSERT_FALSE(w.close().message.has_value());
        // As after an opening with nothing typed since.
        w.app.persistence.kept_heads = w.doc().heads();
        std::string incoming = "plain text";
        if (meddle == Meddle::AnOlderCopy) incoming.assign(older.begin(), older.end());
        if (meddle == Meddle::AnotherWorkbook) {
            crdt::Document other;
            write_sample_workbook(other);
            const crdt::Bytes bytes = other.save();
            incoming.assign(bytes.begin(), bytes.end());
        }
        persist::testing::spit(w.root / "incoming", incoming);
        fs::rename(w.root / "incoming", w.book);
        // The disk takes no new file: the names of the next saves' temporary files are taken.
        w.app.persistence.temp_nonce = [] { return std::uint64_t{0}; };
        for (std::uint64_t g = 1; g <= 4; ++g)
            fs::create_directories(w.book.parent_path() /
                                   persist::save_temp_name(static_cast<std::uint32_t>(::getpid()),
                                                           w.app.persistence.generation + g, 0) /
                                   "taken");

        const auto report = w.app.close_requested(w.state, std::chrono::seconds(5));
        EXPECT_TRUE(report.kept);
        EXPECT_FALSE(report.stay_open);
        ASSERT_EQ(names_in(w.recovery).size(), 1u);
        const fs::path recovered = w.recovery / names_in(w.recovery)[0];
        EXPECT_EQ(ClosingWorkbook::a1_in(recovered), "42");
        ASSERT_TRUE(report.message.has_value());
        std::string other_line;
        if (meddle == Meddle::AnOlderCopy) {
            other_line = "Another program replaced the workbook file " + w.book.string() +
                         " with a copy of the workbook; Plenko merged its changes into the workbook";
        } else {
            std::string kept;
            for (const auto &name : names_in(w.book.parent_path()))
                if (name.starts_with("workbook.automerge.replaced-")) kept = name;
            ASSERT_FALSE(kept.empty()) << "the other file was not kept";
            EXPECT_EQ(slurp(w.book.parent_path() / kept), incoming);
            other_line = "Another program replaced the workbook file " + w.book.string() +
                         "; Plenko kept that file as " + (w.book.parent_path() / kept).string();
        }
        EXPECT_EQ(*report.message,
                  "Plenko could not save the workbook (File exists); the last changes are in " +
                      recovered.string() + "\n" + other_line);
    }
}

// Runs frames until the condition holds (the workers run on their own threads).
template <class F> bool frames_until(PlenkoApp &app, orvu_ui::state::State &state, F &&done) {
    for (int i = 0; i < 2000; ++i) {
        app.poll_frame(state);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// A first start's empty window never pushes aside a workbook someone put at the path: the quit
// leaves it there and the next start opens it. A window holding work of its own keeps both, and
// the quit says where the other file went.
TEST(Closing, AnEmptyFirstStartLeavesAWorkbookPutAtThePathAlone) {
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed);
        persist::testing::DataHome home;
        crdt::Document users;
        write_sample_workbook(users);
        const crdt::Bytes bytes = users.save();
        const std::string theirs(bytes.begin(), bytes.end());
        {
            PlenkoApp app;
            orvu_ui::state::State state;
            ASSERT_TRUE(frames_until(app, state, [&] { return app.life.workbook_open; }));
            if (typed) {
                doc::write_cell_raw(state.document(), 0, 0, 0, "mine");
                ASSERT_TRUE(frames_until(app, state, [&] {
                    return !app.persistence.reply && app.persistence.saved_heads == state.document().heads();
                }));
            }
            // Copied onto the path as cp does: written in place, or made there.
            persist::testing::spit(home.workbook(), theirs);
            const auto report = app.close_requested(state, std::chrono::seconds(5));
            EXPECT_TRUE(report.kept);
            if (!typed) {
                EXPECT_FALSE(report.message.has_value()) << *report.message;
                EXPECT_EQ(names_in(home.dir()), std::vector<std::string>{"workbook.automerge"});
                EXPECT_EQ(slurp(home.workbook()), theirs);
            } else {
                const std::vector<std::string> names = names_in(home.dir());
                ASSERT_EQ(names.size(), 2u) << ::testing::PrintToString(names);
                EXPECT_EQ(slurp(home.dir() / names[1]), theirs);
                EXPECT_EQ(report.message, "Another program replaced the workbook file " +
                                              home.workbook().string() + "; Plenko kept that file as " +
                                              (home.dir() / names[1]).string());
                EXPECT_EQ(ClosingWorkbook::a1_in(home.workbook()), "mine");
            }
        }
        PlenkoApp app;
        orvu_ui::state::State state;
        ASSERT_TRUE(frames_until(app, state, [&] { return app.life.workbook_open; }));
        const std::vector<std::string> shown =
            typed ? std::vector<std::string>{"Sheet1"} : std::vector<std::string>{"Budget", "Sales"};
        EXPECT_EQ(app.view.sheet_names, shown);
        // Quit as the window does: the save this start may have begun ends before its folder goes,
        // rather than writing on into the next round's folder (the same path) as that round runs.
        const auto report = app.close_requested(state, std::chrono::seconds(5));
        EXPECT_FALSE(report.message.has_value()) << *report.message;
    }
}

TEST(Closing, NothingIsWrittenBeforeTheWorkbookHasOpened) {
    orvu_ui::state::State state;
    PlenkoApp app;
    const fs::path root =
        fs::temp_directory_path() / ("plenko_closing_unopened_" + std::to_string(::getpid()));
    app.persistence.workbook_path = [&] { return std::optional<fs::path>(root / "workbook.automerge"); };
    const auto report =
        close_workbook(app, state.document(), std::chrono::seconds(5), {{root / "state"}, {}, {}});
    EXPECT_FALSE(report.message.has_value());
    EXPECT_TRUE(report.kept);
    EXPECT_FALSE(fs::exists(root));
}

} // namespace
} // namespace plenko::app
