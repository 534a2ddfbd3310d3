#include "src/persist/keep_aside.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/atomic_file/atomic_file.hpp"
#include "src/persist/file_stamp.hpp"
#include "src/persist/link_target.hpp"
#include "src/persist/os_error.hpp"

namespace plenko::persist {

namespace {

constexpr unsigned kMaxAttempts = 1000;

std::string two(int v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

// File systems that refuse a kind of operation rather than failing it for this file.
bool unsupported(int err) {
    return err == EINVAL || err == ENOSYS || err == ENOTSUP || err == EPERM || err == EMLINK;
}

// A byte copy into a file that must not exist yet; 0 or an errno. `copied` gets the status of the
// file read, as it was opened.
int copy_exclusive(const std::filesystem::path &from, const std::filesystem::path &to, struct stat &copied) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (in < 0) return errno;
    if (::fstat(in, &copied) != 0) {
        const int err = errno;
        ::close(in);
        return err;
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        return err;
    }
    int err = 0;
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            break;
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                err = errno;
                break;
            }
            done += w;
        }
        if (err != 0) break;
    }
    if (err == 0 && ::fsync(out) != 0) err = errno;
    if (::close(out) != 0 && err == 0) err = errno;
    ::close(in);
    // An EEXIST from open above returned early, so this file is ours to remove.
    if (err != 0) ::unlink(to.c_str());
    return err;
}

// A second name for the same file: a hard link where the file system has them (saves replace the
// workbook file by rename, so the linked bytes never change), else a copy. 0 or an errno.
// `made_from` gets the status of the file the new name holds; `linked` says which way it went.
int copy_to(const std::filesystem::path &from, const std::filesystem::path &to, struct stat &made_from,
            bool &linked, bool copy_only = false) {
    linked = false;
    if (!copy_only) {
        if (::link(from.c_str(), to.c_str()) == 0) {
            linked = true;
            return ::lstat(to.c_str(), &made_from) == 0 ? 0 : errno;
        }
        const int err = errno;
        if (!unsupported(err) && err != EXDEV) return err;
    }
    return copy_exclusive(from, to, made_from);
}

int copy_to(const std::filesystem::path &from, const std::filesystem::path &to) {
    struct stat made_from {};
    bool linked = false;
    return copy_to(from, to, made_from, linked);
}

int move_to(const std::filesystem::path &from, const std::filesystem::path &to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (!unsupported(errno)) return errno;
    // No RENAME_NOREPLACE here: a link (or copy) refuses an existing name just the same.
    return move_without_rename(from, to);
}

std::expected<std::optional<std::string>, std::string>
keep_as(const std::filesystem::path &from, const std::filesystem::path &workbook, KeepAside mode,
        std::chrono::system_clock::time_point when, std::string_view label) {
    const std::filesystem::path dir = workbook.parent_path();
    for (unsigned n = 0; n < kMaxAttempts; ++n) {
        const std::string name = stamped_name(workbook, label, when, n);
        const std::filesystem::path target = dir / name;
        const int err = mode == KeepAside::Move ? move_to(from, target) : copy_to(from, target);
        if (err == EEXIST) continue;
        if (err == ENOENT) return std::nullopt;
        if (err == kChangedWhileKept)
            return std::unexpected(
                std::string("the file was changed by another program while it was kept aside"));
        if (err != 0) return std::unexpected(os_error_text(err));
        if (auto synced = atomic_file::sync_directory(dir); !synced) return std::unexpected(synced.error());
        return name;
    }
    return std::unexpected(os_error_text(EEXIST));
}

} // namespace

std::string kept_aside_name(const std::filesystem::path &workbook, std::chrono::system_clock::time_point when,
                            unsigned n) {
    return stamped_name(workbook, "unreadable", when, n);
}

std::string stamped_name(const std::filesystem::path &workbook, std::string_view label,
                         std::chrono::system_clock::time_point when, unsigned n) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    std::string name = workbook.filename().string() + "." + std::string(label) + "-" +
                       std::to_string(tm.tm_year + 1900) + two(tm.tm_mon + 1) + two(tm.tm_mday) + "-" +
                       two(tm.tm_hour) + two(tm.tm_min) + two(tm.tm_sec);
    if (n > 0) name += "-" + std::to_string(n);
    return name;
}

int move_without_rename(const std::filesystem::path &from, const std::filesystem::path &to,
                        const MoveSteps &steps) {
    struct stat made_from {};
    bool linked = false;
    if (const int err = copy_to(from, to, made_from, linked, steps.copy_only); err != 0) return err;
    if (steps.between) steps.between();
    struct stat now {};
    if (::lstat(from.c_str(), &now) != 0) {
        // Gone meanwhile: what stood there is kept all the same.
        if (errno == ENOENT) return 0;
        return errno;
    }
    const bool same_inode = now.st_dev == made_from.st_dev && now.st_ino == made_from.st_ino;
    // Another file renamed in: it is not the one kept, and stays for the caller to see.
    if (!same_inode) return 0;
    // A link shares the bytes whatever happens to them; a copy is whole only when the file did not
    // change while it was read (a link changes the file's change time, so it compares the inode).
    if (!linked && stamp_of(now) != stamp_of(made_from)) {
        ::unlink(to.c_str());
        return kChangedWhileKept;
    }
    if (::unlink(from.c_str()) != 0) {
        const int err = errno;
        ::unlink(to.c_str());
        return err;
    }
    return 0;
}

std::expected<std::optional<std::string>, std::string> keep_aside(const std::filesystem::path &workbook,
                                                                  KeepAside mode,
                                                                  std::chrono::system_clock::time_point when,
                                                                  std::string_view label) {
    // Whatever a link names may be anyone's: only the link itself is moved.
    if (mode == KeepAside::Move) return keep_as(workbook, workbook, mode, when, label);
    // A copy of the file a link names goes beside that file, where saves through the link write.
    const auto target = link_target(workbook);
    if (!target) return std::unexpected(os_error_text(target.error()));
    return keep_as(*target, *target, mode, when, label);
}

std::expected<std::optional<std::string>, std::string>
keep_aside_from(const std::filesystem::path &from, const std::filesystem::path &workbook,
                std::chrono::system_clock::time_point when, std::string_view label) {
    return keep_as(from, workbook, KeepAside::Move, when, label);
}

} // namespace plenko::persist
