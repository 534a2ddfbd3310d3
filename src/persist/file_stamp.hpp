#pragma once
// What tells one file at the workbook path from another: the file Plenko last wrote or loaded
// there is recognised by its device, inode, size, modification and change times. Another program
// that deletes, replaces (a restored backup, a sync tool) or rewrites the file changes at least
// one; the change time catches a rewrite that puts the modification time back. A file whose
// stamp changed but whose bytes are still the ones Plenko left (a `touch`, a copy of itself) is
// told by the digest of its bytes.

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>

namespace plenko::persist {

struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_s = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_s = 0;
    std::int64_t changed_ns = 0;

    bool operator==(const FileStamp &) const = default;
};

FileStamp stamp_of(const struct stat &st);

// The same file whatever its status change: device, inode, size and modification time. A rename
// or a new link changes the change time of the file itself on many file systems.
bool same_content_stamp(const FileStamp &a, const FileStamp &b);

// SHA-256 of a file's bytes.
using Digest = std::array<std::uint8_t, 32>;
Digest digest_of(std::span<const std::uint8_t> bytes);

// What Plenko left at the workbook path: its file, or (file none) nothing there at all, and the
// digest of the bytes it left when known.
struct OnDisk {
    std::optional<FileStamp> file;
    std::optional<Digest> digest{};

    bool operator==(const OnDisk &) const = default;

    // Whether `bytes` are what Plenko left in `file`.
    bool holds_bytes(std::span<const std::uint8_t> bytes) const {
        return file && digest && file->size == bytes.size() && digest_of(bytes) == *digest;
    }
};

enum class FileCheck {
    Ours,     // the path holds what Plenko left there (or no regular file: the save's error tells why)
    Missing,  // the file, or a folder above it, is gone
    Replaced, // something else stands at the path
    Unknown,  // the path cannot be looked at (no permission, an I/O error): a save there fails
};

// What stands at a path, following symbolic links: its status, none when nothing is there (the
// file or a folder above it is missing), or the errno of a look that failed otherwise.
std::expected<std::optional<struct stat>, int> look_at(const std::filesystem::path &path);

// Compares what is at the path now (following a symbolic link, as the load does) with what
// Plenko left there, by stamp only.
FileCheck check_file(const std::filesystem::path &path, const OnDisk &expected);

// Whether the path holds just what Plenko left there: its file unchanged, or nothing when it left
// nothing. Anything else, a folder in the file's place or a path that cannot be looked at included,
// is not known to hold the workbook.
bool holds_what_was_left(const std::filesystem::path &path, const OnDisk &expected);

// What stands at a path as far as a stat tells it apart, following links: nothing, the errno of a
// look that failed, or the status of what is there (a file, a folder, anything else), with the
// folder it is in (the one a link names): a folder made writable, or another one mounted there,
// counts as a change too, while files coming and going in it (Plenko's own temporary files) do not.
struct PathSeen {
    int error = 0;
    unsigned type = 0; // the file type bits of what is there; 0 for nothing
    std::optional<FileStamp> at;
    // The folder's device, inode, mode, owner and group.
    std::optional<std::array<std::uint64_t, 5>> folder;

    bool operator==(const PathSeen &) const = default;
};

PathSeen see_path(const std::filesystem::path &path);

} // namespace plenko::persist
