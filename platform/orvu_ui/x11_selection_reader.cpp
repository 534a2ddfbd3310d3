#include "platform/orvu_ui/x11_selection_reader.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>

namespace orvu_ui::x11_selection_reader {

namespace {

using Clock = std::chrono::steady_clock;
using text_selection::ClipboardText;

// How long the holder of the clipboard may keep us waiting: for its first answer and between two
// parts of a transfer in parts (each part resets it), and for the whole transfer.
constexpr auto kAnswerWait = std::chrono::seconds(2);
constexpr auto kTransferWait = std::chrono::seconds(8);

constexpr char kBrokeOff[] = "the program holding it broke off the transfer";
constexpr char kLost[] = "the connection to the display was lost";
constexpr char kNoAnswer[] = "the program holding it did not answer within 2 seconds";
constexpr char kTooLong[] = "the program holding it took more than 8 seconds to hand it over";
constexpr char kNotHandedOver[] = "the program holding it answered without handing the text over";
constexpr char kMalformed[] = "the program holding it gave it in a form that is not text";
constexpr char kNoTime[] = "the display did not give the read its time";

// The properties the answers are written into, one after another read by read: a holder still
// writing the answer to a read given up on (whose window's id a later read's window may be given,
// on a connection opened again) writes where the next reads do not look.
constexpr const char *kPropertyNames[] = {"ORVU_CLIPBOARD_TEXT_0", "ORVU_CLIPBOARD_TEXT_1",
                                          "ORVU_CLIPBOARD_TEXT_2", "ORVU_CLIPBOARD_TEXT_3"};
constexpr std::size_t kProperties = std::size(kPropertyNames);

// Every read of this process asks at a server time of its own, later than the last one's, on
// whichever connection: the holder gives that time back in its answer, which tells the answer to
// this read from a late one to a read before it.
class RequestTimes {
  public:
    std::uint32_t after(std::uint32_t server_time) {
        std::lock_guard lock(mutex_);
        // Server time is in milliseconds and wraps after 49 days: compared by its difference.
        std::uint32_t t = server_time;
        if (last_ && static_cast<std::int32_t>(t - *last_) <= 0) t = *last_ + 1;
        if (t == XCB_CURRENT_TIME) t = 1;
        last_ = t;
        return t;
    }
    // The number of the next read, which picks its property.
    std::uint64_t next_read() {
        std::lock_guard lock(mutex_);
        return reads_++;
    }

  private:
    std::mutex mutex_;
    std::optional<std::uint32_t> last_;
    std::uint64_t reads_ = 0;
};

RequestTimes &request_times() {
    static RequestTimes times;
    return times;
}

ClipboardText failed(std::string why) {
    ClipboardText read;
    read.failure = std::move(why);
    return read;
}

ClipboardText too_large() {
    ClipboardText read;
    read.too_large = true;
    return read;
}

ClipboardText not_text() {
    ClipboardText read;
    read.not_text = true;
    return read;
}

// The two forms of text a holder may answer with: UTF-8, or Latin-1 (STRING).
enum class Form { Utf8, Latin1 };

// Latin-1 as UTF-8: every byte is the code point of the same number.
std::string from_latin1(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

// The text as read in `form`; a Latin-1 text that is longer than `max_bytes` once written as UTF-8
// is too large like any other.
ClipboardText with_text(std::string text, Form form, std::size_t max_bytes) {
    ClipboardText read;
    if (form == Form::Latin1) text = from_latin1(text);
    if (text.empty())
        read.held_empty = true;
    else if (text.size() > max_bytes)
        read.too_large = true;
    else
        read.text = std::move(text);
    return read;
}

// Frees what xcb allocated for a reply, an event or an error.
struct Freer {
    void operator()(void *p) const { std::free(p); }
};
template <class T> using Owned = std::unique_ptr<T, Freer>;

} // namespace

struct Reader::Connection {
    xcb_connection_t *c = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t clipboard = 0, utf8 = 0, incr = 0, stamp = 0;
    xcb_atom_t properties[kProperties] = {};
    xcb_window_t watched = 0;
    bool watched_gone = false;
    // The number of XFixes' first event; 0 when the server has no XFixes.
    std::uint8_t xfixes_event = 0;
    // How many times the clipboard was taken or let go since the connection was opened.
    std::uint64_t owner_changes = 0;
    // Shut by interrupt(): over, though xcb has not yet tried the connection and found it so.
    std::atomic<bool> shut{false};

    ~Connection() {
        if (c) xcb_disconnect(c);
    }

