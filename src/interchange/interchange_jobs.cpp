/*
 * Drives spreadsheet import and export on the UI thread. Work can come from the direct picker
 * calls, which have no operation id, or from begin_io_operation, which either queues an operation
 * with a known path or opens a file chooser for it. Each frame poll_interchange takes any chooser
 * reply, which starts a worker job. It then takes the worker's result and commits a staged result.
 * A direct job's result is applied or published at once. A lifecycle operation's result is staged
 * until poll_io_operation grants a commit. interchange_busy keeps the queue, the chooser, the
 * running job and the staged result to one at a time. Request ids drawn from `generation` let
 * stale or cancelled results be discarded, along with their temporary files.
 */
#include "src/interchange/interchange_jobs.hpp"

#include <limits>
#include <utility>
#include <vector>

#include "src/doc/workbook.hpp"
#include "src/interchange/export_snapshot.hpp"
#include "src/interchange/file_io.hpp"
#include "src/interchange/import_action.hpp"
#include "src/persist/workbook_path.hpp"

namespace plenko::interchange {

namespace {

// Both texts are reused: the first as the outcome of every cancelled operation, the second as the
// prefix of failure statuses.
const std::string CANCELLED_MESSAGE = "spreadsheet operation cancelled before it changed data or files";
const std::string OPERATION_FAILED = "Spreadsheet operation failed: ";

std::string ext_of(InterchangeFormat format) {
    return std::string(format_extension(format));
}

// A result nobody will publish must not leave its temporary file behind.
void discard(const InterchangeResult &result) {
    if (result.output && std::holds_alternative<std::filesystem::path>(*result.output))
        remove_temp_file(std::get<std::filesystem::path>(*result.output));
}

// Only a staged export owns a temporary file; a staged import's grids are simply dropped when the
// variant is reset.
void drop_staged(StagedInterchange &staged) {
    if (auto *e = std::get_if<StagedExport>(&staged)) remove_temp_file(e->temp_file);
    staged = std::monostate{};
}

// Ends the lifecycle operation only when `operation` is it, so a chooser or job of one operation
// can never finish another.
void finish_operation(InterchangeJobs &jobs, const std::optional<OperationId> &operation,
                      OperationOutcome outcome) {
    // Clearing commit_request together with lifecycle stops a commit granted to this operation
    // from applying to the next one.
    if (!operation || jobs.lifecycle != operation) return;
    jobs.report = OperationReport{*operation, std::move(outcome)};
    jobs.lifecycle.reset();
    jobs.commit_request.reset();
}

persist::OwnFiles own_files_of(const InterchangeJobs &jobs) {
    // Without an own_files callback the set is empty, so no export destination is refused as one
    // of the program's own files.
    return jobs.own_files ? jobs.own_files() : persist::OwnFiles{};
}

std::expected<void, std::string> publish_staged(const StagedExport &e, const persist::OwnFiles &own,
                                                std::string &status) {
    // The status is written for success and failure alike, and the result is passed on so a
    // lifecycle caller can turn it into an outcome.
    auto published = publish_export_file(e.temp_file, e.destination, own);
    if (published)
        status = "Exported ." + ext_of(e.format) + " to " + persist::path_display_name(e.destination);
    else
        status = OPERATION_FAILED + published.error();
    return published;
}

} // namespace

namespace {

// "other sheets", "tables or other workbooks" ...: what lost references named, in the plural or
// the singular.
std::string lost_kinds(const LostReferences &why, bool plural) {
    // Example: other_sheet and table in the plural give "other sheets or tables"; all three give
    // "other sheets, tables or other workbooks".
    std::vector<std::string_view> kinds;
    if (why.other_sheet) kinds.push_back(plural ? "other sheets" : "another sheet");
    if (why.table) kinds.push_back(plural ? "tables" : "a table");
    if (why.other_workbook) kinds.push_back(plural ? "other workbooks" : "another workbook");
    std::string out;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        // " or " goes only before the last kind and ", " before every earlier one; a single kind
        // gets no separator.
        if (k > 0) out += k + 1 == kinds.size() ? " or " : ", ";
        out += kinds[k];
    }
    return out;
}

} // namespace

