#include "platform/orvu_ui/x11_clipboard.hpp"

#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/orvu_ui/x11_window.hpp"

namespace orvu_ui::x11_clipboard {

namespace {

using Clock = std::chrono::steady_clock;
using text_selection::ClipboardText;

// How long the holder of the clipboard may keep us waiting: for its first answer and between two
// parts of a transfer in parts (each part resets it), and for the whole transfer.
constexpr auto kAnswerWait = std::chrono::seconds(2);
constexpr auto kTransferWait = std::chrono::seconds(8);
// How long a failed read stands for the same holder before it is asked again.
constexpr auto kFailureKept = std::chrono::seconds(3);

ClipboardText failed(std::string why) {
    ClipboardText read;
    read.failure = std::move(why);
    return read;
}

ClipboardText sdl_text(std::size_t max_bytes) {
    if (!SDL_HasClipboardText())
        return {};
    char* t = SDL_GetClipboardText();
    if (!t)
        return {};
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

// Reads the CLIPBOARD selection from another program, on a display connection of its own so
// that SDL's event handling never sees (or eats) the events of the transfer.
class SelectionReader {
  public:
    explicit SelectionReader(Display* d)
        : d_(d), clipboard_(XInternAtom(d, "CLIPBOARD", False)), utf8_(XInternAtom(d, "UTF8_STRING", False)),
          incr_(XInternAtom(d, "INCR", False)), property_(XInternAtom(d, "ORVU_CLIPBOARD_TEXT", False)) {}
    ~SelectionReader() { XCloseDisplay(d_); }
    SelectionReader(const SelectionReader&) = delete;
    SelectionReader& operator=(const SelectionReader&) = delete;

    Window owner() { return XGetSelectionOwner(d_, clipboard_); }

    ClipboardText read(std::size_t max_bytes) {
        // A window of its own for every read: a holder still sending parts of a transfer we gave up
        // on writes to a window that is gone, not into the next read.
        const Window w = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(d_, w, PropertyChangeMask);
        ClipboardText read = convert(w, max_bytes);
        XDestroyWindow(d_, w);
        XSync(d_, False);
        // Whatever is left in the queue belongs to that window.
        while (XPending(d_) > 0) {
            XEvent ev;
            XNextEvent(d_, &ev);
        }
        return read;
    }

  private:
    // The next event for `w`, waiting until `deadline`; false when it passed.
    bool next_event(Window w, XEvent& ev, Clock::time_point deadline) {
        for (;;) {
            while (XPending(d_) > 0) {
                XNextEvent(d_, &ev);
                if (ev.xany.window == w || (ev.type == SelectionNotify && ev.xselection.requestor == w))
                    return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            pollfd p{ConnectionNumber(d_), POLLIN, 0};
            poll(&p, 1, static_cast<int>(left));
        }
    }

    ClipboardText convert(Window w, std::size_t max_bytes) {
        const auto start = Clock::now();
        XConvertSelection(d_, clipboard_, utf8_, property_, w, CurrentTime);
        XFlush(d_);
        XEvent ev;
        for (;;) {
            if (!next_event(w, ev, start + kAnswerWait))
                return failed("the program holding it did not answer within 2 seconds");
            if (ev.type == SelectionNotify)
                break;
        }
        if (ev.xselection.property == None)
            return failed("the program holding it would not give it as text");

        // The size first: a text over the limit is refused before it is read.
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d_, w, property_, 0, 0, False, AnyPropertyType, &type, &format, &items, &after, &data) !=
            Success)
            return failed("the program holding it gave nothing readable");
        if (data)
            XFree(data);
        if (type == incr_)
            return read_in_parts(w, max_bytes, start);
        if (type == None)
            return {};
        if (format != 8)
            return failed("the program holding it gave it in a form that is not text");
        if (after > max_bytes) {
            XDeleteProperty(d_, w, property_);
            ClipboardText read;
            read.too_large = true;
            return read;
        }
        std::string text;
        const Part got = take_property(w, text, max_bytes);
        if (got == Part::TooLarge) {
            ClipboardText read;
            read.too_large = true;
            return read;
        }
        if (got == Part::NotText || got == Part::Absent)
            return failed("the program holding it gave nothing readable");
        ClipboardText read;
        if (!text.empty())
            read.text = std::move(text);
        return read;
    }

    enum class Part { Absent, Empty, Taken, NotText, TooLarge };

    // Appends the property's bytes to `out` and deletes it (which asks for the next part). Its size
    // is asked first, so that a part taking `out` past `max_bytes` is refused before it is read. A
    // property that is not there (already taken) is told apart from an empty one (the last part).
    Part take_property(Window w, std::string& out, std::size_t max_bytes) {
        for (;;) {
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d_, w, property_, 0, 0, False, AnyPropertyType, &type, &format, &items, &after,
                                   &data) != Success)
                return Part::NotText;
            if (data)
                XFree(data);
            if (type == None)
                return Part::Absent;
            if (format != 8 && after > 0)
                return Part::NotText;
            if (after > max_bytes - std::min(max_bytes, out.size())) {
                XDeleteProperty(d_, w, property_);
                return Part::TooLarge;
            }
            data = nullptr;
            // Lengths are in 32-bit units. The delete is done only when this takes all there is.
            if (XGetWindowProperty(d_, w, property_, 0, static_cast<long>((after + 3) / 4), True, AnyPropertyType,
                                   &type, &format, &items, &after, &data) != Success)
                return Part::NotText;
            if (after > 0) {
                // The holder added to it meanwhile: it is still there, asked again whole.
                if (data)
                    XFree(data);
                continue;
            }
            const bool text = format == 8 || items == 0;
            const std::size_t had = out.size();
            if (text && data && items > 0)
                out.append(reinterpret_cast<const char*>(data), items);
            if (data)
                XFree(data);
            if (!text)
                return Part::NotText;
            return out.size() == had ? Part::Empty : Part::Taken;
        }
    }

