// One Plenko per workbook, wherever its lock can be held: at a name in the abstract socket
// namespace taken from the user and the workbook's path (second starts that see other runtime
// folders or a removed data folder still meet it; another user's process on it neither blocks nor
// answers, nor does one with a full queue the kernel cannot name), beside the workbook, and in the user's
// runtime folder under a name taken from the workbook's path. A read-only data folder still keeps a second
// start away (and it still raises the first), also once the folder is writable again; no start runs without a
// lock; a link at a lock's path refuses the start; a running Plenko that does not answer is told as such, one
// that does not listen yet is waited for, and a stop request ends the wait for it.
#include "launcher/workbook_lock.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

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
    // Neither the data folder nor a runtime folder: the name alone holds the workbook (without it
    // too, the start is refused: AnotherUsersProcessOnTheNameNeitherBlocksNorAnswers).
    auto r = claim_workbook_at(f.book, std::nullopt);
    ASSERT_TRUE(r.has_value()) << r.error().text;
    EXPECT_TRUE(r->locks.empty());
    bool served = false;
    EXPECT_FALSE(claim_while_serving(*r, f.book, std::nullopt, served).has_value());
    EXPECT_TRUE(served);
    r = Claim(std::unexpect, ClaimRefusal{});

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

TEST(WorkbookLock, TheNameIsTheUsersAndTheWorkbooksPlace) {
    Folders f;
    fs::create_directories(f.book.parent_path());
    fs::create_symlink(f.book.parent_path(), f.root / "link");
    const std::string name = workbook_lock_name(f.book, 1000);
    EXPECT_EQ(name, "plenko/1000/" + orvu_ui::instance_lock::path_key(f.book));
    EXPECT_LT(name.size() + 1, sizeof(sockaddr_un{}.sun_path)); // fits an abstract address
    struct Case {
        fs::path book;
        unsigned uid;
        bool same;
    };
    const Case cases[] = {
        {f.book.parent_path() / "." / ".." / "plenko" / "workbook.automerge", 1000, true},
        {f.root / "link" / "workbook.automerge", 1000, true},
        {f.book, 0, false},
        {f.book, 10000, false},
        {f.book.parent_path() / "other.automerge", 1000, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(workbook_lock_name(c.book, c.uid) == name, c.same) << c.book << " " << c.uid;
}

// Whatever folders the second start sees, it meets the first at the workbook's name.
TEST(WorkbookLock, StartsThatSeeOtherFoldersStillMeetAndRaise) {
    for (const std::string data : {"blocked", "removed"}) {
        Folders f;
        // Blocked: nothing can be made where the data folder goes.
        if (data == "blocked") {
            std::ofstream(f.root / "data") << "x";
        }
        auto first = claim_workbook_at(f.book, f.runtime);
        ASSERT_TRUE(first.has_value()) << data << ": " << first.error().text;
        if (data == "removed") fs::remove_all(f.root / "data"); // with the first one's lock file
        for (const std::optional<fs::path> &runtime :
             {std::optional(f.root / "other-runtime"), std::optional<fs::path>()}) {
            if (runtime) fs::create_directories(*runtime);
            bool served = false;
            const Claim second = claim_while_serving(*first, f.book, runtime, served);
            ASSERT_FALSE(second.has_value()) << data;
            EXPECT_EQ(second.error().text, running(f.book)) << data;
            EXPECT_FALSE(second.error().show_window) << data;
            EXPECT_TRUE(served) << data;
        }
        // Once the first one ends, the name is free at once: nothing of it is left to clean.
        first = Claim(std::unexpect, ClaimRefusal{});
        EXPECT_TRUE(claim_workbook_at(f.book, f.root / "other-runtime").has_value()) << data;
    }
}

// The abstract address of a name.
std::pair<sockaddr_un, socklen_t> abstract(const std::string &name) {
    std::pair<sockaddr_un, socklen_t> a{};
    a.first.sun_family = AF_UNIX;
    std::memcpy(a.first.sun_path + 1, name.data(), name.size());
    a.second = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return a;
}

// Binds a name, listens with no room and fills the queue with connections of its own, as a
// process that keeps every start from connecting does; holds the name while it lives.
struct FullQueue {
    std::vector<int> fds;
    bool full = false;
    explicit FullQueue(const std::string &name) {
        const auto [addr, size] = abstract(name);
        fds.push_back(::socket(AF_UNIX, SOCK_STREAM, 0));
        if (::bind(fds[0], reinterpret_cast<const sockaddr *>(&addr), size) != 0 || ::listen(fds[0], 0) != 0)
            return;
        while (!full && fds.size() < 16) {
            fds.push_back(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0));
            full = ::connect(fds.back(), reinterpret_cast<const sockaddr *>(&addr), size) != 0 &&
                   errno == EAGAIN;
        }
    }
    FullQueue(const FullQueue &) = delete;
    FullQueue &operator=(const FullQueue &) = delete;
    ~FullQueue() {
        for (const int fd : fds)
            ::close(fd);
    }
};

// A kernel that does not tell whose a listening socket is (no sock_diag).
std::optional<unsigned> no_sock_diag(std::string_view) {
    return std::nullopt;
}

// A holder of the name that keeps its queue full and that the kernel cannot name is no sign of a
// running Plenko: the start goes on to the file locks at once, and they still keep a second
// start away (and raise the first through its socket file).
TEST(WorkbookLock, AFullQueueNobodyCanNameDoesNotKeepPlenkoFromStarting) {
    Folders f;
    const FullQueue held(workbook_lock_name(f.book, ::geteuid()));
    ASSERT_TRUE(held.full);
    const auto t0 = std::chrono::steady_clock::now();
    auto first = claim_workbook_at(f.book, f.runtime, {}, no_sock_diag);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
    ASSERT_TRUE(first.has_value()) << first.error().text;
    EXPECT_EQ(first->locks.size(), 2u);
    EXPECT_LT(took.count(), 1.0); // not the 2 s an answer is waited for

    auto second = std::async(std::launch::async, [&] {
        return claim_workbook_at(f.book, f.root / "other-runtime", {}, no_sock_diag);
    });
    bool served = false;
    while (second.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        served = first->raise.take_request() || served;
    const Claim refused = second.get();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text, running(f.book));
    EXPECT_TRUE(served);
}

// The abstract namespace has no permissions: a process of another user may sit on the workbook's
// name first. It neither keeps Plenko from starting nor answers for it: the file locks decide.
TEST(WorkbookLock, AnotherUsersProcessOnTheNameNeitherBlocksNorAnswers) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
    Folders f;
    const std::string name = workbook_lock_name(f.book, ::geteuid());
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path + 1, name.data(), name.size());
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t squatter = ::fork();
    if (squatter == 0) {
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(99);
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (s < 0 || ::bind(s, reinterpret_cast<const sockaddr *>(&addr), size) != 0 || ::listen(s, 4) != 0)
            ::_exit(98);
        (void)!::write(ready[1], "r", 1);
        char c;
        (void)!::read(done[0], &c, 1); // sits on the name until told
        ::_exit(0);
    }
    ASSERT_GT(squatter, 0);
    char r = 0;
    ASSERT_EQ(::read(ready[0], &r, 1), 1) << "the squatter could not bind";

    auto first = claim_workbook_at(f.book, f.runtime);
    ASSERT_TRUE(first.has_value()) << first.error().text;
    EXPECT_EQ(first->locks.size(), 2u);
    bool served = false;
    const Claim second = claim_while_serving(*first, f.book, f.root / "other-runtime", served);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().text, running(f.book));
    EXPECT_TRUE(served); // through the socket file beside the workbook

    // Without the name, no folder for a lock file and no runtime folder: no start runs unlocked.
    first = Claim(std::unexpect, ClaimRefusal{});
    fs::remove_all(f.root / "data");
    { std::ofstream(f.root / "data") << "x"; }
    const Claim unlocked = claim_workbook_at(f.book, std::nullopt);
    ASSERT_FALSE(unlocked.has_value());
    EXPECT_TRUE(unlocked.error().show_window);
    EXPECT_TRUE(
        unlocked.error().text.starts_with("Plenko cannot lock its workbook (" + f.book.string() + "): "))
        << unlocked.error().text;

    (void)!::write(done[1], "d", 1);
    int status = 0;
    ::waitpid(squatter, &status, 0);
    for (const int fd : {ready[0], ready[1], done[0], done[1]})
        ::close(fd);
}

