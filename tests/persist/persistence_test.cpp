/*
 * Tests for the persistence state machine: start_load, start_save, poll_persistence,
 * watch_workbook_file, start_file_check and record_opened_heads, all working on one shared
 * Persistence record. A job is started and then its result is taken by a later poll. The pending
 * job, generation counter, reply channel, saved_heads, retry_at, on_disk and pristine_heads carry
 * state from one call to the next, and tests often set these fields by hand to build a situation.
 * Most tests use a Harness whose spawn runs the worker at once on the calling thread and records
 * its name. Its wall clock is fixed, so kept-aside names are known in advance, and each test runs
 * in a private DataHome.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <thread>

#include "platform/orvu_ui/thread.hpp"
#include "src/persist/file_watch.hpp"
#include "src/persist/keep_aside.hpp"
#include "src/persist/load_worker.hpp"
#include "src/persist/persistence.hpp"
#include "src/persist/save_worker.hpp"
#include "src/persist/workbook_path.hpp"
#include "tests/persist/persist_test_util.hpp"

namespace plenko::persist {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using orvu_ui::channel::bounded;

// Tests measure time as offsets from this steady-clock instant, for example t0 + 1s, and compare
// retry_at and look times against them.
const Instant t0 = Instant{} + 1000s;
// 2024-03-05 06:07:08 UTC.
const auto wall = std::chrono::system_clock::time_point{} + 1709618828s;
// The name kept_aside_name gives the workbook at the fixed wall clock with counter 0, as the
// KeepAside test checks. Later kept copies add "-1", "-2" and so on.
const std::string kept_name = "workbook.automerge.unreadable-20240305-060708";

// A Persistence whose workers run at once on the calling thread, so each poll finds the result.
struct Harness {
    // Members are built in declaration order. home therefore sets the XDG variables before p
    // exists, and is destroyed after p.
    DataHome home;
    Persistence p;
    // A placeholder value, so a test can tell whether a call wrote a status at all.
    std::string status = "(status)";
    // The names of the workers spawned, in order. Tests compare this list to count loads, saves,
    // looks and checks.
    std::vector<std::string> started;

    Harness() {
        run_inline();
        // A fixed wall clock makes every stamped and kept-aside name predictable.
        p.wall_clock = [] { return wall; };
    }
    // Tests that replace spawn call this again to get the inline runner back.
    void run_inline() {
        // Runs the work before returning and reports a successful start. By the time start_*
        // returns, the result is already waiting in the reply channel.
        p.spawn = [this](std::string name, std::function<void()> work) -> std::expected<void, std::string> {
            started.push_back(name);
            work();
            return {};
        };
    }

    // Defaults now to t0 and to an import that does nothing, for tests that do not care about
    // either.
    PollOutcome poll(crdt::Document &live, bool open, Instant now = t0, ImportSaved import = {}) {
        return poll_persistence(p, live, open, status, now, import);
    }
    // The load and the opening step, as the application runs them, with no first sheet to add.
    PollOutcome load_and_open(crdt::Document &live, ImportSaved import = {}) {
        // Passes only when start_load reports that a worker was started.
        EXPECT_TRUE(start_load(p, live, status, t0));
        PollOutcome out = poll(live, false, t0, std::move(import));
        EXPECT_TRUE(out.open_workbook);
        // Records the heads as the application does after opening, so saved_heads matches what was
        // loaded.
        record_opened_heads(p, out.loaded_heads, live.heads());
        return out;
    }
    // With inline workers, one poll after the start always finds the save's result.
    void save_and_poll(crdt::Document &live, Instant now = t0) {
        start_save(p, live, false, true, status, now);
        poll(live, true, now);
    }
    // Writes a real saved workbook file by running a save job directly, without a Persistence.
    // Generation 99 belongs to no pending job, and the reply end rx is dropped unread.
    void write_saved(const std::string &key, const std::string &value) {
        crdt::Document doc;
        put_text(doc, key, value);
        auto [tx, rx] = bounded<PersistenceResult>();
        // The fork and heads are taken after put_text has committed, so the file holds the A1
        // value.
        run_save_job(SaveJob{std::move(tx), home.workbook(), doc.fork(), doc.heads(), 99});
    }
};

// Three situations start no save. After them, a normal save runs and no second save starts until
// its result has been taken and the heads have changed.
TEST(SaveTrigger, StartsOnlyWhenItShould) {
    Harness h;
    crdt::Document live;
    put_text(live, "A1", "1");
    struct Case {
        const char *what;
        bool shot, open, busy;
    };
    // Each row must start no worker and write no file.
    const Case quiet[] = {
        {"screenshot mode", true, true, false},
        {"workbook not open", false, false, false},
        {"a job in flight", false, true, true},
    };
    for (const Case &c : quiet) {
        SCOPED_TRACE(c.what);
        // A pending Load stands for any job in flight.
        h.p.pending = c.busy ? PendingPersistence(pending::Load{1}) : PendingPersistence(pending::None{});
        start_save(h.p, live, c.shot, c.open, h.status, t0);
        EXPECT_TRUE(h.started.empty());
        EXPECT_FALSE(fs::exists(h.home.workbook()));
    }
    // Clears the fake busy state so the real start below can go ahead.
    h.p.pending = pending::None{};

    start_save(h.p, live, false, true, h.status, t0);
    EXPECT_EQ(h.started, std::vector<std::string>{kSaveThreadName});
    EXPECT_EQ(h.p.worker_name, "plenko-persistence-save");
    // The generation counter starts at 0 and is raised once per job started.
    EXPECT_EQ(h.p.generation, 1u);
    ASSERT_TRUE(std::holds_alternative<pending::Save>(h.p.pending));
    // The pending Save remembers the heads it is writing. The poll checks the result against them.
    EXPECT_EQ(std::get<pending::Save>(h.p.pending).heads, live.heads());
    // Until the poll takes the result, no second save starts.
    start_save(h.p, live, false, true, h.status, t0);
    EXPECT_EQ(h.started.size(), 1u);

    // Taking a save's result never asks to open the workbook.
    EXPECT_FALSE(h.poll(live, true).open_workbook);
    // The poll records the written heads as saved, which stops the start below from saving again.
    EXPECT_EQ(h.p.saved_heads, live.heads());
    EXPECT_EQ(h.status, "(status)"); // a save without an earlier failure says nothing
    EXPECT_EQ(text_at(*load_file(h.home.workbook()), "A1"), "1");

    // Equal heads: nothing.
    start_save(h.p, live, false, true, h.status, t0);
    EXPECT_EQ(h.started.size(), 1u);
}

// retry_at holds the time of the failure, not the time of the next try. A start at t0 + 999ms is
// refused, and one at t0 + 1s goes ahead.
TEST(SaveTrigger, RetriesASecondAfterAFailureAndThenSaysSaved) {
    Harness h;
    crdt::Document live;
    put_text(live, "A1", "1");
    // A file where the data folder should be: the folder cannot be made.
    spit(h.home.root / "orvu", "in the way");
    h.save_and_poll(live);
    // The OS error text appears in the middle of a fixed frame.
    EXPECT_EQ(h.status, "Could not save workbook: Not a directory; changes will be retried");
    EXPECT_EQ(h.p.retry_at, t0);
    EXPECT_TRUE(h.p.saved_heads.empty());

    // Removing the blocking file lets the next attempt succeed.
    fs::remove(h.home.root / "orvu");
    h.status = "(status)";
    // 999ms after the failure: still within the second, so nothing starts.
    start_save(h.p, live, false, true, h.status, t0 + 999ms);
    EXPECT_EQ(h.started.size(), 1u);
    h.save_and_poll(live, t0 + 1s);
    EXPECT_EQ(h.started.size(), 2u);
    // The failed attempt used generation 1, so the retry uses 2.
    EXPECT_EQ(h.p.generation, 2u);
    // Unlike the silent save earlier, a success that follows a failure reports it.
    EXPECT_EQ(h.status, "Workbook saved");
    EXPECT_EQ(h.p.retry_at, std::nullopt);
    EXPECT_EQ(h.p.saved_heads, live.heads());
}

TEST(SaveTrigger, ReadOnlyDataFolderGivesTheRetryMessage) {
    // Running as root would succeed despite the folder mode, so the failure this test expects
    // could not happen.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root ignores folder permissions; the test above fails the folder another way";
    Harness h;
    fs::create_directories(h.home.dir());
    // Read and search only, with no write bit, so creating files inside the data folder fails.
    fs::permissions(h.home.dir(), fs::perms::owner_read | fs::perms::owner_exec);
    crdt::Document live;
    put_text(live, "A1", "1");
    h.save_and_poll(live);
    EXPECT_EQ(h.status, "Could not save workbook: Permission denied; changes will be retried");
    EXPECT_EQ(h.p.retry_at, t0);
}

// These failures happen before any worker starts. They still set the retry time, and they leave
// the generation, the pending record and the reply untouched.
TEST(SaveTrigger, FailuresWithoutAJob) {
    Harness h;
    crdt::Document live;
    put_text(live, "A1", "1");

    // No data folder can be resolved, so start_save fails without spawning.
    h.p.workbook_path = [] { return std::nullopt; };
    start_save(h.p, live, false, true, h.status, t0);
    EXPECT_EQ(h.status,
              "Could not save workbook: no per-user data directory is available; changes will be retried");
    // 500ms after the failure, no new attempt is made, so retry_at keeps t0.
    start_save(h.p, live, false, true, h.status, t0 + 500ms);
    EXPECT_EQ(h.p.retry_at, t0);
    // A full second later a new attempt is made and fails again, moving retry_at to this time.
    start_save(h.p, live, false, true, h.status, t0 + 1s);
    EXPECT_EQ(h.p.retry_at, t0 + 1s);

    h.p.workbook_path = default_workbook_path;
    // With the counter at its maximum, the next job cannot get a generation.
    h.p.generation = std::numeric_limits<std::uint64_t>::max();
    // Two seconds in, a second after the last failure, so this attempt is allowed.
    start_save(h.p, live, false, true, h.status, t0 + 2s);
    EXPECT_EQ(
        h.status,
        "Could not save workbook: workbook persistence generation is exhausted; restart Plenko; changes will "
        "be retried");

    h.p.generation = 0;
    // A spawn that always fails, standing for the OS refusing a new thread.
    h.p.spawn = [](std::string, std::function<void()>) -> std::expected<void, std::string> {
        return std::unexpected("Resource temporarily unavailable");
    };
    start_save(h.p, live, false, true, h.status, t0 + 3s);
    EXPECT_EQ(h.status, "Could not save workbook: could not start workbook save worker: Resource temporarily "
                        "unavailable; changes will be retried");
    // The counter, the pending record and the reply keep their values.
    EXPECT_EQ(h.p.generation, 0u);
    EXPECT_TRUE(std::holds_alternative<pending::None>(h.p.pending));
    EXPECT_FALSE(h.p.reply.has_value());
    // The replacing spawn does not record names, so an empty list also shows the inline runner was
    // not used.
    EXPECT_TRUE(h.started.empty());
}

// When a load cannot even start, the saved file is still moved aside under kept_name. This stops a
// later save from writing over it.
TEST(LoadStart, FailuresOpenANewWorkbookAndKeepTheSavedFileAside) {
    Harness h;
    h.write_saved("A1", "saved");
    const std::string bytes = slurp(h.home.workbook());
    crdt::Document live;
    h.p.generation = std::numeric_limits<std::uint64_t>::max();
    EXPECT_FALSE(start_load(h.p, live, h.status, t0));
    // load_started is set even though the start failed.
    EXPECT_TRUE(h.p.load_started);
    EXPECT_EQ(h.status,
              "Could not start workbook load: workbook persistence generation is exhausted; restart "
              "Plenko; kept it as " +
                  kept_name);
    EXPECT_EQ(h.p.retry_at, t0);
    // The file was moved, not copied: nothing is left at the workbook path.
    EXPECT_FALSE(fs::exists(h.home.workbook()));
    // The kept file keeps the saved bytes unchanged.
    EXPECT_EQ(slurp(h.home.dir() / kept_name), bytes);

    // Nothing at the path: nothing to keep.
    Harness none;
    // The spawn fails here with no workbook at the path, so nothing is kept and the status ends
    // after the error.
    none.p.spawn = [](std::string, std::function<void()>) -> std::expected<void, std::string> {
        return std::unexpected("Resource temporarily unavailable");
    };
    EXPECT_FALSE(start_load(none.p, live, none.status, t0));
    EXPECT_EQ(none.status, "Could not start workbook load: could not start workbook load worker: Resource "
                           "temporarily unavailable");
    // With no data folder at all, the status holds only the path error.
    none.p.workbook_path = [] { return std::nullopt; };
    EXPECT_FALSE(start_load(none.p, live, none.status, t0));
    EXPECT_EQ(none.status, "Could not start workbook load: no per-user data directory is available");
}

// With nothing saved, the load still opens a workbook.
TEST(LoadOutcome, NoSavedFile) {
    Harness h;
    crdt::Document live;
    const PollOutcome out = h.load_and_open(live);
    // Exactly one worker ran: the load.
    EXPECT_EQ(h.started, std::vector<std::string>{kLoadThreadName});
    EXPECT_EQ(h.p.worker_name, "plenko-persistence-load");
    // No file means no loaded heads.
    EXPECT_EQ(out.loaded_heads, std::nullopt);
    // The poll of an empty result leaves the status that start_load set.
    EXPECT_EQ(h.status, "Loading workbook…");
    EXPECT_EQ(h.p.retry_at, std::nullopt);
    // A fresh workbook counts as saved; the first change is written.
    h.save_and_poll(live);
    // record_opened_heads stored the empty document's heads as saved, so this start wrote nothing.
    EXPECT_FALSE(fs::exists(h.home.workbook()));
    put_text(live, "A1", "x");
    h.save_and_poll(live);
    EXPECT_EQ(text_at(*load_file(h.home.workbook()), "A1"), "x");
}

// A valid file merged into an empty live document reports the file's heads as loaded.
TEST(LoadOutcome, MergeIntoTheEmptyDocumentGivesTheLoadedHeads) {
    Harness h;
    h.write_saved("A1", "saved");
    // The heads are read back from the file, so the comparison does not depend on how write_saved
    // built them.
    const auto saved_heads = load_file(h.home.workbook())->heads();
    crdt::Document live;
    const PollOutcome out = h.load_and_open(live);
    EXPECT_EQ(out.loaded_heads, saved_heads);
    EXPECT_EQ(text_at(live, "A1"), "saved");
    EXPECT_EQ(h.status, "Loading workbook…");
    // Unchanged since the load: not written back.
    EXPECT_EQ(h.p.saved_heads, saved_heads);
    h.save_and_poll(live);
    // Only the load ever ran: equal heads start no save.
    EXPECT_EQ(h.started.size(), 1u);
}

// A file that does not decode is moved aside before anything can overwrite it, and the first edit
// then writes a fresh workbook.
TEST(LoadOutcome, UnusableFileIsKeptAsideBeforeAnySave) {
    Harness h;
    spit(h.home.workbook(), "these bytes are not a document");
    // kept_name is already taken, so keep_aside has to move on to the "-1" name.
    spit(h.home.dir() / kept_name, "an earlier one");
    crdt::Document live;
    const PollOutcome out = h.load_and_open(live);
    EXPECT_EQ(out.loaded_heads, std::nullopt);
    const std::string prefix = "Could not load saved workbook: could not decode saved workbook: ";
    EXPECT_TRUE(h.status.starts_with(prefix)) << h.status;
    EXPECT_TRUE(h.status.ends_with("; kept it as " + kept_name + "-1")) << h.status;
    // A load failure sets retry_at to its own time too.
    EXPECT_EQ(h.p.retry_at, t0);
    // kept_aside records the name actually used, with its counter.
    EXPECT_EQ(h.p.kept_aside, kept_name + "-1");
    EXPECT_EQ(slurp(h.home.dir() / (kept_name + "-1")), "these bytes are not a document");
    EXPECT_EQ(slurp(h.home.dir() / kept_name), "an earlier one");

    put_text(live, "A1", "new");
    // At t0 + 1s, one second after the load failure, a save may start.
    h.save_and_poll(live, t0 + 1s);
    EXPECT_EQ(text_at(*load_file(h.home.workbook()), "A1"), "new");
    // The later save leaves the kept file alone.
    EXPECT_EQ(slurp(h.home.dir() / (kept_name + "-1")), "these bytes are not a document");
}

// A workbook path that is a link to no workbook at start: the link goes aside (the file it names
// untouched), the messages name both, and the first save writes the workbook at the path.
TEST(LoadOutcome, ALinkToNoWorkbookIsKeptAsideItself) {
    Harness h;
    const fs::path notes = h.home.root / "elsewhere" / "notes.txt";
    spit(notes, "my notes\n");
    fs::create_directories(h.home.dir());
    // The path is a symbolic link to a text file outside the data folder.
    fs::create_symlink(notes, h.home.workbook());
    crdt::Document live;
    h.load_and_open(live);
    EXPECT_EQ(h.status,
              "Could not load saved workbook: could not read saved workbook: the workbook path is a "
              "symbolic link to " +
                  notes.string() + ", a file that is not a workbook; kept the link as " + kept_name);
    // file_report_lines gives the lines to show at quit. This one names the link, its target and
    // where the link was moved.
    EXPECT_EQ(file_report_lines(h.p),
              std::vector<std::string>{"Plenko could not use the saved workbook " +
                                       h.home.workbook().string() + ", a symbolic link to " + notes.string() +
                                       "; it kept the link as " + (h.home.dir() / kept_name).string() +
                                       " and left " + notes.string() + " untouched"});
    // The kept file is the link itself, still pointing at notes.
    EXPECT_EQ(fs::read_symlink(h.home.dir() / kept_name), notes);
    put_text(live, "A1", "new");
    h.save_and_poll(live, t0 + 1s);
    // symlink_status does not follow links. After the save the path is a regular file, so the save
    // replaced the link instead of writing through it.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(h.home.workbook())));
    EXPECT_EQ(text_at(*load_file(h.home.workbook()), "A1"), "new");
    EXPECT_EQ(slurp(notes), "my notes\n");
    // Nothing new appeared beside the link's target.
    EXPECT_EQ(names_in(notes.parent_path()), std::vector<std::string>{"notes.txt"});
}

// If no kept-aside name is free, the unreadable file is never written over. save_blocked holds the
// path, and later saves do not start.
TEST(LoadOutcome, FileThatCannotBeKeptIsNeverSavedOver) {
    Harness h;
    spit(h.home.workbook(), "not a document");
    // Every name is taken.
    spit(h.home.dir() / kept_name, "");
    for (int n = 1; n < 1000; ++n)
        spit(h.home.dir() / (kept_name + "-" + std::to_string(n)), "");
    crdt::Document live;
    h.load_and_open(live);
    EXPECT_TRUE(h.status.ends_with("; could not keep it aside: File exists; changes will not be saved"))
        << h.status;
    // save_blocked holds the path that must not be written.
    EXPECT_EQ(h.p.save_blocked, h.home.workbook());
    put_text(live, "A1", "new");
    h.save_and_poll(live, t0 + 1s);
    // Only the load ran: the edit started no save.
    EXPECT_EQ(h.started.size(), 1u);
    // The original bytes are still at the path.
    EXPECT_EQ(slurp(h.home.workbook()), "not a document");
}

// If the live document changed before the load's result arrived, the saved file is handed to the
// import callback instead of being merged. The file is copied aside whether or not the import
// succeeds.
TEST(LoadOutcome, ChangesBeforeTheResultImportTheSavedSheetsAfterCopyingTheFile) {
    struct Case {
        std::optional<std::string> import_error;
        std::string status;
    };
    // First row: a successful import, with the status left as it was. Second row: the import
    // reports an error, which shows in the status along with the kept name.
    const Case cases[] = {
        {std::nullopt, "Loading workbook…"},
        {"too many sheets", "Could not import saved workbook: too many sheets; kept it as " + kept_name},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        Harness h;
        h.write_saved("A1", "saved");
        const std::string bytes = slurp(h.home.workbook());
        crdt::Document live;
        // The worker runs when polled, after the live document has changed.
        std::function<void()> worker;
        // Stores the work instead of running it, so the test can change live between the start and
        // the worker.
        h.p.spawn = [&](std::string, std::function<void()> work) -> std::expected<void, std::string> {
            worker = std::move(work);
            return {};
        };
        ASSERT_TRUE(start_load(h.p, live, h.status, t0));
        // The edit lands while the load is still waiting, so live no longer matches the empty
        // document the load began with.
        put_text(live, "B1", "typed early");
        // The result now waits in the channel, and the poll below takes it.
        worker();
        int imports = 0;
        // The import callback gets the loaded document. It returns nullopt on success, or an error
        // message.
        const PollOutcome out = h.poll(live, false, t0, [&](crdt::Document &loaded) {
            ++imports;
            EXPECT_EQ(text_at(loaded, "A1"), "saved");
            // On success the callback adds to live itself, standing in for the imported sheets.
            if (!c.import_error) put_text(live, "imported", "yes");
            return c.import_error;
        });
        EXPECT_EQ(imports, 1);
        EXPECT_TRUE(out.open_workbook);
        // Nothing was merged, so there are no loaded heads to record.
        EXPECT_EQ(out.loaded_heads, std::nullopt);
        EXPECT_EQ(h.status, c.status);
        // heads_at_load holds live's heads after the import, which record_opened_heads compares
        // with later.
        EXPECT_EQ(h.p.heads_at_load, live.heads());
        // Only the failed import sets a retry time.
        EXPECT_EQ(h.p.retry_at, c.import_error ? std::optional(t0) : std::nullopt);
        EXPECT_EQ(h.p.kept_aside, kept_name);
        EXPECT_EQ(slurp(h.home.dir() / kept_name), bytes);
        // Copied, not moved: the workbook file is still at the path.
        EXPECT_EQ(slurp(h.home.workbook()), bytes);
        // The combined document is saved at once; the copy stays.
        record_opened_heads(h.p, out.loaded_heads, live.heads());
        // The failed row set retry_at to t0. Clearing it lets the save below start at t0 instead
        // of waiting a second.
        h.p.retry_at.reset();
        // The spawn that only stores work would never run the save, so the inline runner is put
        // back first.
        h.run_inline();
        h.save_and_poll(live);
        // The written file holds the text typed before the load's result, so the combined document
        // reached disk.
        EXPECT_EQ(text_at(*load_file(h.home.workbook()), "B1"), "typed early");
        EXPECT_EQ(slurp(h.home.dir() / kept_name), bytes);
    }
}

// Each row gives a pending record and a result that does not match it, or no result at all because
// the worker is gone. Every row must end with the reply dropped, nothing pending and nothing
// recorded as saved.
TEST(Poll, ResultsThatAreNotCurrent) {
    crdt::Document live;
    put_text(live, "A1", "1");
    const Heads heads = live.heads();
    struct Case {
        const char *what;
        PendingPersistence pending;
        std::optional<PersistenceResult> result; // none: the worker ends without sending
        bool workbook_open;
        std::string status;
        bool retry;
        bool open;
    };
    // For each row, workbook_open is passed to the poll; retry says whether retry_at must be set;
    // open is the expected open_workbook.
    std::vector<Case> cases;
    cases.push_back(
        {"nothing pending", pending::None{}, Saved{heads, {}, 1}, true, "(status)", false, false});
    // The result carries generation 1 while the job is 2, so it is reported as stale and a retry
    // is set.
    cases.push_back({"stale generation", pending::Save{2, heads}, Saved{heads, {}, 1}, true,
                     "Discarded a stale workbook persistence result; changes will be retried", true, false});
    cases.push_back({"stale generation before opening", pending::Load{2}, Loaded{NothingSaved{}, 1}, false,
                     "Discarded a stale workbook persistence result; changes will be retried", true, true});
    // Same generation as the job, but the heads are not the job's. It is reported as stale, with
    // no retry.
    cases.push_back({"other heads", pending::Save{2, heads}, Saved{{}, {}, 2}, true,
                     "Discarded a stale workbook persistence result", false, false});
    // A save result for a load, and below it a load result for a save. Both are stale, and only
    // the load pending asks to open the workbook.
    cases.push_back({"save result for a load", pending::Load{2}, Saved{heads, {}, 2}, false,
                     "Discarded a stale workbook persistence result", false, true});
    cases.push_back({"load result for a save", pending::Save{2, heads}, Loaded{NothingSaved{}, 2}, true,
                     "Discarded a stale workbook persistence result", false, false});
    // No result and a closed channel: a missing load opens a new workbook and schedules a retry.
    cases.push_back({"load worker gone", pending::Load{2}, std::nullopt, false,
                     "Workbook load worker disconnected; opening a new workbook", true, true});
    cases.push_back({"save worker gone", pending::Save{2, heads}, std::nullopt, true,
                     "Workbook save worker disconnected; changes will be retried", true, false});
    cases.push_back({"worker gone, nothing pending", pending::None{}, std::nullopt, true,
                     "Workbook persistence worker disconnected", true, false});
    // A current result carrying an error. It is still not recorded as saved.
    cases.push_back({"save failed", pending::Save{2, heads}, Saved{heads, "disk full", 2}, true,
                     "Could not save workbook: disk full; changes will be retried", true, false});
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        Persistence p;
        std::string status = "(status)";
        // A fresh channel for each row, so no row sees another row's result.
        auto [tx, rx] = bounded<PersistenceResult>();
        p.reply = std::move(rx);
        p.pending = std::move(c.pending);
        if (c.result) tx.try_send(std::move(*c.result));
        { auto gone = std::move(tx); }
        const PollOutcome out = poll_persistence(p, live, c.workbook_open, status, t0, {});
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(p.retry_at.has_value(), c.retry);
        EXPECT_EQ(out.open_workbook, c.open);
        EXPECT_EQ(out.loaded_heads, std::nullopt);
        EXPECT_FALSE(p.reply.has_value());
        EXPECT_TRUE(std::holds_alternative<pending::None>(p.pending));
        EXPECT_TRUE(p.saved_heads.empty());
    }

    // Nothing yet: everything stays.
    Persistence p;
    std::string status = "(status)";
    // tx stays alive until the test ends, so the channel is empty but still open.
    auto [tx, rx] = bounded<PersistenceResult>();
    p.reply = std::move(rx);
    p.pending = pending::Load{1};
    // An open channel with nothing in it is not a disconnection. The poll returns without opening,
    // keeping the reply and the pending Load.
    EXPECT_FALSE(poll_persistence(p, live, false, status, t0, {}).open_workbook);
    EXPECT_TRUE(p.reply.has_value());
    EXPECT_TRUE(std::holds_alternative<pending::Load>(p.pending));
}

// A save that found the workbook file changed and then could not write says what it did to the
// file and that the save failed; the save that goes through later says what was found.
TEST(Poll, AChangedFileWhoseSaveFailedIsToldAsAFailureThenAtTheRetry) {
    crdt::Document live;
    put_text(live, "A1", "1");
    const Heads heads = live.heads();
    struct Case {
        // What the failed save found at the path. The rows below give the status it causes, first
        // when the save fails and then when the retry succeeds.
        Found found;
        std::string failed;
        std::string saved;
    };
    // The fixed wall clock makes this the name an OtherHistory save keeps the replaced file under.
    const std::string kept = "workbook.automerge.replaced-20240305-060708";
    const std::vector<Case> cases = {
        {Found::Missing,
         "The workbook file was deleted by another program; writing it again failed: No space left on "
         "device; changes will be retried",
         kFileMissingStatus},
        {Found::SameHistory,
         "The workbook file was replaced by another program; its changes were merged into the workbook, "
         "but saving it failed: No space left on device; changes will be retried",
         kFileMergedStatus},
        {Found::OtherHistory,
         "The workbook file was replaced by another program; that file was kept as " + kept +
             ", but saving the workbook in its place failed: No space left on device; changes will be "
             "retried",
         file_kept_status(kept)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.saved);
        Persistence p;
        std::string status = "(status)";
        // Makes a result current: fills in the pending generation and heads and the same written
        // heads, then polls it in.
        auto deliver = [&](Saved saved, std::uint64_t generation) {
            auto [tx, rx] = bounded<PersistenceResult>();
            p.reply = std::move(rx);
            p.pending = pending::Save{generation, heads};
            saved.heads = heads;
            saved.generation = generation;
            saved.written_heads = heads;
            tx.try_send(std::move(saved));
            poll_persistence(p, live, true, status, t0, {});
        };
        Saved failed;
        failed.error = "No space left on device";
        failed.found = c.found;
        // A SameHistory result carries the merged document. The other rows leave it empty.
        if (c.found == Found::SameHistory) failed.merged_in = std::make_unique<crdt::Document>(live.fork());
        // OtherHistory carries the name the replaced file was kept under.
        if (c.found == Found::OtherHistory) failed.kept_as = kept;
        deliver(std::move(failed), 1);
        EXPECT_EQ(status, c.failed);
        EXPECT_TRUE(p.retry_at.has_value());

        // A plain successful result one generation later. The status now reports what the earlier
        // failed save found.
        deliver(Saved{}, 2);
        EXPECT_EQ(status, c.saved);
        EXPECT_EQ(p.saved_heads, heads);
        status = "(status)";
        // A further clean save says nothing, so the earlier finding is reported only once.
        deliver(Saved{}, 3);
        EXPECT_EQ(status, "(status)") << "told once";
    }
}

// Builds a document with a "wb" map under the root and A1 set. Documents made separately this way
// share no history, which the watch tests use for another program's file.
crdt::Document workbook_with(const std::string &a1) {
    crdt::Document doc;
    EXPECT_TRUE(doc.put_object(crdt::ObjId::root(), "wb", crdt::ObjType::Map).has_value());
    put_text(doc, "A1", a1);
    return doc;
}

// Moves a file over the workbook as a sync tool does: written beside it, then renamed.
void replace_with(const fs::path &path, crdt::Document &doc) {
    // The bytes that go in the new file.
    const crdt::Bytes bytes = doc.save();
    spit(path.string() + ".incoming", std::string(bytes.begin(), bytes.end()));
    // The rename swaps the file in one step, giving the path a new inode. The watch has to notice
    // this.
    fs::rename(path.string() + ".incoming", path);
}

// The live workbook saved once, as after an edit: the file is Plenko's and every change on disk.
struct Watched : Harness {
    // Every Watched starts from a document built by workbook_with and saved once.
    crdt::Document live = workbook_with("ours");
    Watched() {
        // An empty OnDisk lets the save record a stamp of the file it wrote. With on_disk unset,
        // the watch does not look at all.
        p.on_disk = OnDisk{};
        save_and_poll(live);
        EXPECT_EQ(p.saved_heads, live.heads());
        // Clears the first save's worker name and any status it set, so tests see only what
        // happens next.
        started.clear();
        status = "(status)";
    }
    // The watch of two updates at `now` (the look, then what it found), and a check's result taken.
    void watch(Instant now) {
        // The first call starts the look. The second takes the look's result and may start a
        // check, and the poll takes the check's result.
        watch_workbook_file(p, live, false, true, status, now);
        watch_workbook_file(p, live, false, true, status, now);
        poll(live, true, now);
    }
};

// A look starts only when the workbook is open, not in screenshot mode, idle, fully saved, not
// recently failed, and with a file stamp known. Each row below removes one of these.
TEST(Watch, LooksAtTheFileOnlyWhileIdleAndEveryChangeIsOnDisk) {
    struct Case {
        const char *what;
        std::function<void(Watched &)> set_up;
        bool looks;
    };
    const Case cases[] = {
        {"idle, long after the last look", [](Watched &) {}, true},
        {"the last look was a moment ago", [](Watched &w) { w.p.last_look = t0 + 2s; }, false},
        {"a job in flight",
         [](Watched &w) {
             // Pending heads equal to saved_heads, so only the job in flight prevents the look.
             w.p.pending = pending::Save{9, w.p.saved_heads};
         },
         false},
        {"an edit waits for its save", [](Watched &w) { put_text(w.live, "A2", "typed"); }, false},
        {"a save failed a moment ago", [](Watched &w) { w.p.retry_at = t0 + 2500ms; }, false},
        {"nothing known about the file", [](Watched &w) { w.p.on_disk.reset(); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Watched w;
        c.set_up(w);
        // A single call is enough to see whether a look starts.
        watch_workbook_file(w.p, w.live, false, true, w.status, t0 + 3s);
        EXPECT_EQ(w.started,
                  c.looks ? std::vector<std::string>{kLookThreadName} : std::vector<std::string>{});
    }
    Watched w;
    // Screenshot mode here, and the workbook not open on the next call.
    watch_workbook_file(w.p, w.live, true, true, w.status, t0 + 3s);
    watch_workbook_file(w.p, w.live, false, false, w.status, t0 + 3s);
    EXPECT_TRUE(w.started.empty()) << "neither in screenshot mode nor before opening";

    // A file that is Plenko's: looked at once per interval, no save job, nothing written or said.
    struct stat before {};
    // Records the inode, to prove later that nothing rewrote the file.
    ASSERT_EQ(::stat(w.home.workbook().c_str(), &before), 0);
    const std::uint64_t generation = w.p.generation;
    // Looks are made at 3s and at 4.5s but not at 4s. Each look must therefore follow the previous
    // one by more than one second, and one and a half seconds is enough.
    w.watch(t0 + 3s);
    w.watch(t0 + 4s);
    EXPECT_EQ(w.started.size(), 1u) << "once per interval";
    w.watch(t0 + 4500ms);
    EXPECT_EQ(w.started, (std::vector<std::string>{kLookThreadName, kLookThreadName}));
    // A look that finds the file unchanged starts no save job, so the generation stays the same.
    EXPECT_EQ(w.p.generation, generation);
    struct stat after {};
    ASSERT_EQ(::stat(w.home.workbook().c_str(), &after), 0);
    // Same inode: the file was not rewritten.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(w.status, "(status)");

    // Deleted: the look finds it, and the check writes it again.
    fs::remove(w.home.workbook());
    // The look finds the file missing, and the check that follows runs as a save worker and writes
    // the file again.
    w.watch(t0 + 6s);
    EXPECT_EQ(w.started,
              (std::vector<std::string>{kLookThreadName, kLookThreadName, kLookThreadName, kSaveThreadName}));
    EXPECT_EQ(w.status, kFileMissingStatus);
    // The rewritten file holds exactly the window's heads.
    EXPECT_EQ(load_file(w.home.workbook())->heads(), w.live.heads());
}

// Another program's file is taken in with nothing typed: a copy of the workbook changed elsewhere
// is merged into the window and the file written back holding both; anything else is kept aside
// and the workbook written in its place. A quit names both.
TEST(Watch, TakesInWhatAnotherProgramPutThereWithNothingTyped) {
    Watched w;
    // The file loaded back shares the window's history, so a change added to it can be merged.
    auto theirs = load_file(w.home.workbook());
    ASSERT_TRUE(theirs.has_value());
    put_text(*theirs, "B1", "theirs");
    // The file is replaced by rename, as a sync tool does it.
    replace_with(w.home.workbook(), *theirs);
    w.watch(t0 + 3s);
    EXPECT_EQ(w.status, kFileMergedStatus);
    EXPECT_EQ(text_at(w.live, "B1"), "theirs");
    auto file = load_file(w.home.workbook());
    ASSERT_TRUE(file.has_value());
    // The merged file is written back, so the file and the window agree.
    EXPECT_EQ(file->heads(), w.live.heads()) << "the file holds what the window shows";
    EXPECT_EQ(w.p.saved_heads, w.live.heads());

    // An unrelated history: it cannot be merged, so it is kept aside.
    crdt::Document other = workbook_with("foreign");
    replace_with(w.home.workbook(), other);
    w.watch(t0 + 5s);
    const std::string kept = "workbook.automerge.replaced-20240305-060708";
    // The status also counts the earlier merge still waiting to be told at quit.
    EXPECT_EQ(w.status, file_kept_status(kept) + " (and 1 earlier, listed at quit)");
    EXPECT_EQ(text_at(*load_file(w.home.dir() / kept), "A1"), "foreign");
    // The window's workbook is written in place of the kept file.
    EXPECT_EQ(load_file(w.home.workbook())->heads(), w.live.heads());

    EXPECT_EQ(file_report_lines(w.p),
              (std::vector<std::string>{
                  "Another program replaced the workbook file " + w.home.workbook().string() +
                      "; Plenko kept that file as " + (w.home.dir() / kept).string(),
                  "Another program replaced the workbook file " + w.home.workbook().string() +
                      " with a copy of the workbook; Plenko merged its changes into the workbook"}));
}

// A workbook path that is a symbolic link: the file kept aside is beside the file the link names,
// and the quit's line names it there.
TEST(Watch, TheQuitNamesAFileKeptAsideBesideTheFileALinkNames) {
    // The kept file goes beside the file the link names, and is named after that file. The quit
    // line also names the link's path.
    Harness h;
    const fs::path synced = h.home.root / "synced";
    fs::create_directories(synced);
    fs::create_directories(h.home.dir());
    // The workbook path is a link. The first save below creates the target file through it.
    fs::create_symlink(synced / "book.automerge", h.home.workbook());
    crdt::Document live = workbook_with("ours");
    // An empty OnDisk lets the save record a stamp of the file it writes.
    h.p.on_disk = OnDisk{};
    h.save_and_poll(live);
    ASSERT_EQ(h.p.saved_heads, live.heads());

    crdt::Document other = workbook_with("foreign");
    // The target file is replaced, not the link.
    replace_with(synced / "book.automerge", other);
    // The check is started directly rather than by a look. It returns true when it started.
    ASSERT_TRUE(start_file_check(h.p, live, false, true, h.status, t0 + 3s));
    h.poll(live, true, t0 + 3s);
    // The kept name comes from the target's name, not the link's.
    const fs::path kept = synced / "book.automerge.replaced-20240305-060708";
    ASSERT_EQ(text_at(*load_file(kept), "A1"), "foreign");
    EXPECT_EQ(file_report_lines(h.p),
              std::vector<std::string>{"Another program replaced the workbook file " +
                                       h.home.workbook().string() + "; Plenko kept that file as " +
                                       kept.string()});
}

// A link to no workbook put at the path while the window is idle: the watch keeps the link aside and
// writes the workbook in its place; the window and the quit name the link, what it names and where
// it went.
TEST(Watch, ALinkToNoWorkbookPutInPlaceGoesAsideItself) {
    Watched w;
    const fs::path notes = w.home.root / "elsewhere" / "notes.txt";
    spit(notes, "my notes\n");
    // The link is made beside the workbook and renamed over it, so the path changes in one step.
    fs::create_symlink(notes, w.home.dir() / "incoming");
    fs::rename(w.home.dir() / "incoming", w.home.workbook());
    w.watch(t0 + 3s);
    const std::string kept = "workbook.automerge.replaced-20240305-060708";
    // The status names the link's target, what that target is, and the kept name.
    EXPECT_EQ(w.status, link_kept_status(notes.string(), "a file that is not a workbook", kept));
    // The kept entry is the link itself.
    EXPECT_EQ(fs::read_symlink(w.home.dir() / kept), notes);
    // The window's workbook is now written as a file at the path.
    EXPECT_EQ(load_file(w.home.workbook())->heads(), w.live.heads());
    EXPECT_EQ(slurp(notes), "my notes\n");
    EXPECT_EQ(file_report_lines(w.p),
              std::vector<std::string>{
                  "The workbook path " + w.home.workbook().string() + " was a symbolic link to " +
                  notes.string() +
                  ", a file that is not a workbook; Plenko left that untouched and kept the link as " +
                  (w.home.dir() / kept).string() + "; the workbook is written at " +
                  w.home.workbook().string() + " instead"});
}

// Plenko's own file that it cannot read after a chmod is told as such: not replaced, nothing kept.
TEST(Watch, APermissionChangeIsToldAsOne) {
    Watched w;
    // Runs the watch and save without root's permission bypass, so fs::perms::none actually
    // prevents reading.
    as_unprivileged(w.home.root, [&] {
        fs::permissions(w.home.workbook(), fs::perms::none);
        w.watch(t0 + 3s);
        EXPECT_EQ(w.status, kFilePermissionsStatus);
        // Nothing was kept aside or written beside the workbook.
        EXPECT_EQ(names_in(w.home.dir()), std::vector<std::string>{"workbook.automerge"});
        // A permission change leaves no quit line.
        EXPECT_TRUE(file_report_lines(w.p).empty());
        w.status = "(status)";
        put_text(w.live, "A2", "typed");
        // The save after the edit writes the workbook again, and no status is set.
        w.save_and_poll(w.live, t0 + 5s);
        EXPECT_EQ(w.status, "(status)");
        EXPECT_EQ(text_at(*load_file(w.home.workbook()), "A2"), "typed");
    });
}

// Copies of the workbook merged during a save that then failed stay kept aside: the quit names
// each.
TEST(Watch, TheQuitNamesCopiesMergedAndKeptByASaveThatFailed) {
    Watched w;
    Saved failed;
    failed.found = Found::SameHistory;
    failed.error = "the workbook file was changed by another program while it was saved";
    // Two copies merged and kept by the failed save. Each gets its own quit line.
    failed.merged_kept = {"workbook.automerge.replaced-20240305-060708",
                          "workbook.automerge.replaced-20240305-060708-1"};
    const Heads heads = w.live.heads();
    auto [tx, rx] = bounded<PersistenceResult>();
    w.p.reply = std::move(rx);
    // Generation 7 and the live heads match the result below, so the poll accepts it as current.
    w.p.pending = pending::Save{7, heads};
    failed.heads = heads;
    failed.generation = 7;
    tx.try_send(std::move(failed));
    // The result carries an error, but its kept names still reach the quit lines.
    w.poll(w.live, true);
    const std::string line = "Another program replaced the workbook file " + w.home.workbook().string() +
                             " with a copy of the workbook; Plenko merged its changes and kept that file as ";
    EXPECT_EQ(file_report_lines(w.p),
              (std::vector<std::string>{
                  line + (w.home.dir() / "workbook.automerge.replaced-20240305-060708").string(),
                  line + (w.home.dir() / "workbook.automerge.replaced-20240305-060708-1").string()}));
}

// A window that holds nothing of the user's leaves a file someone put at the path where it is,
// says so once, and writes nothing; once the user types, both are kept.
TEST(Watch, AnEmptyWindowLeavesAFilePutAtThePathAlone) {
    // The first step loads, with no saved file, into an empty document.
    Harness h;
    crdt::Document live;
    h.load_and_open(live);
    // The workbook the opening makes.
    ASSERT_TRUE(live.put_object(crdt::ObjId::root(), "wb", crdt::ObjType::Map).has_value());
    put_text(live, "sheet", "Sheet1");
    // Equal saved and pristine heads mark a window holding nothing the user typed.
    h.p.saved_heads = live.heads();
    h.p.pristine_heads = live.heads();
    // A file with its own history, put at the path by someone else.
    crdt::Document users = workbook_with("the user's");
    replace_with(h.home.workbook(), users);
    // The exact bytes, used to prove the file is left as it is.
    const std::string bytes = slurp(h.home.workbook());

    h.status = "(status)";
    // A check at t0 finds the other file and leaves it, saying so.
    ASSERT_TRUE(start_file_check(h.p, live, false, true, h.status, t0));
    h.poll(live, true);
    EXPECT_EQ(h.status, kFileLeftStatus);
    h.status = "(status)";
    ASSERT_TRUE(start_file_check(h.p, live, false, true, h.status, t0));
    h.poll(live, true);
    EXPECT_EQ(h.status, "(status)") << "said once";
    // Nothing was kept aside or written.
    EXPECT_EQ(names_in(h.home.dir()), std::vector<std::string>{"workbook.automerge"});
    EXPECT_EQ(slurp(h.home.workbook()), bytes);
    EXPECT_TRUE(file_report_lines(h.p).empty());

    // The idle watch reads the file it left alone again only once it changed.
    const auto watch = [&](Instant now) {
        h.started.clear();
        watch_workbook_file(h.p, live, false, true, h.status, now);
        watch_workbook_file(h.p, live, false, true, h.status, now);
        h.poll(live, true, now);
        return h.started;
    };
    // At 10s and 12s the unchanged file is only looked at.
    EXPECT_EQ(watch(t0 + 10s), std::vector<std::string>{kLookThreadName});
    EXPECT_EQ(watch(t0 + 12s), std::vector<std::string>{kLookThreadName});
    crdt::Document newer = workbook_with("the user's, newer");
    // A new file at the path gives a new inode.
    replace_with(h.home.workbook(), newer);
    const std::string newer_bytes = slurp(h.home.workbook());
    // The changed path earns a check, and the check still leaves the new file alone.
    EXPECT_EQ(watch(t0 + 14s), (std::vector<std::string>{kLookThreadName, kSaveThreadName}));
    EXPECT_EQ(slurp(h.home.workbook()), newer_bytes);
    EXPECT_EQ(names_in(h.home.dir()), std::vector<std::string>{"workbook.automerge"});

    // The window now holds something the user typed, so the next save moves the other file aside.
    put_text(live, "A1", "typed");
    h.save_and_poll(live);
    EXPECT_EQ(text_at(*load_file(h.home.workbook()), "A1"), "typed");
    // The user's newer file is kept under the stamped replaced name.
    EXPECT_EQ(slurp(h.home.dir() / "workbook.automerge.replaced-20240305-060708"), newer_bytes);
}

// The other program's file could not be merged into the window: a copy of the file holding its
// changes is kept and named, and the next save compares with the file it wrote.
TEST(Watch, AFailedMergeIntoTheWindowKeepsTheFileCheck) {
    Watched w;
    // Two changes of one actor with the same number: the live document refuses the other one.
    auto theirs = w.live.fork_with_actor(w.live.actor_id().bytes());
    ASSERT_TRUE(theirs.has_value());
    put_text(*theirs, "B1", "theirs");
    // Both documents now hold a change from one actor with the same number, so merging the file
    // into live cannot succeed.
    put_text(w.live, "A2", "typed");
    replace_with(w.home.workbook(), *theirs);
    const std::string bytes = slurp(w.home.workbook());

    Saved failed;
    failed.found = Found::SameHistory;
    // The result claims the file's document was merged in, even though live cannot accept it.
    failed.merged_in = std::make_unique<crdt::Document>(std::move(*theirs));
    struct stat st {};
    ASSERT_EQ(::stat(w.home.workbook().c_str(), &st), 0);
    // The stamp of the file now at the path. The poll keeps it as the on_disk stamp.
    failed.on_disk = OnDisk{stamp_of(st)};
    const Heads heads = w.live.heads();
    auto [tx, rx] = bounded<PersistenceResult>();
    w.p.reply = std::move(rx);
    // Generation 7 and live's heads, so the result counts as current.
    w.p.pending = pending::Save{7, heads};
    failed.heads = heads;
    failed.written_heads = heads;
    failed.generation = 7;
    tx.try_send(std::move(failed));
    w.poll(w.live, true);
    EXPECT_TRUE(w.status.starts_with(
        "The workbook file was replaced by another program and its changes could not be merged"))
        << w.status;
    ASSERT_TRUE(w.p.on_disk.has_value()) << "never no expectation";
    // A copy of that file is kept and named; the next save compares with the file written rather
    // than merging it again as another program's.
    EXPECT_NE(w.status.find("; that file was kept as workbook.automerge.replaced-20240305-060708"),
              std::string::npos)
        << w.status;
    // Checking the path against on_disk now reports it as the program's own, so the next save does
    // not merge it again.
    EXPECT_EQ(check_file(w.home.workbook(), *w.p.on_disk), FileCheck::Ours);
    // The kept copy is the one line given at quit.
    EXPECT_EQ(file_report_lines(w.p).size(), 1u);

    // The next save writes the workbook, says nothing happened to the file, and its bytes are not lost.
    put_text(w.live, "A3", "more");
    w.status = "(status)";
    // At 2s, more than a second after the poll at t0, so the save after the edit can start.
    w.save_and_poll(w.live, t0 + 2s);
    EXPECT_EQ(w.status, "(status)");
    EXPECT_EQ(load_file(w.home.workbook())->heads(), w.live.heads());
    // Searches every name in the folder for the other program's bytes, or for a document holding
    // its B1.
    bool kept = false;
    for (const auto &name : names_in(w.home.dir()))
        kept = kept || slurp(w.home.dir() / name) == bytes ||
               text_at(*load_file(w.home.dir() / name), "B1") == "theirs";
    EXPECT_TRUE(kept) << "the other program's file was written over";
}

// A path no check gets past (a folder in the file's place) is looked at by a stat only, and
// checked again once it changed; a window holding nothing of the user's leaves it alone, saying
// nothing.
TEST(Watch, APathNoCheckGetsPastIsCheckedAgainOnlyOnceItChanged) {
    Watched w;
    fs::remove(w.home.workbook());
    // A folder in the file's place: every check fails the same way.
    fs::create_directory(w.home.workbook());
    w.watch(t0 + 3s);
    // The first look sees the change and starts one check.
    EXPECT_EQ(w.started, (std::vector<std::string>{kLookThreadName, kSaveThreadName}));
    EXPECT_EQ(w.status, save_failure_status("Is a directory"));
    for (int i = 0; i < 5; ++i)
        w.watch(t0 + 5s + i * 2s);
    EXPECT_EQ(std::count(w.started.begin(), w.started.end(), kSaveThreadName), 1) << "no second check";
    // One look from the first round plus five from this loop.
    EXPECT_EQ(std::count(w.started.begin(), w.started.end(), kLookThreadName), 6);
    fs::remove(w.home.workbook());
    // The path changed again, so a check runs and writes the workbook.
    w.watch(t0 + 20s);
    EXPECT_EQ(std::count(w.started.begin(), w.started.end(), kSaveThreadName), 2);
    EXPECT_EQ(load_file(w.home.workbook())->heads(), w.live.heads());
    // The successful write clears the recorded save error.
    EXPECT_EQ(w.p.last_save_error, std::nullopt);

    Harness h;
    crdt::Document live;
    h.load_and_open(live);
    // The window after a fresh load holds nothing of the user's.
    h.p.pristine_heads = live.heads();
    fs::create_directories(h.home.workbook());
    h.status = "(status)";
    // This check at t0 finds the folder and must neither report it nor record an error.
    ASSERT_TRUE(start_file_check(h.p, live, false, true, h.status, t0));
    h.poll(live, true);
    EXPECT_EQ(h.status, "(status)");
    EXPECT_EQ(h.p.last_save_error, std::nullopt);
    // The folder is left in place.
    EXPECT_TRUE(fs::is_directory(h.home.workbook()));
}

// Retries of a failed save wait twice as long each time neither the workbook nor the path
// changed, up to about a minute; an edit, or a change at the path, retries after a second.
TEST(SaveTrigger, RetriesBackOffWhileNothingChanges) {
    // The saves from 3s to 130s come 1, 2, 4, 8, 16, 32 and 64 seconds apart, doubling each time.
    Watched w;
    fs::remove(w.home.workbook());
    fs::create_directory(w.home.workbook());
    put_text(w.live, "A2", "typed");
    std::vector<double> starts;
    // Every 250ms: try a save, run both watch steps, then poll. The time since t0 of each save
    // start is recorded.
    const auto run = [&](Instant from, Instant to) {
        for (Instant now = from; now < to; now += 250ms) {
            const std::size_t before = w.started.size();
            start_save(w.p, w.live, false, true, w.status, now);
            watch_workbook_file(w.p, w.live, false, true, w.status, now);
            watch_workbook_file(w.p, w.live, false, true, w.status, now);
            w.poll(w.live, true, now);
            for (std::size_t i = before; i < w.started.size(); ++i)
                if (w.started[i] == kSaveThreadName)
                    starts.push_back(std::chrono::duration<double>(now - t0).count());
        }
    };
    // A folder blocks every save, so each attempt fails until the path changes.
    run(t0 + 3s, t0 + 140s);
    EXPECT_EQ(starts, (std::vector<double>{3, 4, 6, 10, 18, 34, 66, 130}));
    starts.clear();
    put_text(w.live, "A3", "typed again");
    run(t0 + 140s, t0 + 144s);
    // After an edit the wait goes back to one second, then two.
    EXPECT_EQ(starts, (std::vector<double>{140, 141, 143})) << "an edit retries after a second";
    starts.clear();
    fs::remove(w.home.workbook());
    // Removing the folder changes the path, and the next look retries at once instead of waiting
    // out the backoff.
    run(t0 + 144s, t0 + 147s);
    ASSERT_EQ(starts.size(), 1u) << "the path changed: retried at the next look";
    // Within one and a half seconds of the change.
    EXPECT_LE(starts[0], 145.5);
    EXPECT_EQ(w.p.last_save_error, std::nullopt);
    // The retry succeeded and wrote the live heads.
    EXPECT_EQ(load_file(w.home.workbook())->heads(), w.live.heads());
}

TEST(OpenedHeads, Table) {
    // a and b are single-hash head sets that differ in one byte.
    const Heads a = {crdt::ChangeHash{}};
    Heads b = a;
    b[0].bytes[0] = 1;
    struct Case {
        std::optional<Heads> loaded, at_load;
        Heads live, want;
    };
    const Case cases[] = {
        {a, Heads{}, a, a},            // merged, nothing added: not written back
        {a, std::nullopt, b, {}},      // merged, a first sheet added: saved at once
        {a, b, b, {}},                 // loaded while the document already held changes
        {std::nullopt, Heads{}, b, b}, // fresh start: recorded as saved
        {std::nullopt, b, b, {}},      // imported as sheets: saved at once
    };
    // saved_heads starts as b, so each row shows whether it is replaced. In these rows it becomes
    // the live heads only when heads_at_load is an empty set. Otherwise it is emptied, so the next
    // start_save writes.
    for (const Case &c : cases) {
        Persistence p;
        p.saved_heads = b;
        p.heads_at_load = c.at_load;
        record_opened_heads(p, c.loaded, c.live);
        EXPECT_EQ(p.saved_heads, c.want);
        // heads_at_load is cleared after every call.
        EXPECT_EQ(p.heads_at_load, std::nullopt);
    }
}

TEST(Workers, RunOnNamedThreads) {
    DataHome home;
    Persistence p;
    // Each pair is the thread name the library reports, then the name the kernel holds.
    std::vector<std::pair<std::string, std::string>> names; // full, kernel
    std::mutex mutex;
    // Spawns real named threads. Each one records its names before running the work.
    p.spawn = [&](std::string name, std::function<void()> work) {
        return orvu_ui::thread::spawn_named_checked(std::move(name), [&, work = std::move(work)] {
            // On Linux a thread name holds at most 15 characters plus the terminating zero, so 16
            // bytes is enough to read it.
            char kernel[16] = {};
            pthread_getname_np(pthread_self(), kernel, sizeof kernel);
            {
                // The worker threads write names while the test thread reads them at the end, so
                // both sides take the mutex.
                std::lock_guard lock(mutex);
                names.emplace_back(orvu_ui::thread::current_thread_name(), kernel);
            }
            work();
        });
    };
    std::string status;
    crdt::Document live;
    // Polls up to 10000 times, 1ms apart, until the reply is cleared, which happens when the poll
    // takes the result.
    auto wait = [&](bool open) {
        for (int i = 0; i < 10000; ++i) {
            PollOutcome out = poll_persistence(p, live, open, status, t0, {});
            if (!p.reply) return out;
            std::this_thread::sleep_for(1ms);
        }
        ADD_FAILURE() << "no result";
        return PollOutcome{};
    };
    ASSERT_TRUE(start_load(p, live, status, t0));
    record_opened_heads(p, wait(false).loaded_heads, live.heads());
    put_text(live, "A1", "1");
    start_save(p, live, false, true, status, t0);
    wait(true);
    EXPECT_EQ(p.saved_heads, live.heads());
    std::lock_guard lock(mutex);
    // The kernel's copy is cut to its first 15 characters, so both workers show the same kernel
    // name.
    EXPECT_EQ(names, (std::vector<std::pair<std::string, std::string>>{
                         {"plenko-persistence-load", "plenko-persiste"},
                         {"plenko-persistence-save", "plenko-persiste"}}));
}

TEST(KeepAside, NamesAndModes) {
    DataHome home;
    spit(home.workbook(), "saved");
    // Counter 0 gives the plain name, and any other counter is appended after a dash.
    EXPECT_EQ(kept_aside_name(home.workbook(), wall, 0), kept_name);
    EXPECT_EQ(kept_aside_name(home.workbook(), wall, 2), kept_name + "-2");

    // Copy leaves the workbook in place, so the Move below still finds a file.
    auto copied = keep_aside(home.workbook(), KeepAside::Copy, wall);
    ASSERT_TRUE(copied.has_value());
    EXPECT_EQ(*copied, kept_name);
    auto moved = keep_aside(home.workbook(), KeepAside::Move, wall);
    ASSERT_TRUE(moved.has_value());
    // The plain name is taken, so the move takes "-1".
    EXPECT_EQ(*moved, kept_name + "-1");
    EXPECT_EQ(names_in(home.dir()), (std::vector<std::string>{kept_name, kept_name + "-1"}));
    EXPECT_EQ(slurp(home.dir() / kept_name), "saved");
    EXPECT_EQ(slurp(home.dir() / (kept_name + "-1")), "saved");
    // Nothing is left at the path. The call still succeeds, returning nullopt for the name.
    auto nothing = keep_aside(home.workbook(), KeepAside::Move, wall);
    ASSERT_TRUE(nothing.has_value());
    EXPECT_EQ(*nothing, std::nullopt);
}

} // namespace
} // namespace plenko::persist
