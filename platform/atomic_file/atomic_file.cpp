/*
 * Replaces a file's whole contents by writing a hidden temporary file beside it, flushing it,
 * renaming it over the target and then flushing the directory entry. write_creating_parent runs
 * those steps in that order and calls sync_directory last. Every failure comes back as a message
 * built by describe from the step, the path and the errno text.
 */
#include "platform/atomic_file/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

namespace atomic_file {

namespace {

std::string describe(std::string_view step, const std::filesystem::path& p, int err) {
    std::string s(step);
    s += " ";
    s += p.string();
    s += ": ";
    s += std::generic_category().message(err);
    return s;
}

// Takes ten base-36 digits from the low end of one 64-bit draw. Each thread seeds its own
// generator once, so no locking is needed.
std::string random_suffix() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string s;
    std::uint64_t v = rng();
    for (int i = 0; i < 10; ++i) {
        s.push_back(digits[v % 36]);
        v /= 36;
    }
    return s;
}

} // namespace

std::expected<void, std::string> sync_directory(const std::filesystem::path& directory) {
    // An empty path means the current directory.
    const std::filesystem::path dir = directory.empty() ? std::filesystem::path(".") : directory;
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(describe("cannot open directory", dir, errno));
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    // errno is saved here because close may overwrite it.
    const int err = errno;
    ::close(fd);
    // Some file systems cannot sync a directory; that is no reason to call the write failed.
    if (rc != 0 && err != EINVAL && err != EROFS && err != ENOTSUP)
        return std::unexpected(describe("cannot sync directory", dir, err));
    return {};
}

std::expected<void, std::string> write_creating_parent(const std::filesystem::path& path,
                                                       std::span<const std::uint8_t> bytes) {
    if (path.empty() || !path.has_filename())
        return std::unexpected("cannot write to an empty file name");
    // The temporary file sits in the target's own directory, so the rename below stays within one
    // file system.
    const std::filesystem::path parent = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec)
        return std::unexpected(describe("cannot create directory", parent, ec.value()));

    std::filesystem::path tmp;
    int fd = -1;
    // O_EXCL never reuses an existing file. On EEXIST a fresh suffix is drawn, up to 16 times; any
    // other error ends the call at once.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        tmp = parent / ("." + path.filename().string() + ".tmp-" + random_suffix());
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST)
            return std::unexpected(describe("cannot create temporary file", tmp, errno));
    }
    if (fd < 0)
        return std::unexpected(describe("cannot create temporary file", tmp, EEXIST));

    // Closes the descriptor if it is still open and removes the temporary file, so no failure
    // after creation leaves it behind.
    auto fail = [&](std::string_view step, const std::filesystem::path& p, int err) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(tmp.c_str());
        return std::unexpected(describe(step, p, err));
    };

    std::size_t done = 0;
    // write may store fewer bytes than asked, so the loop resumes from `done`; EINTR retries the
    // same write.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail("cannot write", tmp, errno);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0)
        return fail("cannot flush", tmp, errno);
    if (::close(fd) != 0) {
        // fd is cleared first so that fail does not close it a second time.
        fd = -1;
        return fail("cannot close", tmp, errno);
    }
    fd = -1;
    // The target holds the new contents from here on, even if the directory sync that follows
    // reports an error.
    if (::rename(tmp.c_str(), path.c_str()) != 0)
        return fail("cannot replace", path, errno);
    return sync_directory(parent);
}

std::expected<void, std::string> write_creating_parent(const std::filesystem::path& path, std::string_view bytes) {
    return write_creating_parent(
        path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

} // namespace atomic_file
