/*
 * Resolves per-user XDG base and runtime directories. A base directory is the variable's value
 * when absolute, else a folder under home, with the password database taking over for a missing or
 * relative HOME. A runtime directory is $XDG_RUNTIME_DIR only when lstat shows a real directory
 * owned by the effective user with no group or other bits. Otherwise a per-uid folder in $TMPDIR
 * or /tmp is made 0700 and checked the same way. Each *_from function takes the values explicitly,
 * and the plain one reads the environment and calls it.
 */
#include "platform/settings_store/user_dirs.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace settings_store {

namespace {

bool is_absolute_dir(std::optional<std::string_view> v) {
    // Only a leading '/' counts: unset, empty and relative values such as "a/b" are all rejected,
    // so a relative value never becomes a base.
    return v && !v->empty() && v->front() == '/';
}

std::optional<std::string_view> env(const char *name) {
    const char *v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    return std::string_view(v);
}

// The account's home directory from the password database, for a process started without HOME.
std::optional<std::string> account_home() {
    // sysconf returns -1 when the limit is indeterminate, and 16384 bytes are used then. A failing
    // call, or no entry (found stays null), gives none.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd pw{};
    passwd *found = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr)
        return std::nullopt;
    // pw_dir points into buf, which is freed on return, so the text is copied out.
    return std::string(found->pw_dir);
}

// A folder only this user can enter: not a link, owned by us, no permission bits for group or others.
bool is_private_dir(const std::filesystem::path &p) {
    struct stat st {};
    // lstat rather than stat, so a symbolic link is judged as itself and fails S_ISDIR instead of
    // being followed to a directory elsewhere.
    if (lstat(p.c_str(), &st) != 0) return false;
    // 077 masks the group and other permission bits: mode 0700 passes, 0750 or 0701 fails.
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

} // namespace

std::optional<std::filesystem::path> user_base_dir_from(std::optional<std::string_view> variable_value,
                                                        std::optional<std::string_view> home,
                                                        const std::filesystem::path &under_home) {
    // The variable wins even without a home. ("/x", none) gives /x, and (none, "/home/a") with
    // ".config" gives /home/a/.config.
    if (is_absolute_dir(variable_value)) return std::filesystem::path(*variable_value);
    if (is_absolute_dir(home)) return std::filesystem::path(*home) / under_home;
    return std::nullopt;
}

std::optional<std::filesystem::path> user_base_dir(const char *variable,
                                                   const std::filesystem::path &under_home) {
    std::optional<std::string_view> home = env("HOME");
    std::optional<std::string> fallback;
    // The account entry is consulted only when HOME is unset, empty or relative. fallback owns
    // that string, so home's view of it stays valid through the call below.
    if (!is_absolute_dir(home)) {
        fallback = account_home();
        home = fallback ? std::optional<std::string_view>(*fallback) : std::nullopt;
    }
    return user_base_dir_from(env(variable), home, under_home);
}

namespace {

// $XDG_RUNTIME_DIR when it names a private folder.
std::optional<std::filesystem::path> private_runtime_value(std::optional<std::string_view> runtime_value) {
    if (!is_absolute_dir(runtime_value)) return std::nullopt;
    std::filesystem::path p(*runtime_value);
    if (!is_private_dir(p)) return std::nullopt;
    return p;
}

// The stand-in for a missing or unsafe $XDG_RUNTIME_DIR, made or not.
std::filesystem::path temporary_runtime_dir(std::optional<std::string_view> tmpdir_value) {
    // With euid 1000 and TMPDIR unset or relative this gives /tmp/orvu-runtime-1000.
    std::filesystem::path tmp = is_absolute_dir(tmpdir_value) ? std::filesystem::path(*tmpdir_value) : "/tmp";
    return tmp / ("orvu-runtime-" + std::to_string(geteuid()));
}

} // namespace

std::optional<std::filesystem::path> user_runtime_dir_from(std::optional<std::string_view> runtime_value,
                                                           std::optional<std::string_view> tmpdir_value) {
    if (auto p = private_runtime_value(runtime_value)) return p;
    std::filesystem::path p = temporary_runtime_dir(tmpdir_value);
    // EEXIST is accepted because the folder may remain from an earlier run. The is_private_dir
    // check then decides whether that existing entry, which could be another user's or a link, is
    // used.
    if (mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    if (!is_private_dir(p)) return std::nullopt;
    return p;
}

std::optional<std::filesystem::path> user_runtime_dir() {
    return user_runtime_dir_from(env("XDG_RUNTIME_DIR"), env("TMPDIR"));
}

std::vector<std::filesystem::path> user_runtime_dirs_from(std::optional<std::string_view> runtime_value,
                                                          std::optional<std::string_view> tmpdir_value,
                                                          const std::filesystem::path &usual_runtime) {
    std::vector<std::filesystem::path> dirs;
    // The chosen runtime directory, possibly just made, comes first. The loop then appends each
    // other candidate that exists privately and is not yet listed, so $XDG_RUNTIME_DIR already
    // chosen first is not listed twice.
    if (auto first = user_runtime_dir_from(runtime_value, tmpdir_value)) dirs.push_back(std::move(*first));
    for (const auto &other : {private_runtime_value(runtime_value), std::optional(usual_runtime),
                              std::optional(temporary_runtime_dir(tmpdir_value))})
        if (other && is_private_dir(*other) && std::find(dirs.begin(), dirs.end(), *other) == dirs.end())
            dirs.push_back(*other);
    return dirs;
}

std::vector<std::filesystem::path> user_runtime_dirs() {
    // /run/user/{euid} is only listed when it passes the same privacy check.
    return user_runtime_dirs_from(env("XDG_RUNTIME_DIR"), env("TMPDIR"),
                                  std::filesystem::path("/run/user") / std::to_string(geteuid()));
}

} // namespace settings_store
