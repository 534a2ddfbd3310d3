#include "src/persist/file_stamp.hpp"

#include <cerrno>

namespace plenko::persist {

FileStamp stamp_of(const struct stat &st) {
    return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                     static_cast<std::uint64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
                     static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

FileCheck check_file(const std::filesystem::path &path, const OnDisk &expected) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) return FileCheck::Ours;
        return expected.file ? FileCheck::Missing : FileCheck::Ours;
    }
    // A folder or a device is no workbook another program saved: the save's own error says so.
    if (!S_ISREG(st.st_mode)) return FileCheck::Ours;
    return expected.file == stamp_of(st) ? FileCheck::Ours : FileCheck::Replaced;
}

bool holds_what_was_left(const std::filesystem::path &path, const OnDisk &expected) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return (errno == ENOENT || errno == ENOTDIR) && !expected.file;
    return S_ISREG(st.st_mode) && expected.file == stamp_of(st);
}

} // namespace plenko::persist
