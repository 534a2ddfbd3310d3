#include "platform/settings_store/settings_path.hpp"

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace settings_store {

namespace {

constexpr std::string_view kAppDir = "orvu";
constexpr std::string_view kFileName = "settings.json";

bool is_absolute_dir(std::optional<std::string_view> v) {
    return v && !v->empty() && v->front() == '/';
}

std::optional<std::string_view> env(const char *name) {
    const char *v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    return std::string_view(v);
}

// The account's home directory from the password database, for a process started without HOME.
std::optional<std::string> account_home() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd pw{};
    passwd *found = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr)
        return std::nullopt;
    return std::string(found->pw_dir);
}

} // namespace

std::optional<std::filesystem::path> settings_path_from(std::optional<std::string_view> xdg_config_home,
                                                        std::optional<std::string_view> home) {
    std::filesystem::path base;
    if (is_absolute_dir(xdg_config_home))
        base = std::filesystem::path(*xdg_config_home);
    else if (is_absolute_dir(home))
        base = std::filesystem::path(*home) / ".config";
    else
        return std::nullopt;
    return base / kAppDir / kFileName;
}

std::optional<std::filesystem::path> settings_path() {
    std::optional<std::string_view> home = env("HOME");
    std::optional<std::string> fallback;
    if (!is_absolute_dir(home)) {
        fallback = account_home();
        home = fallback ? std::optional<std::string_view>(*fallback) : std::nullopt;
    }
    return settings_path_from(env("XDG_CONFIG_HOME"), home);
}

} // namespace settings_store
