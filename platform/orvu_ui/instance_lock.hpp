#pragma once
// One running instance per file: an advisory lock (flock) on a lock file. The kernel drops the lock
// when its holder exits or dies, so a crashed instance never blocks the next start.

#include <expected>
#include <filesystem>
#include <functional>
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
    enum class Kind {
        // Another process holds the lock.
        HeldElsewhere,
        // The lock file's folder cannot be made, or the missing lock file cannot be created in it:
        // nothing at all can be written there, so no other instance could save there either.
        FolderUnwritable,
        // The lock cannot be taken for another reason (a symbolic link or a file that cannot be
        // opened at the lock's path, a file system without locks): running on would risk two
        // instances writing the same files.
        Refused,
    };
    Kind kind = Kind::Refused;
    std::string text;
};

// Takes the lock of an open file without waiting: 0 or an errno (flock by default).
using LockCall = std::function<int(int fd)>;

// Creates the lock file (and its missing folders) when needed and takes the lock without waiting.
// A symbolic link at the lock's path is never followed. When the folder is read-only but the lock
// file exists, the file is opened for reading only: the lock works on it all the same.
std::expected<InstanceLock, LockFailure> acquire(const std::filesystem::path& lock_file,
                                                 const LockCall& lock = {});

// A short name for `file`, for a lock held away from the file's own folder (in the user's runtime
// folder, when that folder cannot be written): 32 lowercase hexadecimal digits of a 128-bit hash
// of the file's absolute path with its links and dot components resolved as far as it exists, so
// that every spelling of one place gives one name.
std::string path_key(const std::filesystem::path& file);

} // namespace orvu_ui::instance_lock
