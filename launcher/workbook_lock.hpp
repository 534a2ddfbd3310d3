#pragma once
// One Plenko per workbook: each saves its whole document, so a second one would silently drop the
// first one's edits at its next save. The lock file sits beside the workbook file, and so does
// the socket on which the running Plenko hears a second start.

#include <expected>
#include <filesystem>
#include <string>

#include "platform/orvu_ui/launch.hpp"

namespace plenko::launcher {

// ".workbook.automerge.lock" in the workbook's folder.
std::filesystem::path workbook_lock_path(const std::filesystem::path &workbook);
// ".workbook.automerge.raise" in the workbook's folder.
std::filesystem::path workbook_raise_path(const std::filesystem::path &workbook);

// Takes the lock of `workbook` and listens for second starts. While another process holds it,
// that one is asked to bring its window to the front and the claim is refused with "Plenko is
// already running with this workbook ({path})". A lock that cannot be taken otherwise (a symbolic
// link at its path, a lock file that cannot be opened, a file system without locks) is refused
// with "Plenko cannot lock its workbook ({path}): {reason}". Without a workbook path, or when the
// workbook's folder cannot be written at all, nothing is held: no instance can save there, and
// the save failure says so in the window.
std::expected<orvu_ui::launch::ClaimedInstance, std::string>
claim_workbook_at(const std::optional<std::filesystem::path> &workbook);

// The same for the user's workbook.
std::expected<orvu_ui::launch::ClaimedInstance, std::string> claim_workbook();

} // namespace plenko::launcher