std::string import_status(std::uint64_t cells, std::string_view ext, std::string_view name,
                          std::span<const SheetGrid> grids) {
    std::string status =
        "Imported " + std::to_string(cells) + " cells from ." + std::string(ext) + " " + std::string(name);
    // Example: three such formulas referring to tables add "; 3 formulas that refer to tables were
    // imported as their values".
    if (std::uint64_t as_values = formulas_imported_as_values(grids); as_values > 0) {
        const bool plural = as_values != 1;
        LostReferences why = lost_by_formulas_imported_as_values(grids);
        // A "#REF!" the file itself held lost nothing here; such a formula reads as the others do.
        if (!why.any()) why.other_sheet = true;
        status += "; " + std::to_string(as_values) +
                  (plural ? " formulas that refer to " : " formula that refers to ") +
                  lost_kinds(why, plural) +
                  (plural ? " were imported as their values" : " was imported as its value");
    }
    // Example: one formula referring to another workbook adds "; 1 formula refers to another
    // workbook and could not be kept".
    if (FormulasNotKept lost = formulas_not_kept(grids); lost.count > 0) {
        const bool plural = lost.count != 1;
        status += "; " + std::to_string(lost.count) +
                  (plural ? " formulas refer to " : " formula refers to ") + lost_kinds(lost.why, plural) +
                  " and could not be kept";
    }
    return status;
}

