#pragma once
// The interface thread's side of persistence: starting the one load, starting saves, and taking
// the workers' results. The application keeps one Persistence and calls these operations from
// its per-frame update; each takes the current monotonic time so that it can be driven in tests.
//
// The workbook is opened exactly once, by the application, when an operation says so; it then
// calls record_opened_heads.
//
// A saved workbook that cannot be used (unreadable other than missing, undecodable, not
// mergeable, not importable, or present when the load could not start) is moved aside before any
// save could replace it; if the live document already holds changes when the load result
// arrives, the file is copied aside before its sheets are imported (see keep_aside.hpp). When the
// file can be neither used nor kept, nothing is saved to that path for the rest of the run, and
// the failing-save notice says so from then on.
//
// The workbook file is Plenko's while it runs: what the load read and what each save wrote is
// recorded (`on_disk`), and every save first compares the file with it (save_worker.hpp); a
// file deleted or replaced by another program is written again, merged, or kept aside, and a
// standing message says which.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crdt/document.hpp"
#include "platform/orvu_ui/channel.hpp"
#include "platform/orvu_ui/clock.hpp"
#include "src/persist/persistence_result.hpp"
#include "src/persist/recovery_file.hpp"
#include "src/persist/recovery_read.hpp"
#include "src/persist/settled_read.hpp"

namespace plenko::persist {

using Instant = orvu_ui::clock::Instant;

// Starts `work` on a detached thread with the given full name; the operating system's error
// text when it cannot.
using Spawner = std::function<std::expected<void, std::string>(std::string name, std::function<void()> work)>;

struct Persistence {
    // The receiving end of the running load or save worker; one field for both, so they never run
    // at once.
    std::optional<orvu_ui::channel::Receiver<PersistenceResult>> reply;
    PendingPersistence pending;
    // The last generation given to a load or save job; each is used once.
    std::uint64_t generation = 0;
    // The heads known to be on disk.
    Heads saved_heads;
    // The time of the last persistence failure; saves wait a second after it.
    std::optional<Instant> retry_at;
    // The live heads when the load started; taken by record_opened_heads.
    std::optional<Heads> heads_at_load;
    // Set by start_load, never cleared: there is one load attempt per run.
    bool load_started = false;

    // The path the load read: the file that is kept aside when it cannot be used.
    std::optional<std::filesystem::path> load_path;
    // A saved workbook there could be neither used nor kept aside: saves leave this path alone.
    std::optional<std::filesystem::path> save_blocked;
    // Why saves are blocked, for the failing-save notice.
    std::optional<std::string> blocked_reason;
    // What Plenko last loaded or wrote at the workbook path; none while that is not known.
    std::optional<OnDisk> on_disk;
    // What a save that failed found done to the workbook file, told again by the next one that
    // goes through.
    std::optional<std::string> found_untold;
    // The name of the last file kept aside, for the application to show where it wants.
    std::optional<std::string> kept_aside;
    // Counts the save jobs that succeeded, so that the application can tell one happened.
    std::uint64_t saves_succeeded = 0;
    // Why the last save failed, until a save succeeds.
    std::optional<std::string> last_save_error;
    // The full name of the worker started last ("plenko-persistence-load" or "-save").
    std::string worker_name;
    // The read of the recovery files, started with the load; the workbook opens once it is over.
    RecoveryRead recovery_read;
    // The load is over and the workbook waits for the recovery files to open, with these loaded
    // heads (when the saved workbook was merged).
    struct OpenWaiting {
        std::optional<Heads> loaded_heads;
    };
    std::optional<OpenWaiting> open_waiting;
    // Recovery files merged into the workbook at opening; removed after the next successful save,
    // or once a new recovery file holds the workbook they are in.
    std::vector<std::filesystem::path> recovered_files;
    // A recovery file that a close left in a temporary folder while the window stayed open: the
    // heads it holds and the saved heads when it was written. A later close with the same heads
    // keeps it rather than writing another; a newer file or a later successful save replaces it.
    struct TemporaryRecovery {
        std::filesystem::path file;
        Heads heads;
        Heads saved_heads;
    };
    std::optional<TemporaryRecovery> temporary_recovery;
    // The heads whose whole content is on disk already (the workbook as opened, kept in the saved
    // file or in recovery files): closing writes no recovery file for them. Dropped once a save
    // found the workbook file taken away or replaced and could not write it again.
    std::optional<Heads> kept_heads;
    // The heads of a window that holds nothing of the user's: the new empty workbook of a start
    // that found no saved file and recovered nothing, with no edit since. Saves at these heads
    // leave a file that another program put at the path where it is.
    std::optional<Heads> pristine_heads;
    // A file not Plenko's was left at the path (said once until the path changes again).
    bool left_alone = false;
    // What stood at the path when the last check or save could not get past it, or left it alone:
    // the idle watch starts another check only once the path no longer looks so.
    std::optional<PathSeen> stuck_at;
    // The heads of the last failed save, and how long its retry waits while neither they nor the
    // path change: doubled at each failure up to kMaxRetryDelay.
    std::optional<Heads> failed_heads;
    std::chrono::seconds retry_delay{1};
    // A file at the path that was neither Plenko's nor mergeable and could not be moved: jobs do
    // not read it again while it stands unchanged.
    std::optional<FileStamp> unusable_file;
    // How a file another program is writing at the path is waited on (replaceable in tests).
    Settling settling;
    // When the last job that looks at the workbook file started: the watch looks again a while
    // after it.
    std::optional<Instant> last_look;
    // The watch's look at the workbook file, running on a worker: true when the path no longer
    // holds what Plenko left there. Only then does a check job (with its fork of the document)
    // start, so an idle window costs a stat on a worker now and then.
    std::optional<orvu_ui::channel::Receiver<bool>> look_reply;
    // What was done to files at the workbook path while running, to be said again at quit (the
    // window's message may have gone unseen): a line for each file kept aside, and how many
    // copies of the workbook another program put there were merged.
    std::vector<std::string> kept_lines;
    std::uint64_t copies_merged = 0;
    // Counts the messages about the workbook file, so that each is told even when it reads as the
    // one before.
    std::uint64_t file_events = 0;

