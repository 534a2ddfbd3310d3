#include "platform/orvu_ui/raise_request.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/orvu_ui/socket_owner.hpp"

namespace orvu_ui::raise_request {

namespace {

constexpr std::string_view kRequest = "raise\n";
constexpr std::string_view kAnswer = "ok\n";
// The running program reads a request inside its frame: a second start writes it right after
// connecting, so a short wait is plenty, and a client that connects and stays silent cannot
// hold the window for long.
constexpr int kListenerWaitMs = 50;
// Connections served per call: a flood cannot hold the window loop.
constexpr int kMaxPerCall = 4;
// How long an abstract name held but not listened on may be one of ours: they bind and listen one
// right after the other.
constexpr int kListenGraceMs = 200;

struct Address {
    sockaddr_un addr{};
    socklen_t size = sizeof addr;
    const sockaddr *get() const { return reinterpret_cast<const sockaddr *>(&addr); }
};

// The socket's address through the folder's descriptor: short whatever the folder's path.
std::optional<Address> address_in(int dir_fd, const std::string &name) {
    Address a;
    a.addr.sun_family = AF_UNIX;
    const std::string path = "/proc/self/fd/" + std::to_string(dir_fd) + "/" + name;
    if (path.size() >= sizeof(a.addr.sun_path)) return std::nullopt;
    std::memcpy(a.addr.sun_path, path.c_str(), path.size() + 1);
    return a;
}

// An abstract name: a leading zero byte, then the name's bytes and nothing else (the length,
// not a terminator, ends it).
std::optional<Address> abstract_address(std::string_view name) {
    Address a;
    a.addr.sun_family = AF_UNIX;
    if (name.empty() || name.size() + 1 > sizeof(a.addr.sun_path)) return std::nullopt;
    a.addr.sun_path[0] = '\0';
    std::memcpy(a.addr.sun_path + 1, name.data(), name.size());
    a.size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return a;
}

int open_folder(const std::filesystem::path &socket_path) {
    const std::filesystem::path folder = socket_path.has_parent_path() ? socket_path.parent_path() : ".";
    return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

bool peer_is_this_user(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred &&
           cred.uid == ::geteuid();
}

using Clock = std::chrono::steady_clock;

// How often a waiting asker looks whether it was told to stop.
constexpr int kSliceMs = 25;

// The wait left until `deadline`, cut to one slice; 0 once it has passed.
int slice_until(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, kSliceMs));
}

enum class Waited { Ready, TimedOut, Stopped };

// Waits until `fd` has one of `events` (or, with no descriptor, for one slice), until `deadline`
// at the latest, looking at `stop` before every slice. A signal only cuts a slice short.
Waited wait_for(int fd, short events, Clock::time_point deadline, const StopRequested &stop) {
    for (;;) {
        if (stop && stop()) return Waited::Stopped;
        const int ms = slice_until(deadline);
        if (ms <= 0) return Waited::TimedOut;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, fd >= 0 ? 1 : 0, ms);
        if (n > 0 || (fd < 0 && n == 0)) return Waited::Ready;
    }
}

// Reads at most `limit` bytes, until a line feed, `deadline` or `stop`; none when stopped.
std::optional<std::string> read_bounded(int fd, std::size_t limit, Clock::time_point deadline,
                                        const StopRequested &stop = {}) {
    std::string got;
    char buf[16];
    while (got.size() < limit) {
        const Waited w = wait_for(fd, POLLIN, deadline, stop);
        if (w == Waited::Stopped) return std::nullopt;
        if (w == Waited::TimedOut) break;
        const ssize_t n = ::recv(fd, buf, std::min(sizeof buf, limit - got.size()), MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
        if (got.back() == '\n') break;
    }
    return got;
}

// Sends all of `bytes` unless the peer goes, `deadline` passes or `stop`; true when all went.
bool send_bounded(int fd, std::string_view bytes, Clock::time_point deadline,
                  const StopRequested &stop = {}) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EINTR) ||
            wait_for(fd, POLLOUT, deadline, stop) != Waited::Ready)
            return false;
    }
    return true;
}

enum class Reached { Connected, Nobody, Busy, GaveUp, Stopped };

// Whether to stop trying at once a listener found with a full queue; empty keeps trying.
using GiveUpWhenFull = std::function<bool()>;

