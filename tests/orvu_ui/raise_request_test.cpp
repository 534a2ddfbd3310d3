// A second start asks the running instance to raise its window: the request reaches the listener
// once, nobody listening answers no, and a symbolic link or a plain file at the socket's path is
// never connected to nor replaced. A listener that never answers (its program stopped) costs each
// asker its bounded wait and no more, however many ask, and a stop request ends a wait at once.
// A lock holder that does not listen yet is waited for. An abstract name is held by one listener
// at a time and only while it lives; another user's process on it is neither asked nor heard, nor
// taken for a stopped instance when it keeps its queue full; a full queue whose owner the kernel
// cannot name is not waited for.
#include "platform/orvu_ui/raise_request.hpp"
#include "platform/orvu_ui/socket_owner.hpp"

#include <gtest/gtest.h>

#include <poll.h>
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
#include <vector>

namespace orvu_ui::raise_request {
namespace {

namespace fs = std::filesystem;

struct SocketDir {
    fs::path root = fs::temp_directory_path() / ("orvu_raise_" + std::to_string(::getpid()));
    SocketDir() {
        fs::remove_all(root);
        fs::create_directories(root);
    }
    ~SocketDir() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// Asks from another thread while this one serves, as the window loop would.
Answer ask_while_serving(Listener &l, const fs::path &path, bool &served) {
    auto asked = std::async(std::launch::async, [&] { return ask_to_raise(path); });
    served = false;
    for (int i = 0; i < 500 && !served; ++i) {
        served = l.take_request();
        if (!served) ::usleep(10000);
    }
    return asked.get();
}

TEST(RaiseRequest, ASecondStartIsHeardOnceAndTheSocketGoesWithTheListener) {
    SocketDir d;
    // A long folder path still works: the socket is reached through the folder's descriptor.
    const fs::path folder = d.root / std::string(120, 'f');
    fs::create_directories(folder);
    const fs::path path = folder / ".book.raise";
    {
        auto l = Listener::listen(path);
        ASSERT_TRUE(l.has_value()) << l.error();
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_FALSE(l->take_request());
        bool served = false;
        EXPECT_EQ(ask_while_serving(*l, path, served), Answer::Raised);
        EXPECT_TRUE(served);
        EXPECT_FALSE(l->take_request());
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    EXPECT_EQ(ask_to_raise(path), Answer::NobodyListens);
}

TEST(RaiseRequest, AStaleSocketIsReplacedAndNothingElseIsTouched) {
    SocketDir d;
    const fs::path path = d.root / ".book.raise";
    {
        // A killed instance leaves its socket behind: bound, then closed without removing it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        ASSERT_LT(path.string().size(), sizeof addr.sun_path);
        std::strcpy(addr.sun_path, path.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr), 0);
        ::close(fd);
        EXPECT_EQ(ask_to_raise(path), Answer::NobodyListens);
        auto replaced = Listener::listen(path);
        ASSERT_TRUE(replaced.has_value()) << replaced.error();
        bool served = false;
        EXPECT_EQ(ask_while_serving(*replaced, path, served), Answer::Raised);
        EXPECT_TRUE(served);
    }
    // A plain file stays, and nobody listens.
    { std::ofstream(path) << "mine"; }
    EXPECT_FALSE(Listener::listen(path).has_value());
    EXPECT_EQ(ask_to_raise(path), Answer::NobodyListens);
    fs::remove(path);
    // A symbolic link to a listening socket is not followed by the asker.
    const fs::path real = d.root / ".real.raise";
    auto l = Listener::listen(real);
    ASSERT_TRUE(l.has_value());
    fs::create_symlink(real, path);
    EXPECT_EQ(ask_to_raise(path), Answer::NobodyListens);
    EXPECT_FALSE(l->take_request());
}

TEST(RaiseRequest, TheFirstPathWhereSomebodyListensIsAsked) {
    SocketDir d;
    const fs::path nobody = d.root / ".none.raise";
    const fs::path there = d.root / ".there.raise";
    auto l = Listener::listen(there);
    ASSERT_TRUE(l.has_value()) << l.error();
    const std::vector<fs::path> paths{nobody, there};
    auto asked = std::async(std::launch::async, [&] { return ask_to_raise(paths); });
    bool served = false;
    for (int i = 0; i < 500 && !served; ++i) {
        served = l->take_request();
        if (!served) ::usleep(10000);
    }
    EXPECT_EQ(asked.get(), Answer::Raised);
    EXPECT_EQ(ask_to_raise(std::vector<fs::path>{nobody}), Answer::NobodyListens);
}

using Seconds = std::chrono::duration<double>;

TEST(RaiseRequest, AListenerThatNeverAnswersBlocksNobody) {
    SocketDir d;
    const fs::path path = d.root / ".stopped.raise";
    auto l = Listener::listen(path); // never served, as by a stopped program
    ASSERT_TRUE(l.has_value()) << l.error();
    // More askers than its queue holds: the first ones connect and wait for an answer, the later
    // ones find the queue full.
    std::vector<std::future<std::pair<Answer, Seconds>>> askers;
    for (int i = 0; i < 10; ++i)
        askers.push_back(std::async(std::launch::async, [&] {
            const auto t0 = std::chrono::steady_clock::now();
            const Answer a = ask_to_raise(path, {}, std::chrono::milliseconds(1000));
            return std::pair{a, Seconds(std::chrono::steady_clock::now() - t0)};
        }));
    for (auto &f : askers) {
        const auto [answer, took] = f.get();
        EXPECT_EQ(answer, Answer::NoAnswer);
        EXPECT_GE(took.count(), 0.9);
        EXPECT_LT(took.count(), 10.0); // bounded: before, askers beyond the queue waited forever
    }
    // Now the queue is full: a stop request ends a wait for room, as it ends a wait for the answer
    // of a listener with room.
    auto fresh = Listener::listen(d.root / ".fresh.raise");
    ASSERT_TRUE(fresh.has_value()) << fresh.error();
    for (const fs::path &p : {path, d.root / ".fresh.raise"}) {
        std::atomic<bool> stop{false};
        const auto t0 = std::chrono::steady_clock::now();
        auto asked = std::async(std::launch::async, [&] {
            return ask_to_raise(
                p, [&] { return stop.load(); }, std::chrono::seconds(30));
        });
        ::usleep(200000);
        stop = true;
        EXPECT_EQ(asked.get(), Answer::Stopped) << p;
        EXPECT_LT(Seconds(std::chrono::steady_clock::now() - t0).count(), 10.0) << p;
    }
}

// The lock holder takes its lock before it listens: a second start in that gap waits for it.
TEST(RaiseRequest, ALockHolderThatListensLateIsStillReached) {
    SocketDir d;
    const fs::path nobody = d.root / ".none.raise";
    const fs::path late = d.root / ".late.raise";
    const std::vector<fs::path> paths{nobody, late};
    auto asked = std::async(std::launch::async, [&] { return ask_lock_holder_to_raise(paths); });
    ::usleep(300000);
    auto l = Listener::listen(late);
    ASSERT_TRUE(l.has_value()) << l.error();
    bool served = false;
    for (int i = 0; i < 500 && !served; ++i) {
        served = l->take_request();
        if (!served) ::usleep(10000);
    }
    EXPECT_TRUE(served);
    EXPECT_EQ(asked.get(), Answer::Raised);

    // Nobody ever: the whole wait, then no; a stop request ends that wait at once.
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ask_lock_holder_to_raise(std::vector<fs::path>{nobody}, {}, std::chrono::milliseconds(400)),
              Answer::NobodyListens);
    EXPECT_GE(Seconds(std::chrono::steady_clock::now() - t0).count(), 0.35);
    std::atomic<bool> stop{false};
    t0 = std::chrono::steady_clock::now();
    auto stopped = std::async(std::launch::async, [&] {
        return ask_lock_holder_to_raise(
            std::vector<fs::path>{nobody}, [&] { return stop.load(); }, std::chrono::seconds(30));
    });
    ::usleep(200000);
    stop = true;
    EXPECT_EQ(stopped.get(), Answer::Stopped);
    EXPECT_LT(Seconds(std::chrono::steady_clock::now() - t0).count(), 10.0);
}

// An abstract name: the lock that needs no folder. One listener holds it, and nobody once it goes.
TEST(RaiseRequest, AnAbstractNameIsHeldByOneListenerAndGoesWithIt) {
    SocketDir d;
    const std::string name = "orvu-test/" + std::to_string(::getpid()) + "/held";
    {
        auto l = Listener::listen_abstract(name);
        ASSERT_TRUE(l.has_value()) << l.error().text;
        const auto again = Listener::listen_abstract(name);
        ASSERT_FALSE(again.has_value());
        EXPECT_TRUE(again.error().in_use);

        auto asked = std::async(std::launch::async, [&] { return ask_name_to_raise(name); });
        bool served = false;
        for (int i = 0; i < 500 && !served; ++i) {
            served = l->take_request();
            if (!served) ::usleep(10000);
        }
        EXPECT_TRUE(served);
        EXPECT_EQ(asked.get(), Answer::Raised);

        // It also listens on a socket file, for starts that cannot reach the name.
        auto file = Listener::listen(d.root / ".book.raise");
        ASSERT_TRUE(file.has_value()) << file.error();
        l->add(std::move(*file));
        EXPECT_TRUE(fs::exists(fs::symlink_status(d.root / ".book.raise")));
        Answer answer{};
        answer = ask_while_serving(*l, d.root / ".book.raise", served);
        EXPECT_TRUE(served);
        EXPECT_EQ(answer, Answer::Raised);
    }
    // Nothing left behind: the name is free, the socket file gone.
    EXPECT_EQ(ask_name_to_raise(name), Answer::NobodyListens);
    EXPECT_TRUE(Listener::listen_abstract(name).has_value());
    EXPECT_FALSE(fs::exists(fs::symlink_status(d.root / ".book.raise")));
    EXPECT_FALSE(Listener::listen_abstract(std::string(200, 'n')).has_value());
}

// A holder of a name that keeps its queue full shows no credentials; whose it is decides the wait:
// only this user's is waited for (a stopped instance of ours), another user's is a stranger at
// once, and one the kernel cannot name (no sock_diag) is nobody known, at once too.
TEST(RaiseRequest, AFullQueueIsWaitedForOnlyWhenItIsThisUsers) {
    const std::string name = "orvu-test/" + std::to_string(::getpid()) + "/full";
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path + 1, name.data(), name.size());
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    const int holder = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(holder, reinterpret_cast<const sockaddr *>(&addr), size), 0);
    ASSERT_EQ(::listen(holder, 0), 0);
    std::vector<int> fillers;
    for (bool full = false; !full && fillers.size() < 16;) {
        fillers.push_back(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0));
        full = ::connect(fillers.back(), reinterpret_cast<const sockaddr *>(&addr), size) != 0 &&
               errno == EAGAIN;
    }
    ASSERT_EQ(errno, EAGAIN) << "the queue did not fill";

    const unsigned me = ::geteuid();
    const struct {
        std::optional<unsigned> owner; // what the kernel tells
        Answer answer;
        bool waits;
    } cases[] = {
        {std::nullopt, Answer::Unknown, false},
        {me + 1, Answer::Stranger, false},
        {me, Answer::NoAnswer, true},
    };
    for (const auto &c : cases) {
        int lookups = 0;
        const auto t0 = std::chrono::steady_clock::now();
        const Answer a =
            ask_name_to_raise(name, {}, std::chrono::milliseconds(1500), [&](std::string_view asked) {
                EXPECT_EQ(asked, name);
                ++lookups;
                return c.owner;
            });
        const Seconds took = std::chrono::steady_clock::now() - t0;
        EXPECT_EQ(a, c.answer) << c.owner.value_or(~0u);
        EXPECT_EQ(lookups, 1) << c.owner.value_or(~0u);
        if (c.waits)
            EXPECT_GE(took.count(), 1.4);
        else
            EXPECT_LT(took.count(), 1.0) << c.owner.value_or(~0u); // not the 1.5 s given
    }
    // The kernel here names this process as the holder: ours, waited for.
    EXPECT_EQ(socket_owner::of_abstract_name(name).value_or(me), me);
    for (const int fd : fillers)
        ::close(fd);
    ::close(holder);
}