    // Where the workbook lives, how workers start and what time names a kept-aside file;
    // replaceable in tests.
    std::function<std::optional<std::filesystem::path>()> workbook_path;
    Spawner spawn;
    std::function<std::chrono::system_clock::time_point()> wall_clock;
    // Where closing leaves recovery files, and where opening looks for them.
    std::function<RecoveryFolders()> recovery_folders;
    // The random part of the saves' temporary names (none: random); tests make it known.
    std::function<std::uint64_t()> temp_nonce;

    Persistence();
};

// The status while the saved workbook is being read, and the routine one after a failed save
// went through again.
inline constexpr const char *kLoadingStatus = "Loading workbook…";
inline constexpr const char *kSavedStatus = "Workbook saved";

// The status of a failed save: "Could not save workbook: {error}; changes will be retried".
std::string save_failure_status(std::string_view error);
inline constexpr std::string_view kSaveFailurePrefix = "Could not save workbook: ";
// The notice while saves are blocked: "Could not save workbook: {reason}; changes will not be saved".
std::string blocked_save_status(std::string_view reason);

// The messages of a save that found the workbook file changed by another program; they begin with
// kFileChangedPrefix.
inline constexpr std::string_view kFileChangedPrefix = "The workbook file was ";
inline constexpr const char *kFileMissingStatus =
    "The workbook file was deleted by another program; Plenko saved the workbook there again";
inline constexpr const char *kFileMergedStatus =
    "The workbook file was replaced by another program; its changes were merged into the workbook and saved";
// Plenko's own file that it cannot read any more, its content unchanged (a chmod): no replacement.
inline constexpr const char *kFilePermissionsStatus =
    "The workbook file was made unreadable by another program (its permissions changed); it is still the "
    "workbook Plenko saved, and nothing was kept aside";
// "The workbook file was a symbolic link to {target}, {what}; Plenko left that untouched, kept the
// link as {name} and saved the workbook in its place".
std::string link_kept_status(std::string_view target, std::string_view what, std::string_view name);
// "The workbook file was replaced by another program; that file was kept as {name} and the
// workbook saved in its place".
std::string file_kept_status(std::string_view name);

// How long saves and looks wait after a failure, and the longest a failed save's retry waits
// while neither the workbook nor the path changed.
inline constexpr std::chrono::seconds kRetryDelay{1};
inline constexpr std::chrono::seconds kMaxRetryDelay{64};

// Whether a load or save job is in flight (its result not taken yet).
bool job_in_flight(const Persistence &p);

// The load start, called once while the workbook is not open and not in screenshot mode: sets
// `load_started` and starts the load worker. True when it started (status "Loading workbook…").
// False when it could not (status "Could not start workbook load: {}", retry_at = now, and any
// saved file moved aside): the caller opens a new workbook at once.
bool start_load(Persistence &p, crdt::Document &live, std::string &status, Instant now);

// The save trigger, the last step of every update while the workbook is open: starts a save of a
// fork of `live` when its heads differ from the saved heads, no job is in flight and a second has
// passed since the last failure. Failures set the status ("Could not save workbook: {}; changes
// will be retried") and retry_at.
void start_save(Persistence &p, crdt::Document &live, bool shot_mode, bool workbook_open, std::string &status,
                Instant now);

// The check at quit when every change is on disk already: starts a save job that writes only when
// the workbook file is not what Plenko left there (deleted, replaced). False when none started:
// nothing to compare with, a job in flight, saves blocked, or the start failed (then the status
// says so as for a save).
bool start_file_check(Persistence &p, crdt::Document &live, bool shot_mode, bool workbook_open,
                      std::string &status, Instant now);

// The lines said at quit about files at the workbook path: each file kept aside (its whole path)
// and the copies of the workbook merged while running.
std::vector<std::string> file_report_lines(const Persistence &p);

// "The workbook file was put in place by another program; ..." for a file left alone.
inline constexpr const char *kFileLeftStatus =
    "The workbook file was put in place by another program while this window held nothing of yours; it "
    "is left as it is, and the next start opens it";

struct PollOutcome {
    // The caller opens the workbook now (it was not open yet) ...
    bool open_workbook = false;
    // ... with these loaded heads, when the saved workbook was merged into the empty live document.
    std::optional<Heads> loaded_heads;
};

// Reads and imports the loaded workbook's sheets into the live document as one import action;
// the failure's text, or none.
using ImportSaved = std::function<std::optional<std::string>(crdt::Document &loaded)>;

// Takes the running worker's result, never waiting: applies a save's outcome (merging into `live`
// the changes of a same-history file the save found in its place), or merges the loaded
// workbook into the still empty live document (else imports its sheets through `import_saved`),
// and says when the workbook is to be opened. Every update calls it, before and after opening.
PollOutcome poll_persistence(Persistence &p, crdt::Document &live, bool workbook_open, std::string &status,
                             Instant now, const ImportSaved &import_saved);

// The end of opening: sets saved_heads from the loaded heads, `heads_at_load` (taken) and the live
// heads after opening (a first sheet may have been added), so that a merged file that needed no
// change is not written back while an added sheet or an import is saved at once.
void record_opened_heads(Persistence &p, const std::optional<Heads> &loaded,
                         const Heads &live_heads_after_opening);

} // namespace plenko::persist
