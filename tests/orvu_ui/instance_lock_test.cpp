// The single-instance lock: a second holder is refused until the first lets go, the lock file and
// its folders are made when missing, and what cannot be made is told apart from a held lock.
#include "platform/orvu_ui/instance_lock.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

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
        EXPECT_TRUE(second.error().held_elsewhere);
        EXPECT_FALSE(other_process_can_take(file));

        InstanceLock moved = std::move(*first);
        EXPECT_FALSE(acquire(file).has_value());
    }
    EXPECT_TRUE(other_process_can_take(file));
    EXPECT_TRUE(acquire(file).has_value());
}

TEST(InstanceLock, AFileThatCannotBeMadeIsNotAHeldLock) {
    LockDir d;
    fs::create_directories(d.root);
    { std::ofstream(d.root / "plain") << "x"; }
    auto r = acquire(d.root / "plain" / ".book.lock");
    ASSERT_FALSE(r.has_value());
    EXPECT_FALSE(r.error().held_elsewhere);
    EXPECT_FALSE(r.error().text.empty());
    EXPECT_FALSE(InstanceLock{}.held());
}

} // namespace
} // namespace orvu_ui::instance_lock
