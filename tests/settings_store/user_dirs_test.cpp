/*
 * Tests for user_runtime_dir_from and user_runtime_dirs_from. Each test makes its own scratch
 * folder with TempDir and passes it as the temporary-folder argument, so the expected fallback,
 * orvu-runtime- followed by the effective user id, lands inside that folder. The single-folder
 * function must take a private runtime folder as given. Otherwise it must make or reuse the 0700
 * fallback, and it must refuse a link or an open folder already at that name. The listing function
 * must put the folder in use first and add the others only when they exist and are private,
 * creating nothing.
 */
#include "platform/settings_store/user_dirs.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

namespace fs = std::filesystem;
using settings_store::user_runtime_dir_from;
using settings_store::user_runtime_dirs_from;

// Owns a unique folder made by mkdtemp and removes it, with everything under it, when the test
// ends.
struct TempDir {
    fs::path path;
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "runtime-dir-test-XXXXXX").string();
        // mkdtemp rewrites the trailing XXXXXX in place, so it needs the string's writable buffer
        // rather than a temporary copy.
        path = mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        // Owner rights are restored first so that a folder a test has chmod'ed can still be
        // entered and emptied; the error_code overloads keep the destructor from throwing.
        fs::permissions(path, fs::perms::owner_all, ec);
        fs::remove_all(path, ec);
    }
};

TEST(UserRuntimeDir, TakesAPrivateRuntimeFolderElseMakesOneInTheTemporaryFolder) {
    TempDir t;
    fs::path run = t.path / "run";
    ASSERT_EQ(mkdir(run.c_str(), 0700), 0);
    EXPECT_EQ(user_runtime_dir_from(run.string(), t.path.string()), run);

    fs::path fallback = t.path / ("orvu-runtime-" + std::to_string(geteuid()));
    // Open to others, missing, relative or unset: the private folder in the temporary folder instead.
    fs::path open_run = t.path / "open";
    ASSERT_EQ(mkdir(open_run.c_str(), 0755), 0);
    // mkdir's mode is filtered by the umask, so chmod sets 0755 exactly and makes the folder open
    // to others whatever the umask is.
    ASSERT_EQ(chmod(open_run.c_str(), 0755), 0);
    const std::string open_text = open_run.string(), missing_text = (t.path / "missing").string();
    // Four rejected inputs: a folder readable by others, a path that does not exist, the relative
    // "run" and no value at all.
    for (auto value :
         {std::optional<std::string_view>(open_text), std::optional<std::string_view>(missing_text),
          std::optional<std::string_view>("run"), std::optional<std::string_view>()}) {
        auto got = user_runtime_dir_from(value, t.path.string());
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, fallback);
        struct stat st {};
        // lstat does not follow a link, so this checks the fallback entry itself, with permissions
        // exactly 0700.
        ASSERT_EQ(lstat(got->c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
}

TEST(UserRuntimeDir, NeverTakesALinkOrAnOpenFolderPlantedAtTheFallbackName) {
    TempDir t;
    fs::path fallback = t.path / ("orvu-runtime-" + std::to_string(geteuid()));
    fs::path elsewhere = t.path / "elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    fs::create_directory_symlink(elsewhere, fallback);
    EXPECT_FALSE(user_runtime_dir_from(std::nullopt, t.path.string()));
    fs::remove(fallback);
    ASSERT_EQ(mkdir(fallback.c_str(), 0777), 0);
    // The umask would clear the group and other write bits that mkdir was asked for, so chmod
    // forces 0777.
    ASSERT_EQ(chmod(fallback.c_str(), 0777), 0);
    EXPECT_FALSE(user_runtime_dir_from(std::nullopt, t.path.string()));
}

// Every runtime place is searched: the one in use first, the others only when they are there and
// private (none is made, and a link or an open folder planted there is left alone).
TEST(UserRuntimeDirs, TheOtherRuntimePlacesWhenThereAndPrivate) {
    TempDir t;
    const fs::path run = t.path / "run", usual = t.path / "usual";
    ASSERT_EQ(mkdir(run.c_str(), 0700), 0);
    const fs::path fallback = t.path / ("orvu-runtime-" + std::to_string(geteuid()));
    const std::string tmp = t.path.string(), run_text = run.string();

    // Only the runtime folder is listed, because neither the usual folder nor the fallback exists
    // yet.
    EXPECT_EQ(user_runtime_dirs_from(run_text, tmp, usual), std::vector<fs::path>{run});
    EXPECT_FALSE(fs::exists(fallback)) << "searching made the temporary folder";
    ASSERT_EQ(mkdir(fallback.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(usual.c_str(), 0700), 0);
    // With the variable set, the order is the runtime folder, then the usual folder, then the
    // fallback.
    EXPECT_EQ(user_runtime_dirs_from(run_text, tmp, usual), (std::vector<fs::path>{run, usual, fallback}));
    // Without the variable the login's usual folder is still found.
    EXPECT_EQ(user_runtime_dirs_from(std::nullopt, tmp, usual), (std::vector<fs::path>{fallback, usual}));
    // When the variable names the usual folder, that folder appears once and is not repeated after
    // it.
    EXPECT_EQ(user_runtime_dirs_from(usual.string(), tmp, usual), (std::vector<fs::path>{usual, fallback}));
    ASSERT_EQ(chmod(run.c_str(), 0755), 0);
    // A runtime folder open to others is dropped, leaving the same order as when the variable is
    // unset.
    EXPECT_EQ(user_runtime_dirs_from(run_text, tmp, usual), (std::vector<fs::path>{fallback, usual}));

    ASSERT_EQ(chmod(run.c_str(), 0700), 0);
    ASSERT_EQ(rmdir(fallback.c_str()), 0);
    ASSERT_EQ(rmdir(usual.c_str()), 0);
    fs::create_directory_symlink(run, fallback);
    fs::create_directory_symlink(run, usual);
    // Links at both other names point to a private folder, yet they are skipped because the
    // entries themselves are links.
    EXPECT_EQ(user_runtime_dirs_from(run_text, tmp, usual), std::vector<fs::path>{run});
    fs::remove(fallback);
    ASSERT_EQ(mkdir(fallback.c_str(), 0777), 0);
    ASSERT_EQ(chmod(fallback.c_str(), 0777), 0);
    EXPECT_EQ(user_runtime_dirs_from(run_text, tmp, usual), std::vector<fs::path>{run});
}

} // namespace
