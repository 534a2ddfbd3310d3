/*
 * Reads recovery files on a worker and hands the result to the interface thread.
 * read_recovered_work groups the files by the id of their root "wb" map. A history's first file
 * becomes its document, and later files of that history merge into it. A file that fails to read,
 * decode or merge goes to `unusable` with the reason. start_recovery_read spawns the worker once,
 * and poll_recovery_read takes its single answer.
 */
#include "src/persist/recovery_read.hpp"

#include <memory>
#include <utility>

#include "src/doc/values.hpp"
#include "src/persist/document_file.hpp"
#include "src/persist/recovery_file.hpp"

namespace plenko::persist {

RecoveredWork read_recovered_work(const std::vector<std::filesystem::path> &folders) {
    RecoveredWork out;
    for (const auto &path : find_recovery_files(folders)) {
        auto read = read_document_file(path, false);
        if (!read) {
            out.unusable.push_back({path, read.error().text});
            continue;
        }
        auto loaded = crdt::Document::load(read->bytes);
        if (!loaded) {
            out.unusable.push_back({path, loaded.error().message()});
            continue;
        }
        const auto workbook = doc::map_at(*loaded, crdt::ObjId::root(), "wb");
        RecoveredHistory *history = nullptr;
        // Ids are compared. A file with no workbook map matches no entry, so it always starts a
        // history of its own.
        for (auto &h : out.histories)
            if (workbook && h.workbook == workbook) history = &h;
        if (!history) {
            out.histories.push_back(RecoveredHistory{workbook, std::move(*loaded), {}});
            history = &out.histories.back();
        } else if (auto merged = history->document.merge(*loaded); !merged) {
            out.unusable.push_back({path, merged.error().message()});
            continue;
        }
        history->files.push_back(RecoveredFile{path, read->modified});
    }
    return out;
}

void run_recovery_job(RecoveryJob job) {
    job.reply.try_send(read_recovered_work(job.folders));
}

void start_recovery_read(RecoveryRead &read, const SpawnWorker &spawn,
                         std::vector<std::filesystem::path> folders) {
    if (read.started) return;
    read.started = true;
    auto [sender, receiver] = orvu_ui::channel::bounded<RecoveredWork>();
    // std::function wants a copyable callable; the job itself moves into the worker.
    auto job = std::make_shared<RecoveryJob>(RecoveryJob{std::move(sender), std::move(folders)});
    // When the spawn fails, `reply` stays empty: polling then does nothing, and done() is true
    // through `failed`.
    if (auto started = spawn(kRecoveryThreadName, [job] { run_recovery_job(std::move(*job)); }); !started) {
        read.failed = "could not start the recovery file reader: " + started.error();
        return;
    }
    read.reply = std::move(receiver);
}

void poll_recovery_read(RecoveryRead &read) {
    if (!read.reply) return;
    auto received = read.reply->try_recv();
    if (received.is_empty()) return;
    // Any answer ends the read, so later polls return at once.
    read.reply.reset();
    if (received.is_closed() || !received.value)
        read.failed = "the recovery file reader ended without an answer";
    else
        read.work = std::move(*received.value);
}

} // namespace plenko::persist