// Runs `body` in a child process as user nobody; its status, or -1.
template <typename Body> int as_nobody(Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(99);
        ::_exit(body());
    }
    return pid;
}

int status_of(pid_t pid) {
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The abstract namespace has no permissions: a process of another user may sit on a name or
// connect to one. It is never sent a request nor believed, and its requests are not heard.
TEST(RaiseRequest, AnotherUsersProcessIsNeitherAskedNorHeard) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
    const std::string squatted = "orvu-test/" + std::to_string(::getpid()) + "/squatted";
    const std::string ours = "orvu-test/" + std::to_string(::getpid()) + "/ours";
    const auto address = [](const std::string &name) {
        std::pair<sockaddr_un, socklen_t> a{};
        a.first.sun_family = AF_UNIX;
        std::memcpy(a.first.sun_path + 1, name.data(), name.size());
        a.second = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        return a;
    };
    const auto sq = address(squatted);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // Sits on the name, and tells how many bytes it was sent by the first one that connects.
    const pid_t squatter = as_nobody([&] {
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (s < 0 || ::bind(s, reinterpret_cast<const sockaddr *>(&sq.first), sq.second) != 0 ||
            ::listen(s, 4) != 0)
            return 98;
        (void)!::write(ready[1], "r", 1);
        pollfd p{s, POLLIN, 0};
        if (::poll(&p, 1, 10000) != 1) return 97;
        const int c = ::accept(s, nullptr, nullptr);
        pollfd q{c, POLLIN, 0};
        char buf[16];
        const bool sent = ::poll(&q, 1, 500) == 1 && ::recv(c, buf, sizeof buf, MSG_DONTWAIT) > 0;
        return sent ? 1 : 0;
    });
    ASSERT_GT(squatter, 0);
    char r = 0;
    ASSERT_EQ(::read(ready[0], &r, 1), 1) << "the squatter could not bind";
    const auto taken = Listener::listen_abstract(squatted);
    ASSERT_FALSE(taken.has_value());
    EXPECT_TRUE(taken.error().in_use);
    EXPECT_EQ(ask_name_to_raise(squatted), Answer::Stranger);
    EXPECT_EQ(status_of(squatter), 0) << "a request went to another user's process";

    // Another user's process asks ours: not heard, not answered.
    auto l = Listener::listen_abstract(ours);
    ASSERT_TRUE(l.has_value()) << l.error().text;
    const auto to_ours = address(ours);
    const pid_t asker = as_nobody([&] {
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (s < 0 || ::connect(s, reinterpret_cast<const sockaddr *>(&to_ours.first), to_ours.second) != 0)
            return 98;
        if (::send(s, "raise\n", 6, MSG_NOSIGNAL) != 6) return 0;
        pollfd p{s, POLLIN, 0};
        char buf[8];
        return ::poll(&p, 1, 3000) == 1 && ::recv(s, buf, sizeof buf, MSG_DONTWAIT) > 0 ? 1 : 0;
    });
    bool heard = false;
    for (int i = 0; i < 100; ++i) {
        heard = l->take_request() || heard;
        ::usleep(10000);
    }
    EXPECT_EQ(status_of(asker), 0) << "another user's process was answered";
    EXPECT_FALSE(heard);
    EXPECT_EQ(socket_owner::of_abstract_name(ours), ::geteuid());
    EXPECT_EQ(socket_owner::of_abstract_name(ours + "-none"), std::nullopt);

    // One that keeps its queue full takes no connection and shows no credentials; the kernel
    // still tells whose it is, so it does not pass for a stopped instance of ours.
    const std::string jammed = "orvu-test/" + std::to_string(::getpid()) + "/jammed";
    const auto jam = address(jammed);
    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    const pid_t jammer = as_nobody([&] {
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (s < 0 || ::bind(s, reinterpret_cast<const sockaddr *>(&jam.first), jam.second) != 0 ||
            ::listen(s, 0) != 0)
            return 98;
        for (int i = 0; i < 16; ++i) {
            const int c = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (::connect(c, reinterpret_cast<const sockaddr *>(&jam.first), jam.second) != 0) break;
        }
        (void)!::write(ready[1], "r", 1);
        char c;
        (void)!::read(done[0], &c, 1);
        return 0;
    });
    ASSERT_EQ(::read(ready[0], &r, 1), 1) << "the jammer could not bind";
    const auto queue_full = [](const std::pair<sockaddr_un, socklen_t> &a) {
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        const bool full =
            ::connect(probe, reinterpret_cast<const sockaddr *>(&a.first), a.second) != 0 && errno == EAGAIN;
        ::close(probe);
        return full;
    };
    ASSERT_TRUE(queue_full(jam));
    EXPECT_EQ(socket_owner::of_abstract_name(jammed), 65534u);
    EXPECT_EQ(ask_name_to_raise(jammed, {}, std::chrono::milliseconds(500)), Answer::Stranger);
    (void)!::write(done[1], "d", 1);
    EXPECT_EQ(status_of(jammer), 0);
    // Ours with a full queue is a stopped instance: no answer.
    std::vector<int> fillers;
    for (int i = 0; i < 16; ++i) {
        fillers.push_back(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0));
        if (::connect(fillers.back(), reinterpret_cast<const sockaddr *>(&to_ours.first), to_ours.second) !=
            0)
            break;
    }
    ASSERT_TRUE(queue_full(to_ours));
    EXPECT_EQ(ask_name_to_raise(ours, {}, std::chrono::milliseconds(500)), Answer::NoAnswer);
    for (const int fd : fillers)
        ::close(fd);
    ::close(done[0]);
    ::close(done[1]);
    ::close(ready[0]);
    ::close(ready[1]);
}

} // namespace
} // namespace orvu_ui::raise_request
