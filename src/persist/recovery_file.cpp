/*
 * Decides where recovery files go, and writes, finds and removes them. folders_of turns the state,
 * cache and runtime base folders into orvu/plenko folders, normalised and each listed once, and
 * sorts them into the lasting, temporary and searched lists. write_recovery_file tries the write
 * list in order. For each folder, write_in makes it private, takes the first free stamped name,
 * writes and syncs the file and the folder, and removes a file whose write failed.
 * find_recovery_files gives back the files of every listed folder, and remove_recovery_file
 * deletes one and syncs its folder.
 */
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
// How many suffixes write_in tries for one timestamp, 0 to 99; when all are taken the folder fails
// with EEXIST.
constexpr unsigned kMaxNames = 100;

// Adds base/orvu/plenko to `to` unless it is listed already: twice in the lists, its files would
// be found and merged twice.
void add_folder(RecoveryFolders &all, std::vector<std::filesystem::path> &to,
                const std::optional<std::filesystem::path> &base) {
    // An unset base adds nothing: with no state folder, only the cache folder is lasting.
    if (!base) return;
    // Normalising makes equal folders compare equal, e.g. "/h/.local/state/../state" gives
    // "/h/.local/state/orvu/plenko".
    std::filesystem::path folder = (*base / "orvu" / "plenko").lexically_normal();
    // All three lists are checked, so the first list to name a folder keeps it: a runtime folder
    // equal to the cache folder stays lasting only.
    const auto search = all.to_search();
    if (std::find(search.begin(), search.end(), folder) == search.end()) to.push_back(std::move(folder));
}

RecoveryFolders folders_of(const std::optional<std::filesystem::path> &state,
                           const std::optional<std::filesystem::path> &cache,
                           const std::vector<std::filesystem::path> &runtime_dirs) {
    RecoveryFolders all;
    add_folder(all, all.lasting, state);
    add_folder(all, all.lasting, cache);
    // Only the first runtime folder is written to; any later ones are only searched.
    for (std::size_t i = 0; i < runtime_dirs.size(); ++i)
        add_folder(all, i == 0 ? all.temporary : all.searched, runtime_dirs[i]);
    return all;
}

// Creates the missing folders on the way (0700: nobody else needs to look in), and makes the
// last one private even when it existed. Each folder made here is synced with the folder that
// holds its entry, so that a power cut cannot take the way to the file away. The error's text.
std::expected<void, std::string> make_private_folder(const std::filesystem::path &folder) {
    std::filesystem::path at;
    std::vector<std::filesystem::path> made;
    // Each component is created in turn. An existing one gives EEXIST, also when it is no
    // directory, which the stat below catches. `made` holds only the folders created here,
    // outermost first.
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
    // Only the last folder is forced to 0700; existing folders above it keep their modes.
    if ((st.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
        return std::unexpected(os_error_text(errno));
    for (const auto &dir : made) {
        if (auto synced = atomic_file::sync_directory(dir); !synced) return synced;
        // The parent holds the new folder's entry, so both are synced.
        if (auto synced = atomic_file::sync_directory(dir.parent_path()); !synced) return synced;
    }
    return {};
}

std::expected<std::filesystem::path, std::string> write_in(std::span<const std::uint8_t> bytes,
                                                           const std::filesystem::path &folder,
                                                           std::chrono::system_clock::time_point when) {
    if (auto made = make_private_folder(folder); !made) return std::unexpected(made.error());
    for (unsigned n = 0; n < kMaxNames; ++n) {
        // n tells apart files written in the same second; n = 0 is the plain stamped name.
        const std::filesystem::path path = folder / stamped_name(kWorkbookName, "recovered", when, n);
        // O_EXCL keeps an existing recovery file from being overwritten: a taken name, even a
        // link, gives EEXIST and the next n.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return std::unexpected(os_error_text(errno));
        }
        auto written = write_all(fd, bytes);
        // Each step runs only while the ones before succeeded. close runs regardless, and the
        // first error is the one kept.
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

std::vector<std::filesystem::path> RecoveryFolders::to_write() const {
    std::vector<std::filesystem::path> out = lasting;
    out.insert(out.end(), temporary.begin(), temporary.end());
    return out;
}

std::vector<std::filesystem::path> RecoveryFolders::to_search() const {
    std::vector<std::filesystem::path> out = to_write();
    out.insert(out.end(), searched.begin(), searched.end());
    return out;
}

// Searched folders count too: they are other runtime places. Only the file's own parent folder is
// compared, so a file in a subfolder counts as lasting.
bool RecoveryFolders::is_temporary(const std::filesystem::path &file) const {
    const std::filesystem::path folder = file.parent_path().lexically_normal();
    return std::find(temporary.begin(), temporary.end(), folder) != temporary.end() ||
           std::find(searched.begin(), searched.end(), folder) != searched.end();
}

RecoveryFolders recovery_folders() {
    return folders_of(settings_store::user_base_dir("XDG_STATE_HOME", kStateUnderHome),
                      settings_store::user_base_dir("XDG_CACHE_HOME", kCacheUnderHome),
                      settings_store::user_runtime_dirs());
}

RecoveryFolders recovery_folders_from(std::optional<std::string_view> xdg_state_home,
                                      std::optional<std::string_view> xdg_cache_home,
                                      std::optional<std::string_view> home,
                                      const std::vector<std::filesystem::path> &runtime_dirs) {
    return folders_of(settings_store::user_base_dir_from(xdg_state_home, home, kStateUnderHome),
                      settings_store::user_base_dir_from(xdg_cache_home, home, kCacheUnderHome),
                      runtime_dirs);
}

std::expected<std::filesystem::path, std::string>
write_recovery_file(std::span<const std::uint8_t> bytes, const std::vector<std::filesystem::path> &folders,
                    std::chrono::system_clock::time_point when, std::uint64_t max_bytes) {
    // A file the next start would refuse keeps nothing.
    if (auto too_large = over_read_limit(bytes.size(), max_bytes)) return std::unexpected(*too_large);
    // Returned only for an empty folder list; otherwise the last folder's error, prefixed with its
    // path.
    std::string error = "no per-user state, cache or runtime folder is available";
    for (const auto &folder : folders) {
        // The first folder that takes the file ends the search; later folders are not tried.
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
        // A folder that is missing or cannot be listed adds nothing, and an error while listing
        // ends that folder only.
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code type_ec;
            // is_regular_file follows links, so the is_symlink test drops links to regular files;
            // an error in either test counts as false.
            if (it->path().filename().string().starts_with(prefix) && it->is_regular_file(type_ec) &&
                !it->is_symlink(type_ec))
                here.push_back(it->path());
        }
        // Names differ only in their stamp and suffix, so sorting orders a folder's files by time.
        std::sort(here.begin(), here.end());
        found.insert(found.end(), here.begin(), here.end());
    }
    return found;
}

std::expected<void, std::string> remove_recovery_file(const std::filesystem::path &file) {
    // A file already gone still gets its folder synced.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) return std::unexpected(os_error_text(errno));
    return atomic_file::sync_directory(file.parent_path());
}

} // namespace plenko::persist
