#include "platform/orvu_ui/instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace orvu_ui::instance_lock {

InstanceLock::InstanceLock(InstanceLock&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}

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

std::expected<InstanceLock, LockFailure> acquire(const std::filesystem::path& lock_file) {
    std::error_code ec;
    if (lock_file.has_parent_path())
        std::filesystem::create_directories(lock_file.parent_path(), ec);
    if (ec)
        return std::unexpected(LockFailure{false, ec.message()});
    // Close-on-exec, so that helper processes started later do not keep the lock alive.
    const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return std::unexpected(LockFailure{false, std::strerror(errno)});
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        return std::unexpected(LockFailure{err == EWOULDBLOCK, std::strerror(err)});
    }
    return InstanceLock(fd);
}

} // namespace orvu_ui::instance_lock
