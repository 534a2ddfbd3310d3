#include "platform/orvu_ui/x11_clipboard.hpp"

#include <SDL.h>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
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
            x11_ = true;
            display_name_ = DisplayString(shown);
            clipboard_atom_ = XInternAtom(shown, "CLIPBOARD", False);
            reader_ = Reader::open(display_name_);
        }
    }

    void set_text(std::string_view text) override {
        const std::string held(text);
        const bool set = SDL_SetClipboardText(held.c_str()) == 0;
        Display *shown = x11_window::display(window_);
        if (!shown) return;
        // Which window SDL holds the clipboard with: while it still does, the text is ours, as SDL
        // took it (up to a NUL). Asked on SDL's own connection, after SDL's claim.
        const Window owner = set ? XGetSelectionOwner(shown, clipboard_atom_) : None;
        std::lock_guard lock(own_mutex_);
        own_owner_ = owner;
        own_text_ = held.c_str();
    }

    ClipboardText text(std::size_t max_bytes) override {
        text_selection::ReadStart start = begin_read(max_bytes);
        if (auto *answer = std::get_if<ClipboardText>(&start)) return std::move(*answer);
        return std::get<std::unique_ptr<text_selection::PendingRead>>(start)->wait();
    }

    // Everything but the wait on another program, which is left to the caller's thread. On X11,
    // SDL never reads the clipboard: it would wait on another program on the thread that runs SDL,
    // and a holder that keeps it waiting a second has its clipboard taken away (set empty).
    text_selection::ReadStart begin_read(std::size_t max_bytes) override {
        if (!x11_) return sdl_text(max_bytes);
        std::lock_guard lock(mutex_);
        const bool reader = reader_ready();
        // Without a reader of our own, SDL's connection still tells who holds it, without waiting
        // on anyone.
        const Window owner = reader ? reader_->owner() : sdl_owner();
        if (owner == None) {
            // Nobody holds it: whoever held it last, having taken it from us, has ended. Our older
            // copy no longer stands for what is there.
            ClipboardText nobody;
            nobody.held_empty = true;
            return nobody;
        }
        if (auto ours = own_text(owner, max_bytes)) return std::move(*ours);
        if (!reader) return failed("no connection to the display could be opened to read it");
        const std::uint64_t changes = reader_->owner_changes();
        // A failed holder is forgotten once the clipboard changed hands, even back to the same
        // window, or its window is gone (a later one may be given its id).
        if (owner != failed_owner_ || changes != failed_changes_ || reader_->watched_gone())
            failed_owner_ = None;
        // A holder that failed is not asked again while it still holds the clipboard, for a while:
        // Control+V held down would otherwise ask it again and again.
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
        read.from_other_program = true;
        // A read broken off, or one whose connection was lost with it (the reader is opened anew,
        // counting changes of hands from nothing), says nothing about its holder.
        if (interrupted || reader_->lost()) return read;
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

    // Whether there is a reader. One that could not be opened, or whose connection is over (broken
    // off, or closed by the server: a holder may have it killed), is opened again.
    bool reader_ready() {
        if (!reader_ || reader_->lost()) {
            reader_ = Reader::open(display_name_);
            // The new connection counts the clipboard's changes of hands from nothing.
            failed_owner_ = None;
        }
        return reader_ != nullptr;
    }

    // The clipboard's holder as SDL's connection sees it; on the thread that runs SDL.
    Window sdl_owner() const {
        Display *shown = x11_window::display(window_);
        return shown ? XGetSelectionOwner(shown, clipboard_atom_) : None;
    }

    // The text we put there, while `owner` is the window SDL took the clipboard with.
    std::optional<ClipboardText> own_text(Window owner, std::size_t max_bytes) {
        std::lock_guard lock(own_mutex_);
        if (owner != own_owner_) return std::nullopt;
        ClipboardText read;
        if (own_text_.size() > max_bytes)
            read.too_large = true;
        else if (!own_text_.empty())
            read.text = own_text_;
        return read;
    }

    SDL_Window *window_;
    bool x11_ = false;
    std::mutex mutex_;
    std::string display_name_;
    Atom clipboard_atom_ = None;
    std::unique_ptr<Reader> reader_;
    // The window SDL last took the clipboard with, and the text it holds there.
    std::mutex own_mutex_;
    Window own_owner_ = None;
    std::string own_text_;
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
