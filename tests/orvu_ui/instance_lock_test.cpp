// The single-instance lock: a second holder is refused until the first lets go, the lock file and
// its folders are made when missing, a folder where nothing can be written is told apart from a
// held lock, and every other reason the lock cannot be held (a symbolic link, a file that cannot be
// opened, a file system without locks) refuses the start.
#include "platform/orvu_ui/instance_lock.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace orvu_ui::instance_lock {
namespace {

namespace fs = std::filesystem;

struct LockDir {
    fs::path root = fs::temp_directory_path() / ("orvu_lock_" + std::to_string(::getpid()));
    LockDir() { fs::remove_all(root); }
    ~LockDir() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// Whether a separate process can take the lock (it exits at once, which releases it).
bool other_process_can_take(const fs::path &file) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(acquire(file).has_value() ? 0 : 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(InstanceLock, SecondHolderIsRefusedUntilTheFirstLetsGo) {
    LockDir d;
    const fs::path file = d.root / "a" / "b" / ".book.lock";
    {
        auto first = acquire(file);
        ASSERT_TRUE(first.has_value()) << first.error().text;
        EXPECT_TRUE(first->held());
        EXPECT_TRUE(fs::exists(file));

        auto second = acquire(file);
        ASSERT_FALSE(second.has_value());
        EXPECT_EQ(second.error().kind, LockFailure::Kind::HeldElsewhere);
        EXPECT_FALSE(other_process_can_take(file));

        InstanceLock moved = std::move(*first);
        EXPECT_FALSE(acquire(file).has_value());
    }
    EXPECT_TRUE(other_process_can_take(file));
    EXPECT_TRUE(acquire(file).has_value());
}

TEST(InstanceLock, AFolderThatCannotBeMadeIsNotAHeldLock) {
    LockDir d;
    fs::create_directories(d.root);
    { std::ofstream(d.root / "plain") << "x"; }
    auto r = acquire(d.root / "plain" / ".book.lock");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, LockFailure::Kind::FolderUnwritable);
    EXPECT_FALSE(r.error().text.empty());
    EXPECT_FALSE(InstanceLock{}.held());
}

TEST(InstanceLock, ASymbolicLinkIsNeverFollowed) {
    LockDir d;
    fs::create_directories(d.root);
    const fs::path target = d.root / "elsewhere";
    const fs::path file = d.root / ".book.lock";
    fs::create_symlink(target, file); // dangling: following it would create the target
    auto r = acquire(file);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, LockFailure::Kind::Refused);
    EXPECT_EQ(r.error().text, file.string() + " is a symbolic link");
    EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    { std::ofstream(target) << "x"; } // and to an existing file
    r = acquire(file);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, LockFailure::Kind::Refused);
    EXPECT_TRUE(fs::is_symlink(file));
}

TEST(InstanceLock, AFileSystemWithoutLocksRefuses) {
    LockDir d;
    const fs::path file = d.root / ".book.lock";
    for (const int err : {ENOLCK, EOPNOTSUPP, EINTR}) {
        auto r = acquire(file, [err](int) { return err; });
        ASSERT_FALSE(r.has_value()) << err;
        EXPECT_EQ(r.error().kind, LockFailure::Kind::Refused) << err;
        EXPECT_EQ(r.error().text, file.string() + ": " + std::strerror(err));
    }
    auto held = acquire(file, [](int) { return EWOULDBLOCK; });
    ASSERT_FALSE(held.has_value());
    EXPECT_EQ(held.error().kind, LockFailure::Kind::HeldElsewhere);
}

// Permissions bind only a process without the power to override them.
TEST(InstanceLock, PermissionsDecideBetweenRefusedAndUnwritable) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    LockDir d;
    const fs::path folder = d.root / "data";
    fs::create_directories(folder);
    const fs::path file = folder / ".book.lock";
    { std::ofstream(file) << ""; }
    fs::permissions(file, fs::perms::none);
    // A lock file this user cannot open: another user's instance may hold it.
    auto r = acquire(file);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, LockFailure::Kind::Refused);
    EXPECT_EQ(r.error().text, file.string() + ": " + std::strerror(EACCES));
    // A read-only lock file in a read-only folder still locks.
    fs::permissions(file, fs::perms::owner_read);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    {
        auto ro = acquire(file);
        ASSERT_TRUE(ro.has_value()) << ro.error().text;
        EXPECT_FALSE(other_process_can_take(file));
    }
    // No lock file and a read-only folder: nothing can be written there at all.
    fs::permissions(folder, fs::perms::owner_all);
    fs::remove(file);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    auto none = acquire(file);
    fs::permissions(folder, fs::perms::owner_all);
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().kind, LockFailure::Kind::FolderUnwritable);
}

// The name of a lock held away from its file: one name for every spelling of one place, another for
// another place, and a name that fits any folder.
TEST(InstanceLock, APathKeyNamesThePlaceNotItsSpelling) {
    LockDir d;
    const fs::path folder = d.root / "data";
    fs::create_directories(folder / "sub");
    fs::create_symlink(folder, d.root / "link");
    const std::string key = path_key(folder / "book");
    ASSERT_EQ(key.size(), 32u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(path_key(folder / "sub" / ".." / "book"), key);
    EXPECT_EQ(path_key(folder / "." / "book"), key);
    EXPECT_EQ(path_key(d.root / "link" / "book"), key);
    EXPECT_EQ(path_key(folder / "book"), key); // the file need not exist
    const fs::path cwd = fs::current_path();
    fs::current_path(folder);
    EXPECT_EQ(path_key("book"), key);
    fs::current_path(cwd);
    EXPECT_NE(path_key(folder / "book2"), key);
    EXPECT_NE(path_key(folder / "sub" / "book"), key);
    EXPECT_NE(path_key(d.root / "Data" / "book"), key);
}

} // namespace
} // namespace orvu_ui::instance_lock
