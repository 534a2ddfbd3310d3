#pragma once
// A second start of a single-instance program brings the running window to the front: the running
// instance listens on a unix socket beside its lock file, and the second start asks it there.
//
// Only the same user is served and heard: the socket is readable and writable by its owner only,
// both ends check the other's credentials, requests are a few bytes read with a bound and a short
// timeout, and a symbolic link (or anything but a socket of the user) at the socket's path is
// never connected to. The folder is reached through a descriptor, so a long path still fits.

#include <expected>
#include <filesystem>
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

// Asks the instance listening at `socket_path` to raise its window and waits (a short while) for
// its answer. False when nobody of this user listens there.
bool ask_to_raise(const std::filesystem::path& socket_path);

} // namespace orvu_ui::raise_request
