// One Plenko per workbook, wherever its lock can be held: beside the workbook, and in the user's
// runtime folder under a name taken from the workbook's path. A read-only data folder still keeps
// a second start away (and it still raises the first), also once the folder is writable again; no
// start runs without a lock; a link at a lock's path refuses the start; a running Plenko that does
// not answer is told as such, one that does not listen yet is waited for, and a stop request ends
// the wait for it.
#include "launcher/workbook_lock.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

namespace plenko::launcher {
namespace {

namespace fs = std::filesystem;
using orvu_ui::launch::ClaimedInstance;
using orvu_ui::launch::ClaimRefusal;
using Claim = std::expected<ClaimedInstance, ClaimRefusal>;

struct Folders {
    fs::path root = fs::temp_directory_path() / ("plenko_claim_" + std::to_string(::getpid()));
    fs::path runtime = root / "runtime";
    fs::path book = root / "data" / "orvu" / "plenko" / "workbook.automerge";
    Folders() {
        fs::remove_all(root);
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
    }
    ~Folders() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// Claims from another thread while `first` serves its listener, as its window loop would.
Claim claim_while_serving(ClaimedInstance &first, const std::optional<fs::path> &book,
                          const std::optional<fs::path> &runtime, bool &served) {
    auto claim = std::async(std::launch::async, [&] { return claim_workbook_at(book, runtime); });
    served = false;
    while (claim.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        served = first.raise.take_request() || served;
    return claim.get();
}

bool socket_at(const fs::path &p) {
    return fs::is_socket(fs::symlink_status(p));
}

std::string running(const fs::path &book) {
    return "Plenko is already running with this workbook (" + book.string() + ")";
}

TEST(WorkbookLock, AWritableFolderHoldsBothLocksAndListensBesideTheWorkbook) {
    Folders f;
    auto first = claim_workbook_at(f.book, f.runtime);
    ASSERT_TRUE(first.has_value()) << first.error().text;
    EXPECT_EQ(first->locks.size(), 2u);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(workbook_lock_path(f.book))));
    const fs::path away = runtime_lock_path(f.runtime, f.book);
    EXPECT_EQ(away.parent_path(), f.runtime);
    EXPECT_EQ(away.filename().string(), "plenko-" + orvu_ui::instance_lock::path_key(f.book) + ".lock");
    struct stat st {};
    ASSERT_EQ(::lstat(away.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(socket_at(workbook_raise_path(f.book)));
    EXPECT_FALSE(socket_at(runtime_raise_path(f.runtime, f.book)));

    bool served = false;
    const Claim second = claim_while_serving(*first, f.book, f.runtime, served);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().text, running(f.book));
    EXPECT_FALSE(second.error().show_window); // the first one's window came up instead
    EXPECT_TRUE(served);
    // Another workbook is another lock.
    EXPECT_TRUE(claim_workbook_at(f.root / "other" / "workbook.automerge", f.runtime).has_value());
    // No workbook path: nothing is ever saved, nothing to keep apart.
    auto none = claim_workbook_at(std::nullopt, f.runtime);
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->locks.empty());
}

TEST(WorkbookLock, AFolderThatCannotHoldTheLockMovesItToTheRuntimeFolder) {
    Folders f;
    // A plain file where the data folder goes: nothing can be made beside the workbook.
    { std::ofstream(f.root / "data") << "x"; }
    auto first = claim_workbook_at(f.book, f.runtime);
    ASSERT_TRUE(first.has_value()) << first.error().text;
    EXPECT_EQ(first->locks.size(), 1u);
    EXPECT_TRUE(fs::exists(fs::symlink_status(runtime_lock_path(f.runtime, f.book))));
    EXPECT_TRUE(socket_at(runtime_raise_path(f.runtime, f.book)));

    bool served = false;
    Claim second = claim_while_serving(*first, f.book, f.runtime, served);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().text, running(f.book));
    EXPECT_TRUE(served);

    // The folder becomes writable while the first one runs: a new start takes the lock beside the
    // workbook but not the one in the runtime folder, so it is refused all the same.
    fs::remove(f.root / "data");
    second = claim_while_serving(*first, f.book, f.runtime, served);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().text, running(f.book));
    EXPECT_TRUE(served);
    // ... and it let go of the lock beside the workbook on its way out.
    EXPECT_TRUE(orvu_ui::instance_lock::acquire(workbook_lock_path(f.book)).has_value());

    // Once the first one ends, the next start holds both.
    first = Claim(std::unexpect, ClaimRefusal{});
    auto next = claim_workbook_at(f.book, f.runtime);
    ASSERT_TRUE(next.has_value()) << next.error().text;
    EXPECT_EQ(next->locks.size(), 2u);
}

