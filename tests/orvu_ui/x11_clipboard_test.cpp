// The system clipboard reading another program's text over X11, against xclip on a private Xvfb
// (CTest orvu_ui.x11_clipboard starts both; elsewhere the test skips).
#include <SDL.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/orvu_ui/text_selection.hpp"
#include "platform/orvu_ui/x11_clipboard.hpp"

extern char** environ;

namespace {

using orvu_ui::text_selection::ClipboardText;
using orvu_ui::text_selection::kMaxClipboardBytes;

// xclip holding `text` on the clipboard until it is dropped.
class Holder {
  public:
    explicit Holder(const std::string& text) {
        path_ = testing::TempDir() + "x11_clipboard_test.txt";
        std::ofstream(path_, std::ios::binary) << text;
        const char* argv[] = {"xclip", "-i", "-selection", "clipboard", "-quiet", path_.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, "xclip", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    ~Holder() {
        if (pid_ > 0) {
            kill(pid_, SIGCONT);
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        std::remove(path_.c_str());
    }
    bool running() const { return pid_ > 0; }
    void stop() { kill(pid_, SIGSTOP); }

  private:
    std::string path_;
    pid_t pid_ = -1;
};

class X11Clipboard : public testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("ORVU_X11_CLIPBOARD_TEST"))
            GTEST_SKIP() << "runs on a private Xvfb with xclip (CTest orvu_ui.x11_clipboard)";
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("clipboard", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        clipboard_ = orvu_ui::x11_clipboard::system_clipboard(window_);
    }
    void TearDown() override {
        clipboard_.reset();
        if (window_)
            SDL_DestroyWindow(window_);
        SDL_Quit();
    }
    ClipboardText read() { return clipboard_->text(kMaxClipboardBytes); }

    SDL_Window* window_ = nullptr;
    std::shared_ptr<orvu_ui::text_selection::ClipboardBackend> clipboard_;
};

std::string text_of(std::size_t bytes) {
    std::string s;
    s.reserve(bytes);
    for (std::size_t i = 0; s.size() < bytes; ++i)
        s += "line " + std::to_string(i) + "\tfield\n";
    s.resize(bytes);
    return s;
}

TEST_F(X11Clipboard, ReadsLargeTextsWholeUpToTheLimit) {
    for (const std::size_t size : {std::size_t{5}, std::size_t{1153434}, std::size_t{4} << 20, kMaxClipboardBytes}) {
        SCOPED_TRACE(size);
        const std::string text = text_of(size);
        Holder holder(text);
        ASSERT_TRUE(holder.running());
        const ClipboardText got = read();
        EXPECT_FALSE(got.too_large);
        EXPECT_EQ(got.failure, std::nullopt);
        ASSERT_TRUE(got.text.has_value());
        EXPECT_EQ(got.text->size(), text.size());
        EXPECT_TRUE(*got.text == text);
    }
}

TEST_F(X11Clipboard, OverTheLimitEmptyAndSilentHolders) {
    {
        Holder holder(text_of(std::size_t{17} << 20));
        const ClipboardText got = read();
        EXPECT_TRUE(got.too_large);
        EXPECT_EQ(got.text, std::nullopt);
        EXPECT_EQ(got.failure, std::nullopt);
    }
    // Nobody holds the clipboard (the holder above is gone): empty, and no failure.
    {
        const ClipboardText got = read();
        EXPECT_EQ(got.text, std::nullopt);
        EXPECT_FALSE(got.too_large);
        EXPECT_EQ(got.failure, std::nullopt);
    }
    // A holder that never answers costs about 2 seconds and says so.
    {
        Holder holder("never sent");
        holder.stop();
        const auto start = std::chrono::steady_clock::now();
        const ClipboardText got = read();
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(got.text, std::nullopt);
        EXPECT_EQ(got.failure, "the program holding it did not answer within 2 seconds");
        EXPECT_LT(waited, std::chrono::seconds(4));
        // Asked again at once (a held Control+V), it is not waited on a second time.
        const auto again = std::chrono::steady_clock::now();
        EXPECT_EQ(read().failure, got.failure);
        EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(500));
        // Another holder taking the clipboard over is asked, whatever the last one did.
        Holder other("answered");
        EXPECT_EQ(read().text, "answered");
    }
    // Our own text comes back through SDL, unchanged.
    clipboard_->set_text("ours\tand only ours");
    EXPECT_EQ(read().text, "ours\tand only ours");
}

} // namespace
