/*
 * Builds the settings file path by adding the application folder and file name to the XDG config
 * base directory, taken either from the live environment or from given values. Both return none
 * when no absolute base can be had, and neither touches the file.
 */
#include "platform/settings_store/settings_path.hpp"

#include "platform/settings_store/user_dirs.hpp"

namespace settings_store {

namespace {

constexpr std::string_view kAppDir = "orvu";
constexpr std::string_view kFileName = "settings.json";

} // namespace

std::optional<std::filesystem::path> settings_path_from(std::optional<std::string_view> xdg_config_home,
                                                        std::optional<std::string_view> home) {
    auto base = user_base_dir_from(xdg_config_home, home, ".config");
    if (!base) return std::nullopt;
    return *base / kAppDir / kFileName;
}

std::optional<std::filesystem::path> settings_path() {
    auto base = user_base_dir("XDG_CONFIG_HOME", ".config");
    if (!base) return std::nullopt;
    return *base / kAppDir / kFileName;
}

} // namespace settings_store