    bool broken() const { return xcb_connection_has_error(c) != 0; }

    // Takes note of an event that belongs to no transfer: the watched window destroyed, or the
    // clipboard changing hands.
    void note(const xcb_generic_event_t *raw) {
        const std::uint8_t type = raw->response_type & 0x7f;
        if (type == XCB_DESTROY_NOTIFY &&
            reinterpret_cast<const xcb_destroy_notify_event_t *>(raw)->window == watched)
            watched_gone = true;
        else if (xfixes_event != 0 && type == xfixes_event + XCB_XFIXES_SELECTION_NOTIFY)
            ++owner_changes;
    }

    // Takes what came between reads: the events noted, and the watch's error when the watched
    // window was gone already.
    void drain() {
        while (xcb_generic_event_t *raw = xcb_poll_for_event(c)) {
            Owned<xcb_generic_event_t> ev(raw);
            if ((raw->response_type & 0x7f) == 0)
                watched_gone = true;
            else
                note(raw);
        }
    }

    // Has the server tell every change of the clipboard's holder, the same window taking it again
    // included; without XFixes only the watch tells that a holder is gone.
    void follow_owner() {
        const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xcb_xfixes_id);
        if (!ext || !ext->present) return;
        // The server takes no other XFixes request before the version is agreed.
        Owned<xcb_xfixes_query_version_reply_t> version(
            xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 1, 0), nullptr));
        if (!version) return;
        const std::uint32_t mask = XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                   XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                   XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE;
        if (Owned<xcb_generic_error_t> error{
                xcb_request_check(c, xcb_xfixes_select_selection_input_checked(c, root, clipboard, mask))})
            return;
        xfixes_event = ext->first_event;
    }

    xcb_atom_t atom(const char *name) {
        Owned<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
        return r ? r->atom : 0;
    }

    // A property's description, or its first `units` 32-bit units; null on an X error (the
    // window is gone) or a lost connection.
    Owned<xcb_get_property_reply_t> property_of(xcb_window_t w, xcb_atom_t property, bool remove,
                                                std::uint32_t units) {
        xcb_generic_error_t *error = nullptr;
        Owned<xcb_get_property_reply_t> r(xcb_get_property_reply(
            c, xcb_get_property(c, remove, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, units), &error));
        if (error) {
            std::free(error);
            return nullptr;
        }
        return r;
    }
};

namespace {

enum class Wait { Event, Late, Failed };

// One read's hidden window, the property its answer goes into, and the events meant for it.
class Transfer {
  public:
    Transfer(Reader::Connection &c, xcb_window_t w, xcb_atom_t property)
        : c_(c), w_(w), property_(property) {}

    // The next event for this read, waiting until `deadline`. An X error on the connection or the
    // window destroyed under us ends the read. Events for no read are noted as between reads.
    Wait next(Owned<xcb_generic_event_t> &ev, Clock::time_point deadline) {
        for (;;) {
            while (xcb_generic_event_t *raw = xcb_poll_for_event(c_.c)) {
                ev.reset(raw);
                const std::uint8_t type = raw->response_type & 0x7f;
                if (type == 0) return Wait::Failed; // an error, for a request of this read
                if (type == XCB_DESTROY_NOTIFY &&
                    reinterpret_cast<xcb_destroy_notify_event_t *>(raw)->window == w_)
                    return Wait::Failed;
                if (type == XCB_SELECTION_NOTIFY &&
                    reinterpret_cast<xcb_selection_notify_event_t *>(raw)->requestor == w_)
                    return Wait::Event;
                if (type == XCB_PROPERTY_NOTIFY &&
                    reinterpret_cast<xcb_property_notify_event_t *>(raw)->window == w_)
                    return Wait::Event;
                c_.note(raw);
            }
            if (c_.broken()) return Wait::Failed;
            // Rounded up: a wait cut short by a fraction of a millisecond would end before its
            // deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return Wait::Late;
            pollfd p{xcb_get_file_descriptor(c_.c), POLLIN, 0};
            poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
        }
    }

