#pragma once
// A second start of a single-instance program brings the running window to the front: the running
// instance listens on a unix socket beside its lock file, and the second start asks it there.
//
// Only the same user is served and heard: the socket is readable and writable by its owner only,
// both ends check the other's credentials, requests are a few bytes read with a bound and a short
// timeout, and a symbolic link (or anything but a socket of the user) at the socket's path is
// never connected to. The folder is reached through a descriptor, so a long path still fits.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace orvu_ui::raise_request {

class Listener {
  public:
    Listener() = default; // listens to nobody
    Listener(Listener&& o) noexcept;
    Listener& operator=(Listener&& o) noexcept;
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    ~Listener();

    // Listens at `socket_path`. The caller holds the instance lock, so a socket left there is a
    // dead instance's and is replaced; any other file there is left alone (an error).
    static std::expected<Listener, std::string> listen(const std::filesystem::path& socket_path);

    bool listening() const { return fd_ >= 0; }
    // True when a process of the same user asked, since the last call, for the window to come to
    // the front. Never waits for a connection; waits briefly for the request of one that came.
    bool take_request();

  private:
    int fd_ = -1;     // the listening socket
    int dir_fd_ = -1; // its folder, to remove it at the end
    std::string name_;
};

// What became of a raise request.
enum class Answer {
    // The running instance answered: its window is coming to the front.
    Raised,
    // Nobody listens at any of the paths (no socket, or one left by a dead instance).
    NobodyListens,
    // Someone listens but did not answer in time: the instance is stopped or hung.
    NoAnswer,
    // The asker was told to stop while it waited.
    Stopped,
};

// Polled while waiting; true ends the wait at once (a termination signal came).
using StopRequested = std::function<bool()>;

// How long a request waits in all for the running instance's answer.
inline constexpr std::chrono::milliseconds kAnswerWait{2000};

// Asks the instance listening at the first of `socket_paths` where anybody listens to raise its
// window, and waits for its answer. Nothing blocks: the connection, the request and the answer
// all fit in `wait` together (a running instance that is stopped, hung or flooded with requests
// is no answer), and `stop` is looked at every few tens of milliseconds.
Answer ask_to_raise(std::span<const std::filesystem::path> socket_paths, const StopRequested& stop = {},
                    std::chrono::milliseconds wait = kAnswerWait);
inline Answer ask_to_raise(const std::filesystem::path& socket_path, const StopRequested& stop = {},
                           std::chrono::milliseconds wait = kAnswerWait) {
    return ask_to_raise(std::span<const std::filesystem::path>(&socket_path, 1), stop, wait);
}

// As ask_to_raise, for an instance known to run (it holds the lock) that may not listen yet: it
// takes its lock before it opens its socket and answers only once its window is up. Until `wait`
// is over, finding nobody listening is asked again every few tens of milliseconds; NobodyListens
// comes only when the whole wait passed so.
Answer ask_lock_holder_to_raise(std::span<const std::filesystem::path> socket_paths,
                                const StopRequested& stop = {}, std::chrono::milliseconds wait = kAnswerWait);

} // namespace orvu_ui::raise_request
