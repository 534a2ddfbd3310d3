/*
 * Works out where the workbook file lives and how a path is named in messages. Both path functions
 * ask the settings store for a user base directory, with .local/share under home as the fallback,
 * then append orvu/plenko/workbook.automerge. When there is no base directory, there is no path.
 */
#include "src/persist/workbook_path.hpp"

#include "platform/settings_store/user_dirs.hpp"
#include "src/model/text.hpp"

namespace plenko::persist {

namespace {

// Shared by the explicit-value and the environment-reading lookups, so both follow one fallback
// rule under home.
const std::filesystem::path kUnderHome = std::filesystem::path(".local") / "share";

std::optional<std::filesystem::path> workbook_in(std::optional<std::filesystem::path> data_dir) {
    // An absent base stays absent rather than turning into a relative path.
    if (!data_dir) return std::nullopt;
    return *data_dir / "orvu" / "plenko" / "workbook.automerge";
}

} // namespace

std::optional<std::filesystem::path> workbook_path_from(std::optional<std::string_view> xdg_data_home,
                                                        std::optional<std::string_view> home) {
    return workbook_in(settings_store::user_base_dir_from(xdg_data_home, home, kUnderHome));
}

std::optional<std::filesystem::path> default_workbook_path() {
    return workbook_in(settings_store::user_base_dir("XDG_DATA_HOME", kUnderHome));
}

std::string path_display_name(const std::filesystem::path &path) {
    const std::string name = path.filename().string();
    // An empty file name, as for a root or a path ending in a separator, or a name that is not
    // valid UTF-8, falls back to the whole path with invalid sequences replaced.
    if (name.empty() || !model::is_valid_utf8(name)) return model::sanitize_utf8(path.string());
    return name;
}

} // namespace plenko::persist
