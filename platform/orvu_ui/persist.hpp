#pragma once
// The framework's persistence opener: where an application may keep its own files.

#include <filesystem>
#include <optional>
#include <string_view>

namespace orvu_ui::persist {

// The per-user data directory for `app_id` ($XDG_DATA_HOME/app_id, else ~/.local/share/app_id);
// none when neither variable gives an absolute path or the id is not a plain name.
std::optional<std::filesystem::path> open(std::string_view app_id);

using Opener = std::optional<std::filesystem::path> (*)(std::string_view);

} // namespace orvu_ui::persist
