/*
 * Checks atomic_file's whole-file writes against a real temporary directory. Each test makes its
 * own directory, writes through write_creating_parent, then reads the file back and counts
 * directory entries to see that a write replaced the whole file and left no temporary beside it.
 * Failures are forced by removing write permission from the directory, or by aiming at a path
 * whose parent is a file or which is itself a directory. Each such write must return an error and
 * keep what was there before.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/atomic_file/atomic_file.hpp"

namespace fs = std::filesystem;

namespace {
// The directory name joins the process id and the running test's name, so each test gets its own
// directory; it must be built inside a running test, since it reads current_test_info.
struct TempDir {
    fs::path path = fs::temp_directory_path() / ("atomic_file_" + std::to_string(::getpid()) + "_" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempDir() { fs::create_directories(path); }
    ~TempDir() {
        std::error_code ec;
        // Owner permissions are added back before removal because a test may have left the
        // directory without write permission; both calls take an error_code so cleanup never
        // throws.
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path, ec);
    }
};
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
// Counts only the directory's direct entries, which is how the tests spot a leftover temporary
// file.
std::size_t entries(const fs::path& dir) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir))
        ++n;
    return n;
}
} // namespace

TEST(AtomicFile, CreatesParentsAndReplacesWholeFile) {
    TempDir t;
    const fs::path target = t.path / "a" / "b" / "out.bin";
    ASSERT_TRUE(atomic_file::write_creating_parent(target, std::string_view("first version")).has_value());
    EXPECT_EQ(slurp(target), "first version");
    ASSERT_TRUE(atomic_file::write_creating_parent(target, std::string_view("2")).has_value());
    EXPECT_EQ(slurp(target), "2");
    // An empty payload must also replace the file, leaving it empty rather than keeping the old
    // content.
    ASSERT_TRUE(atomic_file::write_creating_parent(target, std::string_view("")).has_value());
    EXPECT_EQ(slurp(target), "");
    EXPECT_EQ(entries(target.parent_path()), 1u); // no temporary left behind
    EXPECT_TRUE(atomic_file::sync_directory(target.parent_path()).has_value());
}

TEST(AtomicFile, FailureLeavesTheOldFileAndNoTemporary) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root ignores directory permissions";
    TempDir t;
    const fs::path target = t.path / "keep.txt";
    ASSERT_TRUE(atomic_file::write_creating_parent(target, std::string_view("old")).has_value());
    // Read and execute but no write: the directory can be searched, yet no new file can be created
    // in it.
    fs::permissions(t.path, fs::perms::owner_read | fs::perms::owner_exec);
    const auto r = atomic_file::write_creating_parent(target, std::string_view("new"));
    // Permissions are restored before the assertions, since a failing ASSERT returns at once.
    fs::permissions(t.path, fs::perms::owner_all);
    ASSERT_FALSE(r.has_value());
    EXPECT_FALSE(r.error().empty());
    EXPECT_EQ(slurp(target), "old");
    EXPECT_EQ(entries(t.path), 1u);
}

TEST(AtomicFile, RefusesPathsItCannotWrite) {
    TempDir t;
    EXPECT_FALSE(atomic_file::write_creating_parent(fs::path(), std::string_view("x")).has_value());
    // A parent that is a regular file cannot become a directory.
    ASSERT_TRUE(atomic_file::write_creating_parent(t.path / "file", std::string_view("x")).has_value());
    const auto r = atomic_file::write_creating_parent(t.path / "file" / "child", std::string_view("y"));
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().find("cannot"), std::string::npos);
    // Writing onto an existing directory fails and leaves it alone.
    // Writing onto an existing directory fails at the rename: the directory stays and the
    // temporary file is gone.
    fs::create_directories(t.path / "dir" / "inner");
    EXPECT_FALSE(atomic_file::write_creating_parent(t.path / "dir", std::string_view("z")).has_value());
    EXPECT_TRUE(fs::is_directory(t.path / "dir" / "inner"));
    // The two entries are file and dir; a third would be a temporary left behind by the failed
    // rename.
    EXPECT_EQ(entries(t.path), 2u);
    EXPECT_FALSE(atomic_file::sync_directory(t.path / "missing").has_value());
}