    ClipboardText convert(std::size_t max_bytes) {
        const auto start = Clock::now();
        switch (take_time(start + kAnswerWait)) {
        case Asked::Late:
            return failed(kNoTime);
        case Asked::Failed:
            return broke_off();
        default:
            break;
        }
        // UTF-8 first; a holder that has no such form is asked for Latin-1, within the same wait.
        xcb_atom_t property = XCB_NONE;
        Asked asked = ask(c_.utf8, start + kAnswerWait, property);
        if (asked == Asked::Refused) asked = ask(XCB_ATOM_STRING, start + kAnswerWait, property);
        switch (asked) {
        case Asked::Late:
            return failed(kNoAnswer);
        case Asked::Failed:
            return broke_off();
        case Asked::Refused:
            return not_text();
        case Asked::Given:
            break;
        }
        // The answer names where the text is: the property we asked for. Another one, or ours
        // not there (not written, or written late), is an answer without the text; an empty
        // text is a property of length 0.
        if (property != property_) return failed(kNotHandedOver);
        // The size and type first: a text over the limit, or something that is not text, is
        // refused before it is read.
        const auto size = c_.property_of(w_, property_, false, 0);
        if (!size) return broke_off();
        if (size->type == XCB_NONE) return failed(kNotHandedOver);
        if (size->type == c_.incr) return read_in_parts(max_bytes, start);
        const std::optional<Form> form = form_of(size->type);
        if (!form) return not_text();
        if (size->format != 8) return failed(kMalformed);
        if (size->bytes_after > max_bytes) {
            xcb_delete_property(c_.c, w_, property_);
            return too_large();
        }
        std::string text;
        xcb_atom_t type = size->type;
        switch (take_property(text, type, max_bytes, Clock::now() + kAnswerWait)) {
        case Part::TooLarge:
            return too_large();
        case Part::Broken:
            return broke_off();
        case Part::Unsettled:
            return failed(kUnsettled);
        case Part::NotText:
            return not_text();
        case Part::Malformed:
            return failed(kMalformed);
        case Part::Absent:
            return failed(kNotHandedOver);
        case Part::Empty:
        case Part::Taken:
            break;
        }
        return with_text(std::move(text), *form, max_bytes);
    }

  private:
    static constexpr char kUnsettled[] = "the program holding it kept changing it while it was read";

    ClipboardText broke_off() const { return failed(c_.broken() ? kLost : kBrokeOff); }

    // Which form of text a property's type is; none for anything else (an image, a file list).
    std::optional<Form> form_of(xcb_atom_t type) const {
        if (type == c_.utf8) return Form::Utf8;
        if (type == XCB_ATOM_STRING) return Form::Latin1;
        return std::nullopt;
    }

    enum class Asked { Given, Refused, Late, Failed };

