// The interface side of imports and exports as a state machine: a fake chooser (the test holds
// the reply's sending end) and a fake launcher (the test runs the real worker body when it
// chooses), on real files.
#include "src/interchange/interchange_jobs.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace plenko::interchange {
namespace {

namespace fs = std::filesystem;
using orvu_ui::portal::PickReply;
using Kind = OperationOutcome::Kind;

// Texts that the state machine puts in outcomes and status lines. BUSY_STATUS is the status of a
// refused start, built from BUSY_MESSAGE.
const std::string CANCELLED = "spreadsheet operation cancelled before it changed data or files";
const std::string BUSY_STATUS = std::string("Spreadsheet operation failed: ") + BUSY_MESSAGE;
// Two operation ids, so a test can tell a reply for one from a reply for the other.
const OperationId A{1};
const OperationId B{2};

void write_file(const fs::path &p, const std::string &bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string read_all(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Harness {
    fs::path dir;
    fs::path src, dest;
    InterchangeJobs jobs;
    std::vector<InterchangeJob> launched;
    std::vector<orvu_ui::channel::Sender<PickReply>> pickers;
    std::vector<std::pair<bool, std::string>> requests; // is_save, title
    std::vector<std::vector<SheetGrid>> applied;
    // What the apply callback answers. An error makes apply fail before anything is recorded.
    std::expected<std::uint64_t, std::string> apply_answer = 0;
    std::string status = "Ready";
    // The snapshot gives one sheet named Data with "new" at A1, whatever the format, so a
    // committed CSV export writes "new\n". The apply callback records the grids and returns their
    // total cell count, the N in "Imported N cells".
    FrameContext ctx{[](InterchangeFormat) {
                         return std::vector<doc::SheetView>{{"Data", {{{0, 0}, "new"}}, {}}};
                     },
                     [this](std::span<const SheetGrid> grids) -> std::expected<std::uint64_t, std::string> {
                         if (!apply_answer) return apply_answer;
                         applied.emplace_back(grids.begin(), grids.end());
                         std::uint64_t cells = 0;
                         for (auto &g : grids)
                             cells += g.cell_count();
                         return cells;
                     },
                     status};

    Harness() {
        static int counter = 0;
        dir = fs::temp_directory_path() /
              ("plenko-jobs-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(dir);
        src = dir / "in.csv";
        dest = dir / "out.csv";
        write_file(src, "a,b\n");
        write_file(dest, "old\n");
        // Launching always succeeds and only keeps the job; finish_job runs it later.
        jobs.launch = [this](InterchangeJob job) -> std::expected<void, std::string> {
            launched.push_back(std::move(job));
            return {};
        };
        // Each chooser request gets a new channel. The test keeps the sender, so try_send delivers
        // a reply and dropping the sender closes the chooser.
        jobs.send_picker = [this](orvu_ui::portal::PickRequest request) {
            requests.emplace_back(request.is_save(), request.title());
            auto [tx, rx] = orvu_ui::channel::bounded<PickReply>();
            pickers.push_back(std::move(tx));
            return std::move(rx);
        };
    }
    ~Harness() { fs::remove_all(dir); }

    // One interface frame: a queued operation is started first, then job results and chooser
    // replies are polled.
    void frame() {
        start_queued_operation(jobs, ctx);
        poll_interchange(jobs, ctx);
    }
    // The worker of the oldest launched job runs to its end.
    void finish_job() {
        ASSERT_FALSE(launched.empty());
        auto job = std::move(launched.front());
        launched.erase(launched.begin());
        // The job runs on this thread, and its result waits in the reply channel for the next
        // frame.
        run_interchange_job(std::move(job));
    }
    void reply(PickReply r) {
        ASSERT_FALSE(pickers.empty());
        // Replies always go to the most recent chooser.
        pickers.back().try_send(std::move(r));
    }
    BeginResult begin(const OperationId &id, IoRequest request) {
        // The active sheet is always named "Data".
        return begin_io_operation(jobs, id, request, "Data", status);
    }
    std::optional<OperationOutcome> poll(const OperationId &id, bool cancel = false) {
        return poll_io_operation(jobs, id, cancel, status);
    }
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (auto &e : fs::directory_iterator(dir))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    bool idle() const {
        // Idle means nothing is busy, and there is no lifecycle operation, no waiting report and
        // no commit request.
        return !interchange_busy(jobs) && !jobs.lifecycle && !jobs.report && !jobs.commit_request;
    }
};

// A lifecycle export driven to each state, then refused starts and a cancel; afterwards every
// late reply and result arrives. Only a committed export changes the destination, and no
// temporary file is ever left.
TEST(InterchangeJobs, CancelAtEveryStateOfAnExport) {
    // Each step includes all the earlier ones. A case's state is what operation_state reports once
    // that step is reached.
    enum class Step { Queued, Choosing, Running, Staged, Committed, Collected };
    struct Case {
        Step step;
        std::optional<OperationState> state;
        bool live; // queued, choosing, running or staged
        std::optional<Kind> cancel_gives;
        std::string dest_after;
    };
    const Case cases[] = {
        {Step::Queued, OperationState::Queued, true, Kind::Cancelled, "old\n"},
        {Step::Choosing, OperationState::Choosing, true, Kind::Cancelled, "old\n"},
        {Step::Running, OperationState::Running, true, Kind::Cancelled, "old\n"},
        {Step::Staged, OperationState::Staged, true, Kind::Cancelled, "old\n"},
        {Step::Committed, OperationState::Completed, false, Kind::Completed, "new\n"},
        {Step::Collected, std::nullopt, false, std::nullopt, "new\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        Harness h;
        const bool choose = c.step == Step::Choosing;
        // Without a path the operation opens a save chooser instead of queueing the job.
        auto begun = h.begin(A, {true, InterchangeFormat::Csv,
                                 choose ? std::nullopt : std::optional<std::string>(h.dest.string())});
        EXPECT_EQ(begun, BeginResult::pending());
        if (choose) {
            ASSERT_EQ(h.requests.size(), 1u);
            EXPECT_EQ(h.requests[0], std::make_pair(true, std::string("Export spreadsheet")));
            EXPECT_EQ(h.status, "Choose where to save…");
        }
        // The first frame launches the queued job.
        if (c.step >= Step::Running) {
            h.frame();
            EXPECT_EQ(h.status, "Exporting .csv…");
        }
        // Once its job has finished and a frame has polled it, the export is staged: it sits in a
        // temporary file and the destination is untouched.
        if (c.step >= Step::Staged) {
            h.finish_job();
            h.frame();
            EXPECT_EQ(h.status, "Spreadsheet export is ready to save");
            EXPECT_EQ(read_all(h.dest), "old\n");
        }
        if (c.step >= Step::Committed) {
            // A poll of a staged export asks for a commit but reports nothing yet. The next frame
            // publishes it.
            EXPECT_EQ(h.poll(A), std::nullopt);
            h.frame();
            EXPECT_EQ(h.status, "Exported .csv to out.csv");
        }
        if (c.step >= Step::Collected) {
            // The second poll reports the completed outcome, and after that the operation is
            // forgotten.
            EXPECT_EQ(h.poll(A), OperationOutcome::completed());
        }
        EXPECT_EQ(operation_state(h.jobs, A), c.state);

        // Another operation is refused until the outcome is collected; a chooser from the menu
        // while the export is live, and neither refusal touches the export.
        if (c.step != Step::Collected) {
            // B is refused even after A has completed, until A's outcome is collected.
            EXPECT_EQ(h.begin(B, {false, InterchangeFormat::Csv, h.src.string()}),
                      BeginResult::failed(BUSY_MESSAGE));
        }
        if (c.live) {
            // The menu's import chooser is refused too, and no chooser request goes out.
            auto picked = pick_import_path(h.jobs, InterchangeFormat::Csv, h.status);
            ASSERT_FALSE(picked);
            EXPECT_EQ(picked.error(), BUSY_MESSAGE);
            EXPECT_EQ(h.status, BUSY_STATUS);
            EXPECT_EQ(operation_state(h.jobs, A), c.state);
            EXPECT_EQ(h.requests.size(), choose ? 1u : 0u);
        }

        // Cancelling a live operation gives Cancelled. A committed one still reports Completed,
        // because its file is already published. A collected one has nothing left to report.
        auto out = h.poll(A, true);
        EXPECT_EQ(out ? std::optional(out->kind) : std::nullopt, c.cancel_gives);
        if (c.cancel_gives == Kind::Cancelled) {
            EXPECT_EQ(out->message, CANCELLED);
            EXPECT_EQ(h.status, "Spreadsheet operation cancelled");
        }
        // An outcome is reported only once.
        EXPECT_EQ(h.poll(A), std::nullopt);

        // Late arrivals change nothing.
        if (choose) h.reply(PickReply::chosen(h.dest));
        while (!h.launched.empty())
            h.finish_job();
        h.frame();
        h.frame();
        EXPECT_EQ(read_all(h.dest), c.dest_after);
        EXPECT_EQ(h.files(), (std::vector<std::string>{"in.csv", "out.csv"}));
        EXPECT_TRUE(h.idle());
        EXPECT_EQ(operation_state(h.jobs, A), std::nullopt);
        // Once everything is settled, a new operation can start.
        EXPECT_EQ(h.begin(B, {false, InterchangeFormat::Csv, h.src.string()}), BeginResult::pending());
    }
}

// A poll before the result is staged asks for a commit that the next update drops; the import
// is applied only in the update after a poll that finds it staged.
TEST(InterchangeJobs, ImportIsAppliedOnlyAfterThePollThatFindsItStaged) {
    Harness h;
    EXPECT_EQ(h.begin(A, {false, InterchangeFormat::Csv, h.src.string()}), BeginResult::pending());
    // A poll while the operation is queued sets no commit request.
    EXPECT_EQ(h.poll(A), std::nullopt); // still queued: no commit request
    EXPECT_FALSE(h.jobs.commit_request);
    h.frame();
    EXPECT_EQ(h.status, "Importing .csv…");
    ASSERT_EQ(h.launched.size(), 1u);
    EXPECT_EQ(h.launched[0].request_id, 1u);
    // A poll while the job runs sets the commit request, but the next frame drops it because
    // nothing is staged yet.
    EXPECT_EQ(h.poll(A), std::nullopt);
    EXPECT_TRUE(h.jobs.commit_request);
    h.frame();
    EXPECT_FALSE(h.jobs.commit_request);
    EXPECT_EQ(operation_state(h.jobs, A), OperationState::Running);

    h.finish_job();
    h.frame();
    EXPECT_EQ(operation_state(h.jobs, A), OperationState::Staged);
    EXPECT_EQ(h.status, "Spreadsheet import is ready to apply");
    EXPECT_TRUE(h.applied.empty());

    // Only this poll, which finds the import staged, lets the next frame apply it.
    EXPECT_EQ(h.poll(A), std::nullopt);
    h.frame();
    ASSERT_EQ(h.applied.size(), 1u);
    // The sheet is named after in.csv, and "a,b" is 2 cells, the count the apply callback returns.
    EXPECT_EQ(h.applied[0][0].name(), "in");
    EXPECT_EQ(h.status, "Imported 2 cells from .csv in.csv");
    EXPECT_EQ(operation_state(h.jobs, A), OperationState::Completed);
    EXPECT_EQ(h.poll(A), OperationOutcome::completed());
    EXPECT_TRUE(h.idle());
}

// Every reply of the chooser, for a chooser of a lifecycle operation and one of the menu.
TEST(InterchangeJobs, ChooserReplies) {
    enum class Reply { Cancelled, Error, Closed, Path };
    struct Case {
        Reply reply;
        std::string status; // empty: as the chooser left it
        std::optional<OperationOutcome> outcome;
    };
    const std::string gone = "File chooser disconnected before returning a selection";
    // The boolean third argument of failed is false for a chooser error and true for a disconnect.
    // A cancelled chooser leaves its prompt as the status.
    const Case cases[] = {
        {Reply::Cancelled, "", OperationOutcome::cancelled("spreadsheet file selection was cancelled")},
        {Reply::Error, "File chooser unavailable: no portal. " + std::string(kChooserAlternative),
         OperationOutcome::failed("plenko.portal_failed", "no portal", false)},
        {Reply::Closed, gone, OperationOutcome::failed("plenko.portal_disconnected", gone, true)},
        {Reply::Path, "Imported 2 cells from .csv in.csv", OperationOutcome::completed()},
    };
    for (const Case &c : cases) {
        for (bool lifecycle : {true, false}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(c.reply)) + (lifecycle ? " lifecycle" : " menu"));
            Harness h;
            // The lifecycle path begins without a path, and the menu path opens the chooser
            // directly. Both must send the same single request.
            if (lifecycle)
                EXPECT_EQ(h.begin(A, {false, InterchangeFormat::Csv, {}}), BeginResult::pending());
            else
                EXPECT_TRUE(pick_import_path(h.jobs, InterchangeFormat::Csv, h.status));
            EXPECT_EQ(h.requests, (std::vector<std::pair<bool, std::string>>{{false, "Import spreadsheet"}}));
            EXPECT_EQ(h.status, "Choose a .csv file to import…");
            // Before any reply the chooser stays open.
            h.frame(); // nothing yet
            EXPECT_TRUE(h.jobs.picker);
            switch (c.reply) {
            case Reply::Cancelled:
                h.reply(PickReply::cancelled());
                break;
            case Reply::Error:
                h.reply(PickReply::failed("no portal"));
                break;
            case Reply::Closed:
                // Dropping the held sender closes the channel without a reply.
                h.pickers.clear();
                break;
            case Reply::Path:
                h.reply(PickReply::chosen(h.src));
                break;
            }
            h.frame();
            EXPECT_FALSE(h.jobs.picker);
            // On the menu path the import is applied by the frame that receives the worker's
            // result.
            if (c.reply == Reply::Path) {
                h.finish_job();
                h.frame();
                if (lifecycle) { // staged until the framework polls
                    EXPECT_TRUE(h.applied.empty());
                    EXPECT_EQ(h.poll(A), std::nullopt);
                    h.frame();
                }
                EXPECT_EQ(h.applied.size(), 1u);
            }
            EXPECT_EQ(h.status, c.status.empty() ? "Choose a .csv file to import…" : c.status);
            if (lifecycle) {
                // Only a lifecycle operation has an outcome to collect.
                EXPECT_EQ(h.poll(A), c.outcome);
            }
            EXPECT_TRUE(h.idle());
        }
    }
}

// Refused starts and failed publications or applies say "Spreadsheet operation failed: {}";
// the worker's own failures name the format. A lifecycle operation records the failure.
TEST(InterchangeJobs, FailureTexts) {
    // Texts for two faults: a generation counter at its limit, and a launcher that cannot start a
    // thread.
    const std::string exhausted = "spreadsheet operation generation is exhausted; restart Plenko";
    const std::string no_thread = "could not start spreadsheet worker: Resource temporarily unavailable";
    enum class Fault { MissingSource, Exhausted, NoThread, DestinationIsFolder, ApplyFails, WorkerGone };
    struct Case {
        Fault fault;
        bool is_export;
        std::string status;
        std::string lifecycle_message;  // the failed outcome's message on the lifecycle path
        bool chooser_message_is_reason; // a refused start after a chooser records its own text
    };
    // MissingSource is the worker's own failure, so its status names the format.
    // DestinationIsFolder fails at publication and ApplyFails at apply, both after staging.
    // WorkerGone drops the job before it runs.
    const Case cases[] = {
        {Fault::MissingSource, false,
         "Spreadsheet .csv operation failed: cannot inspect gone.csv: No such file or directory", "", false},
        {Fault::Exhausted, false, "Spreadsheet operation failed: " + exhausted, "", true},
        {Fault::NoThread, true, "Spreadsheet operation failed: " + no_thread, "", true},
        {Fault::DestinationIsFolder, true, "Spreadsheet operation failed: Is a directory", "Is a directory",
         false},
        {Fault::ApplyFails, false, "Spreadsheet operation failed: too many sheets", "too many sheets", false},
        {Fault::WorkerGone, false, "Spreadsheet worker disconnected", "", false},
    };
    for (const Case &c : cases) {
        for (int path = 0; path < 3; ++path) { // queued lifecycle, lifecycle chooser, menu chooser
            SCOPED_TRACE(std::to_string(static_cast<int>(c.fault)) + " path " + std::to_string(path));
            Harness h;
            fs::path file = c.is_export ? h.dest : h.src;
            if (c.fault == Fault::MissingSource) file = h.dir / "gone.csv";
            if (c.fault == Fault::DestinationIsFolder) {
                file = h.dir / "folder.csv";
                fs::create_directories(file / "inner");
            }
            // With the generation at its maximum, no next id can be made.
            if (c.fault == Fault::Exhausted) h.jobs.generation = UINT64_MAX;
            // The launcher fails, as if no thread could be started.
            if (c.fault == Fault::NoThread)
                h.jobs.launch = [&](InterchangeJob) -> std::expected<void, std::string> {
                    return std::unexpected(no_thread);
                };
            if (c.fault == Fault::ApplyFails)
                h.apply_answer = std::unexpected(std::string("too many sheets"));

            IoRequest request{c.is_export, InterchangeFormat::Csv, {}};
            // Only path 0 gives the file up front; the other paths get it from the chooser.
            if (path == 0) request.path = file.string();
            if (path < 2)
                EXPECT_EQ(h.begin(A, request), BeginResult::pending());
            else if (c.is_export)
                EXPECT_TRUE(pick_export_path(h.jobs, InterchangeFormat::Csv, "Data", h.status));
            else
                EXPECT_TRUE(pick_import_path(h.jobs, InterchangeFormat::Csv, h.status));
            if (path > 0) h.reply(PickReply::chosen(file));
            h.frame();
            // Destroying the unrun job drops its reply sender, which the next frame sees as a
            // disconnected worker.
            if (c.fault == Fault::WorkerGone) h.launched.clear();
            while (!h.launched.empty())
                h.finish_job();
            h.frame();
            // Faults that arise only after staging need the poll that asks for a commit.
            if (path < 2 && operation_state(h.jobs, A) == OperationState::Staged) {
                EXPECT_EQ(h.poll(A), std::nullopt);
                h.frame();
            }
            EXPECT_EQ(h.status, c.status);
            EXPECT_EQ(read_all(h.dest), "old\n");
            EXPECT_TRUE(h.applied.empty());
            if (path < 2) {
                // For example, Exhausted on path 1 records only the text after the first ": ",
                // which is the exhausted message itself. On path 0 it records the whole status.
                std::string message = c.lifecycle_message.empty() ? c.status : c.lifecycle_message;
                if (path == 1 && c.chooser_message_is_reason)
                    message = c.status.substr(c.status.find(": ") + 2);
                EXPECT_EQ(h.poll(A), OperationOutcome::failed("plenko.io_failed", message, false));
            }
            EXPECT_TRUE(h.idle());
            // A refused start does not wrap the generation.
            if (c.fault == Fault::Exhausted) {
                EXPECT_EQ(h.jobs.generation, UINT64_MAX);
            }
            if (c.fault == Fault::NoThread) {
                EXPECT_EQ(h.jobs.generation, 1u);
            } // the id stays used
            auto files = h.files();
            // No path leaves a temporary file.
            EXPECT_EQ(std::count_if(files.begin(), files.end(), [](auto &n) { return n.ends_with(".tmp"); }),
                      0);
        }
    }
}

// Two operations: the second is refused while the first lives, the first's cancelled job keeps
// the worker until its result arrives, and that result never reaches the second.
TEST(InterchangeJobs, TwoOperationsInterleaved) {
    Harness h;
    // A is an import from in.csv, and B is an export to out.csv.
    EXPECT_EQ(h.begin(A, {false, InterchangeFormat::Csv, h.src.string()}), BeginResult::pending());
    EXPECT_EQ(h.begin(B, {true, InterchangeFormat::Csv, h.dest.string()}), BeginResult::failed(BUSY_MESSAGE));
    h.frame();
    // A cancel that names B, which is not the live operation, leaves A untouched.
    EXPECT_EQ(h.poll(B, true), std::nullopt); // a cancel for another id changes nothing
    EXPECT_EQ(operation_state(h.jobs, A), OperationState::Running);
    // A is cancelled while its job is still running.
    EXPECT_EQ(h.poll(A, true)->kind, Kind::Cancelled);
    // The cancelled job still runs: one job at a time.
    EXPECT_EQ(h.begin(B, {true, InterchangeFormat::Csv, h.dest.string()}), BeginResult::failed(BUSY_MESSAGE));
    EXPECT_FALSE(pick_export_path(h.jobs, InterchangeFormat::Csv, "Data", h.status));
    h.finish_job();
    h.frame();
    // The cancelled import's result arrives but is not applied.
    EXPECT_TRUE(h.applied.empty());
    EXPECT_TRUE(h.idle());

    EXPECT_EQ(h.begin(B, {true, InterchangeFormat::Csv, h.dest.string()}), BeginResult::pending());
    h.frame();
    ASSERT_EQ(h.launched.size(), 1u);
    // The second launched job carries request id 2, because each start takes a new generation.
    EXPECT_EQ(h.launched[0].request_id, 2u);
    h.finish_job();
    h.frame();
    // A was already reported. B's export is staged now, committed by the next frame and then
    // collected.
    EXPECT_EQ(h.poll(A), std::nullopt);
    EXPECT_EQ(h.poll(B), std::nullopt);
    h.frame();
    EXPECT_EQ(h.poll(B), OperationOutcome::completed());
    EXPECT_EQ(read_all(h.dest), "new\n");
    // B was an export, so nothing was applied.
    EXPECT_TRUE(h.applied.empty());

    // Then the menu's chooser: its job is published at once, without a lifecycle.
    ASSERT_TRUE(pick_export_path(h.jobs, InterchangeFormat::Xlsx, "Data", h.status));
    // While the menu's chooser is open, a lifecycle start is refused.
    EXPECT_EQ(h.begin(A, {false, InterchangeFormat::Csv, h.src.string()}), BeginResult::failed(BUSY_MESSAGE));
    h.reply(PickReply::chosen(h.dir / "book.xlsx"));
    h.frame();
    h.finish_job();
    h.frame();
    EXPECT_EQ(h.status, "Exported .xlsx to book.xlsx");
    // Only the new workbook was added, and no temporary file remains.
    EXPECT_EQ(h.files(), (std::vector<std::string>{"book.xlsx", "in.csv", "out.csv"}));
    EXPECT_TRUE(h.idle());
}

// A result of another generation than the awaited one is dropped with its temporary file.
TEST(InterchangeJobs, StaleResultIsDiscarded) {
    Harness h;
    // The job is started directly, without an operation, and is launched at once.
    ASSERT_TRUE(start_interchange_job(h.jobs, h.ctx.snapshot, true, InterchangeFormat::Csv, h.dest,
                                      std::nullopt, h.status));
    ASSERT_EQ(h.launched.size(), 1u);
    auto temp = h.dir / ".out.csv.orvu-export-9-x.tmp";
    write_file(temp, "stale\n");
    // A result with id 9 does not match the awaited generation.
    h.launched[0].reply.try_send({true, InterchangeFormat::Csv, 9, h.dest, JobOutput(temp)});
    h.frame();
    // The stale temporary file is deleted, and the destination and the status stay as they were.
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_EQ(read_all(h.dest), "old\n");
    EXPECT_EQ(h.status, "Exporting .csv…");
    EXPECT_FALSE(h.jobs.running);
}

// The real worker thread, through the menu's export chooser.
TEST(InterchangeJobs, WorkerThreadExportsThroughTheMenu) {
    Harness h;
    // The real launcher starts a thread, so the test keeps running frames until the export
    // reports.
    h.jobs.launch = spawn_interchange_worker;
    ASSERT_TRUE(pick_export_path(h.jobs, InterchangeFormat::Ods, "Data", h.status));
    h.reply(PickReply::chosen(h.dir / "book.ods"));
    // Up to 2000 frames 5 ms apart, about ten seconds in all.
    for (int i = 0; i < 2000 && !h.status.starts_with("Exported"); ++i) {
        h.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(h.status, "Exported .ods to book.ods");
    // The ods file is read back with the importer, and A1 holds the snapshot's "new".
    auto back = import_source_file(h.dir / "book.ods", InterchangeFormat::Ods);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ((*back)[0].find({0, 0})->text, "new");
}

TEST(InterchangeJobs, OperationsAndFilters) {
    // Each import and export action maps to its direction and format, and an action that carries a
    // path keeps it.
    const actions::PlenkoOperation ops[] = {actions::ImportCsv{},  actions::ImportXlsx{"a.xlsx"},
                                            actions::ImportOds{},  actions::ExportCsv{},
                                            actions::ExportXlsx{}, actions::ExportOds{"b"}};
    const IoRequest want[] = {{false, InterchangeFormat::Csv, {}}, {false, InterchangeFormat::Xlsx, "a.xlsx"},
                              {false, InterchangeFormat::Ods, {}}, {true, InterchangeFormat::Csv, {}},
                              {true, InterchangeFormat::Xlsx, {}}, {true, InterchangeFormat::Ods, "b"}};
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(io_request_of(ops[i]), want[i]);
    // An action that is not file input or output gives no request.
    EXPECT_EQ(io_request_of(actions::GoToCell{"A1"}), std::nullopt);

    const std::pair<InterchangeFormat, std::pair<std::string, std::string>> filters[] = {
        {InterchangeFormat::Csv, {"CSV", "*.csv"}},
        {InterchangeFormat::Xlsx, {"Excel workbook", "*.xlsx"}},
        {InterchangeFormat::Ods, {"Calc spreadsheet", "*.ods"}}};
    for (auto &[format, f] : filters) {
        // Each format has exactly one chooser filter, with a label and a glob.
        auto got = picker_filters(format);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].label(), f.first);
        EXPECT_EQ(got[0].globs(), std::vector<std::string>{f.second});
    }
}

} // namespace
} // namespace plenko::interchange
