#pragma once
// The file a workbook path names when it is a symbolic link (to a copy in a synced folder, say):
// saves write beside that file and rename there, so that the link stays a link.

#include <expected>
#include <filesystem>

namespace plenko::persist {

// The kernel's own bound on the links followed in one lookup.
inline constexpr int kMaxLinkHops = 40;

// Follows the symbolic links of the last component, a relative target read from the folder of its
// link, until a path that is no link or names nothing (a dangling link gives the path it points
// at). The path itself when it is no link; the errno of a failed look, ELOOP after kMaxLinkHops.
std::expected<std::filesystem::path, int> link_target(const std::filesystem::path &path);

} // namespace plenko::persist