    // The incremental transfer: each part arrives in the property after we delete the last one; an
    // empty part ends it.
    ClipboardText read_in_parts(Window w, std::size_t max_bytes, Clock::time_point start) {
        {
            // The announcement holds a lower bound of the size.
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            // Read whole, so that the delete that starts the transfer is done whatever its length.
            if (XGetWindowProperty(d_, w, property_, 0, 0x7fffffff / 4, True, AnyPropertyType, &type, &format, &items, &after, &data) ==
                    Success &&
                data) {
                const unsigned long least = format == 32 && items >= 1 ? *reinterpret_cast<unsigned long*>(data) : 0;
                XFree(data);
                if (least > max_bytes) {
                    ClipboardText read;
                    read.too_large = true;
                    return read;
                }
            }
        }
        XFlush(d_);
        std::string text;
        auto part_deadline = Clock::now() + kAnswerWait;
        const auto end = start + kTransferWait;
        for (;;) {
            XEvent ev;
            const auto deadline = std::min(part_deadline, end);
            if (!next_event(w, ev, deadline)) {
                if (Clock::now() >= end)
                    return failed("the program holding it took more than 8 seconds to hand it over");
                return failed(text.empty() ? "the program holding it did not answer within 2 seconds"
                                           : "the program holding it stopped answering partway through");
            }
            if (ev.type != PropertyNotify || ev.xproperty.atom != property_ || ev.xproperty.state != PropertyNewValue)
                continue;
            const Part got = take_property(w, text, max_bytes);
            XFlush(d_);
            if (got == Part::Absent)
                continue; // a notice for a part already taken: the next one is still to come
            if (got == Part::NotText)
                return failed("the program holding it gave it in a form that is not text");
            if (got == Part::TooLarge) {
                ClipboardText read;
                read.too_large = true;
                return read;
            }
            if (got == Part::Empty)
                break; // the empty part: done
            part_deadline = Clock::now() + kAnswerWait;
        }
        ClipboardText read;
        if (!text.empty())
            read.text = std::move(text);
        return read;
    }

    Display* d_;
    Atom clipboard_, utf8_, incr_, property_;
};

class SystemClipboard final : public text_selection::ClipboardBackend {
  public:
    explicit SystemClipboard(SDL_Window* window) : window_(window) {
        if (Display* shown = x11_window::display(window))
            if (Display* own = XOpenDisplay(DisplayString(shown)))
                reader_ = std::make_unique<SelectionReader>(own);
    }

    void set_text(std::string_view text) override {
        SDL_SetClipboardText(std::string(text).c_str());
        if (!reader_)
            return;
        std::lock_guard lock(mutex_);
        // Which window SDL holds the clipboard with: while it still does, the text is ours and
        // SDL answers from its own copy.
        // A round trip, not a flush: the owner is asked on another connection, which must see
        // SDL's claim already made.
        if (Display* shown = x11_window::display(window_))
            XSync(shown, False);
        own_owner_ = reader_->owner();
    }

    ClipboardText text(std::size_t max_bytes) override {
        if (!reader_)
            return sdl_text(max_bytes);
        std::lock_guard lock(mutex_);
        const Window owner = reader_->owner();
        // Seen gone once, a failed holder is forgotten (a later one may be given its window's id).
        if (owner != failed_owner_)
            failed_owner_ = None;
        if (owner == None)
            return {};
        if (owner == own_owner_)
            return sdl_text(max_bytes);
        // A holder that did not answer is not asked again while it still holds the clipboard, for
        // a while: Control+V held down would otherwise freeze the window for seconds per repeat.
        const auto now = Clock::now();
        if (owner == failed_owner_ && now < failed_until_)
            return failed(failure_);
        ClipboardText read = reader_->read(max_bytes);
        if (read.failure) {
            failed_owner_ = owner;
            failure_ = *read.failure;
            failed_until_ = Clock::now() + kFailureKept;
        } else {
            failed_owner_ = None;
        }
        return read;
    }

  private:
    SDL_Window* window_;
    std::mutex mutex_;
    std::unique_ptr<SelectionReader> reader_;
    Window own_owner_ = None;
    // The last holder that failed a read, what it failed with, and until when that stands.
    Window failed_owner_ = None;
    std::string failure_;
    Clock::time_point failed_until_;
};

} // namespace

std::shared_ptr<text_selection::ClipboardBackend> system_clipboard(SDL_Window* window) {
    return std::make_shared<SystemClipboard>(window);
}

} // namespace orvu_ui::x11_clipboard
