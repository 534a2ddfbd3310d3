#pragma once
// One Plenko per workbook: each saves its whole document, so a second one would silently drop the
// first one's edits at its next save. The lock that needs no folder is a name in the abstract
// socket namespace, taken from the user and the workbook's path: whatever folders a start sees
// (another runtime folder, a read-only or removed data folder), it meets the running Plenko there
// and asks it to bring its window to the front. File locks back it up where the name does not
// reach or cannot be had: beside the workbook (starts in another network namespace sharing the
// file) and, named after the workbook's path, in the user's runtime folder (a process of another
// user sitting on the name, with a data folder that cannot be written). Each running Plenko also
// listens on a socket file, beside the workbook else in the runtime folder.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/orvu_ui/launch.hpp"
#include "platform/orvu_ui/socket_owner.hpp"

namespace plenko::launcher {

// "plenko/{uid}/{key}", the abstract socket name of user `uid`'s lock on `workbook`, the key naming
// the workbook's path (orvu_ui::instance_lock::path_key).
std::string workbook_lock_name(const std::filesystem::path &workbook, unsigned uid);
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

// Takes the locks of `workbook` (its name; beside it where its folder can hold the lock, and in
// `runtime_dir` when there is one) and listens for second starts on the name and on a socket file
// (beside the workbook, else in the runtime folder). While a Plenko of this user holds the name,
// or another process holds a file lock, that one is asked to bring its window to the front and
// the claim is refused with "Plenko is already running with this workbook ({path})", or "…
// ({path}) but does not answer" (shown in a message window) when it does not answer within 2 s;
// `stop` ends that wait. A process of another user on the name is neither asked nor believed, and
// a holder with a full queue that the kernel cannot name (`owner_of`, by default
// orvu_ui::socket_owner::of_abstract_name) is no sign of a running Plenko: the file locks decide
// alone then, without waiting on the name. A file lock that cannot be taken otherwise (a symbolic link at its
// path, a lock file that cannot be opened, a file system without locks), or no lock at all, is
// refused with "Plenko cannot lock its workbook ({path}): {reason}". Only without a workbook path
// is nothing held: nothing is ever saved then.
std::expected<orvu_ui::launch::ClaimedInstance, orvu_ui::launch::ClaimRefusal>
claim_workbook_at(const std::optional<std::filesystem::path> &workbook,
                  const std::optional<std::filesystem::path> &runtime_dir,
                  const orvu_ui::raise_request::StopRequested &stop = {},
                  const orvu_ui::socket_owner::Lookup &owner_of = {});

// The same for the user's workbook and runtime folder.
std::expected<orvu_ui::launch::ClaimedInstance, orvu_ui::launch::ClaimRefusal>
claim_workbook(const orvu_ui::raise_request::StopRequested &stop);

} // namespace plenko::launcher
