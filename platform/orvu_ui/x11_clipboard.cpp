#include "platform/orvu_ui/x11_clipboard.hpp"

#include <SDL.h>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <variant>

#include "platform/orvu_ui/x11_selection_reader.hpp"
#include "platform/orvu_ui/x11_window.hpp"

namespace orvu_ui::x11_clipboard {

namespace {

using Clock = std::chrono::steady_clock;
using text_selection::ClipboardText;
using x11_selection_reader::Reader;

// How long a failed read stands for the same holder before it is asked again.
constexpr auto kFailureKept = std::chrono::seconds(3);

ClipboardText failed(std::string why) {
    ClipboardText read;
    read.failure = std::move(why);
    return read;
}

ClipboardText sdl_text(std::size_t max_bytes) {
    if (!SDL_HasClipboardText()) return {};
    char *t = SDL_GetClipboardText();
    if (!t) return {};
    // SDL has read the selection whole; a text over the limit is let go before it is copied.
    const std::size_t n = strnlen(t, max_bytes + 1);
    ClipboardText read;
    if (n > max_bytes)
        read.too_large = true;
    else if (n > 0)
        read.text = std::string(t, n);
    SDL_free(t);
    return read;
}

class SystemClipboard final : public text_selection::ClipboardBackend,
                              public std::enable_shared_from_this<SystemClipboard> {
  public:
    explicit SystemClipboard(SDL_Window *window) : window_(window) {
        if (Display *shown = x11_window::display(window)) {
            display_name_ = DisplayString(shown);
            reader_ = Reader::open(display_name_);
        }
    }

    void set_text(std::string_view text) override {
        SDL_SetClipboardText(std::string(text).c_str());
        std::lock_guard lock(mutex_);
        if (!reader_ready()) return;
        // Which window SDL holds the clipboard with: while it still does, the text is ours and
        // SDL answers from its own copy.
        // A round trip, not a flush: the owner is asked on another connection, which must see
        // SDL's claim already made.
        if (Display *shown = x11_window::display(window_)) XSync(shown, False);
        own_owner_ = reader_->owner();
    }

    ClipboardText text(std::size_t max_bytes) override {
        text_selection::ReadStart start = begin_read(max_bytes);
        if (auto *answer = std::get_if<ClipboardText>(&start)) return std::move(*answer);
        return std::get<std::unique_ptr<text_selection::PendingRead>>(start)->wait();
    }

    // Everything but the wait on another program, which is left to the caller's thread: SDL's
    // own copy is read here, on the thread that runs SDL.
    text_selection::ReadStart begin_read(std::size_t max_bytes) override {
        std::lock_guard lock(mutex_);
        if (!reader_ready()) return sdl_text(max_bytes);
        const Window owner = reader_->owner();
        const std::uint64_t changes = reader_->owner_changes();
        // A failed holder is forgotten once the clipboard changed hands, even back to the same
        // window, or its window is gone (a later one may be given its id).
        if (owner != failed_owner_ || changes != failed_changes_ || reader_->watched_gone())
            failed_owner_ = None;
        if (owner == None) {
            // Nobody holds it: whoever held it last, having taken it from us, has ended. Our older
            // copy no longer stands for what is there.
            ClipboardText nobody;
            nobody.held_empty = true;
            return nobody;
        }
        if (owner == own_owner_) return sdl_text(max_bytes);
        // A holder that did not answer is not asked again while it still holds the clipboard, for
        // a while: Control+V held down would otherwise ask it again and again.
        const auto now = Clock::now();
        if (owner == failed_owner_ && now < failed_until_) return failed(failure_);
        return std::make_unique<ForeignRead>(shared_from_this(), owner, changes, max_bytes);
    }

  private:
    // The wait for another program's text, on whatever thread waits for it.
    class ForeignRead final : public text_selection::PendingRead {
      public:
        ForeignRead(std::shared_ptr<SystemClipboard> clipboard, Window owner, std::uint64_t changes,
                    std::size_t max_bytes)
            : clipboard_(std::move(clipboard)), owner_(owner), changes_(changes), max_bytes_(max_bytes) {}
        ClipboardText wait() override {
            return clipboard_->read_foreign(owner_, changes_, max_bytes_, interrupted_);
        }
        void interrupt() override {
            interrupted_ = true;
            clipboard_->interrupt_read();
        }

      private:
        std::shared_ptr<SystemClipboard> clipboard_;
        Window owner_;
        std::uint64_t changes_;
        std::size_t max_bytes_;
        std::atomic<bool> interrupted_{false};
    };

    ClipboardText read_foreign(Window owner, std::uint64_t changes, std::size_t max_bytes,
                               const std::atomic<bool> &interrupted) {
        std::lock_guard lock(mutex_);
        if (!reader_ready()) return failed("the connection to the display was lost");
        {
            std::lock_guard busy(reading_mutex_);
            reading_ = reader_.get();
        }
        // Checked once the reader can be broken off: an interruption before it is not missed.
        ClipboardText read = interrupted ? failed("the read was broken off") : reader_->read(max_bytes);
        {
            std::lock_guard busy(reading_mutex_);
            reading_ = nullptr;
        }
        // A read broken off says nothing about its holder.
        if (interrupted) return read;
        if (read.failure) {
            failed_owner_ = owner;
            failed_changes_ = changes;
            reader_->watch(static_cast<std::uint32_t>(owner));
            failure_ = *read.failure;
            failed_until_ = Clock::now() + kFailureKept;
        } else {
            failed_owner_ = None;
        }
        return read;
    }

    // Breaks off the read under way, from another thread than the reading one.
    void interrupt_read() {
        std::lock_guard busy(reading_mutex_);
        if (reading_) reading_->interrupt();
    }

    // Whether there is a reader; a connection the server closed (a holder may have it killed) is
    // opened again.
    bool reader_ready() {
        if (reader_ && reader_->lost()) {
            reader_ = Reader::open(display_name_);
            // The new connection counts the clipboard's changes of hands from nothing.
            failed_owner_ = None;
        }
        return reader_ != nullptr;
    }

    SDL_Window *window_;
    std::mutex mutex_;
    std::string display_name_;
    std::unique_ptr<Reader> reader_;
    Window own_owner_ = None;
    // The last holder that failed a read, the reader's count of changes of hands then, what it
    // failed with, and until when that stands.
    Window failed_owner_ = None;
    std::uint64_t failed_changes_ = 0;
    std::string failure_;
    Clock::time_point failed_until_;
    // The reader a wait is using, for a break from another thread.
    std::mutex reading_mutex_;
    Reader *reading_ = nullptr;
};

} // namespace

std::shared_ptr<text_selection::ClipboardBackend> system_clipboard(SDL_Window *window) {
    return std::make_shared<SystemClipboard>(window);
}

} // namespace orvu_ui::x11_clipboard
