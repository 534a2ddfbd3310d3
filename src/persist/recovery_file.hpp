#pragma once
// The last resort when closing cannot save the workbook: its bytes go to a new file in a private
// folder of the user, so that the changes survive and can be found.
//
// Folders, in order: $XDG_STATE_HOME/orvu/plenko, then $XDG_CACHE_HOME/orvu/plenko (both last
// across logins), then orvu/plenko in the user's runtime folder (settings_store::user_runtime_dir:
// it is cleared at logout or reboot, but it is often on another file system than the home folder,
// so it can take the work when the disk of the home folder refuses; closing tells the user so).
// A variable counts only when it is an absolute path (as for the workbook path), else
// ~/.local/state and ~/.cache stand in. The folder is made private (0700), the file is readable by
// its owner only (0600), created exclusively and synced with its directory entry; every folder
// made for it is synced too.
//
// At the next start the files are found again (also in the other runtime place, where a start
// with or without $XDG_RUNTIME_DIR left them), read off the interface thread
// (src/persist/recovery_read.hpp), merged into the workbook, and removed once the merged workbook
// is saved (src/app/recovered_work.hpp).

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/persist/document_file.hpp"

namespace plenko::persist {

// Where recovery files go and where they are looked for; a folder named twice is listed once.
struct RecoveryFolders {
    // Written first, in order: they last across logins.
    std::vector<std::filesystem::path> lasting;
    // Written when no lasting folder takes the file: the runtime folder, cleared at logout.
    std::vector<std::filesystem::path> temporary;
    // Only searched: the other runtime place, which this environment does not write to.
    std::vector<std::filesystem::path> searched;

    // lasting, then temporary.
    std::vector<std::filesystem::path> to_write() const;
    // Every folder: lasting, temporary, searched.
    std::vector<std::filesystem::path> to_search() const;
    // Whether the file lies in a folder that is cleared at logout.
    bool is_temporary(const std::filesystem::path &file) const;
};

RecoveryFolders recovery_folders();

// The same rule over explicit values (none = unset; `runtime_dirs` are
// settings_store::user_runtime_dirs: the first is written, the others only searched), for tests
// that do not touch the environment.
RecoveryFolders recovery_folders_from(std::optional<std::string_view> xdg_state_home,
                                      std::optional<std::string_view> xdg_cache_home,
                                      std::optional<std::string_view> home,
                                      const std::vector<std::filesystem::path> &runtime_dirs);

// Writes the bytes as "workbook.automerge.recovered-YYYYMMDD-HHMMSS" (UTC; "-1", "-2", ... while
// a name is taken) in the first folder where that works. The file's path, or the error text of
// the last folder tried. Bytes over what the reader accepts (`max_bytes`) are written nowhere.
std::expected<std::filesystem::path, std::string>
write_recovery_file(std::span<const std::uint8_t> bytes, const std::vector<std::filesystem::path> &folders,
                    std::chrono::system_clock::time_point when,
                    std::uint64_t max_bytes = kMaxDocumentFileBytes);

// The recovery files in the folders, in folder order, and by name (so by time) within a folder.
// Only regular files count; a symbolic link is never followed.
std::vector<std::filesystem::path> find_recovery_files(const std::vector<std::filesystem::path> &folders);

// Removes the file and syncs its folder; a file already gone counts as removed.
std::expected<void, std::string> remove_recovery_file(const std::filesystem::path &file);

} // namespace plenko::persist
