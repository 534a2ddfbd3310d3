// The system clipboard reading another program's text over X11, against xclip on a private Xvfb
// (CTest orvu_ui.x11_clipboard starts both; elsewhere the test skips).
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/orvu_ui/text_selection.hpp"
#include "platform/orvu_ui/x11_clipboard.hpp"
#include "platform/orvu_ui/x11_selection_reader.hpp"

// After gtest, whose names Xlib's macros would take.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

extern char **environ;

namespace {

using orvu_ui::text_selection::ClipboardText;
using orvu_ui::text_selection::kMaxClipboardBytes;

// xclip holding `text` on the clipboard until it is dropped; given a `target`, it holds the text as
// that type only (and gives it as that type whatever it is asked for).
class Holder {
  public:
    explicit Holder(const std::string &text, const std::string &target = {}) {
        // A name of its own: other runs of this test may share the folder.
        std::string name = testing::TempDir() + "x11_clipboard_test_XXXXXX";
        const int fd = mkstemp(name.data());
        if (fd >= 0) close(fd);
        path_ = name;
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
        std::vector<const char *> argv = {"xclip", "-i", "-selection", "clipboard", "-quiet"};
        if (!target.empty()) {
            argv.push_back("-t");
            argv.push_back(target.c_str());
        }
        argv.push_back(path_.c_str());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, "xclip", &actions, nullptr, const_cast<char **>(argv.data()), environ) != 0)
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

// A holder of our own that hands its text over in parts, each written as two changes of the
// property (as a holder appending to it does): the reader may see a notice for a change it has
// already taken with the one before. Each part is of the type given for it (UTF8_STRING when none
// is), and is written `pause` after it was asked for.
class SplitPartsHolder {
  public:
    explicit SplitPartsHolder(std::vector<std::string> parts, std::vector<std::string> types = {},
                              std::chrono::milliseconds pause = {})
        : parts_(std::move(parts)), types_(std::move(types)), pause_(pause) {
        // A part may go to a window the reader already gave up: not the end of the test.
        previous_handler_ = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
        d_ = XOpenDisplay(nullptr);
        if (!d_) return;
        w_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(d_, XInternAtom(d_, "CLIPBOARD", False), w_, CurrentTime);
        XSync(d_, False);
        thread_ = std::thread([this] { serve(); });
    }
    ~SplitPartsHolder() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (d_) XCloseDisplay(d_);
        XSetErrorHandler(previous_handler_);
    }
    bool running() const { return d_ != nullptr; }