// Connects without blocking. A listener whose queue is full (its program stopped or hung) refuses
// at once with EAGAIN: it is tried again every slice until `deadline`, unless `give_up` says not to.
Reached connect_until(int fd, const Address &addr, Clock::time_point deadline, const StopRequested &stop,
                      const GiveUpWhenFull &give_up) {
    for (;;) {
        if (::connect(fd, addr.get(), addr.size) == 0) return Reached::Connected;
        const int err = errno;
        if (err == EISCONN) return Reached::Connected;
        if (err == EINPROGRESS || err == EALREADY) {
            const Waited w = wait_for(fd, POLLOUT, deadline, stop);
            if (w != Waited::Ready) return w == Waited::Stopped ? Reached::Stopped : Reached::Busy;
            int so_error = 0;
            socklen_t len = sizeof so_error;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &len) != 0) return Reached::Nobody;
            if (so_error == 0) return Reached::Connected;
            if (so_error != EAGAIN) return Reached::Nobody;
            if (give_up && give_up()) return Reached::GaveUp;
            continue;
        }
        if (err != EAGAIN && err != EINTR)
            return Reached::Nobody; // no socket there, or one left by a dead program
        if (err == EAGAIN && give_up && give_up()) return Reached::GaveUp;
        const Waited w = wait_for(-1, 0, deadline, stop);
        if (w != Waited::Ready) return w == Waited::Stopped ? Reached::Stopped : Reached::Busy;
    }
}

// Connects to `addr` and asks whoever listens there, if it is a process of this user. A listener
// with a full queue that `give_up` lets go is Unknown.
Answer ask_at(const Address &addr, Clock::time_point deadline, const StopRequested &stop,
              const GiveUpWhenFull &give_up = {}) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return Answer::NobodyListens;
    Answer answer = Answer::NobodyListens;
    switch (connect_until(fd, addr, deadline, stop, give_up)) {
    case Reached::Nobody:
        break;
    case Reached::Busy:
        answer = Answer::NoAnswer;
        break;
    case Reached::GaveUp:
        answer = Answer::Unknown;
        break;
    case Reached::Stopped:
        answer = Answer::Stopped;
        break;
    case Reached::Connected:
        // Nothing is sent to another user's process: it learns nothing and is not believed.
        if (!peer_is_this_user(fd)) {
            answer = Answer::Stranger;
            break;
        }
        answer = Answer::NoAnswer;
        if (!send_bounded(fd, kRequest, deadline, stop)) {
            if (stop && stop()) answer = Answer::Stopped;
            break;
        }
        const auto got = read_bounded(fd, kAnswer.size(), deadline, stop);
        answer = !got ? Answer::Stopped : *got == kAnswer ? Answer::Raised : Answer::NoAnswer;
        break;
    }
    ::close(fd);
    return answer;
}

Answer ask_one(const std::filesystem::path &socket_path, Clock::time_point deadline,
               const StopRequested &stop) {
    const int dir_fd = open_folder(socket_path);
    if (dir_fd < 0) return Answer::NobodyListens;
    const std::string name = socket_path.filename().string();
    struct stat st {};
    const auto addr = address_in(dir_fd, name);
    const bool usable = addr && ::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid();
    Answer answer = usable ? ask_at(*addr, deadline, stop) : Answer::NobodyListens;
    ::close(dir_fd);
    // A socket file of this user held by another user's process is nobody of ours.
    return answer == Answer::Stranger ? Answer::NobodyListens : answer;
}

