#pragma once
// One running instance per file: an advisory lock (flock) on a lock file. The kernel drops the lock
// when its holder exits or dies, so a crashed instance never blocks the next start.

#include <expected>
#include <filesystem>
#include <string>

namespace orvu_ui::instance_lock {

// Held while alive; moving hands the lock on.
class InstanceLock {
  public:
    InstanceLock() = default; // holds nothing
    explicit InstanceLock(int fd) : fd_(fd) {}
    InstanceLock(InstanceLock&& o) noexcept;
    InstanceLock& operator=(InstanceLock&& o) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();
    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

struct LockFailure {
    // Another process holds the lock (as opposed to a lock file that cannot be made or locked).
    bool held_elsewhere = false;
    std::string text;
};

// Creates the lock file (and its missing folders) when needed and takes the lock without waiting.
std::expected<InstanceLock, LockFailure> acquire(const std::filesystem::path& lock_file);

} // namespace orvu_ui::instance_lock