// Another user's process on the name with its queue full shows no credentials: the kernel names it
// and the start goes on at once; where the kernel cannot name it, the start goes on all the same.
TEST(WorkbookLock, AnotherUsersFullQueueOnTheNameNeitherBlocksNorDelays) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
    Folders f;
    const std::string name = workbook_lock_name(f.book, ::geteuid());
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t jammer = ::fork();
    if (jammer == 0) {
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(99);
        const FullQueue held(name);
        if (!held.full) ::_exit(98);
        (void)!::write(ready[1], "r", 1);
        char c;
        (void)!::read(done[0], &c, 1); // keeps the queue full until told
        ::_exit(0);
    }
    ASSERT_GT(jammer, 0);
    ::close(ready[1]); // a jammer that ends early ends the wait for it
    char r = 0;
    ASSERT_EQ(::read(ready[0], &r, 1), 1) << "the jammer could not fill its queue";

    for (const bool sock_diag : {true, false}) {
        const auto t0 = std::chrono::steady_clock::now();
        auto claim = sock_diag ? claim_workbook_at(f.book, f.runtime)
                               : claim_workbook_at(f.book, f.runtime, {}, no_sock_diag);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
        ASSERT_TRUE(claim.has_value()) << sock_diag << ": " << claim.error().text;
        EXPECT_EQ(claim->locks.size(), 2u) << sock_diag;
        EXPECT_LT(took.count(), 1.0) << sock_diag; // not the 2 s an answer is waited for
    }

    (void)!::write(done[1], "d", 1);
    int status = 0;
    ASSERT_EQ(::waitpid(jammer, &status, 0), jammer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const int fd : {ready[0], done[0], done[1]})
        ::close(fd);
}

} // namespace
} // namespace plenko::launcher
