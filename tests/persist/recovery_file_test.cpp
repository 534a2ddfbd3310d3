// The recovery file: which private folder takes it, its modes, names that never overwrite, and a
// failure when no folder can take it.
#include "src/persist/recovery_file.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/persist/persist_test_util.hpp"

namespace plenko::persist {
namespace {

using testing::names_in;
using testing::slurp;
namespace fs = std::filesystem;

struct Scratch {
    fs::path root;
    mode_t old_umask;
    Scratch() : old_umask(::umask(022)) {
        root = fs::temp_directory_path() / ("plenko_recovery_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    ~Scratch() {
        ::umask(old_umask);
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

unsigned mode_of(const fs::path &p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

const std::vector<std::uint8_t> kBytes = {0x85, 0x6f, 0x4a, 0x83, 1, 2, 3};
const auto kWhen = std::chrono::system_clock::from_time_t(1765768500); // 2025-12-15 03:15:00 UTC

TEST(RecoveryFolders, StateThenCacheWithHomeDefaults) {
    struct Case {
        std::optional<std::string_view> state, cache, home;
        std::vector<fs::path> expected;
    };
    const std::vector<Case> cases = {
        {"/s", "/c", "/h", {"/s/orvu/plenko", "/c/orvu/plenko"}},
        {std::nullopt, std::nullopt, "/h", {"/h/.local/state/orvu/plenko", "/h/.cache/orvu/plenko"}},
        // Empty and relative values count as unset, as for the workbook path.
        {"", "rel/cache", "/h", {"/h/.local/state/orvu/plenko", "/h/.cache/orvu/plenko"}},
        {"/s", std::nullopt, std::nullopt, {"/s/orvu/plenko"}},
        {std::nullopt, "/c", "relative-home", {"/c/orvu/plenko"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(recovery_folders_from(c.state, c.cache, c.home), c.expected)
            << c.state.value_or("-") << " " << c.cache.value_or("-") << " " << c.home.value_or("-");
}

TEST(RecoveryFile, PrivateFolderOwnerOnlyFileAndNeverOverwrites) {
    Scratch s;
    const fs::path folder = s.root / "state" / "orvu" / "plenko";
    auto first = write_recovery_file(kBytes, {folder}, kWhen);
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_EQ(*first, folder / "workbook.automerge.recovered-20251215-031500");
    EXPECT_EQ(slurp(*first), std::string(kBytes.begin(), kBytes.end()));
    EXPECT_EQ(mode_of(*first), 0600u);
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_EQ(mode_of(s.root / "state" / "orvu"), 0700u);

    auto second = write_recovery_file(std::vector<std::uint8_t>{9}, {folder}, kWhen);
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_EQ(second->filename(), "workbook.automerge.recovered-20251215-031500-1");
    EXPECT_EQ(slurp(*first), std::string(kBytes.begin(), kBytes.end()));
}

TEST(RecoveryFile, ExistingOpenFolderIsMadePrivate) {
    Scratch s;
    const fs::path folder = s.root / "orvu" / "plenko";
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0755);
    ASSERT_TRUE(write_recovery_file(kBytes, {folder}, kWhen).has_value());
    EXPECT_EQ(mode_of(folder), 0700u);
}

TEST(RecoveryFile, FallsBackToTheNextFolderAndFailsWhenNoneTakesIt) {
    Scratch s;
    // A plain file where a folder should be stops even a process that may write anywhere.
    testing::spit(s.root / "state", "not a folder");
    testing::spit(s.root / "cache", "not a folder");
    const fs::path blocked = s.root / "state" / "orvu" / "plenko";
    const fs::path usable = s.root / "other" / "orvu" / "plenko";

    auto fallback = write_recovery_file(kBytes, {blocked, usable}, kWhen);
    ASSERT_TRUE(fallback.has_value()) << fallback.error();
    EXPECT_EQ(fallback->parent_path(), usable);

    auto none = write_recovery_file(kBytes, {blocked, s.root / "cache" / "orvu" / "plenko"}, kWhen);
    ASSERT_FALSE(none.has_value());
    EXPECT_NE(none.error().find((s.root / "cache").string()), std::string::npos) << none.error();
    EXPECT_EQ(names_in(s.root), (std::vector<std::string>{"cache", "other", "state"}));

    auto nowhere = write_recovery_file(kBytes, {}, kWhen);
    ASSERT_FALSE(nowhere.has_value());
    EXPECT_EQ(nowhere.error(), "no per-user state or cache folder is available");
}

} // namespace
} // namespace plenko::persist
