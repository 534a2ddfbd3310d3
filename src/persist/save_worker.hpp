#pragma once
// The save worker: writes a fork of the workbook whole to a fresh temporary file beside the
// workbook file, syncs it, puts it in the workbook file's place and syncs the directory, so the file
// on disk is always either the previous save or this one. A workbook path that is a symbolic link
// stays one when it names a workbook: the file it names (followed link by link) is written, beside
// itself, and keeps its owner and permissions as any file replaced does; a dangling link is written
// through when the folder it names exists. A link to anything else (a device, a FIFO, a folder,
// another program's file, a file that cannot be read) is never followed into moving, replacing or
// reading more than the first bytes of what it names: the link itself is kept aside
// ("workbook.automerge.replaced-…", a link still) and the workbook written at the path
// (link_target.hpp).
//
// The workbook file is Plenko's while it runs: before writing, the worker compares what stands at
// the path with what Plenko left there (its stamp, else its bytes: a touch or a copy of itself is
// still Plenko's). A file that is gone is written again. A file put there by another program is
// read (within the reader's size limit): when it is of the workbook's own history it is merged into
// the fork, so that the file written holds both sides; anything else is kept aside
// ("workbook.automerge.replaced-YYYYMMDD-HHMMSS", see keep_aside.hpp) before the fork is written.
// The last look and the rename are one step: the written file changes places with the file at the
// path (a rename that refuses an existing name where nothing was), and what comes back is compared
// with what was seen; another program's file that came meanwhile is kept aside and taken in, and
// the fork written again, a few times at most before the save fails, to be retried; one that
// cannot be kept aside goes back to the path (the save fails), never left under a temporary name
// unnamed. Plenko's own file that it only cannot read now (same inode, size and modification time)
// had its permissions changed: nothing is kept aside for it. A look at the
// path that fails, or a document larger than the reader accepts, fails the save before anything is
// moved or merged. Nothing thrown inside leaves the worker: it is a failed save.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/crdt/document.hpp"
#include "platform/orvu_ui/channel.hpp"
#include "src/persist/document_file.hpp"
#include "src/persist/file_stamp.hpp"
#include "src/persist/persistence_result.hpp"
#include "src/persist/settled_read.hpp"

namespace plenko::persist {

inline constexpr const char *kSaveThreadName = "plenko-persistence-save";

struct SaveJob {
    orvu_ui::channel::Sender<PersistenceResult> reply;
    std::filesystem::path path; // the workbook file
    crdt::Document document;    // a fork of the live document, owned by the worker
    Heads heads;                // the live heads at the moment of the fork
    std::uint64_t generation = 0;
    // What Plenko left at the path; none when that is not known (the file is written unasked).
    std::optional<OnDisk> expected{};
    // Only a check: nothing is written when the path holds what Plenko left there.
    bool only_if_changed = false;
    // The time that names a kept-aside file.
    std::chrono::system_clock::time_point when{};
    std::uint64_t max_bytes = kMaxDocumentFileBytes;
    // Runs just before the file written takes the path's place; tests put another program's moves
    // (and failures) there.
    std::function<void()> before_commit{};
    // The fork holds nothing of the user's: a file not Plenko's at the path is left there, nothing
    // is written, and the result says so (Found::LeftAlone).
    bool leave_foreign = false;
    // The random part of the temporary file's name; none takes a random number. Tests give a
    // known one, so that they can take the name first.
    std::function<std::uint64_t()> temp_nonce{};
    // How a file another program is writing at the path is waited on before it is read.
    Settling settling{};
    // A file an earlier job found there that was neither Plenko's nor mergeable and could not be
    // moved: not read again while it stands unchanged.
    std::optional<FileStamp> unusable{};
};

// The label of a file found at the workbook path in Plenko's place and kept aside.
inline constexpr const char *kReplacedLabel = "replaced";

// ".workbook.automerge-{pid}-{generation}-{nonce as 16 hexadecimal digits}.tmp". The random nonce
// (and the exclusive creation) keeps runs apart that share a process id, as in PID namespaces: a
// save never takes, nor removes, a temporary file it did not create itself.
std::string save_temp_name(std::uint32_t pid, std::uint64_t generation, std::uint64_t nonce);

// The worker's body: one Saved {job heads, success or error text, generation, what it found} goes
// to the reply channel (ignored when the receiver is gone). Every failure before the rename leaves
// the workbook file untouched (a replacing file kept aside stays kept) and removes the temporary
// file it created.
void run_save_job(SaveJob job);

} // namespace plenko::persist
