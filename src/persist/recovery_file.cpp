#include "src/persist/recovery_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
    for (const auto &base : bases) {
        if (!base) continue;
        std::filesystem::path folder = (*base / "orvu" / "plenko").lexically_normal();
        // Twice in the list, its files would be found and merged twice.
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(std::move(folder));
    }
    return folders;
}

// Creates the missing folders on the way (0700: nobody else needs to look in), and makes the
// last one private even when it existed. Each folder made here is synced with the folder that
// holds its entry, so that a power cut cannot take the way to the file away. The error's text.
std::expected<void, std::string> make_private_folder(const std::filesystem::path &folder) {
    std::filesystem::path at;
    std::vector<std::filesystem::path> made;
    for (const auto &part : folder) {
        at /= part;
        if (::mkdir(at.c_str(), 0700) == 0)
            made.push_back(at);
        else if (errno != EEXIST)
            return std::unexpected(os_error_text(errno));
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return std::unexpected(os_error_text(errno));
    if (!S_ISDIR(st.st_mode)) return std::unexpected(os_error_text(ENOTDIR));
    if ((st.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
        return std::unexpected(os_error_text(errno));
    for (const auto &dir : made) {
        if (auto synced = atomic_file::sync_directory(dir); !synced) return synced;
        if (auto synced = atomic_file::sync_directory(dir.parent_path()); !synced) return synced;
    }
    return {};
}

std::expected<std::filesystem::path, std::string> write_in(std::span<const std::uint8_t> bytes,
                                                           const std::filesystem::path &folder,
                                                           std::chrono::system_clock::time_point when) {
    if (auto made = make_private_folder(folder); !made) return std::unexpected(made.error());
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
                            settings_store::user_base_dir("XDG_CACHE_HOME", kCacheUnderHome),
                            settings_store::user_runtime_dir()});
}

std::vector<std::filesystem::path> recovery_folders_from(std::optional<std::string_view> xdg_state_home,
                                                         std::optional<std::string_view> xdg_cache_home,
                                                         std::optional<std::string_view> home,
                                                         std::optional<std::filesystem::path> runtime_dir) {
    return program_folders({settings_store::user_base_dir_from(xdg_state_home, home, kStateUnderHome),
                            settings_store::user_base_dir_from(xdg_cache_home, home, kCacheUnderHome),
                            std::move(runtime_dir)});
}

std::expected<std::filesystem::path, std::string>
write_recovery_file(std::span<const std::uint8_t> bytes, const std::vector<std::filesystem::path> &folders,
                    std::chrono::system_clock::time_point when, std::uint64_t max_bytes) {
    // A file the next start would refuse keeps nothing.
    if (auto too_large = over_read_limit(bytes.size(), max_bytes)) return std::unexpected(*too_large);
    std::string error = "no per-user state, cache or runtime folder is available";
    for (const auto &folder : folders) {
        auto written = write_in(bytes, folder, when);
        if (written) return written;
        error = folder.string() + ": " + written.error();
    }
    return std::unexpected(error);
}

std::vector<std::filesystem::path> find_recovery_files(const std::vector<std::filesystem::path> &folders) {
    const std::string prefix = kWorkbookName.string() + ".recovered-";
    std::vector<std::filesystem::path> found;
    for (const auto &folder : folders) {
        std::vector<std::filesystem::path> here;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code type_ec;
            if (it->path().filename().string().starts_with(prefix) && it->is_regular_file(type_ec) &&
                !it->is_symlink(type_ec))
                here.push_back(it->path());
        }
        std::sort(here.begin(), here.end());
        found.insert(found.end(), here.begin(), here.end());
    }
    return found;
}

std::expected<void, std::string> remove_recovery_file(const std::filesystem::path &file) {
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) return std::unexpected(os_error_text(errno));
    return atomic_file::sync_directory(file.parent_path());
}

} // namespace plenko::persist
