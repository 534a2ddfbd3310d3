#pragma once
// The interface thread's side of imports and exports: one record, InterchangeJobs, that the
// application holds, and the steps that drive it from the framework's typed operations (begin,
// poll-or-cancel), the File menu's choosers and the per-frame update.
//
// One job runs at a time. A job started from a chooser without a lifecycle operation (the File
// menu, or a performed operation without a path) is published or applied as soon as its result
// arrives. A job begun by the framework goes through the operation lifecycle:
//
//   queued (with a path) | choosing (without one)
//     -> running -> staged ("ready to save" / "ready to apply")
//     -> committed in the update after the framework's next poll (outcome recorded)
//     -> collected by the framework's following poll.
//
// A failure at any step records a failed outcome, a cancel a cancelled one; both are collected
// like a success. While any import or export is queued, choosing, running or staged, another
// chooser is refused, and a begin is refused also while a lifecycle operation or an uncollected
// outcome exists; a refusal only ever reports itself and never ends another operation.
//
// Status texts, one form per path:
// - a refused start, a failed publication and a failed apply: "Spreadsheet operation failed: {}";
// - the worker's own failure (reading, parsing, writing the file), on either path:
//   "Spreadsheet .{ext} operation failed: {}".
//
// Everything here runs on the UI thread and never blocks: channels are polled.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/orvu_ui/portal.hpp"
#include "platform/orvu_ui/widget.hpp"
#include "src/actions/action.hpp"
#include "src/interchange/interchange_job.hpp"

namespace plenko::interchange {

using OperationId = orvu_ui::widget::OpId;
using orvu_ui::widget::BeginResult;
using orvu_ui::widget::OperationOutcome;

inline constexpr const char *BUSY_MESSAGE = "a spreadsheet import or export is already in progress";

// An import or export as a typed operation asks for it.
struct IoRequest {
    bool is_export = false;
    InterchangeFormat format = InterchangeFormat::Csv;
    // Absent: the user picks the file.
    std::optional<std::string> path;
    friend bool operator==(const IoRequest &, const IoRequest &) = default;
};

// The request of the six import and export operations; none for the others.
std::optional<IoRequest> io_request_of(const actions::PlenkoOperation &op);

// A lifecycle operation with a path, waiting for the next update to start its job.
struct QueuedOperation {
    OperationId id{};
    IoRequest request;
};

// The open file chooser: its reply channel, what the chosen path is for, and the lifecycle
// operation that opened it (none for the File menu or a performed operation).
struct OpenPicker {
    orvu_ui::portal::PickReceiver reply;
    bool is_export = false;
    InterchangeFormat format = InterchangeFormat::Csv;
    std::optional<OperationId> operation;
};

// The job whose result is awaited, and the lifecycle operation it belongs to, if any.
struct RunningJob {
    std::uint64_t request_id = 0;
    std::optional<OperationId> operation;
};

struct StagedImport {
    InterchangeFormat format = InterchangeFormat::Csv;
    std::uint64_t request_id = 0;
    std::filesystem::path source;
    std::vector<SheetGrid> grids;
};
struct StagedExport {
    InterchangeFormat format = InterchangeFormat::Csv;
    std::uint64_t request_id = 0;
    std::filesystem::path destination;
    std::filesystem::path temp_file;
};
// A lifecycle job's result waiting for the framework's commit.
using StagedInterchange = std::variant<std::monostate, StagedImport, StagedExport>;

// The last outcome recorded for the framework, until its poll collects it.
struct OperationReport {
    OperationId id{};
    OperationOutcome outcome;
};

// Starts the worker for a job; run_interchange_job's thread in the program, a fake in tests.
using JobLauncher = std::function<std::expected<void, std::string>(InterchangeJob)>;
// Sends a chooser request and gives its reply channel; the desktop portal in the program.
using PickerSender = std::function<orvu_ui::portal::PickReceiver(orvu_ui::portal::PickRequest)>;

// The sheet views an export of this format takes, read on the UI thread at start.
using SheetSnapshot = std::function<std::vector<doc::SheetView>(InterchangeFormat)>;
// Applies imported grids to the workbook (one import action); the number of cells written, or
// the error text.
using ImportApplier = std::function<std::expected<std::uint64_t, std::string>(std::span<const SheetGrid>)>;

// The application's record. Not copyable; a staged export's temporary file is removed when the
// record goes away.
struct InterchangeJobs {
    InterchangeJobs() = default;
    InterchangeJobs(const InterchangeJobs &) = delete;
    InterchangeJobs &operator=(const InterchangeJobs &) = delete;
    ~InterchangeJobs();

    // The last request id given; a new job takes the next one.
    std::uint64_t generation = 0;
    std::optional<ResultReceiver> reply;
    std::optional<RunningJob> running;
    // A job cancelled while it ran: its result is dropped when it arrives.
    std::optional<std::uint64_t> cancelled_job;
    std::optional<QueuedOperation> queued;
    std::optional<OpenPicker> picker;
    // The import or export the framework began with the operation lifecycle.
    std::optional<OperationId> lifecycle;
    StagedInterchange staged;
    // Set by a poll of the lifecycle operation, taken by every update.
    std::optional<OperationId> commit_request;
    std::optional<OperationReport> report;

