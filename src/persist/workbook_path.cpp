#include "src/persist/workbook_path.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "src/model/text.hpp"

namespace plenko::persist {

namespace {

bool is_absolute_dir(std::optional<std::string_view> v) {
    return v && !v->empty() && v->front() == '/';
}

std::optional<std::string_view> env(const char *name) {
    const char *v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    return std::string_view(v);
}

// For a process started without HOME.
std::optional<std::string> account_home() {
    const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd pw{};
    passwd *found = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr)
        return std::nullopt;
    return std::string(found->pw_dir);
}

} // namespace

std::optional<std::filesystem::path> workbook_path_from(std::optional<std::string_view> xdg_data_home,
                                                        std::optional<std::string_view> home) {
    std::filesystem::path base;
    if (is_absolute_dir(xdg_data_home))
        base = std::filesystem::path(*xdg_data_home);
    else if (is_absolute_dir(home))
        base = std::filesystem::path(*home) / ".local" / "share";
    else
        return std::nullopt;
    return base / "orvu" / "plenko" / "workbook.automerge";
}

std::optional<std::filesystem::path> default_workbook_path() {
    std::optional<std::string_view> home = env("HOME");
    std::optional<std::string> fallback;
    if (!is_absolute_dir(home)) {
        fallback = account_home();
        home = fallback ? std::optional<std::string_view>(*fallback) : std::nullopt;
    }
    return workbook_path_from(env("XDG_DATA_HOME"), home);
}

std::string path_display_name(const std::filesystem::path &path) {
    const std::string name = path.filename().string();
    if (name.empty() || !model::is_valid_utf8(name)) return model::sanitize_utf8(path.string());
    return name;
}

} // namespace plenko::persist