namespace {

std::expected<void, std::string> apply_staged(const StagedImport &i, FrameContext &ctx) {
    // A frame with no apply_import callback fails the import instead of dropping it silently.
    auto applied = ctx.apply_import ? ctx.apply_import(i.grids)
                                    : std::expected<std::uint64_t, std::string>(
                                          std::unexpected(std::string("imports cannot be applied here")));
    if (!applied) {
        ctx.status = OPERATION_FAILED + applied.error();
        return std::unexpected(applied.error());
    }
    // The status counts the cells apply_import reports as applied.
    ctx.status = import_status(*applied, ext_of(i.format), persist::path_display_name(i.source), i.grids);
    return {};
}

std::expected<void, std::string> deliver(const InterchangeJobs &jobs, StagedInterchange staged,
                                         FrameContext &ctx) {
    // A monostate carries nothing to deliver and counts as success.
    if (auto *e = std::get_if<StagedExport>(&staged))
        return publish_staged(*e, own_files_of(jobs), ctx.status);
    if (auto *i = std::get_if<StagedImport>(&staged)) return apply_staged(*i, ctx);
    return {};
}

// Requires a successful output holding the alternative that matches is_export (a path for an
// export, grids for an import); take_job_result checks `output` before calling.
StagedInterchange staged_from(InterchangeResult &result) {
    if (result.is_export)
        return StagedExport{result.format, result.request_id, std::move(result.path),
                            std::get<std::filesystem::path>(std::move(*result.output))};
    return StagedImport{result.format, result.request_id, std::move(result.path),
                        std::get<std::vector<SheetGrid>>(std::move(*result.output))};
}

// Example: an XLSX export of the sheet "Budget" suggests "Budget." plus the format's extension; an
// unnamed sheet suggests "Sheet." plus it. Only the import chooser also offers all files.
void open_picker(InterchangeJobs &jobs, bool is_export, InterchangeFormat format,
                 std::string_view active_sheet_name, std::optional<OperationId> operation,
                 std::string &status) {
    using orvu_ui::portal::PickRequest;
    std::optional<PickRequest> request;
    if (is_export) {
        std::string suggested =
            (active_sheet_name.empty() ? std::string("Sheet") : std::string(active_sheet_name)) + "." +
            ext_of(format);
        request = PickRequest::save("Export spreadsheet", "Export", std::move(suggested))
                      .thread_name("plenko-portal-export")
                      .filter(picker_filters(format));
        status = "Choose where to save…";
    } else {
        request = PickRequest::open("Import spreadsheet", "Import")
                      .thread_name("plenko-portal-import")
                      .filter(picker_filters(format))
                      .all_files();
        status = "Choose a ." + ext_of(format) + " file to import…";
    }
    jobs.picker = OpenPicker{jobs.send_picker(std::move(*request)), is_export, format, operation};
}

std::expected<void, std::string> refuse_direct_picker(std::string &status) {
    status = OPERATION_FAILED + BUSY_MESSAGE;
    return std::unexpected(std::string(BUSY_MESSAGE));
}

// try_recv does not block: an empty channel means the chooser is still open, and the reply is
// looked for again on the next frame.
void take_picker_reply(InterchangeJobs &jobs, FrameContext &ctx) {
    if (!jobs.picker) return;
    auto got = jobs.picker->reply.try_recv();
    if (got.is_empty()) return;
    // The chooser is cleared before acting, so interchange_busy no longer counts it once its reply
    // is handled.
    OpenPicker picker = std::move(*jobs.picker);
    jobs.picker.reset();
    if (got.is_closed()) {
        ctx.status = "File chooser disconnected before returning a selection";
        finish_operation(jobs, picker.operation,
                         OperationOutcome::failed("plenko.portal_disconnected", ctx.status, true));
        return;
    }
    using Kind = orvu_ui::portal::PickReply::Kind;
    auto &reply = *got.value;
    switch (reply.kind) {
    case Kind::Path: {
        // For a direct chooser the operation is empty, so a failure here only sets the status, and
        // finish_operation ignores it.
        auto started = start_interchange_job(jobs, ctx.snapshot, picker.is_export, picker.format,
                                             std::move(reply.path), picker.operation, ctx.status);
        if (!started) {
            ctx.status = OPERATION_FAILED + started.error();
            finish_operation(jobs, picker.operation,
                             OperationOutcome::failed("plenko.io_failed", started.error(), false));
        }
        return;
    }
    // Cancelling the chooser ends a lifecycle operation as cancelled and changes no status text.
    case Kind::Cancelled:
        finish_operation(jobs, picker.operation,
                         OperationOutcome::cancelled("spreadsheet file selection was cancelled"));
        return;
    case Kind::Error:
        ctx.status = "File chooser unavailable: " + reply.error + ". " + std::string(kChooserAlternative);
        finish_operation(jobs, picker.operation,
                         OperationOutcome::failed("plenko.portal_failed", reply.error, false));
        return;
    }
}

// The channel carries a single message, so any receive, or the channel closing, ends the running
// job's bookkeeping at once.
void take_job_result(InterchangeJobs &jobs, FrameContext &ctx) {
    if (!jobs.reply) return;
    auto got = jobs.reply->try_recv();
    if (got.is_empty()) return;
    jobs.reply.reset();
    auto running = std::exchange(jobs.running, std::nullopt);
    if (got.is_closed()) {
        // The worker closed without sending, so a pending cancellation mark for that job is
        // cleared as well.
        if (running && jobs.cancelled_job == running->request_id) jobs.cancelled_job.reset();
        ctx.status = "Spreadsheet worker disconnected";
        if (running)
            finish_operation(jobs, running->operation,
                             OperationOutcome::failed("plenko.io_failed", ctx.status, false));
        return;
    }
    InterchangeResult result = std::move(*got.value);
    // A result whose request_id is not the running job's belongs to an earlier request and is
    // discarded, removing its temporary file.
    if (!running || running->request_id != result.request_id) return discard(result);
    // A cancelled job still runs to the end; its result is dropped here, which removes a finished
    // export's temporary file.
    if (jobs.cancelled_job == result.request_id) {
        jobs.cancelled_job.reset();
        return discard(result);
    }
    // A result is staged only while the job's operation is still the current lifecycle; any other
    // successful result is delivered at once.
    const bool lifecycle_job = running->operation && running->operation == jobs.lifecycle;
    if (!result.output) {
        // The worker's own failure names the format, whichever path started it.
        ctx.status = "Spreadsheet ." + ext_of(result.format) + " operation failed: " + result.output.error();
        // A failed job with no current lifecycle operation only reports through the status.
        if (lifecycle_job) finish_io_operation(jobs, std::unexpected(ctx.status));
        return;
    }
    if (lifecycle_job) {
        // Dropping the previous staged result first removes its temporary file before it is
        // replaced.
        drop_staged(jobs.staged);
        jobs.staged = staged_from(result);
        ctx.status =
            result.is_export ? "Spreadsheet export is ready to save" : "Spreadsheet import is ready to apply";
        return;
    }
    (void)deliver(jobs, staged_from(result), ctx);
}

void commit_staged(InterchangeJobs &jobs, FrameContext &ctx) {
    // A commit request is consumed on every frame, used or not, so each request is acted on at
    // most once; poll_io_operation grants a new one on each poll.
    auto request = std::exchange(jobs.commit_request, std::nullopt);
    if (!request || jobs.lifecycle != request) return;
    auto staged = std::exchange(jobs.staged, std::monostate{});
    // Nothing staged yet (the job may still be running), so the request lapses until the next poll
    // grants another.
    if (std::holds_alternative<std::monostate>(staged)) return;
    finish_io_operation(jobs, deliver(jobs, std::move(staged), ctx));
}

} // namespace

// A staged export that was never published would otherwise leave its temporary file on disk.
InterchangeJobs::~InterchangeJobs() {
    drop_staged(staged);
}

