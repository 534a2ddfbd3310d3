#include "src/persist/load_worker.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <expected>

#include "src/persist/os_error.hpp"

namespace plenko::persist {

namespace {

// The whole file, or the errno of the failed open or read.
std::expected<crdt::Bytes, int> read_whole(const std::filesystem::path &path) {
    // Non-blocking, so a FIFO or device at the path cannot hold the load forever; anything but a
    // regular file is refused.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::unexpected(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return std::unexpected(err);
    }
    crdt::Bytes out;
    std::uint8_t buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return std::unexpected(err);
        }
        if (n == 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    ::close(fd);
    return out;
}

LoadResult load(const std::filesystem::path &path) {
    auto bytes = read_whole(path);
    if (!bytes) {
        if (bytes.error() == ENOENT) return NothingSaved{};
        return LoadError{"could not read saved workbook: " + os_error_text(bytes.error())};
    }
    auto document = crdt::Document::load(*bytes);
    if (!document) return LoadError{"could not decode saved workbook: " + document.error().message()};
    auto loaded = std::make_unique<LoadedWorkbook>(LoadedWorkbook{std::move(*document), {}});
    loaded->heads = loaded->document.heads();
    return loaded;
}

} // namespace

void run_load_job(LoadJob job) {
    job.reply.try_send(Loaded{load(job.path), job.generation});
}

} // namespace plenko::persist
