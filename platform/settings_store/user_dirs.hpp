#pragma once
// The per-user base directories of the XDG rules, shared by the settings file and the program's
// data: a variable's value when it is an absolute path (a relative value is ignored), else a
// folder under the home directory ($HOME, else the account's home).

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace settings_store {

// `variable` (e.g. "XDG_CONFIG_HOME") from the environment, else home / `under_home`
// (e.g. ".config"); none when neither gives an absolute directory.
std::optional<std::filesystem::path> user_base_dir(const char *variable,
                                                   const std::filesystem::path &under_home);

// The same rule over explicit values, as the environment would give them (none when unset).
std::optional<std::filesystem::path> user_base_dir_from(std::optional<std::string_view> variable_value,
                                                        std::optional<std::string_view> home,
                                                        const std::filesystem::path &under_home);

// The user's runtime folder, for small files that must outlive nothing but this login: $XDG_RUNTIME_DIR
// when it is absolute and names a real folder (not a link) that this user owns with no access for
// others; else "orvu-runtime-{uid}" in the temporary folder ($TMPDIR when absolute, else /tmp), made
// 0700 when missing and used only under the same conditions (another user's folder or a link planted
// there is never taken). None when neither can be had.
std::optional<std::filesystem::path> user_runtime_dir();

// The same rule over explicit values, as the environment would give them (none when unset).
std::optional<std::filesystem::path> user_runtime_dir_from(std::optional<std::string_view> runtime_value,
                                                           std::optional<std::string_view> tmpdir_value);

// Every place a runtime folder of this user can be, for finding what a start with another
// environment left there (a desktop login has $XDG_RUNTIME_DIR, ssh, su or some launchers often
// not): user_runtime_dir first, then $XDG_RUNTIME_DIR, the login's usual runtime folder
// (/run/user/{uid}, where a start without the variable finds what a login wrote) and the private
// folder in the temporary folder, each when it exists under the same conditions (a private folder
// of this user, not a link). None of these is made here.
std::vector<std::filesystem::path> user_runtime_dirs();

// The same rule over explicit values; `usual_runtime` stands for /run/user/{uid}.
std::vector<std::filesystem::path> user_runtime_dirs_from(std::optional<std::string_view> runtime_value,
                                                          std::optional<std::string_view> tmpdir_value,
                                                          const std::filesystem::path &usual_runtime);

} // namespace settings_store
