#pragma once
// A second start of a single-instance program brings the running window to the front: the running
// instance listens on a unix socket, and the second start asks it there. The socket is a file
// beside the instance's lock file, or a name in Linux's abstract socket namespace: such a name
// needs no folder, lives exactly as long as its socket and is bound by one socket at a time, so
// binding it is itself a lock that the kernel lets go when its holder ends.
//
// Only the same user is served and heard: both ends check the other's credentials (an abstract
// name has no permissions, anybody on the machine may bind or connect to one), requests are a few
// bytes read with a bound and a short timeout, and a socket file is readable and writable by its
// owner only; a symbolic link (or anything but a socket of the user) at its path is never
// connected to. The folder is reached through a descriptor, so a long path still fits.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/orvu_ui/socket_owner.hpp"

namespace orvu_ui::raise_request {

// Why an abstract name could not be listened on.
struct NameFailure {
    // Another socket holds the name (of this program, or of anybody else).
    bool in_use = false;
    std::string text;
};

class Listener {
  public:
    Listener() = default; // listens to nobody
    Listener(Listener &&o) noexcept;
    Listener &operator=(Listener &&o) noexcept;
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;
    ~Listener();

    // Listens at `socket_path`. The caller holds the instance lock, so a socket left there is a
    // dead instance's and is replaced; any other file there is left alone (an error).
    static std::expected<Listener, std::string> listen(const std::filesystem::path &socket_path);
    // Binds and listens on `name` in the abstract namespace in one go, so that a name found held
    // but not listened on for more than a moment is not one of this program's.
    static std::expected<Listener, NameFailure> listen_abstract(std::string_view name);
    // Also listens where `other` listens (a socket file for starts that cannot reach the name).
    void add(Listener &&other);

    bool listening() const { return !ends_.empty(); }
    // True when a process of the same user asked, since the last call, for the window to come to
    // the front. Never waits for a connection; waits briefly for the request of one that came.
    bool take_request();

  private:
    struct End {
        int fd = -1;      // the listening socket
        int dir_fd = -1;  // a socket file's folder, to remove the file at the end
        std::string name; // the socket file's name in it
    };
    std::vector<End> ends_;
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
    // A process of another user holds the abstract name: it is neither asked nor believed.
    Stranger,
    // Somebody holds the abstract name with a full queue and the kernel does not tell whose: no
    // sign of a running instance either way.
    Unknown,
};

// Polled while waiting; true ends the wait at once (a termination signal came).
using StopRequested = std::function<bool()>;

// How long a request waits in all for the running instance's answer.
inline constexpr std::chrono::milliseconds kAnswerWait{2000};

// Asks the instance listening at the first of `socket_paths` where anybody listens to raise its
// window, and waits for its answer. Nothing blocks: the connection, the request and the answer
// all fit in `wait` together (a running instance that is stopped, hung or flooded with requests
// is no answer), and `stop` is looked at every few tens of milliseconds.
Answer ask_to_raise(std::span<const std::filesystem::path> socket_paths, const StopRequested &stop = {},
                    std::chrono::milliseconds wait = kAnswerWait);
inline Answer ask_to_raise(const std::filesystem::path &socket_path, const StopRequested &stop = {},
                           std::chrono::milliseconds wait = kAnswerWait) {
    return ask_to_raise(std::span<const std::filesystem::path>(&socket_path, 1), stop, wait);
}

// As ask_to_raise, for the instance that holds the abstract `name`. Nobody listening is asked again
// for a short grace (the holder binds and listens in one go) and then is NobodyListens: the name
// was let go meanwhile, or its holder is no instance of this program. A holder whose queue is full
// is looked up with `owner_of` at once: another user's is a Stranger and one the kernel does not
// name is Unknown, both without waiting; only this user's is waited for.
Answer ask_name_to_raise(std::string_view name, const StopRequested &stop = {},
                         std::chrono::milliseconds wait = kAnswerWait,
                         const socket_owner::Lookup &owner_of = {});

// As ask_to_raise, for an instance known to run (it holds the lock) that may not listen yet: it
// takes its lock before it opens its socket and answers only once its window is up. Until `wait`
// is over, finding nobody listening is asked again every few tens of milliseconds; NobodyListens
// comes only when the whole wait passed so.
Answer ask_lock_holder_to_raise(std::span<const std::filesystem::path> socket_paths,
                                const StopRequested &stop = {}, std::chrono::milliseconds wait = kAnswerWait);

} // namespace orvu_ui::raise_request
