#include "platform/orvu_ui/persist.hpp"

#include <cstdlib>

namespace orvu_ui::persist {

std::optional<std::filesystem::path> open(std::string_view app_id) {
    // The id becomes one path component: nothing that could climb out of the data directory.
    if (app_id.empty() || app_id == "." || app_id == ".." || app_id.find('/') != std::string_view::npos ||
        app_id.find('\0') != std::string_view::npos)
        return std::nullopt;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        return std::filesystem::path(xdg) / app_id;
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return std::filesystem::path(home) / ".local" / "share" / app_id;
    return std::nullopt;
}

} // namespace orvu_ui::persist