int listening_socket(const Address &addr, int &err) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    if (::bind(fd, addr.get(), addr.size) != 0) {
        err = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

Listener::Listener(Listener &&o) noexcept : ends_(std::exchange(o.ends_, {})) {}

Listener &Listener::operator=(Listener &&o) noexcept {
    if (this != &o) {
        Listener gone(std::move(*this));
        ends_ = std::exchange(o.ends_, {});
    }
    return *this;
}

Listener::~Listener() {
    for (const End &e : ends_) {
        if (e.fd >= 0) {
            ::close(e.fd);
            if (e.dir_fd >= 0) ::unlinkat(e.dir_fd, e.name.c_str(), 0);
        }
        if (e.dir_fd >= 0) ::close(e.dir_fd);
    }
}

void Listener::add(Listener &&other) {
    for (End &e : other.ends_)
        ends_.push_back(std::exchange(e, End{}));
    other.ends_.clear();
}

std::expected<Listener, std::string> Listener::listen(const std::filesystem::path &socket_path) {
    Listener l;
    End &e = l.ends_.emplace_back();
    e.name = socket_path.filename().string();
    e.dir_fd = open_folder(socket_path);
    if (e.dir_fd < 0) return std::unexpected(std::string(std::strerror(errno)));
    struct stat st {};
    if (::fstatat(e.dir_fd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISSOCK(st.st_mode) && !S_ISLNK(st.st_mode))
            return std::unexpected(socket_path.string() + " is in the way");
        ::unlinkat(e.dir_fd, e.name.c_str(), 0);
    }
    const auto addr = address_in(e.dir_fd, e.name);
    if (!addr) return std::unexpected(std::string("socket name too long"));
    int err = 0;
    e.fd = listening_socket(*addr, err);
    if (e.fd < 0) return std::unexpected(std::string(std::strerror(err)));
    // From here on the socket file is ours to remove. Connecting needs write permission on the
    // socket: the owner's only.
    if (::fchmodat(e.dir_fd, e.name.c_str(), 0600, 0) != 0 || ::listen(e.fd, kMaxPerCall) != 0)
        return std::unexpected(std::string(std::strerror(errno)));
    return l;
}

std::expected<Listener, NameFailure> Listener::listen_abstract(std::string_view name) {
    const auto addr = abstract_address(name);
    if (!addr) return std::unexpected(NameFailure{false, "socket name too long"});
    Listener l;
    int err = 0;
    const int fd = listening_socket(*addr, err);
    if (fd < 0) return std::unexpected(NameFailure{err == EADDRINUSE, std::strerror(err)});
    l.ends_.push_back(End{fd, -1, {}});
    if (::listen(fd, kMaxPerCall) != 0) return std::unexpected(NameFailure{false, std::strerror(errno)});
    return l;
}

bool Listener::take_request() {
    bool asked = false;
    for (const End &e : ends_) {
        for (int i = 0; e.fd >= 0 && i < kMaxPerCall; ++i) {
            const int c = ::accept4(e.fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) break;
            const auto deadline = Clock::now() + std::chrono::milliseconds(kListenerWaitMs);
            if (peer_is_this_user(c) && read_bounded(c, kRequest.size(), deadline) == kRequest) {
                asked = true;
                send_bounded(c, kAnswer, deadline);
            }
            ::close(c);
        }
    }
    return asked;
}

Answer ask_to_raise(std::span<const std::filesystem::path> socket_paths, const StopRequested &stop,
                    std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    for (const auto &path : socket_paths) {
        const Answer answer = ask_one(path, deadline, stop);
        if (answer != Answer::NobodyListens) return answer;
    }
    return Answer::NobodyListens;
}

// One slice's pause between two rounds of asking a holder that does not listen yet; the answer
// that ends the asking when the wait is over or a stop came.
static std::optional<Answer> pause_before_asking_again(Clock::time_point until, const StopRequested &stop) {
    switch (wait_for(-1, 0, until, stop)) {
    case Waited::Ready:
        return std::nullopt;
    case Waited::Stopped:
        return Answer::Stopped;
    case Waited::TimedOut:
        break;
    }
    return Answer::NobodyListens;
}

Answer ask_name_to_raise(std::string_view name, const StopRequested &stop, std::chrono::milliseconds wait,
                         const socket_owner::Lookup &owner_of) {
    const auto addr = abstract_address(name);
    if (!addr) return Answer::NobodyListens;
    const auto start = Clock::now();
    const auto deadline = start + wait;
    const auto grace = std::min(deadline, start + std::chrono::milliseconds(kListenGraceMs));
    for (;;) {
        // A full queue shows no credentials: the kernel tells whose it is, if it can. Only this
        // user's is worth the wait; anybody else's, or nobody's known, is no instance of ours.
        std::optional<std::optional<unsigned>> owner;
        const auto not_ours = [&] {
            if (!owner) owner = owner_of ? owner_of(name) : socket_owner::of_abstract_name(name);
            return *owner != ::geteuid();
        };
        const Answer answer = ask_at(*addr, deadline, stop, not_ours);
        if (answer == Answer::Unknown) return *owner ? Answer::Stranger : Answer::Unknown;
        if (answer != Answer::NobodyListens) return answer;
        if (const auto over = pause_before_asking_again(grace, stop)) return *over;
    }
}

Answer ask_lock_holder_to_raise(std::span<const std::filesystem::path> socket_paths,
                                const StopRequested &stop, std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    for (;;) {
        for (const auto &path : socket_paths) {
            const Answer answer = ask_one(path, deadline, stop);
            if (answer != Answer::NobodyListens) return answer;
        }
        if (const auto over = pause_before_asking_again(deadline, stop)) return *over;
    }
}

} // namespace orvu_ui::raise_request
