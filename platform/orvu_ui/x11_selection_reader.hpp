#pragma once
// Reads the CLIPBOARD selection that another program holds, over an X connection of its own.
//
// The connection is xcb's, not Xlib's: every X error (a holder that destroys our window, a
// property gone before we read it) and even the loss of the connection come back as values, so a
// broken holder is an answer ("the program holding it broke off the transfer"), never Xlib's
// default handler ending the process. Every wait has a deadline and every property is bounded by
// the caller's limit before its bytes are asked for, the announcement of a transfer in parts
// included. One thread uses a reader at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/orvu_ui/text_selection.hpp"

namespace orvu_ui::x11_selection_reader {

class Reader {
  public:
    // A reader on the display named `display_name` (as DISPLAY spells it); null when it cannot
    // be reached.
    static std::unique_ptr<Reader> open(const std::string &display_name);
    ~Reader();
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // The window holding the clipboard; 0 when nobody does or the connection is lost.
    std::uint32_t owner();
    // How many times the clipboard changed hands, as far as the last owner() saw: a holder's
    // window taking it again counts too. Stays 0 on a server without the XFixes extension.
    std::uint64_t owner_changes() const;

    // The holder's text, at most `max_bytes` of it (`too_large` beyond, nothing read): asked as
    // UTF8_STRING, else as STRING, and taken in either (STRING is Latin-1, made UTF-8 here).
    // Anything else, or a holder that has neither, sets `not_text`, each part of a transfer in
    // parts checked. An empty text sets `held_empty`. A holder that does not answer, answers
    // wrongly (without the property it names) or breaks off gives `failure` with the reason,
    // in lower case. Each read asks at a server time of its own (later than every read before it,
    // on this reader or an earlier one) into a property that the reads just before it did not
    // use: an answer to another request (a late one to a read broken off, whose window's id this
    // read's window may have been given) is passed over, never taken for this read's.
    text_selection::ClipboardText read(std::size_t max_bytes);

    // Watches a holder's window until the next watch: the server tells when it is destroyed,
    // because its id may be given to a later holder's window.
    void watch(std::uint32_t window);
    // Whether the watched window was destroyed since it was watched.
    bool watched_gone();

    // The connection was lost (the server closed it) or broken off (interrupt): this reader answers
    // nothing any more.
    bool lost() const;

    // Breaks off a read under way on another thread (or the next one): the connection is shut,
    // so the read ends at once as lost, and the reader answers nothing any more. Safe to call
    // from any thread while another reads.
    void interrupt();

    // The connection and its atoms (opaque).
    struct Connection;

  private:
    explicit Reader(std::unique_ptr<Connection> c);
    std::unique_ptr<Connection> c_;
};

} // namespace orvu_ui::x11_selection_reader