  private:
    void append(Window r, Atom p, std::string_view bytes, const std::string &type = "UTF8_STRING") {
        XChangeProperty(d_, r, p, XInternAtom(d_, type.c_str(), False), 8, PropModeAppend,
                        reinterpret_cast<const unsigned char *>(bytes.data()),
                        static_cast<int>(bytes.size()));
    }
    bool absent(Window r, Atom p) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        XGetWindowProperty(d_, r, p, 0, 0, False, AnyPropertyType, &type, &format, &items, &after, &data);
        if (data) XFree(data);
        return type == None;
    }
    void serve() {
        Window r = None;
        Atom p = None;
        std::size_t next = 0;
        bool ended = false;
        while (!stop_) {
            if (XPending(d_) == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            XEvent ev;
            XNextEvent(d_, &ev);
            if (ev.type == SelectionRequest) {
                r = ev.xselectionrequest.requestor;
                p = ev.xselectionrequest.property;
                XSelectInput(d_, r, PropertyChangeMask);
                long size = 0;
                for (const auto &part : parts_)
                    size += static_cast<long>(part.size());
                XChangeProperty(d_, r, p, XInternAtom(d_, "INCR", False), 32, PropModeReplace,
                                reinterpret_cast<const unsigned char *>(&size), 1);
                XEvent answer{};
                answer.xselection.type = SelectionNotify;
                answer.xselection.requestor = r;
                answer.xselection.selection = ev.xselectionrequest.selection;
                answer.xselection.target = ev.xselectionrequest.target;
                answer.xselection.property = p;
                answer.xselection.time = ev.xselectionrequest.time;
                XSendEvent(d_, r, False, 0, &answer);
                XFlush(d_);
            } else if (ev.type == PropertyNotify && ev.xproperty.window == r && ev.xproperty.atom == p &&
                       ev.xproperty.state == PropertyDelete && !ended && absent(r, p)) {
                std::this_thread::sleep_for(pause_);
                if (next < parts_.size()) {
                    const std::string type = next < types_.size() ? types_[next] : "UTF8_STRING";
                    const std::string_view part = parts_[next++];
                    append(r, p, part.substr(0, part.size() / 2), type);
                    append(r, p, part.substr(part.size() / 2), type);
                } else {
                    append(r, p, {}); // the empty part ends it
                    ended = true;
                }
                XFlush(d_);
            }
        }
    }

    std::vector<std::string> parts_;
    std::vector<std::string> types_;
    std::chrono::milliseconds pause_;
    XErrorHandler previous_handler_ = nullptr;
    Display *d_ = nullptr;
    Window w_ = None;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A holder of our own that answers every request in one way that a broken program might.
class BrokenHolder {
  public:
    enum class Way {
        DestroyRequestor, // destroys the asking window and never answers
        KillRequestor,    // has the server close the asking program's connection
        EmptyText,        // gives an empty text
        HugeAnnouncement, // announces a transfer in parts with a 48 MB announcement, sends no part
        Silent,           // never answers
        Text,             // gives "answered" as UTF8_STRING
        OnlyLatin1,       // refuses UTF8_STRING, gives "caf\xE9" as STRING
        RefuseAll,        // refuses every request
        NoProperty,       // answers naming the property without writing it
        LateProperty,     // answers naming the property, and writes it 300 ms later
        OtherProperty,    // writes the text into another property, and answers naming ours
        NamesOther,       // writes the text into another property, and answers naming that one
        LateNotice,       // writes "answered" at once, and answers 600 ms later, one request at a time
        StrayNotices,     // first sends notices of the kind a late answer to another request is,
                          // then gives "answered"
    };
    static constexpr std::uint32_t kAnnouncedBytes = 48u << 20;

    explicit BrokenHolder(Way way) : way_(way) {
        if (way == Way::HugeAnnouncement)
            slice_.assign(std::size_t{3} << 20, 1); // 12 MB, resident from now on
        // Its answers may go to a window the reader already gave up: not the end of the test.
        previous_handler_ = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
        d_ = XOpenDisplay(nullptr);
        if (!d_) return;
        w_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(d_, XInternAtom(d_, "CLIPBOARD", False), w_, CurrentTime);
        XSync(d_, False);
        thread_ = std::thread([this] { serve(); });
    }
    ~BrokenHolder() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (d_) XCloseDisplay(d_);
        XSetErrorHandler(previous_handler_);
    }
    bool running() const { return d_ != nullptr; }
    // Takes the clipboard again with the same window, answering in `way` from then on.
    void retake(Way way) {
        way_ = way;
        retake_ = true;
        while (retake_)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // How long the server took to take the last announcement.
    int announce_ms() const { return announce_ms_; }
    // How many requests for the clipboard came.
    int requests() const { return requests_; }

  private:
    void answer(const XSelectionRequestEvent &req) {
        XEvent ev{};
        ev.xselection.type = SelectionNotify;
        ev.xselection.requestor = req.requestor;
        ev.xselection.selection = req.selection;
        ev.xselection.target = req.target;
        ev.xselection.property = req.property;
        ev.xselection.time = req.time;
        XSendEvent(d_, req.requestor, False, 0, &ev);
    }
    // The announcement in requests as large as the server takes, over xcb (Xlib would take its
    // 32-bit units as longs, twice the size), from a buffer made before the read is measured.
    void announce(const XSelectionRequestEvent &req) {
        const auto start = std::chrono::steady_clock::now();
        xcb_connection_t *c = xcb_connect(nullptr, nullptr);
        const std::uint32_t incr = XInternAtom(d_, "INCR", False);
        const std::uint32_t total = kAnnouncedBytes / 4;
        for (std::uint32_t done = 0; done < total;) {
            const std::uint32_t n =
                std::min<std::uint32_t>(total - done, static_cast<std::uint32_t>(slice_.size()));
            slice_[0] = done == 0 ? kAnnouncedBytes : 0;
            xcb_change_property(c, done == 0 ? XCB_PROP_MODE_REPLACE : XCB_PROP_MODE_APPEND,
                                static_cast<std::uint32_t>(req.requestor),
                                static_cast<std::uint32_t>(req.property), incr, 32, n, slice_.data());
            done += n;
        }
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        xcb_disconnect(c);
        announce_ms_ = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count());
    }
    void put(Window w, Atom property, const char *type, std::string_view bytes) {
        XChangeProperty(d_, w, property, XInternAtom(d_, type, False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(bytes.data()),
                        static_cast<int>(bytes.size()));
    }
    void serve() {
        while (!stop_) {
            if (retake_) {
                XSetSelectionOwner(d_, XInternAtom(d_, "CLIPBOARD", False), w_, CurrentTime);
                XSync(d_, False);
                retake_ = false;
            }
            if (XPending(d_) == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            XEvent ev;
            XNextEvent(d_, &ev);
            if (ev.type != SelectionRequest) continue;
            XSelectionRequestEvent req = ev.xselectionrequest;
            ++requests_;
            const Atom other = XInternAtom(d_, "SOME_OTHER_PROPERTY", False);
            switch (way_.load()) {
            case Way::Silent:
                break;
            case Way::Text:
                put(req.requestor, req.property, "UTF8_STRING", "answered");
                answer(req);
                break;
            case Way::OnlyLatin1:
                if (req.target == XInternAtom(d_, "STRING", False))
                    put(req.requestor, req.property, "STRING", "caf\xE9");
                else
                    req.property = None;
                answer(req);
                break;
            case Way::RefuseAll:
                req.property = None;
                answer(req);
                break;
            case Way::NoProperty:
                answer(req);
                break;
            case Way::LateProperty:
                answer(req);
                XSync(d_, False);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                put(req.requestor, req.property, "UTF8_STRING", "late");
                break;
            case Way::LateNotice:
                put(req.requestor, req.property, "UTF8_STRING", "answered");
                XSync(d_, False);
                std::this_thread::sleep_for(std::chrono::milliseconds(600));
                answer(req);
                break;
            case Way::StrayNotices: {
                // An answer to an earlier request (its time), naming this request's property
                // before anything is in it; one giving no time, naming a property not asked for.
                XSelectionRequestEvent stray = req;
                stray.time = req.time - 1;
                answer(stray);
                stray.time = CurrentTime;
                stray.property = other;
                answer(stray);
                XSync(d_, False);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                put(req.requestor, req.property, "UTF8_STRING", "answered");
                answer(req);
                break;
            }
            case Way::OtherProperty:
                put(req.requestor, other, "UTF8_STRING", "elsewhere");
                answer(req);
                break;
            case Way::NamesOther:
                put(req.requestor, other, "UTF8_STRING", "elsewhere");
                req.property = other;
                answer(req);
                break;
            case Way::DestroyRequestor:
                XDestroyWindow(d_, req.requestor);
                break;
            case Way::KillRequestor:
                XKillClient(d_, req.requestor);
                break;
            case Way::EmptyText:
                XChangeProperty(d_, req.requestor, req.property, XInternAtom(d_, "UTF8_STRING", False), 8,
                                PropModeReplace, reinterpret_cast<const unsigned char *>(""), 0);
                answer(req);
                break;
            case Way::HugeAnnouncement:
                announce(req);
                answer(req);
                break;
            }
            XSync(d_, False);
        }
    }

    std::atomic<Way> way_;
    Display *d_ = nullptr;
    Window w_ = None;
    std::atomic<bool> stop_{false};
    std::atomic<bool> retake_{false};
    XErrorHandler previous_handler_ = nullptr;
    std::atomic<int> announce_ms_{0};
    std::atomic<int> requests_{0};
    std::vector<std::uint32_t> slice_;
    std::thread thread_;
};

class X11Clipboard : public testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("ORVU_X11_CLIPBOARD_TEST"))
            GTEST_SKIP() << "runs on a private Xvfb with xclip (CTest orvu_ui.x11_clipboard)";
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // Right after the last test's SDL_Quit, the display is now and then refused for a moment.
        int init = -1;
        for (int attempt = 0; attempt < 20 && init != 0; ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            init = SDL_Init(SDL_INIT_VIDEO);
        }
        ASSERT_EQ(init, 0) << SDL_GetError();
        window_ = SDL_CreateWindow("clipboard", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        clipboard_ = orvu_ui::x11_clipboard::system_clipboard(window_);
    }
    void TearDown() override {
        clipboard_.reset();
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }
    ClipboardText read() { return clipboard_->text(kMaxClipboardBytes); }

    SDL_Window *window_ = nullptr;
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
    for (const std::size_t size :
         {std::size_t{5}, std::size_t{1153434}, std::size_t{4} << 20, kMaxClipboardBytes}) {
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

TEST_F(X11Clipboard, PartsWrittenInTwoChangesArriveWhole) {
    std::vector<std::string> parts;
    std::string whole;
    for (int i = 0; i < 4; ++i) {
        parts.push_back(std::string(std::size_t{40000}, static_cast<char>('a' + i)) + std::to_string(i) +
                        "\n");
        whole += parts.back();
    }
    SplitPartsHolder holder(parts);
    ASSERT_TRUE(holder.running());
    const ClipboardText got = read();
    EXPECT_EQ(got.failure, std::nullopt);
    ASSERT_TRUE(got.text.has_value());
    EXPECT_EQ(got.text->size(), whole.size());
    EXPECT_TRUE(*got.text == whole);
}

} // namespace

namespace {

// The peak of this process's resident memory, in kB.
long peak_kb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

TEST_F(X11Clipboard, BrokenHoldersAreAnswersAndALaterHolderIsRead) {
    using Way = BrokenHolder::Way;
    // Each would have ended the process through Xlib's default error handlers. A killed connection
    // may be seen as the window destroyed with it, or as the connection closed.
    for (const Way way : {Way::DestroyRequestor, Way::KillRequestor}) {
        SCOPED_TRACE(static_cast<int>(way));
        {
            BrokenHolder holder(way);
            ASSERT_TRUE(holder.running());
            const auto start = std::chrono::steady_clock::now();
            const ClipboardText got = read();
            ASSERT_TRUE(got.failure.has_value());
            EXPECT_TRUE(
                *got.failure == "the program holding it broke off the transfer" ||
                (way == Way::KillRequestor && *got.failure == "the connection to the display was lost"))
                << *got.failure;
            EXPECT_EQ(got.text, std::nullopt);
            EXPECT_FALSE(got.held_empty);
            // Told at once, not after the answer's wait.
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        }
        Holder next("read after it");
        EXPECT_EQ(read().text, "read after it");
    }
}

TEST_F(X11Clipboard, AnEmptyTextHeldElsewhereIsToldApartFromNoHolder) {
    clipboard_->set_text("ours, older");
    BrokenHolder holder(BrokenHolder::Way::EmptyText);
    ASSERT_TRUE(holder.running());
    const ClipboardText got = read();
    EXPECT_TRUE(got.held_empty);
    EXPECT_EQ(got.text, std::nullopt);
    EXPECT_EQ(got.failure, std::nullopt);
    EXPECT_FALSE(got.too_large);
}

TEST_F(X11Clipboard, AHugeAnnouncementIsRefusedWithoutBeingRead) {
    BrokenHolder holder(BrokenHolder::Way::HugeAnnouncement);
    ASSERT_TRUE(holder.running());
    const long before = peak_kb();
    const ClipboardText got = read();
    // A server too busy to take 48 MB within the answer's 2 seconds leaves nothing to learn here.
    if (got.failure && holder.announce_ms() > 1500)
        GTEST_SKIP() << "the server took " << holder.announce_ms() << " ms to take the announcement";
    EXPECT_TRUE(got.too_large);
    EXPECT_EQ(got.text, std::nullopt);
    EXPECT_EQ(got.failure, std::nullopt);
    // Reading the announcement whole would take 48 MB more.
    EXPECT_LT(peak_kb() - before, 8 * 1024);
}

// The wait for another program's text runs on the caller's thread of choice; broken off from
// another thread, it ends at once, the holder is not taken to have failed, and the clipboard is
// read again afterwards.
TEST_F(X11Clipboard, AReadBrokenOffEndsAtOnceAndLeavesTheClipboardReadable) {
    Holder holder("never sent");
    holder.stop();
    auto started = clipboard_->begin_read(kMaxClipboardBytes);
    auto *pending = std::get_if<std::unique_ptr<orvu_ui::text_selection::PendingRead>>(&started);
    ASSERT_NE(pending, nullptr) << "a read of another program's text waits";
    ClipboardText got;
    std::thread waiting([&] { got = (*pending)->wait(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto broken = std::chrono::steady_clock::now();
    (*pending)->interrupt();
    waiting.join();
    EXPECT_LT(std::chrono::steady_clock::now() - broken, std::chrono::milliseconds(500));
    EXPECT_TRUE(got.failure);
    // Asked again, the silent holder is waited on (no failure of its own was kept).
    EXPECT_EQ(read().failure, "the program holding it did not answer within 2 seconds");
    Holder other("answered");
    EXPECT_EQ(read().text, "answered");
}

} // namespace

namespace {

// What a read gave, in one line, for comparing whole answers.
std::string answer_of(const ClipboardText &got) {
    std::string s;
    if (got.text) s += "text \"" + *got.text + "\" ";
    if (got.failure) s += "failure \"" + *got.failure + "\" ";
    if (got.too_large) s += "too large ";
    if (got.held_empty) s += "held empty ";
    if (got.not_text) s += "not text ";
    return s;
}

std::string text_answer(const std::string &text) {
    return "text \"" + text + "\" ";
}

TEST_F(X11Clipboard, TakesUtf8AndLatin1TextAndRefusesEveryOtherType) {
    const std::string not_text = "not text ";
    // xclip given a type holds its bytes as that type only, and hands them over as that type
    // whatever it is asked for; over about a megabyte it hands them over in parts.
    const std::string png = "\x89PNG\r\n\x1a\n" + std::string(64, '\0') + "IEND";
    const struct {
        const char *name;
        std::string bytes, target, expected;
    } cases[] = {
        {"UTF8_STRING", "caf\xC3\xA9", "UTF8_STRING", text_answer("caf\xC3\xA9")},
        {"STRING is Latin-1", "caf\xE9 \xA3\xBD", "STRING", text_answer("caf\xC3\xA9 \xC2\xA3\xC2\xBD")},
        {"an image", png, "image/png", not_text},
        {"an image in parts", png + std::string(std::size_t{3} << 20, 'x'), "image/png", not_text},
        {"an empty image", "", "image/png", not_text},
        {"a file list", "file:///tmp/a\n", "text/uri-list", not_text},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Holder holder(c.bytes, c.target);
        ASSERT_TRUE(holder.running());
        EXPECT_EQ(answer_of(read()), c.expected);
    }
    // A Latin-1 text in parts is made UTF-8 whole.
    {
        const std::string latin1 = std::string(std::size_t{2} << 20, 'a') + "\xE9";
        Holder holder(latin1, "STRING");
        const ClipboardText got = read();
        ASSERT_TRUE(got.text.has_value()) << answer_of(got);
        EXPECT_EQ(got.text->size(), latin1.size() + 1);
        EXPECT_EQ(got.text->substr(got.text->size() - 3), "a\xC3\xA9");
    }
    // Holders of our own: one with no UTF-8 form is asked for Latin-1; one with neither holds no
    // text.
    using Way = BrokenHolder::Way;
    for (const auto &[way, expected] :
         {std::pair{Way::OnlyLatin1, text_answer("caf\xC3\xA9")}, std::pair{Way::RefuseAll, not_text}}) {
        SCOPED_TRACE(static_cast<int>(way));
        BrokenHolder holder(way);
        ASSERT_TRUE(holder.running());
        EXPECT_EQ(answer_of(read()), expected);
    }
}

TEST_F(X11Clipboard, EveryPartOfATransferInPartsIsChecked) {
    const std::vector<std::string> parts = {std::string(40000, 'a'), std::string(40000, 'b'),
                                            std::string(40000, 'c')};
    const std::string malformed = "failure \"the program holding it gave it in a form that is not text\" ";
    const struct {
        const char *name;
        std::vector<std::string> types;
        std::string expected;
    } cases[] = {
        {"all Latin-1", {"STRING", "STRING", "STRING"}, text_answer(parts[0] + parts[1] + parts[2])},
        {"an image part after text", {"UTF8_STRING", "image/png", "UTF8_STRING"}, "not text "},
        {"an image from the first part", {"image/png", "image/png", "image/png"}, "not text "},
        {"Latin-1 after UTF-8", {"UTF8_STRING", "STRING", "UTF8_STRING"}, malformed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SplitPartsHolder holder(parts, c.types);
        ASSERT_TRUE(holder.running());
        EXPECT_EQ(answer_of(read()), c.expected);
    }
}

TEST_F(X11Clipboard, AnAnswerWithoutItsPropertyIsAFailureNotAnEmptyClipboard) {
    using Way = BrokenHolder::Way;
    const std::string failure = "failure \"the program holding it answered without handing the text over\" ";
    for (const Way way : {Way::NoProperty, Way::LateProperty, Way::OtherProperty, Way::NamesOther}) {
        SCOPED_TRACE(static_cast<int>(way));
        clipboard_->set_text("ours, older");
        BrokenHolder holder(way);
        ASSERT_TRUE(holder.running());
        EXPECT_EQ(answer_of(read()), failure);
    }
    // An empty text is a property of length 0.
    BrokenHolder holder(Way::EmptyText);
    EXPECT_EQ(answer_of(read()), "held empty ");
}

TEST_F(X11Clipboard, ATransferInPartsReachingItsLimitSaysItTookTooLong) {
    // A part every 1.5 s: each comes within the 2 s a part may take, the whole not within 8 s.
    SplitPartsHolder holder(std::vector<std::string>(8, std::string(1000, 'p')), {},
                            std::chrono::milliseconds(1500));
    ASSERT_TRUE(holder.running());
    EXPECT_EQ(answer_of(read()),
              "failure \"the program holding it took more than 8 seconds to hand it over\" ");
}

TEST_F(X11Clipboard, AFailureIsForgottenOnceTheClipboardChangesHands) {
    using Way = BrokenHolder::Way;
    const std::string silent = "failure \"the program holding it did not answer within 2 seconds\" ";
    {
        BrokenHolder holder(Way::Silent);
        ASSERT_TRUE(holder.running());
        EXPECT_EQ(answer_of(read()), silent);
        // Not asked again while it holds the clipboard as it did...
        const auto again = std::chrono::steady_clock::now();
        EXPECT_EQ(answer_of(read()), silent);
        EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(500));
        // ... but the same window taking the clipboard again is a new holder, asked at once.
        holder.retake(Way::Text);
        EXPECT_EQ(answer_of(read()), text_answer("answered"));
        holder.retake(Way::Silent);
        EXPECT_EQ(answer_of(read()), silent);
    }
    // A holder whose window is gone: the next program (whose window may be given its id) is asked.
    BrokenHolder next(Way::Text);
    EXPECT_EQ(answer_of(read()), text_answer("answered"));
}

TEST_F(X11Clipboard, OurTextStandsOnlyWhileWeHoldTheClipboard) {
    clipboard_->set_text("ours");
    EXPECT_EQ(answer_of(read()), text_answer("ours"));
    {
        Holder holder("theirs");
        EXPECT_EQ(answer_of(read()), text_answer("theirs"));
    }
    // They ended and nobody holds it (once the server has seen them go): empty, and not ours to
    // stand in.
    if (Display *d = XOpenDisplay(nullptr)) {
        for (int i = 0; i < 200 && XGetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False)) != None; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        XCloseDisplay(d);
    }
    EXPECT_EQ(answer_of(read()), "held empty ");
    clipboard_->set_text("ours again");
    EXPECT_EQ(answer_of(read()), text_answer("ours again"));
}

// A break that comes just as a read ends finds no wait to end: the reader is over all the same,
// so its owner opens a new one rather than asking the shut connection who holds the clipboard
// (which answers nobody).
TEST_F(X11Clipboard, AReaderBrokenOffBetweenReadsIsLost) {
    Holder holder("held");
    const char *display = std::getenv("DISPLAY");
    ASSERT_NE(display, nullptr);
    auto reader = orvu_ui::x11_selection_reader::Reader::open(display);
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(reader->owner(), 0u);
    reader->interrupt();
    EXPECT_TRUE(reader->lost());
}

// Each answer is tied to its request: a notice for another request is passed over, and the late
// answer to a read broken off (whose window's id the next read's window, on a connection opened
// again, is likely given) is neither taken for the next read's nor held against its holder.
TEST_F(X11Clipboard, AnswersAreTiedToTheirRequests) {
    using Way = BrokenHolder::Way;
    {
        BrokenHolder holder(Way::LateNotice);
        ASSERT_TRUE(holder.running());
        // The first read of a fresh reader, as the next one on the reader opened after the break.
        auto started = clipboard_->begin_read(kMaxClipboardBytes);
        auto *pending = std::get_if<std::unique_ptr<orvu_ui::text_selection::PendingRead>>(&started);
        ASSERT_NE(pending, nullptr);
        std::thread waiting([&] { (*pending)->wait(); });
        // The holder has written the text for this read, and answers it 600 ms after it asked.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        (*pending)->interrupt();
        waiting.join();
        // The next press a moment later, once the server has let the broken-off connection go: its
        // window's id is free to be given again, and the holder's answer to the first read still to
        // come.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_EQ(answer_of(read()), text_answer("answered"));
        EXPECT_EQ(answer_of(read()), text_answer("answered"));
        EXPECT_EQ(holder.requests(), 3);
    }
    BrokenHolder holder(Way::StrayNotices);
    ASSERT_TRUE(holder.running());
    EXPECT_EQ(answer_of(read()), text_answer("answered"));
}

// Connections to the display until it takes no more (as a desktop with every client slot in use
// for a moment); given back when dropped.
class FullServer {
  public:
    FullServer() {
        for (int i = 0; i < 4096; ++i) {
            xcb_connection_t *c = xcb_connect(nullptr, nullptr);
            if (xcb_connection_has_error(c)) {
                xcb_disconnect(c);
                full_ = true;
                return;
            }
            held_.push_back(c);
        }
    }
    ~FullServer() { release(); }
    bool full() const { return full_; }
    // Gives the connections back, and waits until the server takes a new one again.
    void release() {
        for (xcb_connection_t *c : held_)
            xcb_disconnect(c);
        held_.clear();
        for (int i = 0; i < 200; ++i) {
            xcb_connection_t *c = xcb_connect(nullptr, nullptr);
            const bool taken = !xcb_connection_has_error(c);
            xcb_disconnect(c);
            if (taken) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

  private:
    std::vector<xcb_connection_t *> held_;
    bool full_ = false;
};

// A reader that cannot be opened (the server full) is opened at the next read once it can be.
// Until then another program's text is not read (SDL is never asked to: it would wait on the
// holder on the window's thread, and take the clipboard from a slow one), and the read says why;
// our own text is still ours.
TEST_F(X11Clipboard, AReaderThatCouldNotBeOpenedIsOpenedAtTheNextRead) {
    using Way = BrokenHolder::Way;
    BrokenHolder holder(Way::Text);
    ASSERT_TRUE(holder.running());
    std::shared_ptr<orvu_ui::text_selection::ClipboardBackend> clipboard;
    {
        FullServer full;
        ASSERT_TRUE(full.full());
        clipboard = orvu_ui::x11_clipboard::system_clipboard(window_);
        EXPECT_EQ(answer_of(clipboard->text(kMaxClipboardBytes)),
                  "failure \"no connection to the display could be opened to read it\" ");
        EXPECT_EQ(holder.requests(), 0);
        clipboard->set_text("ours");
        EXPECT_EQ(answer_of(clipboard->text(kMaxClipboardBytes)), text_answer("ours"));
        holder.retake(Way::Text);
        EXPECT_EQ(answer_of(clipboard->text(kMaxClipboardBytes)),
                  "failure \"no connection to the display could be opened to read it\" ");
        EXPECT_EQ(holder.requests(), 0);
    }
    EXPECT_EQ(answer_of(clipboard->text(kMaxClipboardBytes)), text_answer("answered"));
    EXPECT_EQ(holder.requests(), 1);
}

} // namespace
