#pragma once
// One Plenko per workbook: each saves its whole document, so a second one would silently drop the
// first one's edits at its next save. The lock file sits beside the workbook file, and so does
// the socket on which the running Plenko hears a second start. A second lock, named after the
// workbook's path, sits in the user's runtime folder: it alone keeps a second start away where
// nothing can be written beside the workbook (a read-only data folder), and it still does when the
// folder becomes writable again while the first Plenko runs.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/orvu_ui/launch.hpp"

namespace plenko::launcher {

// ".workbook.automerge.lock" in the workbook's folder.
std::filesystem::path workbook_lock_path(const std::filesystem::path &workbook);
// ".workbook.automerge.raise" in the workbook's folder.
std::filesystem::path workbook_raise_path(const std::filesystem::path &workbook);
// "plenko-{key}.lock" in the runtime folder, the key naming the workbook's path
// (orvu_ui::instance_lock::path_key).
std::filesystem::path runtime_lock_path(const std::filesystem::path &runtime_dir,
                                        const std::filesystem::path &workbook);
// "plenko-{key}.raise" beside it.
std::filesystem::path runtime_raise_path(const std::filesystem::path &runtime_dir,
                                         const std::filesystem::path &workbook);

// Takes the locks of `workbook` (beside it where its folder can hold the lock, and in
// `runtime_dir` when there is one) and listens for second starts (beside the workbook, else in
// the runtime folder). While another process holds either lock, that one is asked to bring its
// window to the front and the claim is refused with "Plenko is already running with this workbook
// ({path})", or "… ({path}) but does not answer" (shown in a message window) when it does not
// answer within 2 s; `stop` ends that wait. A lock that cannot be taken otherwise (a symbolic link
// at its path, a lock file that cannot be opened, a file system without locks), or no place at all
// to hold one, is refused with "Plenko cannot lock its workbook ({path}): {reason}". Only without a
// workbook path is nothing held: nothing is ever saved then.
std::expected<orvu_ui::launch::ClaimedInstance, orvu_ui::launch::ClaimRefusal>
claim_workbook_at(const std::optional<std::filesystem::path> &workbook,
                  const std::optional<std::filesystem::path> &runtime_dir,
                  const orvu_ui::raise_request::StopRequested &stop = {});

// The same for the user's workbook and runtime folder.
std::expected<orvu_ui::launch::ClaimedInstance, orvu_ui::launch::ClaimRefusal>
claim_workbook(const orvu_ui::raise_request::StopRequested &stop);

} // namespace plenko::launcher
