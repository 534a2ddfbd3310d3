// The recovery file: which private folder takes it, its modes, names that never overwrite, and a
// failure when no folder can take it.
#include "src/persist/recovery_file.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "tests/persist/persist_test_util.hpp"

namespace plenko::persist {
namespace {

using testing::names_in;
using testing::slurp;
namespace fs = std::filesystem;

// Each test gets its own empty folder under the system temporary folder, named from the process id
// and the test name so runs do not collide. A fixed umask of 022 keeps the modes of created
// entries the same from run to run, and the destructor restores the old umask.
struct Scratch {
    fs::path root;
    mode_t old_umask;
    Scratch() : old_umask(::umask(022)) {
        root = fs::temp_directory_path() / ("plenko_recovery_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removing first clears anything an earlier run with the same pid and test name left
        // behind.
        fs::remove_all(root);
        fs::create_directories(root);
    }
    ~Scratch() {
        ::umask(old_umask);
        // The error_code overload keeps the destructor from throwing if removal fails.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// Keeps the low twelve bits (permissions plus setuid, setgid and sticky) so results compare
// directly with 0700 or 0600. A failed stat is recorded as a test failure and leaves st zeroed,
// giving 0.
unsigned mode_of(const fs::path &p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// The payload is only compared back byte for byte, never interpreted.
const std::vector<std::uint8_t> kBytes = {0x85, 0x6f, 0x4a, 0x83, 1, 2, 3};
// A fixed instant makes the time stamp in recovery file names predictable.
const auto kWhen = std::chrono::system_clock::from_time_t(1765768500); // 2025-12-15 03:15:00 UTC

TEST(RecoveryFolders, StateThenCacheThenRuntimeWithHomeDefaults) {
    // other_runtime lists extra runtime places after the primary one. searched is what the result
    // should hold as read-only places, which are subfolders of extra runtime places not already in
    // the write list.
    struct Case {
        std::optional<std::string_view> state, cache, home;
        std::optional<fs::path> runtime;
        std::vector<fs::path> expected;
        std::vector<fs::path> other_runtime = {};
        std::vector<fs::path> searched = {};
    };
    const std::vector<Case> cases = {
        {"/s", "/c", "/h", "/run/user/7", {"/s/orvu/plenko", "/c/orvu/plenko", "/run/user/7/orvu/plenko"}},
        {std::nullopt,
         std::nullopt,
         "/h",
         std::nullopt,
         {"/h/.local/state/orvu/plenko", "/h/.cache/orvu/plenko"}},
        // Empty and relative values count as unset, as for the workbook path.
        {"",
         "rel/cache",
         "/h",
         "/r",
         {"/h/.local/state/orvu/plenko", "/h/.cache/orvu/plenko", "/r/orvu/plenko"}},
        {"/s", std::nullopt, std::nullopt, std::nullopt, {"/s/orvu/plenko"}},
        {std::nullopt, "/c", "relative-home", "/r", {"/c/orvu/plenko", "/r/orvu/plenko"}},
        {std::nullopt, std::nullopt, std::nullopt, "/r", {"/r/orvu/plenko"}},
        // One folder named twice is one place: its files are found once.
        {"/x/", "/x", "/h", "/x", {"/x/orvu/plenko"}, {"/x"}},
        // The other runtime place is searched, never written to.
        {"/s",
         "/c",
         "/h",
         "/r",
         {"/s/orvu/plenko", "/c/orvu/plenko", "/r/orvu/plenko"},
         {"/t"},
         {"/t/orvu/plenko"}},
        {"/s", "/c", "/h", std::nullopt, {"/s/orvu/plenko", "/c/orvu/plenko"}, {}, {}},
    };
    // In the third case, state "" and cache "rel/cache" count as unset, so the home defaults
    // replace them and /r is appended last.
    for (const auto &c : cases) {
        std::vector<fs::path> runtime_dirs;
        // The primary runtime folder goes first, ahead of the others, matching the last entry of
        // the expected write list.
        if (c.runtime) runtime_dirs.push_back(*c.runtime);
        runtime_dirs.insert(runtime_dirs.end(), c.other_runtime.begin(), c.other_runtime.end());
        const RecoveryFolders got = recovery_folders_from(c.state, c.cache, c.home, runtime_dirs);
        EXPECT_EQ(got.to_write(), c.expected) << c.state.value_or("-") << " " << c.cache.value_or("-") << " "
                                              << c.home.value_or("-") << " " << c.runtime.value_or("-");
        EXPECT_EQ(got.searched, c.searched);
        // Every temporary folder marks a recovery-style name inside it as temporary, and no
        // lasting folder does. The filename is only a sample.
        for (const auto &temporary : got.temporary)
            EXPECT_TRUE(got.is_temporary(temporary / "workbook.automerge.recovered-x"));
        for (const auto &lasting : got.lasting)
            EXPECT_FALSE(got.is_temporary(lasting / "workbook.automerge.recovered-x"));
    }
}

// The environment's own list: what closing writes to and opening searches are the same places.
TEST(RecoveryFolders, TheEnvironmentsRuntimeFolderComesLast) {
    // The runtime folder is made owner-only before use, as a runtime folder normally is.
    Scratch s;
    const fs::path runtime = s.root / "run";
    fs::create_directory(runtime);
    ::chmod(runtime.c_str(), 0700);
    // Sets a variable for the rest of the test and then restores the previous value, or unsets it
    // if there was none. Destruction runs in reverse order of declaration.
    struct Env {
        const char *name;
        std::optional<std::string> old;
        Env(const char *n, const std::string &value) : name(n) {
            if (const char *v = std::getenv(n)) old = v;
            ::setenv(n, value.c_str(), 1);
        }
        ~Env() {
            if (old)
                ::setenv(name, old->c_str(), 1);
            else
                ::unsetenv(name);
        }
    };
    const Env state("XDG_STATE_HOME", (s.root / "state").string());
    const Env cache("XDG_CACHE_HOME", (s.root / "cache").string());
    const Env run("XDG_RUNTIME_DIR", runtime.string());
    // Pointing TMPDIR at the scratch root keeps the fallback runtime folder built below inside the
    // scratch folder, so it is removed with it.
    const Env tmp("TMPDIR", s.root.string());
    EXPECT_EQ(recovery_folders().to_write(),
              (std::vector<fs::path>{s.root / "state" / "orvu" / "plenko",
                                     s.root / "cache" / "orvu" / "plenko", runtime / "orvu" / "plenko"}));
    // Written to the runtime folder when the other two refuse, and found there.
    testing::spit(s.root / "state", "not a folder");
    // Plain files where the state and cache folders should be make creating subfolders there fail,
    // so the write falls through to the third place, the runtime one.
    testing::spit(s.root / "cache", "not a folder");
    auto written = write_recovery_file(kBytes, recovery_folders().to_write(), kWhen);
    ASSERT_TRUE(written.has_value()) << written.error();
    EXPECT_EQ(written->parent_path(), runtime / "orvu" / "plenko");
    EXPECT_TRUE(recovery_folders().is_temporary(*written));
    EXPECT_EQ(find_recovery_files(recovery_folders().to_search()), std::vector<fs::path>{*written});

    // A start without the variable writes to the private folder in the temporary folder; a start
    // with it again finds both.
    ::unsetenv("XDG_RUNTIME_DIR");
    // With XDG_RUNTIME_DIR unset, the fallback is a folder under TMPDIR named with the effective
    // user id. For example, uid 1000 gives a folder ending in -runtime-1000.
    const fs::path fallback = s.root / ("orvu-runtime-" + std::to_string(::geteuid())) / "orvu" / "plenko";
    // An hour later gives a distinct time stamp, so the name differs from the first file.
    auto elsewhere =
        write_recovery_file(kBytes, recovery_folders().to_write(), kWhen + std::chrono::hours(1));
    ASSERT_TRUE(elsewhere.has_value()) << elsewhere.error();
    EXPECT_EQ(elsewhere->parent_path(), fallback);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // With the variable back, the fallback folder stays among the searched places, so files left
    // by a start without the variable are still found.
    const auto searched = recovery_folders().searched;
    EXPECT_NE(std::find(searched.begin(), searched.end(), fallback), searched.end());
    // The runtime folder is searched before the fallback, so written precedes elsewhere.
    EXPECT_EQ(find_recovery_files(recovery_folders().to_search()),
              (std::vector<fs::path>{*written, *elsewhere}));
    EXPECT_TRUE(recovery_folders().is_temporary(*elsewhere));
}

// Opening merges what it finds in the order of the places, oldest first within each.
TEST(RecoveryFile, FoundInTheOrderOfThePlacesThenByTime) {
    Scratch s;
    const fs::path state = s.root / "state", cache = s.root / "cache", run = s.root / "run";
    const auto later = kWhen + std::chrono::minutes(1);
    // write_recovery_file creates the missing folders itself. run gets two files a minute apart.
    const fs::path run_old = *write_recovery_file(kBytes, {run}, kWhen);
    const fs::path run_new = *write_recovery_file(kBytes, {run}, later);
    const fs::path cache_one = *write_recovery_file(kBytes, {cache}, later);
    const fs::path state_one = *write_recovery_file(kBytes, {state}, kWhen);
    // Neither another name nor a link counts.
    testing::spit(cache / "workbook.automerge", "x");
    fs::create_symlink(run_old, state / "workbook.automerge.recovered-20991231-000000");
    // Order follows the folder list, not the times: state_one, then cache_one (later than
    // state_one), then run's two files oldest first. The missing folder adds nothing, the plain
    // workbook.automerge is not a recovery name, and the symlink is skipped although its name
    // matches.
    EXPECT_EQ(find_recovery_files({state, cache, run, s.root / "missing"}),
              (std::vector<fs::path>{state_one, cache_one, run_old, run_new}));
}

TEST(RecoveryFile, PrivateFolderOwnerOnlyFileAndNeverOverwrites) {
    Scratch s;
    const fs::path folder = s.root / "state" / "orvu" / "plenko";
    auto first = write_recovery_file(kBytes, {folder}, kWhen);
    ASSERT_TRUE(first.has_value()) << first.error();
    // The name ends with kWhen in UTC, as date and time to the second.
    EXPECT_EQ(*first, folder / "workbook.automerge.recovered-20251215-031500");
    EXPECT_EQ(slurp(*first), std::string(kBytes.begin(), kBytes.end()));
    EXPECT_EQ(mode_of(*first), 0600u);
    EXPECT_EQ(mode_of(folder), 0700u);
    // The intermediate folder created along the way is also owner-only, not just the last one.
    EXPECT_EQ(mode_of(s.root / "state" / "orvu"), 0700u);

    // The same instant again yields the same base name, so a -1 suffix is chosen and the first
    // file's bytes stay as they were.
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

    // blocked fails, so the next folder in the list is used, with its parents created.
    auto fallback = write_recovery_file(kBytes, {blocked, usable}, kWhen);
    ASSERT_TRUE(fallback.has_value()) << fallback.error();
    EXPECT_EQ(fallback->parent_path(), usable);

    // With both entries blocked, the error names the cache root, the last folder tried. names_in
    // shows nothing new at the root beyond the three entries already made.
    auto none = write_recovery_file(kBytes, {blocked, s.root / "cache" / "orvu" / "plenko"}, kWhen);
    ASSERT_FALSE(none.has_value());
    EXPECT_NE(none.error().find((s.root / "cache").string()), std::string::npos) << none.error();
    EXPECT_EQ(names_in(s.root), (std::vector<std::string>{"cache", "other", "state"}));

    // An empty folder list fails with a fixed message.
    auto nowhere = write_recovery_file(kBytes, {}, kWhen);
    ASSERT_FALSE(nowhere.has_value());
    EXPECT_EQ(nowhere.error(), "no per-user state, cache or runtime folder is available");
}

} // namespace
} // namespace plenko::persist
