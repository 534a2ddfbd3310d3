#pragma once
// The recovery files a failed last save left (recovery_file.hpp) are read at start the way the
// workbook is: on a worker thread that finds, reads (read_document_file: never waiting on a FIFO,
// regular files only, the workbook's size limit), decodes and merges them, one document per
// workbook history, and hands them to the interface thread through a capacity-1 channel that the
// per-frame update polls. The interface thread only brings each history into the workbook
// (src/app/recovered_work.hpp).

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/crdt/document.hpp"
#include "platform/orvu_ui/channel.hpp"

namespace plenko::persist {

inline constexpr const char *kRecoveryThreadName = "plenko-recovery-load";

struct RecoveredFile {
    std::filesystem::path path;
    std::optional<std::chrono::system_clock::time_point> modified; // the file's modification time
};

// The recovery files of one workbook history (one workbook map), merged on the worker into one
// document: the interface thread then takes each history in once, however many files hold it.
struct RecoveredHistory {
    std::optional<crdt::ObjId> workbook; // none: a file with no workbook, a history of its own
    crdt::Document document;
    std::vector<RecoveredFile> files; // those merged into `document`, in the order found
};

// A recovery file that could not be read, decoded or merged into its history's document.
struct UnusableRecoveryFile {
    std::filesystem::path path;
    std::string why;
};

struct RecoveredWork {
    std::vector<RecoveredHistory> histories; // in the order of each one's first file
    std::vector<UnusableRecoveryFile> unusable;
};

// Every recovery file in the folders (in find_recovery_files' order), read, decoded and merged
// with the others of its history.
RecoveredWork read_recovered_work(const std::vector<std::filesystem::path> &folders);

struct RecoveryJob {
    orvu_ui::channel::Sender<RecoveredWork> reply;
    std::vector<std::filesystem::path> folders;
};

// The worker's body: sends read_recovered_work of the job's folders.
void run_recovery_job(RecoveryJob job);

// The interface thread's side: one read per run of the program.
struct RecoveryRead {
    bool started = false;
    std::optional<orvu_ui::channel::Receiver<RecoveredWork>> reply;
    // What the worker sent, until the workbook opens with it.
    std::optional<RecoveredWork> work;
    // Why there is nothing to merge: the worker could not start or ended without answering.
    std::optional<std::string> failed;

    // The read is over: the files arrived, or it failed.
    bool done() const { return work.has_value() || failed.has_value(); }
};

using SpawnWorker =
    std::function<std::expected<void, std::string>(std::string name, std::function<void()> work)>;

// Starts the worker once (later calls do nothing); when it cannot start, `failed` says why.
void start_recovery_read(RecoveryRead &read, const SpawnWorker &spawn,
                         std::vector<std::filesystem::path> folders);

// Takes the worker's answer without waiting.
void poll_recovery_read(RecoveryRead &read);

} // namespace plenko::persist
