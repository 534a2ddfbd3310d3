#include "src/persist/save_worker.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <expected>
#include <optional>
#include <system_error>

#include "platform/atomic_file/atomic_file.hpp"
#include "src/persist/os_error.hpp"
#include "src/persist/write_all.hpp"

namespace plenko::persist {

namespace {

std::optional<std::string> save(SaveJob &job) {
    const std::filesystem::path parent = job.path.parent_path();
    if (parent.empty()) return std::string("workbook path has no parent directory");
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return os_error_text(ec.value());

    const std::filesystem::path tmp =
        parent / save_temp_name(static_cast<std::uint32_t>(::getpid()), job.generation);
    // Only a leftover of this very process and generation can carry this name.
    ::unlink(tmp.c_str());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return os_error_text(errno);
    auto fail = [&](std::string text) {
        if (fd >= 0) ::close(fd);
        ::unlink(tmp.c_str());
        return text;
    };

    const crdt::Bytes bytes = job.document.save();
    if (auto written = write_all(fd, bytes); !written) return fail(written.error());
    if (::fsync(fd) != 0) return fail(os_error_text(errno));
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return fail(os_error_text(errno));
    if (::rename(tmp.c_str(), job.path.c_str()) != 0) return fail(os_error_text(errno));
    if (auto synced = atomic_file::sync_directory(parent); !synced) return synced.error();
    return std::nullopt;
}

} // namespace

std::string save_temp_name(std::uint32_t pid, std::uint64_t generation) {
    return ".workbook.automerge-" + std::to_string(pid) + "-" + std::to_string(generation) + ".tmp";
}

void run_save_job(SaveJob job) {
    std::optional<std::string> error = save(job);
    job.reply.try_send(Saved{std::move(job.heads), std::move(error), job.generation});
}

} // namespace plenko::persist
