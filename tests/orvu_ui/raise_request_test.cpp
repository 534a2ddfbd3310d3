// A second start asks the running instance to raise its window: the request reaches the listener
// once, nobody listening answers no, and a symbolic link or a plain file at the socket's path is
// never connected to nor replaced.
#include "platform/orvu_ui/raise_request.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>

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
bool ask_while_serving(Listener &l, const fs::path &path, bool &served) {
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
        EXPECT_TRUE(ask_while_serving(*l, path, served));
        EXPECT_TRUE(served);
        EXPECT_FALSE(l->take_request());
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    EXPECT_FALSE(ask_to_raise(path));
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
        EXPECT_FALSE(ask_to_raise(path));
        auto replaced = Listener::listen(path);
        ASSERT_TRUE(replaced.has_value()) << replaced.error();
        bool served = false;
        EXPECT_TRUE(ask_while_serving(*replaced, path, served));
        EXPECT_TRUE(served);
    }
    // A plain file stays, and nobody listens.
    { std::ofstream(path) << "mine"; }
    EXPECT_FALSE(Listener::listen(path).has_value());
    EXPECT_FALSE(ask_to_raise(path));
    fs::remove(path);
    // A symbolic link to a listening socket is not followed by the asker.
    const fs::path real = d.root / ".real.raise";
    auto l = Listener::listen(real);
    ASSERT_TRUE(l.has_value());
    fs::create_symlink(real, path);
    EXPECT_FALSE(ask_to_raise(path));
    EXPECT_FALSE(l->take_request());
}

} // namespace
} // namespace orvu_ui::raise_request
