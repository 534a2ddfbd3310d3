#include "src/persist/persistence.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

#include "platform/orvu_ui/thread.hpp"
#include "src/persist/file_stamp.hpp"
#include "src/persist/keep_aside.hpp"
#include "src/persist/link_target.hpp"
#include "src/persist/load_worker.hpp"
#include "src/persist/recovery_file.hpp"
#include "src/persist/save_worker.hpp"
#include "src/persist/workbook_path.hpp"

namespace plenko::persist {

namespace {

constexpr const char *kGenerationExhausted = "workbook persistence generation is exhausted; restart Plenko";
constexpr const char *kNoDataDirectory = "no per-user data directory is available";

std::expected<std::uint64_t, std::string> next_generation(const Persistence &p) {
    if (p.generation == std::numeric_limits<std::uint64_t>::max())
        return std::unexpected(kGenerationExhausted);
    return p.generation + 1;
}

// The kept file's whole path, for the line said at quit: where keep_aside put it, beside the path
// for a move (a link goes aside itself), beside the file a link names for a copy.
std::string kept_path(const std::filesystem::path &workbook, const std::string &name,
                      KeepAside mode = KeepAside::Copy) {
    if (mode == KeepAside::Move) return (workbook.parent_path() / name).string();
    const auto target = link_target(workbook);
    return ((target ? *target : workbook).parent_path() / name).string();
}

void block_saves(Persistence &p, const std::filesystem::path &path, const std::string &error) {
    p.save_blocked = path;
    p.blocked_reason = "the saved workbook there could be neither used nor kept aside (" + error + ")";
}

// Keeps the saved workbook at `path` aside and tells so after the message already in `status`.
// A file that can be neither used nor kept blocks saves to its path, so it is never replaced.
void keep_unusable(Persistence &p, const std::optional<std::filesystem::path> &path, KeepAside mode,
                   std::string &status) {
    if (!path) return;
    // A link goes aside itself; what it names is left as it is, and the messages say both.
    const auto linked =
        is_symbolic_link(*path) ? link_target(*path) : std::expected<std::filesystem::path, int>();
    const bool link_moved = mode == KeepAside::Move && linked && !linked->empty();
    auto kept = keep_aside(*path, mode, p.wall_clock());
    if (!kept) {
        block_saves(p, *path, kept.error());
        status += "; could not keep it aside: " + kept.error() + "; changes will not be saved";
        return;
    }
    if (mode == KeepAside::Move) p.on_disk = OnDisk{};
    if (!*kept) return; // nothing there to keep
    p.kept_aside = **kept;
    if (link_moved) {
        p.kept_lines.push_back("Plenko could not use the saved workbook " + path->string() +
                               ", a symbolic link to " + linked->string() + "; it kept the link as " +
                               kept_path(*path, **kept, mode) + " and left " + linked->string() +
                               " untouched");
        status += "; kept the link as " + **kept;
        return;
    }
    p.kept_lines.push_back("Plenko could not use the saved workbook " + path->string() + "; it was kept as " +
                           kept_path(*path, **kept, mode));
    status += "; kept it as " + **kept;
}

bool is_pending_load(const PendingPersistence &pending) {
    return std::holds_alternative<pending::Load>(pending);
}

// A load whose result is not used leaves the saved file unread; keep it before a save replaces it.
void abandon_load(Persistence &p, bool was_load, std::string &status) {
    if (was_load) keep_unusable(p, p.load_path, KeepAside::Move, status);
}

// What the save found in the workbook file's place, for the status; none when it was Plenko's.
std::optional<std::string> found_status(const Saved &saved) {
    if (saved.link_kept)
        return link_kept_status(saved.link_kept->target.string(), saved.link_kept->what,
                                saved.link_kept->kept_as);
    switch (saved.found) {
    case Found::Ours:
    case Found::LeftAlone:
        return std::nullopt;
    case Found::Missing:
        return kFileMissingStatus;
    case Found::SameHistory:
        return kFileMergedStatus;
    case Found::OtherHistory:
        return file_kept_status(saved.kept_as.value_or("?"));
    case Found::LinkKept: // told above
        return std::nullopt;
    case Found::PermissionsChanged:
        return kFilePermissionsStatus;
    }
    return std::nullopt;
}

// A save that found the file changed and then failed: what was done to the file, and why the save
// did not go through.
std::string found_failure_status(const Saved &saved, std::string_view error) {
    if (saved.link_kept)
        return "The workbook file was a symbolic link to " + saved.link_kept->target.string() + ", " +
               saved.link_kept->what + "; Plenko left that untouched and kept the link as " +
               saved.link_kept->kept_as +
               ", but saving the workbook in its place failed: " + std::string(error) +
               "; changes will be retried";
    std::string what = "The workbook file was ";
    switch (saved.found) {
    case Found::Ours:
    case Found::LeftAlone:
    case Found::Missing:
        what += "deleted by another program; writing it again";
        break;
    case Found::SameHistory:
        what += "replaced by another program; its changes were merged into the workbook, but saving it";
        break;
    case Found::OtherHistory:
    case Found::LinkKept:
        what += "replaced by another program; that file was kept as " + saved.kept_as.value_or("?") +
                ", but saving the workbook in its place";
        break;
    case Found::PermissionsChanged:
        what += "made unreadable by another program (its permissions changed), and saving the workbook";
        break;
    }
    return what + " failed: " + std::string(error) + "; changes will be retried";
}

// What was done to files at the workbook path, for the lines said at quit.
void note_taken_over(Persistence &p, const Saved &saved) {
    const std::optional<std::filesystem::path> book = p.workbook_path();
    if (!book) return;
    if (const auto &link = saved.link_kept)
        p.kept_lines.push_back("The workbook path " + book->string() + " was a symbolic link to " +
                               link->target.string() + ", " + link->what +
                               "; Plenko left that untouched and kept the link as " + link->kept_at.string() +
                               "; the workbook is written at " + book->string() + " instead");
    for (const std::filesystem::path &at : saved.kept_before)
        p.kept_lines.push_back("Another program replaced the workbook file " + book->string() +
                               "; Plenko kept that file as " + at.string());
    if (saved.kept_as)
        p.kept_lines.push_back("Another program replaced the workbook file " + book->string() +
                               "; Plenko kept that file as " +
                               (saved.kept_at ? saved.kept_at->string() : kept_path(*book, *saved.kept_as)));
    for (const std::filesystem::path &at : saved.left_at)
        p.kept_lines.push_back("Another program replaced the workbook file " + book->string() +
                               "; Plenko could not keep that file aside, and it is at " + at.string());
    for (const std::string &name : saved.merged_kept)
        p.kept_lines.push_back(
            "Another program replaced the workbook file " + book->string() +
            " with a copy of the workbook; Plenko merged its changes and kept that file as " +
            kept_path(*book, name));
}

// Remembers what a job could not get past (or left alone), so that neither the idle look nor the
// retries of a failed save go at it again while it stands; a failed save's retries back off while
// neither the workbook nor the path changes.
void note_path(Persistence &p, const Saved &saved, Instant now) {
    p.unusable_file = saved.unusable;
    if (!saved.error && saved.found != Found::LeftAlone) {
        p.stuck_at.reset();
        p.failed_heads.reset();
        p.retry_delay = kRetryDelay;
        return;
    }
    if (saved.error) {
        const bool again = p.stuck_at && p.stuck_at == saved.path_seen && p.failed_heads == saved.heads;
        p.retry_delay = again ? std::min(p.retry_delay * 2, kMaxRetryDelay) : kRetryDelay;
        p.failed_heads = saved.heads;
        p.retry_at = now;
    }
    p.stuck_at = saved.path_seen;
}

// No file has this stamp: the next save finds the path changed and reads what is there again.
OnDisk look_again() {
    return OnDisk{FileStamp{}};
}

// After the latest message about the workbook file, how many more the quit lists.
std::string earlier_events(const Persistence &p) {
    const std::uint64_t listed = p.kept_lines.size() + p.copies_merged;
    if (listed < 2) return {};
    return " (and " + std::to_string(listed - 1) + " earlier, listed at quit)";
}

// Keeps a copy of the file a save wrote holding changes the live document could not take, names
// it in `message` and in the quit's lines; false when it could not be kept.
bool keep_unmerged(Persistence &p, std::string &message) {
    const std::optional<std::filesystem::path> book = p.workbook_path();
    if (!book) return false;
    auto kept = keep_aside(*book, KeepAside::Copy, p.wall_clock(), kReplacedLabel);
    if (!kept || !*kept) return false;
    // A copy made by a second link changes the file's change time: it is still the file written.
    if (const auto seen = look_at(*book); seen && *seen && p.on_disk && p.on_disk->file &&
                                          same_content_stamp(stamp_of(**seen), *p.on_disk->file))
        p.on_disk->file = stamp_of(**seen);
    p.kept_aside = **kept;
    p.kept_lines.push_back("Another program replaced the workbook file " + book->string() +
                           " with a copy of the workbook whose changes could not be merged; Plenko kept "
                           "that file as " +
                           kept_path(*book, **kept));
    message += "; that file was kept as " + **kept;
    return true;
}

void save_outcome(Persistence &p, Saved &saved, crdt::Document &live, std::string &status, Instant now) {
    if (saved.on_disk) p.on_disk = saved.on_disk;
    if (saved.kept_as) p.kept_aside = saved.kept_as;
    if (saved.link_kept) p.kept_aside = saved.link_kept->kept_as;
    note_taken_over(p, saved);
    std::optional<std::string> found = found_status(saved);
    // A file left alone is told once, until the path holds something else; anything else there (a
    // folder) is no workbook the next start opens, and no failed save either.
    const bool left_file = saved.path_seen && saved.path_seen->type == S_IFREG;
    if (saved.found == Found::LeftAlone && left_file && !std::exchange(p.left_alone, true))
        found = kFileLeftStatus;
    if (saved.found != Found::LeftAlone) p.left_alone = false;
    note_path(p, saved, now);
    bool merge_failed = false;
    // The other program's changes join the live document whether or not the write went through.
    if (saved.merged_in) {
        if (auto merged = live.merge(*saved.merged_in); !merged) {
            found =
                "The workbook file was replaced by another program and its changes could not be merged: " +
                merged.error().message();
            // The file written holds them: a copy of it is kept, and the next save compares with the
            // file written (its own) rather than merging it again as another program's.
            if (saved.error || !keep_unmerged(p, *found)) {
                // Else the file there keeps them: the next save reads it again rather than writing
                // over it.
                p.on_disk = look_again();
                saved.error = saved.error.value_or("the workbook file was replaced");
                merge_failed = true;
            }
        } else {
            ++p.copies_merged;
        }
    }
    p.last_save_error = saved.error;
    if (saved.error) {
        const bool taken_over = saved.found != Found::Ours && saved.found != Found::LeftAlone &&
                                saved.found != Found::PermissionsChanged;
        // A check found the file not holding what it should: the next save writes it again.
        if (taken_over && p.saved_heads == saved.heads) p.saved_heads.clear();
        // What the file held at opening is gone from it (or never joined the live document), and
        // the workbook was not written in its place: no file holds the workbook now.
        if (taken_over) p.kept_heads.reset();
        // A message about the file stands beside the failing-save notice; what was done to the file
        // is told, never a save that did not happen, and the save that goes through says the rest.
        if (found && !merge_failed) {
            p.found_untold = found;
            found = found_failure_status(saved, *saved.error);
        }
        status = found ? *found : save_failure_status(*saved.error);
        if (found) {
            ++p.file_events;
            status += earlier_events(p);
        }
        p.retry_at = now;
        return;
    }
    p.saved_heads = std::move(saved.written_heads);
    ++p.saves_succeeded;
    const bool told_now = found.has_value();
    if (!found) found = std::move(p.found_untold);
    p.found_untold.reset();
    if (found) {
        p.retry_at.reset();
        status = *found;
        if (told_now) {
            ++p.file_events;
            status += earlier_events(p);
        }
    } else if (p.retry_at) {
        p.retry_at.reset();
        status = kSavedStatus;
    }
}

// Imports the loaded sheets next to the changes the live document already holds, after copying
// the saved file aside: the import keeps only the grids of the saved workbook.
void import_outcome(Persistence &p, crdt::Document &live, LoadedWorkbook &loaded, std::string &status,
                    Instant now, const ImportSaved &import_saved) {
    std::expected<std::optional<std::string>, std::string> kept = std::optional<std::string>();
    if (p.load_path) kept = keep_aside(*p.load_path, KeepAside::Copy, p.wall_clock());
    const std::optional<std::string> failed = import_saved ? import_saved(loaded.document) : std::nullopt;
    p.heads_at_load = live.heads();

    if (kept && *kept) {
        p.kept_aside = **kept;
        p.kept_lines.push_back("Plenko kept a copy of the saved workbook " + p.load_path->string() + " as " +
                               kept_path(*p.load_path, **kept, KeepAside::Copy) +
                               " before adding its sheets to the workbook");
    }
    // Kept: the file read may be saved over.
    if (kept) p.on_disk = OnDisk{loaded.stamp, loaded.digest};
    if (!kept) block_saves(p, *p.load_path, kept.error());
    if (failed) {
        p.retry_at = now;
        status = "Could not import saved workbook: " + *failed;
        if (!kept)
            status += "; could not keep it aside: " + kept.error() + "; changes will not be saved";
        else if (*kept)
            status += "; kept it as " + **kept;
    } else if (!kept) {
        status = "Could not keep the saved workbook aside: " + kept.error() + "; changes will not be saved";
    }
}

std::optional<Heads> load_outcome(Persistence &p, crdt::Document &live, Loaded &loaded, std::string &status,
                                  Instant now, const ImportSaved &import_saved) {
    if (auto *error = std::get_if<LoadError>(&loaded.result)) {
        status = "Could not load saved workbook: " + error->text;
        p.retry_at = now;
        keep_unusable(p, p.load_path, KeepAside::Move, status);
        return std::nullopt;
    }
    if (std::holds_alternative<NothingSaved>(loaded.result)) {
        p.on_disk = OnDisk{};
        return std::nullopt;
    }
    std::unique_ptr<LoadedWorkbook> workbook =
        std::move(std::get<std::unique_ptr<LoadedWorkbook>>(loaded.result));
    if (live.heads().empty()) {
        if (auto merged = live.merge(workbook->document); !merged) {
            status = "Saved workbook could not be merged: " + merged.error().message();
            p.retry_at = now;
            keep_unusable(p, p.load_path, KeepAside::Move, status);
            return std::nullopt;
        }
        p.on_disk = OnDisk{workbook->stamp, workbook->digest};
        return std::move(workbook->heads);
    }
    import_outcome(p, live, *workbook, status, now, import_saved);
    return std::nullopt;
}

} // namespace

std::string save_failure_status(std::string_view error) {
    return std::string(kSaveFailurePrefix) + std::string(error) + "; changes will be retried";
}

std::string blocked_save_status(std::string_view reason) {
    return std::string(kSaveFailurePrefix) + std::string(reason) + "; changes will not be saved";
}

std::string link_kept_status(std::string_view target, std::string_view what, std::string_view name) {
    return "The workbook file was a symbolic link to " + std::string(target) + ", " + std::string(what) +
           "; Plenko left that untouched, kept the link as " + std::string(name) +
           " and saved the workbook in its place";
}

std::string file_kept_status(std::string_view name) {
    return "The workbook file was replaced by another program; that file was kept as " + std::string(name) +
           " and the workbook saved in its place";
}

Persistence::Persistence()
    : workbook_path(default_workbook_path), spawn(orvu_ui::thread::spawn_named_checked),
      wall_clock([] { return std::chrono::system_clock::now(); }),
      recovery_folders(persist::recovery_folders) {}

bool start_load(Persistence &p, crdt::Document &live, std::string &status, Instant now) {
    p.load_started = true;
    Heads heads = live.heads();
    const std::optional<std::filesystem::path> path = p.workbook_path();
    auto fail = [&](const std::string &text) {
        status = "Could not start workbook load: " + text;
        p.retry_at = now;
        // The new workbook will be saved over whatever is there.
        keep_unusable(p, path, KeepAside::Move, status);
        return false;
    };
    auto generation = next_generation(p);
    if (!generation) return fail(generation.error());
    if (!path) return fail(kNoDataDirectory);

    auto [sender, receiver] = orvu_ui::channel::bounded<PersistenceResult>();
    // std::function wants a copyable callable; the job itself moves into the worker.
    auto job = std::make_shared<LoadJob>(LoadJob{std::move(sender), *path, *generation});
    if (auto started = p.spawn(kLoadThreadName, [job] { run_load_job(std::move(*job)); }); !started)
        return fail("could not start workbook load worker: " + started.error());

    p.worker_name = kLoadThreadName;
    p.generation = *generation;
    p.reply = std::move(receiver);
    p.pending = pending::Load{*generation};
    p.heads_at_load = std::move(heads);
    p.load_path = *path;
    status = kLoadingStatus;
    return true;
}

namespace {

// Starts a save job of a fork of `live` at `heads`; false when none started.
bool start_save_job(Persistence &p, crdt::Document &live, Heads heads, bool only_if_changed,
                    std::string &status, Instant now) {
    auto fail = [&](const std::string &text) {
        p.last_save_error = text;
        status = save_failure_status(text);
        p.retry_at = now;
        return false;
    };
    auto generation = next_generation(p);
    if (!generation) return fail(generation.error());
    const std::optional<std::filesystem::path> path = p.workbook_path();
    if (!path) return fail(kNoDataDirectory);
    // The notice says so from the moment the file there could not be kept aside.
    if (p.save_blocked && *p.save_blocked == *path) return false;

    auto [sender, receiver] = orvu_ui::channel::bounded<PersistenceResult>();
    auto job = std::make_shared<SaveJob>(SaveJob{std::move(sender), *path, live.fork(), heads, *generation,
                                                 p.on_disk, only_if_changed, p.wall_clock()});
    job->leave_foreign = p.pristine_heads == heads;
    job->temp_nonce = p.temp_nonce;
    job->settling = p.settling;
    job->unusable = p.unusable_file;
    if (auto started = p.spawn(kSaveThreadName, [job] { run_save_job(std::move(*job)); }); !started)
        return fail("could not start workbook save worker: " + started.error());

    p.worker_name = kSaveThreadName;
    p.generation = *generation;
    p.reply = std::move(receiver);
    p.pending = pending::Save{*generation, std::move(heads)};
    p.last_look = now;
    return true;
}

// How long after a failure the save of `heads` waits: longer each time the same workbook failed
// at a path that did not change.
std::chrono::seconds retry_wait(const Persistence &p, const Heads &heads) {
    return p.failed_heads == heads ? p.retry_delay : kRetryDelay;
}

} // namespace

bool job_in_flight(const Persistence &p) {
    return p.reply || !std::holds_alternative<pending::None>(p.pending);
}

void start_save(Persistence &p, crdt::Document &live, bool shot_mode, bool workbook_open, std::string &status,
                Instant now) {
    if (shot_mode || !workbook_open || job_in_flight(p)) return;
    Heads heads = live.heads();
    if (heads == p.saved_heads) return;
    if (p.retry_at && now - *p.retry_at < retry_wait(p, heads)) return;
    start_save_job(p, live, std::move(heads), false, status, now);
}

bool start_file_check(Persistence &p, crdt::Document &live, bool shot_mode, bool workbook_open,
                      std::string &status, Instant now) {
    if (shot_mode || !workbook_open || job_in_flight(p) || !p.on_disk) return false;
    return start_save_job(p, live, live.heads(), true, status, now);
}

std::vector<std::string> file_report_lines(const Persistence &p) {
    std::vector<std::string> lines = p.kept_lines;
    if (p.copies_merged > 0) {
        const std::optional<std::filesystem::path> book = p.workbook_path();
        std::string line = "Another program replaced the workbook file" +
                           (book ? " " + book->string() : std::string()) +
                           " with a copy of the workbook; Plenko merged its changes into the workbook";
        if (p.copies_merged > 1) line += " (" + std::to_string(p.copies_merged) + " times)";
        lines.push_back(std::move(line));
    }
    return lines;
}

PollOutcome poll_persistence(Persistence &p, crdt::Document &live, bool workbook_open, std::string &status,
                             Instant now, const ImportSaved &import_saved) {
    if (!p.reply) return {};
    auto received = p.reply->try_recv();
    if (received.is_empty()) return {};
    p.reply.reset();
    const PendingPersistence pending = std::exchange(p.pending, pending::None{});
    const bool was_load = is_pending_load(pending);

    if (received.is_closed()) {
        p.retry_at = now;
        if (was_load)
            status = "Workbook load worker disconnected; opening a new workbook";
        else if (std::holds_alternative<pending::Save>(pending))
            status = "Workbook save worker disconnected; changes will be retried";
        else
            status = "Workbook persistence worker disconnected";
        abandon_load(p, was_load, status);
        return {!workbook_open, std::nullopt};
    }
    if (std::holds_alternative<pending::None>(pending)) return {};

    PersistenceResult &result = *received.value;
    const std::uint64_t result_generation = std::visit([](const auto &r) { return r.generation; }, result);
    const std::uint64_t pending_generation =
        was_load ? std::get<pending::Load>(pending).generation : std::get<pending::Save>(pending).generation;
    if (result_generation != pending_generation) {
        p.retry_at = now;
        status = "Discarded a stale workbook persistence result; changes will be retried";
        abandon_load(p, was_load, status);
        return {!workbook_open, std::nullopt};
    }

    auto *saved = std::get_if<Saved>(&result);
    auto *loaded = std::get_if<Loaded>(&result);
    const bool matches = was_load
                             ? loaded != nullptr
                             : saved != nullptr && saved->heads == std::get<pending::Save>(pending).heads;
    if (!matches) {
        status = "Discarded a stale workbook persistence result";
        // A load whose answer is unusable still has to end in an open workbook.
        abandon_load(p, was_load, status);
        return {was_load && !workbook_open, std::nullopt};
    }
    if (saved) {
        save_outcome(p, *saved, live, status, now);
        return {};
    }
    std::optional<Heads> heads = load_outcome(p, live, *loaded, status, now, import_saved);
    return {!workbook_open, std::move(heads)};
}

void record_opened_heads(Persistence &p, const std::optional<Heads> &loaded,
                         const Heads &live_heads_after_opening) {
    const Heads at_load = std::exchange(p.heads_at_load, std::nullopt).value_or(Heads{});
    if (!at_load.empty())
        p.saved_heads.clear();
    else if (loaded)
        p.saved_heads = *loaded == live_heads_after_opening ? live_heads_after_opening : Heads{};
    else
        p.saved_heads = live_heads_after_opening;
}

} // namespace plenko::persist
