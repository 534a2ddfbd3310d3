#pragma once
// One Plenko per workbook: each saves its whole document, so a second one would silently drop the
// first one's edits at its next save. The lock file sits beside the workbook file.

#include <expected>
#include <filesystem>
#include <string>

#include "platform/orvu_ui/instance_lock.hpp"

namespace plenko::launcher {

// ".workbook.automerge.lock" in the workbook's folder.
std::filesystem::path workbook_lock_path(const std::filesystem::path &workbook);

// Takes the lock of the user's workbook. Refused with "Plenko is already running with this
// workbook ({path})" while another process holds it. Without a workbook path, or when the lock
// file cannot be made, nothing is held: saving would fail there too and says so itself.
std::expected<orvu_ui::instance_lock::InstanceLock, std::string> claim_workbook();

} // namespace plenko::launcher