// Only the six import and export actions map to a request; every other operation gives none.
std::optional<IoRequest> io_request_of(const actions::PlenkoOperation &op) {
    return std::visit(
        [](const auto &o) -> std::optional<IoRequest> {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, actions::ImportCsv>)
                return IoRequest{false, InterchangeFormat::Csv, o.path};
            else if constexpr (std::is_same_v<T, actions::ImportXlsx>)
                return IoRequest{false, InterchangeFormat::Xlsx, o.path};
            else if constexpr (std::is_same_v<T, actions::ImportOds>)
                return IoRequest{false, InterchangeFormat::Ods, o.path};
            else if constexpr (std::is_same_v<T, actions::ExportCsv>)
                return IoRequest{true, InterchangeFormat::Csv, o.path};
            else if constexpr (std::is_same_v<T, actions::ExportXlsx>)
                return IoRequest{true, InterchangeFormat::Xlsx, o.path};
            else if constexpr (std::is_same_v<T, actions::ExportOds>)
                return IoRequest{true, InterchangeFormat::Ods, o.path};
            else
                return std::nullopt;
        },
        op);
}

std::vector<doc::SheetView> export_sheet_views(crdt::Document &doc, InterchangeFormat format,
                                               std::size_t active_sheet, model::Currency currency) {
    // A CSV holds one grid, so only the active sheet is read; XLSX and ODS take every sheet in
    // order.
    if (format == InterchangeFormat::Csv) return {doc::read_sheet(doc, active_sheet, currency)};
    return collect_sheet_views(doc, doc::sheet_count(doc), currency);
}

// Checks run in order: queued, then a finished report, then the stage of the current lifecycle
// operation; an id matching none of them gives none.
std::optional<OperationState> operation_state(const InterchangeJobs &jobs, const OperationId &id) {
    if (jobs.queued && jobs.queued->id == id) return OperationState::Queued;
    if (jobs.report && jobs.report->id == id) {
        switch (jobs.report->outcome.kind) {
        case OperationOutcome::Kind::Completed:
            return OperationState::Completed;
        case OperationOutcome::Kind::Failed:
            return OperationState::Failed;
        case OperationOutcome::Kind::Cancelled:
            return OperationState::Cancelled;
        }
    }
    if (jobs.lifecycle != id) return std::nullopt;
    if (jobs.picker && jobs.picker->operation == id) return OperationState::Choosing;
    if (!std::holds_alternative<std::monostate>(jobs.staged)) return OperationState::Staged;
    return OperationState::Running;
}

bool interchange_busy(const InterchangeJobs &jobs) {
    return jobs.queued || jobs.picker || jobs.reply || jobs.running ||
           !std::holds_alternative<std::monostate>(jobs.staged);
}

BeginResult begin_io_operation(InterchangeJobs &jobs, const OperationId &id, const IoRequest &request,
                               std::string_view active_sheet_name, std::string &status) {
    // Besides interchange_busy, an active lifecycle operation or an unclaimed report also blocks a
    // new operation, so each report is collected before the next begins.
    if (interchange_busy(jobs) || jobs.lifecycle || jobs.report) return BeginResult::failed(BUSY_MESSAGE);
    // A known path only queues the operation, and start_queued_operation starts it later; without
    // a path the chooser opens now and the operation becomes the lifecycle at once.
    if (request.path) {
        jobs.queued = QueuedOperation{id, request};
        return BeginResult::pending();
    }
    open_picker(jobs, request.is_export, request.format, active_sheet_name, id, status);
    jobs.lifecycle = id;
    return BeginResult::pending();
}

std::optional<OperationOutcome> poll_io_operation(InterchangeJobs &jobs, const OperationId &id, bool cancel,
                                                  std::string &status) {
    const bool queued = jobs.queued && jobs.queued->id == id;
    // Cancelling cannot stop a worker already running; it marks the request in cancelled_job so
    // take_job_result discards its result. The cancelled report is returned by this same call.
    if (cancel && (queued || jobs.lifecycle == id)) {
        if (queued) jobs.queued.reset();
        if (jobs.picker && jobs.picker->operation == id) jobs.picker.reset();
        jobs.commit_request.reset();
        if (jobs.lifecycle == id) drop_staged(jobs.staged);
        if (jobs.running && jobs.running->operation == id) jobs.cancelled_job = jobs.running->request_id;
        if (jobs.lifecycle == id) jobs.lifecycle.reset();
        status = "Spreadsheet operation cancelled";
        jobs.report = OperationReport{id, OperationOutcome::cancelled(CANCELLED_MESSAGE)};
    }
    // A report is handed out once and then cleared, which unblocks begin_io_operation.
    if (jobs.report && jobs.report->id == id) {
        auto outcome = std::move(jobs.report->outcome);
        jobs.report.reset();
        return outcome;
    }
    // Each poll of a live operation grants one commit, which commit_staged uses on the next
    // poll_interchange; a staged result is applied only while the caller keeps polling.
    if (jobs.lifecycle == id) jobs.commit_request = id;
    return std::nullopt;
}

