/*
 * Builds and compares stamps from stat results, and hashes bytes with OpenSSL's SHA-256. look_at
 * is the one stat, following symbolic links, that every checker here goes through. It sorts a path
 * into present, absent (ENOENT or ENOTDIR) or not lookable. check_file, holds_what_was_left and
 * see_path each map those three outcomes their own way.
 */
#include "src/persist/file_stamp.hpp"

#include <openssl/evp.h>

#include <cerrno>

#include "src/persist/link_target.hpp"

namespace plenko::persist {

FileStamp stamp_of(const struct stat &st) {
    return FileStamp{
        static_cast<std::uint64_t>(st.st_dev),         static_cast<std::uint64_t>(st.st_ino),
        static_cast<std::uint64_t>(st.st_size),        static_cast<std::int64_t>(st.st_mtim.tv_sec),
        static_cast<std::int64_t>(st.st_mtim.tv_nsec), static_cast<std::int64_t>(st.st_ctim.tv_sec),
        static_cast<std::int64_t>(st.st_ctim.tv_nsec)};
}

bool same_content_stamp(const FileStamp &a, const FileStamp &b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size && a.modified_s == b.modified_s &&
           a.modified_ns == b.modified_ns;
}

Digest digest_of(std::span<const std::uint8_t> bytes) {
    Digest out{};
    unsigned int length = 0;
    // SHA-256 of memory cannot fail short of a broken library; an all-zero digest then matches
    // no file's bytes, so the file is only taken for another.
    if (::EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, ::EVP_sha256(), nullptr) != 1 ||
        length != out.size())
        out.fill(0);
    return out;
}

std::expected<std::optional<struct stat>, int> look_at(const std::filesystem::path &path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return st;
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    return std::unexpected(errno);
}

FileCheck check_file(const std::filesystem::path &path, const OnDisk &expected) {
    const auto seen = look_at(path);
    if (!seen) return FileCheck::Unknown;
    // Nothing at the path is Missing when Plenko had left a file there, and Ours when it had left
    // nothing.
    if (!*seen) return expected.file ? FileCheck::Missing : FileCheck::Ours;
    // A folder or a device is no workbook another program saved: the save's own error says so.
    if (!S_ISREG((*seen)->st_mode)) return FileCheck::Ours;
    return expected.file == stamp_of(**seen) ? FileCheck::Ours : FileCheck::Replaced;
}

bool holds_what_was_left(const std::filesystem::path &path, const OnDisk &expected) {
    const auto seen = look_at(path);
    // A failed look counts as not holding what was left, so an unreadable path is never taken as
    // unchanged.
    if (!seen) return false;
    if (!*seen) return !expected.file;
    return S_ISREG((*seen)->st_mode) && expected.file == stamp_of(**seen);
}

PathSeen see_path(const std::filesystem::path &path) {
    PathSeen out;
    const auto seen = look_at(path);
    // A failed look keeps its errno with type 0 and no stamp, and nothing at the path leaves all
    // three empty. Two looks therefore compare equal only when they failed with the same errno or
    // found the same thing.
    if (!seen) {
        out.error = seen.error();
    } else if (*seen) {
        out.type = (*seen)->st_mode & S_IFMT;
        out.at = stamp_of(**seen);
    }
    // The folder is the parent of the path the link resolves to; when that cannot be resolved or
    // stat'd, folder stays none.
    const auto target = link_target(path);
    struct stat folder {};
    if (target && ::stat(target->parent_path().c_str(), &folder) == 0)
        out.folder = {static_cast<std::uint64_t>(folder.st_dev), static_cast<std::uint64_t>(folder.st_ino),
                      folder.st_mode, folder.st_uid, folder.st_gid};
    return out;
}

} // namespace plenko::persist
