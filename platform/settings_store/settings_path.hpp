#pragma once
// Where the per-user settings file lives. The store only names the file; whoever reads or writes
// it does so on its own.

#include <filesystem>
#include <optional>
#include <string_view>

namespace settings_store {

// The per-user settings file: $XDG_CONFIG_HOME/orvu/settings.json, or ~/.config/orvu/settings.json
// when XDG_CONFIG_HOME is unset, empty or relative (the XDG base directory rules ignore a
// relative value). ~ is $HOME, else the home directory of the account; none when neither gives
// an absolute directory.
std::optional<std::filesystem::path> settings_path();

// The same rule over explicit values, for callers (and tests) that do not read the environment:
// `xdg_config_home` and `home` as the environment would give them, none when unset.
std::optional<std::filesystem::path> settings_path_from(std::optional<std::string_view> xdg_config_home,
                                                        std::optional<std::string_view> home);

} // namespace settings_store