// Permissions bind only a process without the power to override them.
TEST(WorkbookLock, AFolderOfMode555HoldsNoLockFileButTheStartIsStillLocked) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    Folders f;
    const fs::path folder = f.book.parent_path();
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    auto first = claim_workbook_at(f.book, f.runtime);
    ASSERT_TRUE(first.has_value()) << first.error().text;
    EXPECT_EQ(first->locks.size(), 1u);
    EXPECT_FALSE(fs::exists(fs::symlink_status(workbook_lock_path(f.book))));
    bool served = false;
    const Claim second = claim_while_serving(*first, f.book, f.runtime, served);
    fs::permissions(folder, fs::perms::owner_all);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().text, running(f.book));
    EXPECT_TRUE(served);
}

TEST(WorkbookLock, NoStartRunsWithoutALock) {
    Folders f;
    { std::ofstream(f.root / "data") << "x"; }
    // Neither the data folder nor a runtime folder.
    auto r = claim_workbook_at(f.book, std::nullopt);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().show_window);
    EXPECT_TRUE(r.error().text.starts_with("Plenko cannot lock its workbook (" + f.book.string() + "): "))
        << r.error().text;

    // A symbolic link at the lock's place in the runtime folder is refused and never followed,
    // whether or not the data folder can hold the lock.
    const fs::path away = runtime_lock_path(f.runtime, f.book);
    const fs::path target = f.root / "target";
    fs::create_symlink(target, away);
    for (const bool data_writable : {false, true}) {
        if (data_writable) fs::remove(f.root / "data");
        r = claim_workbook_at(f.book, f.runtime);
        ASSERT_FALSE(r.has_value()) << data_writable;
        EXPECT_EQ(r.error().text, "Plenko cannot lock its workbook (" + f.book.string() +
                                      "): " + away.string() + " is a symbolic link");
        EXPECT_TRUE(r.error().show_window);
        EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    }
    // So is one beside the workbook.
    fs::remove(away);
    fs::remove(workbook_lock_path(f.book));
    fs::create_symlink(target, workbook_lock_path(f.book));
    r = claim_workbook_at(f.book, f.runtime);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text, "Plenko cannot lock its workbook (" + f.book.string() +
                                  "): " + workbook_lock_path(f.book).string() + " is a symbolic link");
    EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
}

TEST(WorkbookLock, ARunningPlenkoThatDoesNotAnswerIsToldAndTheWaitCanBeEnded) {
    Folders f;
    auto first = claim_workbook_at(f.book, f.runtime); // never serves its listener: stopped
    ASSERT_TRUE(first.has_value()) << first.error().text;
    const auto t0 = std::chrono::steady_clock::now();
    auto r = claim_workbook_at(f.book, f.runtime);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text, running(f.book) + " but does not answer");
    EXPECT_TRUE(r.error().show_window);
    EXPECT_LT(took.count(), 10.0);

    std::atomic<bool> stop{false};
    const auto t1 = std::chrono::steady_clock::now();
    auto waiting = std::async(std::launch::async, [&] {
        return claim_workbook_at(f.book, f.runtime, [&] { return stop.load(); });
    });
    ::usleep(300000);
    stop = true;
    r = waiting.get();
    const std::chrono::duration<double> stopped_after = std::chrono::steady_clock::now() - t1;
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text, running(f.book));
    EXPECT_FALSE(r.error().show_window);
    EXPECT_LT(stopped_after.count(), 1.9); // well before the 2 s an answer is waited for
}

// The first start takes its locks before it listens, and answers only once its window is up: a
// second start in that gap waits for it instead of calling it one that does not answer.
TEST(WorkbookLock, AFirstStartThatListensOnlyLaterIsStillRaised) {
    Folders f;
    auto first = claim_workbook_at(f.book, f.runtime);
    ASSERT_TRUE(first.has_value()) << first.error().text;
    first->raise = {}; // not listening yet
    auto claim = std::async(std::launch::async, [&] { return claim_workbook_at(f.book, f.runtime); });
    ::usleep(300000);
    ASSERT_EQ(claim.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    auto listener = orvu_ui::raise_request::Listener::listen(workbook_raise_path(f.book));
    ASSERT_TRUE(listener.has_value()) << listener.error();
    bool served = false;
    while (claim.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        served = listener->take_request() || served;
    const Claim r = claim.get();
    EXPECT_TRUE(served);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text, running(f.book));
    EXPECT_FALSE(r.error().show_window);
}

} // namespace
} // namespace plenko::launcher
