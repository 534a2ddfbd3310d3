/*
 * Tests how the settings file is placed under XDG_CONFIG_HOME or HOME/.config, first from explicit
 * values through settings_path_from, then from the process environment through settings_path. The
 * environment test uses EnvGuard, so the variables it changes are put back when it ends.
 */
#include "platform/settings_store/settings_path.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

using settings_store::settings_path;
using settings_store::settings_path_from;

TEST(SettingsPath, XdgConfigHomeWhenAbsoluteElseHomeConfig) {
    struct Case {
        std::optional<std::string_view> xdg, home;
        std::optional<std::string> want;
    };
    // Rows show the rules. An absolute XDG value is used. An unset, empty or relative one falls
    // back to HOME/.config. A relative or empty HOME with no usable XDG value gives no path.
    const Case cases[] = {
        {"/cfg", "/home/u", "/cfg/orvu/settings.json"},
        {"/cfg/", "/home/u", "/cfg/orvu/settings.json"},
        {std::nullopt, "/home/u", "/home/u/.config/orvu/settings.json"},
        {"", "/home/u", "/home/u/.config/orvu/settings.json"},
        // A relative XDG value is ignored, not resolved against the working directory.
        {"cfg", "/home/u", "/home/u/.config/orvu/settings.json"},
        {"./cfg", "/home/u", "/home/u/.config/orvu/settings.json"},
        {"/cfg", std::nullopt, "/cfg/orvu/settings.json"},
        {"cfg", "relative/home", std::nullopt},
        {std::nullopt, "", std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        auto got = settings_path_from(c.xdg, c.home);
        std::optional<std::string> got_text;
        // Normalizing makes the "/cfg/" row compare equal to "/cfg/orvu/settings.json", however
        // the separators were joined.
        if (got) got_text = got->lexically_normal().string();
        EXPECT_EQ(got_text, c.want) << (c.xdg ? *c.xdg : "<unset>") << " / "
                                    << (c.home ? *c.home : "<unset>");
    }
}

// Restores one environment variable when the test ends.
class EnvGuard {
  public:
    // Saves the variable's value at construction. An unset variable leaves old_ empty, so the
    // destructor unsets it again rather than setting it to an empty string.
    explicit EnvGuard(const char *name) : name_(name) {
        if (const char *v = std::getenv(name)) old_ = v;
    }
    ~EnvGuard() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char *name_;
    std::optional<std::string> old_;
};

TEST(SettingsPath, ReadsTheEnvironment) {
    // Both guards are made before any setenv or unsetenv, so every change below is undone when the
    // test ends.
    EnvGuard xdg("XDG_CONFIG_HOME"), home("HOME");
    setenv("XDG_CONFIG_HOME", "/tmp/xdg-test", 1);
    setenv("HOME", "/tmp/home-test", 1);
    EXPECT_EQ(settings_path(), std::filesystem::path("/tmp/xdg-test/orvu/settings.json"));
    setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(settings_path(), std::filesystem::path("/tmp/home-test/.config/orvu/settings.json"));
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    // Without HOME the account's home directory stands in; it is absolute whenever there is one.
    auto fallback = settings_path();
    // Without HOME, a path exists only if the account has a home directory, so the checks run only
    // when one is returned.
    if (fallback) {
        EXPECT_TRUE(fallback->is_absolute());
        EXPECT_EQ(fallback->filename(), "settings.json");
        EXPECT_EQ(fallback->parent_path().filename(), "orvu");
    }
}

} // namespace