    // The server's time now, made this read's own (request_times): a change of a property of
    // our window is told with the time it was made.
    Asked take_time(Clock::time_point deadline) {
        xcb_change_property(c_.c, XCB_PROP_MODE_APPEND, w_, c_.stamp, XCB_ATOM_INTEGER, 32, 0, nullptr);
        xcb_flush(c_.c);
        Owned<xcb_generic_event_t> ev;
        for (;;) {
            const Wait got = next(ev, deadline);
            if (got == Wait::Late) return Asked::Late;
            if (got == Wait::Failed) return Asked::Failed;
            if ((ev->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) continue;
            const auto *notice = reinterpret_cast<xcb_property_notify_event_t *>(ev.get());
            if (notice->atom != c_.stamp) continue;
            time_ = request_times().after(notice->time);
            return Asked::Given;
        }
    }

    // Whether a notice of a converted selection answers this read's request for `target`. It gives
    // back the request's time; a holder that gives back no time (CurrentTime) is taken at its word
    // only when it names this read's own property or none. Any other notice is for a request given
    // up on, or for none: it is not this read's answer, whatever it says.
    bool answers(const xcb_selection_notify_event_t &notice, xcb_atom_t target) const {
        if (notice.selection != c_.clipboard || notice.target != target) return false;
        if (notice.time == time_) return true;
        return notice.time == XCB_CURRENT_TIME &&
               (notice.property == property_ || notice.property == XCB_NONE);
    }

    // Asks the holder for the clipboard as `target` into our property, and waits for its answer
    // until `deadline`; `property` is where the answer says the text is.
    Asked ask(xcb_atom_t target, Clock::time_point deadline, xcb_atom_t &property) {
        xcb_convert_selection(c_.c, w_, c_.clipboard, target, property_, time_);
        xcb_flush(c_.c);
        Owned<xcb_generic_event_t> ev;
        for (;;) {
            const Wait got = next(ev, deadline);
            if (got == Wait::Late) return Asked::Late;
            if (got == Wait::Failed) return Asked::Failed;
            if ((ev->response_type & 0x7f) == XCB_SELECTION_NOTIFY &&
                answers(*reinterpret_cast<xcb_selection_notify_event_t *>(ev.get()), target))
                break;
        }
        property = reinterpret_cast<xcb_selection_notify_event_t *>(ev.get())->property;
        return property == XCB_NONE ? Asked::Refused : Asked::Given;
    }

    enum class Part { Absent, Empty, Taken, NotText, Malformed, TooLarge, Broken, Unsettled };

    // Appends the property's bytes to `out` and deletes it (which asks for the next part). Its size
    // and type are asked first, so that a part taking `out` past `max_bytes`, or one that is not
    // text, is refused before it is read. Every part with bytes is of one text type: `type`, or
    // when that is none yet, the first part's, which sets it. A property that is not there
    // (already taken) is told apart from an empty one (the last part). A property that grows while
    // it is read is read again whole, until `deadline`.
    Part take_property(std::string &out, xcb_atom_t &type, std::size_t max_bytes,
                       Clock::time_point deadline) {
        // Whether a part of `part_type` with bytes belongs to this text.
        auto not_ours = [&](xcb_atom_t part_type) -> std::optional<Part> {
            if (!form_of(part_type)) return Part::NotText;
            if (type != XCB_NONE && part_type != type) return Part::Malformed;
            return std::nullopt;
        };
        for (;;) {
            const auto size = c_.property_of(w_, property_, false, 0);
            if (!size) return Part::Broken;
            if (size->type == XCB_NONE) return Part::Absent;
            if (size->bytes_after > 0) {
                if (auto refused = not_ours(size->type)) return *refused;
                if (size->format != 8) return Part::Malformed;
            }
            if (size->bytes_after > max_bytes - std::min(max_bytes, out.size())) {
                xcb_delete_property(c_.c, w_, property_);
                return Part::TooLarge;
            }
            // Lengths are in 32-bit units. The server deletes it only when this takes all there is.
            const auto part =
                c_.property_of(w_, property_, true, static_cast<std::uint32_t>((size->bytes_after + 3) / 4));
            if (!part) return Part::Broken;
            if (part->bytes_after > 0) {
                // The holder added to it meanwhile: it is still there, asked again whole.
                if (Clock::now() >= deadline) return Part::Unsettled;
                continue;
            }
            const int length = xcb_get_property_value_length(part.get());
            if (length == 0) return Part::Empty; // whatever its type: it holds nothing
            // The holder may have replaced it between our two asks.
            if (auto refused = not_ours(part->type)) return *refused;
            if (part->format != 8) return Part::Malformed;
            // ... or grown it past its announced size.
            if (static_cast<std::size_t>(length) > max_bytes - std::min(max_bytes, out.size()))
                return Part::TooLarge;
            out.append(static_cast<const char *>(xcb_get_property_value(part.get())),
                       static_cast<std::size_t>(length));
            type = part->type;
            return Part::Taken;
        }
    }

    // The incremental transfer: each part arrives in the property after we delete the last one; an
    // empty part ends it.
    ClipboardText read_in_parts(std::size_t max_bytes, Clock::time_point start) {
        // The announcement holds a lower bound of the size in its first unit; only that unit is
        // read, however long the holder made it.
        const auto announced = c_.property_of(w_, property_, false, 1);
        if (!announced) return broke_off();
        if (announced->format == 32 && xcb_get_property_value_length(announced.get()) >= 4) {
            std::uint32_t least = 0;
            std::memcpy(&least, xcb_get_property_value(announced.get()), sizeof least);
            if (least > max_bytes) return too_large();
        }
        // Deleting the announcement asks for the first part.
        xcb_delete_property(c_.c, w_, property_);
        xcb_flush(c_.c);
        std::string text;
        // The parts' type, set by the first part.
        xcb_atom_t type = XCB_NONE;
        auto part_deadline = Clock::now() + kAnswerWait;
        const auto end = start + kTransferWait;
        for (;;) {
            Owned<xcb_generic_event_t> ev;
            const Wait got = next(ev, std::min(part_deadline, end));
            if (got == Wait::Failed) return broke_off();
            if (got == Wait::Late) {
                // Which wait ran out, not how much time is left by the clock now.
                if (end <= part_deadline) return failed(kTooLong);
                return failed(text.empty() ? kNoAnswer
                                           : "the program holding it stopped answering partway through");
            }
            if ((ev->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) continue;
            const auto *notice = reinterpret_cast<xcb_property_notify_event_t *>(ev.get());
            if (notice->atom != property_ || notice->state != XCB_PROPERTY_NEW_VALUE) continue;
            const Part part = take_property(text, type, max_bytes, std::min(part_deadline, end));
            xcb_flush(c_.c);
            switch (part) {
            case Part::Absent:
                continue; // a notice for a part already taken: the next one is still to come
            case Part::NotText:
                return not_text();
            case Part::Malformed:
                return failed(kMalformed);
            case Part::TooLarge:
                return too_large();
            case Part::Broken:
                return broke_off();
            case Part::Unsettled:
                return failed(kUnsettled);
            case Part::Empty:
                // The empty part: done. A transfer of no part at all is an empty text.
                return with_text(std::move(text), type == XCB_ATOM_STRING ? Form::Latin1 : Form::Utf8,
                                 max_bytes);
            case Part::Taken:
                part_deadline = Clock::now() + kAnswerWait;
                break;
            }
        }
    }

    Reader::Connection &c_;
    xcb_window_t w_;
    xcb_atom_t property_;
    // The time this read asks at (take_time).
    xcb_timestamp_t time_ = XCB_CURRENT_TIME;
};

} // namespace

Reader::Reader(std::unique_ptr<Connection> c) : c_(std::move(c)) {}
Reader::~Reader() = default;

std::unique_ptr<Reader> Reader::open(const std::string &display_name) {
    auto c = std::make_unique<Connection>();
    int screen = 0;
    c->c = xcb_connect(display_name.c_str(), &screen);
    if (c->broken()) return nullptr;
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(c->c));
    for (int i = 0; i < screen && roots.rem > 0; ++i)
        xcb_screen_next(&roots);
    if (roots.rem <= 0) return nullptr;
    c->root = roots.data->root;
    c->clipboard = c->atom("CLIPBOARD");
    c->utf8 = c->atom("UTF8_STRING");
    c->incr = c->atom("INCR");
    c->stamp = c->atom("ORVU_CLIPBOARD_TIME");
    if (!c->clipboard || !c->utf8 || !c->incr || !c->stamp) return nullptr;
    for (std::size_t i = 0; i < kProperties; ++i)
        if (!(c->properties[i] = c->atom(kPropertyNames[i]))) return nullptr;
    c->follow_owner();
    return std::unique_ptr<Reader>(new Reader(std::move(c)));
}

bool Reader::lost() const {
    return c_->shut || c_->broken();
}

void Reader::interrupt() {
    // Shut, not closed: the descriptor stays the connection's until it is disconnected, and
    // every wait on it wakes up to a connection that is over.
    c_->shut = true;
    shutdown(xcb_get_file_descriptor(c_->c), SHUT_RDWR);
}

std::uint32_t Reader::owner() {
    Owned<xcb_get_selection_owner_reply_t> r(
        xcb_get_selection_owner_reply(c_->c, xcb_get_selection_owner(c_->c, c_->clipboard), nullptr));
    // Every change of holder the server made before it answered came before the answer.
    c_->drain();
    return r ? r->owner : 0;
}

std::uint64_t Reader::owner_changes() const {
    return c_->owner_changes;
}

void Reader::watch(std::uint32_t window) {
    c_->watched = window;
    c_->watched_gone = false;
    const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_->c, window, XCB_CW_EVENT_MASK, &events);
    // A round trip: the error for a window already gone is queued before the next look.
    Owned<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(c_->c, xcb_get_input_focus(c_->c), nullptr));
}

bool Reader::watched_gone() {
    c_->drain();
    return c_->watched_gone || c_->broken();
}

ClipboardText Reader::read(std::size_t max_bytes) {
    if (c_->broken()) return failed(kLost);
    // Nothing that came before belongs to this read.
    c_->drain();
    // A window of its own for every read: a holder still sending parts of a transfer we gave up
    // on writes to a window that is gone, not into the next read.
    xcb_connection_t *c = c_->c;
    const xcb_window_t w = xcb_generate_id(c);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, c_->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    const xcb_atom_t property = c_->properties[request_times().next_read() % kProperties];
    ClipboardText read = Transfer(*c_, w, property).convert(max_bytes);
    // The holder may have destroyed it already: that error, like every other one left, is
    // dropped with the rest of the queue.
    xcb_destroy_window(c, w);
    Owned<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    while (xcb_generic_event_t *raw = xcb_poll_for_event(c)) {
        Owned<xcb_generic_event_t> ev(raw);
        if ((raw->response_type & 0x7f) != 0) c_->note(raw);
    }
    return read;
}

} // namespace orvu_ui::x11_selection_reader
