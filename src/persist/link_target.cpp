#include "src/persist/link_target.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "src/persist/os_error.hpp"

namespace plenko::persist {

namespace {

std::string kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

WorkbookLink not_a_workbook(const std::filesystem::path &target, std::string what) {
    return WorkbookLink{WorkbookLink::Kind::NotAWorkbook, target, std::move(what)};
}

// Opens the regular file and reads no more than the magic number: a file a link names may be
// anything, of any size.
std::expected<WorkbookLink, int> look_into(const std::filesystem::path &target, std::uint64_t max_bytes) {
    // Without following a link (one put there meanwhile is looked at again by the caller's next
    // save) and without waiting on what the name turned into.
    const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        if (err == EACCES || err == EPERM)
            return not_a_workbook(target, "a file Plenko cannot read (" + os_error_text(err) + ")");
        return std::unexpected(err);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return std::unexpected(err);
    }
    WorkbookLink out{WorkbookLink::Kind::Through, target};
    unsigned char head[sizeof kDocumentMagic] = {};
    ssize_t got = 0;
    if (!S_ISREG(st.st_mode)) {
        out = not_a_workbook(target, kind_of(st.st_mode));
    } else if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
        out = not_a_workbook(target, "a file larger than the " + std::to_string(max_bytes >> 20) +
                                         " MiB Plenko can open");
    } else {
        do {
            got = ::pread(fd, head, sizeof head, 0);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            const int err = errno;
            ::close(fd);
            return std::unexpected(err);
        }
        // An empty file reads as an empty workbook, and holds nothing to lose.
        if (got > 0 && (static_cast<std::size_t>(got) < sizeof head ||
                        !std::equal(head, head + sizeof head, kDocumentMagic)))
            out = not_a_workbook(target, "a file that is not a workbook");
    }
    ::close(fd);
    return out;
}

} // namespace

std::expected<std::filesystem::path, int> link_target(const std::filesystem::path &path) {
    std::filesystem::path at = path;
    for (int hops = 0; hops <= kMaxLinkHops; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0) {
            if (errno == ENOENT) return at;
            return std::unexpected(errno);
        }
        if (!S_ISLNK(st.st_mode)) return at;
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        for (;;) {
            const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
            if (n < 0) return std::unexpected(errno);
            if (static_cast<std::size_t>(n) < target.size()) {
                target.resize(static_cast<std::size_t>(n));
                break;
            }
            // The link was changed for a longer one meanwhile.
            target.resize(target.size() * 2);
        }
        if (target.empty()) return std::unexpected(ENOENT);
        const std::filesystem::path next(target);
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    return std::unexpected(ELOOP);
}

bool is_symbolic_link(const std::filesystem::path &path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::expected<WorkbookLink, int> follow_workbook_link(const std::filesystem::path &path,
                                                      const std::optional<FileStamp> &ours,
                                                      std::uint64_t max_bytes) {
    if (!is_symbolic_link(path)) return WorkbookLink{WorkbookLink::Kind::NoLink, path};
    const auto target = link_target(path);
    if (!target) return std::unexpected(target.error());
    struct stat st {};
    if (::lstat(target->c_str(), &st) != 0) {
        // Nothing there (or a folder above it missing): written through, or failing, never followed
        // into anything.
        if (errno == ENOENT || errno == ENOTDIR) return WorkbookLink{WorkbookLink::Kind::Through, *target};
        return std::unexpected(errno);
    }
    if (S_ISLNK(st.st_mode)) return std::unexpected(ELOOP); // changed into a link meanwhile
    if (!S_ISREG(st.st_mode)) return not_a_workbook(*target, kind_of(st.st_mode));
    if (ours && same_content_stamp(stamp_of(st), *ours))
        return WorkbookLink{WorkbookLink::Kind::Through, *target};
    return look_into(*target, max_bytes);
}

} // namespace plenko::persist