std::vector<orvu_ui::portal::FileFilter> picker_filters(InterchangeFormat format) {
    using orvu_ui::portal::FileFilter;
    switch (format) {
    case InterchangeFormat::Csv:
        return {FileFilter("CSV").glob("*.csv")};
    case InterchangeFormat::Xlsx:
        return {FileFilter("Excel workbook").glob("*.xlsx")};
    case InterchangeFormat::Ods:
        return {FileFilter("Calc spreadsheet").glob("*.ods")};
    }
    return {};
}

std::expected<void, std::string> pick_import_path(InterchangeJobs &jobs, InterchangeFormat format,
                                                  std::string &status) {
    // A direct chooser is refused whenever the queue, a chooser, a job or a staged result is
    // active.
    if (interchange_busy(jobs)) return refuse_direct_picker(status);
    open_picker(jobs, false, format, {}, std::nullopt, status);
    return {};
}

std::expected<void, std::string> pick_export_path(InterchangeJobs &jobs, InterchangeFormat format,
                                                  std::string_view active_sheet_name, std::string &status) {
    if (interchange_busy(jobs)) return refuse_direct_picker(status);
    open_picker(jobs, true, format, active_sheet_name, std::nullopt, status);
    return {};
}

void start_queued_operation(InterchangeJobs &jobs, FrameContext &ctx) {
    if (!jobs.queued) return;
    QueuedOperation queued = std::move(*jobs.queued);
    jobs.queued.reset();
    // The operation becomes the lifecycle before the job starts, so a failed start can finish it
    // through finish_io_operation.
    jobs.lifecycle = queued.id;
    auto started = start_interchange_job(jobs, ctx.snapshot, queued.request.is_export, queued.request.format,
                                         queued.request.path.value_or(""), queued.id, ctx.status);
    if (!started) {
        ctx.status = OPERATION_FAILED + started.error();
        finish_io_operation(jobs, std::unexpected(ctx.status));
    }
}

// The order lets a single frame go from a chooser reply to a started job, and from a worker result
// to a staged result and its commit.
void poll_interchange(InterchangeJobs &jobs, FrameContext &ctx) {
    take_picker_reply(jobs, ctx);
    take_job_result(jobs, ctx);
    commit_staged(jobs, ctx);
}

std::expected<void, std::string> start_interchange_job(InterchangeJobs &jobs, const SheetSnapshot &snapshot,
                                                       bool is_export, InterchangeFormat format,
                                                       std::filesystem::path path,
                                                       std::optional<OperationId> operation,
                                                       std::string &status) {
    // Only one worker job may be in flight, since there is a single reply receiver and a single
    // running record.
    if (jobs.reply || jobs.running) return std::unexpected(std::string(BUSY_MESSAGE));
    // The counter is never allowed to wrap, so no request_id is ever reused; once it is exhausted
    // every new job is refused.
    if (jobs.generation == std::numeric_limits<std::uint64_t>::max())
        return std::unexpected(std::string("spreadsheet operation generation is exhausted; restart Plenko"));
    const std::uint64_t request_id = ++jobs.generation;
    std::vector<doc::SheetView> sheets;
    // Only exports take a snapshot, and with no snapshot callback the worker receives no sheets.
    if (is_export && snapshot) sheets = snapshot(format);
    auto [sender, receiver] = orvu_ui::channel::bounded<InterchangeResult>();
    persist::OwnFiles own;
    if (is_export) own = own_files_of(jobs);
    // If launch fails, the receiver goes out of scope and nothing is recorded, so the jobs stay
    // not busy.
    auto launched = jobs.launch(InterchangeJob{std::move(sender), std::move(path), std::move(sheets),
                                               request_id, is_export, format, std::move(own)});
    if (!launched) return launched;
    jobs.reply = std::move(receiver);
    jobs.running = RunningJob{request_id, operation};
    status = (is_export ? "Exporting ." : "Importing .") + ext_of(format) + "…";
    return {};
}

void finish_io_operation(InterchangeJobs &jobs, std::expected<void, std::string> result) {
    // Finishes whichever operation is the current lifecycle; with none, finish_operation does
    // nothing.
    finish_operation(jobs, jobs.lifecycle,
                     result ? OperationOutcome::completed()
                            : OperationOutcome::failed("plenko.io_failed", std::move(result.error()), false));
}

} // namespace plenko::interchange
