#pragma once
// What tells one file at the workbook path from another: the file Plenko last wrote or loaded
// there is recognised by its device, inode, size and modification time. Another program that
// deletes, replaces (a restored backup, a sync tool) or rewrites the file changes at least one.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace plenko::persist {

struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_s = 0;
    std::int64_t modified_ns = 0;

    bool operator==(const FileStamp &) const = default;
};

FileStamp stamp_of(const struct stat &st);

// What Plenko left at the workbook path: its file, or (file none) nothing there at all.
struct OnDisk {
    std::optional<FileStamp> file;

    bool operator==(const OnDisk &) const = default;
};

enum class FileCheck {
    Ours,     // the path holds what Plenko left there (or no file: the save's error tells why)
    Missing,  // the file, or a folder above it, is gone
    Replaced, // something else stands at the path
};

// Compares what is at the path now (following a symbolic link, as the load does) with what
// Plenko left there.
FileCheck check_file(const std::filesystem::path &path, const OnDisk &expected);

// Whether the path holds just what Plenko left there: its file unchanged, or nothing when it left
// nothing. Anything else, a folder in the file's place or a path that cannot be looked at included,
// is not known to hold the workbook.
bool holds_what_was_left(const std::filesystem::path &path, const OnDisk &expected);

} // namespace plenko::persist
