#pragma once
// The recovery files a failed last save left (recovery_file.hpp) are read at start the way the
// workbook is: on a worker thread that finds, reads (read_document_file: never waiting on a FIFO,
// regular files only, the workbook's size limit) and decodes them, and hands them to the
// interface thread through a capacity-1 channel that the per-frame update polls. The interface
// thread only merges what arrives (src/app/recovered_work.hpp).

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
    std::optional<std::chrono::system_clock::time_point> modified; // when it was read
    // The decoded document, or why the file could not be read or decoded.
    std::expected<crdt::Document, std::string> document;
};

using RecoveredFiles = std::vector<RecoveredFile>;

// Every recovery file in the folders (in find_recovery_files' order), read and decoded.
RecoveredFiles read_recovery_files(const std::vector<std::filesystem::path> &folders);

struct RecoveryJob {
    orvu_ui::channel::Sender<RecoveredFiles> reply;
    std::vector<std::filesystem::path> folders;
};

// The worker's body: sends read_recovery_files of the job's folders.
void run_recovery_job(RecoveryJob job);

// The interface thread's side: one read per run of the program.
struct RecoveryRead {
    bool started = false;
    std::optional<orvu_ui::channel::Receiver<RecoveredFiles>> reply;
    // What the worker sent, until the workbook opens with it.
    std::optional<RecoveredFiles> files;
    // Why there is nothing to merge: the worker could not start or ended without answering.
    std::optional<std::string> failed;

    // The read is over: the files arrived, or it failed.
    bool done() const { return files.has_value() || failed.has_value(); }
};

using SpawnWorker =
    std::function<std::expected<void, std::string>(std::string name, std::function<void()> work)>;

// Starts the worker once (later calls do nothing); when it cannot start, `failed` says why.
void start_recovery_read(RecoveryRead &read, const SpawnWorker &spawn,
                         std::vector<std::filesystem::path> folders);

// Takes the worker's answer without waiting.
void poll_recovery_read(RecoveryRead &read);

} // namespace plenko::persist
