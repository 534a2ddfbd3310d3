/*
 * Tests the rule that picks the workbook file from the XDG_DATA_HOME and HOME values, the default
 * path read from the live environment, and the name shown for a path. From the table, an absolute
 * data folder wins, while an empty or relative one falls back to HOME/.local/share. With no usable
 * data folder and no absolute HOME, there is no path at all.
 */
#include <gtest/gtest.h>

#include "src/persist/workbook_path.hpp"
#include "tests/persist/persist_test_util.hpp"

namespace plenko::persist {
namespace {

using Opt = std::optional<std::string_view>;

TEST(WorkbookPath, DataFolderRule) {
    struct Case {
        Opt xdg, home;
        std::optional<std::string> want;
    };
    // Each row gives XDG_DATA_HOME, HOME and the expected path, or nullopt where no path can be
    // chosen.
    const Case cases[] = {
        {"/data", "/home/u", "/data/orvu/plenko/workbook.automerge"},
        {"/data", std::nullopt, "/data/orvu/plenko/workbook.automerge"},
        {"", "/home/u", "/home/u/.local/share/orvu/plenko/workbook.automerge"},
        {std::nullopt, "/home/u", "/home/u/.local/share/orvu/plenko/workbook.automerge"},
        // A relative data folder would move with the working directory.
        {"rel/data", "/home/u", "/home/u/.local/share/orvu/plenko/workbook.automerge"},
        {"rel/data", std::nullopt, std::nullopt},
        {std::nullopt, "relative-home", std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.xdg.value_or("<unset>")) + " / " +
                     std::string(c.home.value_or("<unset>")));
        const auto got = workbook_path_from(c.xdg, c.home);
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_EQ(got->string(), *c.want);
        }
    }
}

// After the first check, XDG_DATA_HOME is set to a relative value. The next call must ignore it,
// proving the environment is read on each call and not cached. The result must still be absolute.
TEST(WorkbookPath, ReadsTheEnvironmentEachTime) {
    testing::DataHome home;
    EXPECT_EQ(default_workbook_path(), home.workbook());
    ::setenv("XDG_DATA_HOME", "relative", 1);
    const auto fallback = default_workbook_path();
    ASSERT_TRUE(fallback.has_value());
    EXPECT_TRUE(fallback->is_absolute());
    EXPECT_EQ(fallback->string().find("relative"), std::string::npos);
}

TEST(WorkbookPath, DisplayName) {
    EXPECT_EQ(path_display_name("/a/b/workbook.automerge"), "workbook.automerge");
    EXPECT_EQ(path_display_name("Blätter.csv"), "Blätter.csv");
    // The root has no file name, so the whole path is shown.
    EXPECT_EQ(path_display_name("/"), "/");
    // An invalid UTF-8 byte (0xFF) is shown as the U+FFFD replacement character, encoded as EF BF
    // BD.
    EXPECT_EQ(path_display_name("/a/\xff.csv"), "/a/\xEF\xBF\xBD.csv");
}

} // namespace
} // namespace plenko::persist
