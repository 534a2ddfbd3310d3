#include "src/persist/recovery_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/atomic_file/atomic_file.hpp"
#include "platform/settings_store/user_dirs.hpp"
#include "src/persist/keep_aside.hpp"
#include "src/persist/os_error.hpp"
#include "src/persist/write_all.hpp"

namespace plenko::persist {

namespace {

const std::filesystem::path kStateUnderHome = std::filesystem::path(".local") / "state";
const std::filesystem::path kCacheUnderHome = ".cache";
const std::filesystem::path kWorkbookName = "workbook.automerge";
constexpr unsigned kMaxNames = 100;

std::vector<std::filesystem::path>
program_folders(std::initializer_list<std::optional<std::filesystem::path>> bases) {
    std::vector<std::filesystem::path> folders;
    for (const auto &base : bases)
        if (base) folders.push_back(*base / "orvu" / "plenko");
    return folders;
}

// Creates the missing folders on the way (0700: nobody else needs to look in), and makes the
// last one private even when it existed. 0 or an errno.
int make_private_folder(const std::filesystem::path &folder) {
    std::filesystem::path at;
    for (const auto &part : folder) {
        at /= part;
        if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    if ((st.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) return errno;
    return 0;
}

std::expected<std::filesystem::path, std::string> write_in(std::span<const std::uint8_t> bytes,
                                                           const std::filesystem::path &folder,
                                                           std::chrono::system_clock::time_point when) {
    if (const int err = make_private_folder(folder); err != 0) return std::unexpected(os_error_text(err));
    for (unsigned n = 0; n < kMaxNames; ++n) {
        const std::filesystem::path path = folder / stamped_name(kWorkbookName, "recovered", when, n);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return std::unexpected(os_error_text(errno));
        }
        auto written = write_all(fd, bytes);
        if (written && ::fsync(fd) != 0) written = std::unexpected(os_error_text(errno));
        if (::close(fd) != 0 && written) written = std::unexpected(os_error_text(errno));
        if (written) written = atomic_file::sync_directory(folder);
        if (!written) {
            ::unlink(path.c_str());
            return std::unexpected(written.error());
        }
        return path;
    }
    return std::unexpected(os_error_text(EEXIST));
}

} // namespace

std::vector<std::filesystem::path> recovery_folders() {
    return program_folders({settings_store::user_base_dir("XDG_STATE_HOME", kStateUnderHome),
                            settings_store::user_base_dir("XDG_CACHE_HOME", kCacheUnderHome)});
}

std::vector<std::filesystem::path> recovery_folders_from(std::optional<std::string_view> xdg_state_home,
                                                         std::optional<std::string_view> xdg_cache_home,
                                                         std::optional<std::string_view> home) {
    return program_folders({settings_store::user_base_dir_from(xdg_state_home, home, kStateUnderHome),
                            settings_store::user_base_dir_from(xdg_cache_home, home, kCacheUnderHome)});
}

std::expected<std::filesystem::path, std::string>
write_recovery_file(std::span<const std::uint8_t> bytes, const std::vector<std::filesystem::path> &folders,
                    std::chrono::system_clock::time_point when) {
    std::string error = "no per-user state or cache folder is available";
    for (const auto &folder : folders) {
        auto written = write_in(bytes, folder, when);
        if (written) return written;
        error = folder.string() + ": " + written.error();
    }
    return std::unexpected(error);
}

} // namespace plenko::persist
