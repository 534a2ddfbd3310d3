#include "platform/orvu_ui/raise_request.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

namespace orvu_ui::raise_request {

namespace {

constexpr std::string_view kRequest = "raise\n";
constexpr std::string_view kAnswer = "ok\n";
// How long one side waits for the other's few bytes.
constexpr int kWaitMs = 2000;
// The running program reads a request inside its frame: a second start writes it right after
// connecting, so a short wait is plenty, and a client that connects and stays silent cannot
// hold the window for long.
constexpr int kListenerWaitMs = 50;
// Connections served per call: a flood cannot hold the window loop.
constexpr int kMaxPerCall = 4;

// The socket's address through the folder's descriptor: short whatever the folder's path.
std::optional<sockaddr_un> address_in(int dir_fd, const std::string& name) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = "/proc/self/fd/" + std::to_string(dir_fd) + "/" + name;
    if (path.size() >= sizeof(addr.sun_path))
        return std::nullopt;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return addr;
}

int open_folder(const std::filesystem::path& socket_path) {
    const std::filesystem::path folder = socket_path.has_parent_path() ? socket_path.parent_path() : ".";
    return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

bool peer_is_this_user(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred &&
           cred.uid == ::geteuid();
}

// Reads at most `limit` bytes, waiting at most `wait_ms` in all for them to arrive.
std::string read_bounded(int fd, std::size_t limit, int wait_ms) {
    std::string got;
    char buf[16];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (got.size() < limit) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            break;
        const ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit - got.size()));
        if (n <= 0)
            break;
        got.append(buf, static_cast<std::size_t>(n));
        if (got.back() == '\n')
            break;
    }
    return got;
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace

Listener::Listener(Listener&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)), dir_fd_(std::exchange(o.dir_fd_, -1)), name_(std::move(o.name_)) {}

Listener& Listener::operator=(Listener&& o) noexcept {
    if (this != &o) {
        Listener gone(std::move(*this));
        fd_ = std::exchange(o.fd_, -1);
        dir_fd_ = std::exchange(o.dir_fd_, -1);
        name_ = std::move(o.name_);
    }
    return *this;
}

Listener::~Listener() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlinkat(dir_fd_, name_.c_str(), 0);
    }
    if (dir_fd_ >= 0)
        ::close(dir_fd_);
}

std::expected<Listener, std::string> Listener::listen(const std::filesystem::path& socket_path) {
    Listener l;
    l.name_ = socket_path.filename().string();
    l.dir_fd_ = open_folder(socket_path);
    if (l.dir_fd_ < 0)
        return std::unexpected(std::string(std::strerror(errno)));
    struct stat st {};
    if (::fstatat(l.dir_fd_, l.name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISSOCK(st.st_mode) && !S_ISLNK(st.st_mode))
            return std::unexpected(socket_path.string() + " is in the way");
        ::unlinkat(l.dir_fd_, l.name_.c_str(), 0);
    }
    const auto addr = address_in(l.dir_fd_, l.name_);
    if (!addr)
        return std::unexpected(std::string("socket name too long"));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return std::unexpected(std::string(std::strerror(errno)));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0) {
        const int err = errno;
        ::close(fd);
        return std::unexpected(std::string(std::strerror(err)));
    }
    l.fd_ = fd; // from here on the socket file is ours to remove
    // Connecting needs write permission on the socket: the owner's only.
    if (::fchmodat(l.dir_fd_, l.name_.c_str(), 0600, 0) != 0 || ::listen(fd, kMaxPerCall) != 0)
        return std::unexpected(std::string(std::strerror(errno)));
    return l;
}

bool Listener::take_request() {
    bool asked = false;
    for (int i = 0; fd_ >= 0 && i < kMaxPerCall; ++i) {
        const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            break;
        if (peer_is_this_user(c) && read_bounded(c, kRequest.size(), kListenerWaitMs) == kRequest) {
            asked = true;
            write_all(c, kAnswer);
        }
        ::close(c);
    }
    return asked;
}

bool ask_to_raise(const std::filesystem::path& socket_path) {
    const int dir_fd = open_folder(socket_path);
    if (dir_fd < 0)
        return false;
    const std::string name = socket_path.filename().string();
    struct stat st {};
    const auto addr = address_in(dir_fd, name);
    const bool usable = addr && ::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid();
    const int fd = usable ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    bool answered = false;
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) == 0 &&
        peer_is_this_user(fd)) {
        write_all(fd, kRequest);
        answered = read_bounded(fd, kAnswer.size(), kWaitMs) == kAnswer;
    }
    if (fd >= 0)
        ::close(fd);
    ::close(dir_fd);
    return answered;
}

} // namespace orvu_ui::raise_request
