#pragma once
// Where the one workbook of the user lives, and the short name of a path used in messages.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plenko::persist {

// $XDG_DATA_HOME/orvu/plenko/workbook.automerge, or ~/.local/share/orvu/plenko/workbook.automerge
// when XDG_DATA_HOME is unset, empty or relative (a relative data folder would move the workbook
// with the working directory). ~ is $HOME, else the account's home directory; none when neither
// gives an absolute directory. Read anew at every call.
std::optional<std::filesystem::path> default_workbook_path();

// The same rule over explicit values (none = unset), for tests that do not touch the environment.
std::optional<std::filesystem::path> workbook_path_from(std::optional<std::string_view> xdg_data_home,
                                                        std::optional<std::string_view> home);

// The path's last component when it has one and it is valid UTF-8, else the whole path with
// invalid sequences replaced.
std::string path_display_name(const std::filesystem::path &path);

} // namespace plenko::persist
