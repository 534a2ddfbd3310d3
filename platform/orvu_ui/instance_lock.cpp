/*
 * Keeps one instance per file by holding a non-blocking exclusive flock on a lock file, and names
 * a file by a path hash for a lock kept elsewhere. acquire makes any missing folders and opens the
 * file without following links. When it cannot write, it falls back to a read-only open. It then
 * sorts each failure into a LockFailure kind. The descriptor it returns is owned by an
 * InstanceLock, whose moves pass it on and whose destructor closes it, which releases the lock.
 */
#include "platform/orvu_ui/instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace orvu_ui::instance_lock {

InstanceLock::InstanceLock(InstanceLock&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}

// Closes the descriptor held so far, which drops its lock, before taking over the other's. The
// source is left at -1, so its destructor closes nothing.
InstanceLock& InstanceLock::operator=(InstanceLock&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::expected<InstanceLock, LockFailure> acquire(const std::filesystem::path& lock_file, const LockCall& lock) {
    using Kind = LockFailure::Kind;
    std::error_code ec;
    if (lock_file.has_parent_path())
        std::filesystem::create_directories(lock_file.parent_path(), ec);
    if (ec)
        return std::unexpected(LockFailure{Kind::FolderUnwritable, ec.message()});
    // Close-on-exec, so that helper processes started later do not keep the lock alive.
    int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    int err = fd < 0 ? errno : 0;
    // A read-only folder or a denied write still allows a read-only open of an existing lock file.
    if (fd < 0 && (err == EROFS || err == EACCES)) {
        fd = ::open(lock_file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        // ENOENT keeps the first errno, so a missing file in a read-only folder still reports
        // EROFS or EACCES and so becomes FolderUnwritable below.
        if (fd < 0 && errno != ENOENT)
            err = errno;
    }
    if (fd < 0) {
        struct stat st {};
        const bool exists = ::lstat(lock_file.c_str(), &st) == 0;
        if (exists && S_ISLNK(st.st_mode))
            return std::unexpected(LockFailure{Kind::Refused, lock_file.string() + " is a symbolic link"});
        if (!exists && (err == EROFS || err == EACCES))
            return std::unexpected(LockFailure{Kind::FolderUnwritable, std::strerror(err)});
        return std::unexpected(LockFailure{Kind::Refused, lock_file.string() + ": " + std::strerror(err)});
    }
    // An injected LockCall replaces flock. EWOULDBLOCK means another process already holds the
    // lock.
    err = lock ? lock(fd) : (::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno);
    if (err != 0) {
        ::close(fd);
        if (err == EWOULDBLOCK)
            return std::unexpected(LockFailure{Kind::HeldElsewhere, std::strerror(err)});
        return std::unexpected(LockFailure{Kind::Refused, lock_file.string() + ": " + std::strerror(err)});
    }
    return InstanceLock(fd);
}

std::string path_key(const std::filesystem::path& file) {
    std::error_code ec;
    // weakly_canonical resolves links and dot parts of the part that exists. If it fails, lexical
    // normalization of the absolute path is used instead.
    std::filesystem::path where = std::filesystem::weakly_canonical(std::filesystem::absolute(file, ec), ec);
    if (ec)
        where = std::filesystem::absolute(file, ec).lexically_normal();
    // FNV-1a over 128 bits: names of different places do not meet by chance.
    using u128 = unsigned __int128;
    const u128 prime = (u128{1} << 88) | 0x13b;
    u128 h = (u128{0x6c62272e07bb0142ULL} << 64) | 0x62b821756295c58dULL;
    for (const unsigned char c : where.native()) {
        h ^= c;
        h *= prime;
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    // Each loop pass writes the low nibble into the last unfilled digit, most significant first.
    // Thirty-two passes use all 128 bits.
    std::string key(32, '0');
    for (int i = 31; i >= 0; --i, h >>= 4)
        key[static_cast<std::size_t>(i)] = kDigits[static_cast<unsigned>(h & 0xf)];
    return key;
}

} // namespace orvu_ui::instance_lock