    JobLauncher launch = spawn_interchange_worker;
    // The program's own files, which no export may replace; none when unset.
    std::function<persist::OwnFiles()> own_files;
    PickerSender send_picker = [](orvu_ui::portal::PickRequest request) { return std::move(request).send(); };
};

// What the per-frame steps need from the application.
struct FrameContext {
    SheetSnapshot snapshot;
    ImportApplier apply_import;
    std::string &status;
};

// The status of a finished import of `grids`: "Imported {cells} cells from .{ext} {name}"; then,
// when formulas that lost references were imported as their values, how many and to what; and when
// formulas lost references with no value to stand in for them, how many and to what ("; 3
// formulas refer to other sheets and could not be kept").
std::string import_status(std::uint64_t cells, std::string_view ext, std::string_view name,
                          std::span<const SheetGrid> grids);

// What "File chooser unavailable: {error}" goes on with: where a path can be given instead.
inline constexpr std::string_view kChooserAlternative =
    "In the command palette (Control+K), the Import and Export commands (such as Import CSV) take a "
    "file path";

// The views an export takes: the active sheet alone for CSV, every sheet in order otherwise.
std::vector<doc::SheetView> export_sheet_views(crdt::Document &doc, InterchangeFormat format,
                                               std::size_t active_sheet, model::Currency currency);

// ---- state ----

enum class OperationState { Queued, Choosing, Running, Staged, Completed, Failed, Cancelled };
// Where a framework operation stands: one of the four live states while it is the lifecycle (or
// queued) operation, the outcome's kind while its outcome waits; none once collected or unknown.
std::optional<OperationState> operation_state(const InterchangeJobs &jobs, const OperationId &id);

// True while any import or export is queued, choosing, running or staged.
bool interchange_busy(const InterchangeJobs &jobs);

// ---- typed operations (widget operations begin and poll) ----

// Begins an import or export for the framework. Fails with BUSY_MESSAGE while a chooser is open,
// an operation is queued, a job runs, a lifecycle operation exists or an outcome waits. With a
// path the operation is queued for the next update; without one the chooser opens (an export
// suggests "{active_sheet_name}.{ext}"). Pending either way.
BeginResult begin_io_operation(InterchangeJobs &jobs, const OperationId &id, const IoRequest &request,
                               std::string_view active_sheet_name, std::string &status);

// The framework's poll. With `cancel` for the lifecycle or queued operation: everything of it is
// dropped (a staged export's temporary file removed, a running job's result marked for dropping)
// and the outcome becomes cancelled. Then a recorded outcome for this id is returned and
// cleared; otherwise, for the lifecycle operation, the commit is requested for the next update.
std::optional<OperationOutcome> poll_io_operation(InterchangeJobs &jobs, const OperationId &id, bool cancel,
                                                  std::string &status);

// ---- file choosers ----

// "CSV" *.csv, "Excel workbook" *.xlsx, "Calc spreadsheet" *.ods.
std::vector<orvu_ui::portal::FileFilter> picker_filters(InterchangeFormat format);

// Opens the import or export chooser without a lifecycle operation (the File menu, a performed
// operation without a path). While any import or export is queued, choosing, running or staged
// it is refused: the status becomes "Spreadsheet operation failed: {BUSY_MESSAGE}" and the error
// is BUSY_MESSAGE; nothing else changes.
std::expected<void, std::string> pick_import_path(InterchangeJobs &jobs, InterchangeFormat format,
                                                  std::string &status);
// `active_sheet_name` gives the suggested "{name}.{ext}" ("Sheet" when empty).
std::expected<void, std::string> pick_export_path(InterchangeJobs &jobs, InterchangeFormat format,
                                                  std::string_view active_sheet_name, std::string &status);

// ---- per-frame update ----

// Starts a queued lifecycle operation's job. Call once the workbook is open, before the pending
// reveal.
void start_queued_operation(InterchangeJobs &jobs, FrameContext &ctx);

// Takes the chooser's reply (starting the job for a chosen path), then the worker's result
// (staging, publishing or applying it), then commits a staged result the framework asked for.
// Call after the pending reveal and before the persistence poll.
void poll_interchange(InterchangeJobs &jobs, FrameContext &ctx);

// ---- the pieces the steps above are made of ----

// Starts a job, or refuses: BUSY_MESSAGE while a job runs, "spreadsheet operation generation is
// exhausted; restart Plenko", or the launcher's refusal. The request id is used even when the
// thread cannot start. On success the status becomes "Importing .{ext}…" / "Exporting .{ext}…".
std::expected<void, std::string> start_interchange_job(InterchangeJobs &jobs, const SheetSnapshot &snapshot,
                                                       bool is_export, InterchangeFormat format,
                                                       std::filesystem::path path,
                                                       std::optional<OperationId> operation,
                                                       std::string &status);

// Records the outcome of the lifecycle operation (success, or a failure with "plenko.io_failed")
// and ends it; nothing when there is none.
void finish_io_operation(InterchangeJobs &jobs, std::expected<void, std::string> result);

} // namespace plenko::interchange
