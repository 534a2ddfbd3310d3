#include "src/persist/recovery_read.hpp"

#include <memory>
#include <utility>

#include "src/persist/document_file.hpp"
#include "src/persist/recovery_file.hpp"

namespace plenko::persist {

RecoveredFiles read_recovery_files(const std::vector<std::filesystem::path> &folders) {
    RecoveredFiles out;
    for (const auto &path : find_recovery_files(folders)) {
        RecoveredFile file{path, std::nullopt, std::unexpected(std::string())};
        auto read = read_document_file(path, false);
        if (!read) {
            file.document = std::unexpected(read.error().text);
        } else {
            file.modified = read->modified;
            auto loaded = crdt::Document::load(read->bytes);
            if (loaded)
                file.document = std::move(*loaded);
            else
                file.document = std::unexpected(loaded.error().message());
        }
        out.push_back(std::move(file));
    }
    return out;
}

void run_recovery_job(RecoveryJob job) {
    job.reply.try_send(read_recovery_files(job.folders));
}

void start_recovery_read(RecoveryRead &read, const SpawnWorker &spawn,
                         std::vector<std::filesystem::path> folders) {
    if (read.started) return;
    read.started = true;
    auto [sender, receiver] = orvu_ui::channel::bounded<RecoveredFiles>();
    // std::function wants a copyable callable; the job itself moves into the worker.
    auto job = std::make_shared<RecoveryJob>(RecoveryJob{std::move(sender), std::move(folders)});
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
    read.reply.reset();
    if (received.is_closed() || !received.value)
        read.failed = "the recovery file reader ended without an answer";
    else
        read.files = std::move(*received.value);
}

} // namespace plenko::persist
