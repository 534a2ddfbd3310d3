#pragma once
// The clipboard. The launcher installs the system clipboard (SDL) while a window is open; without
// one (headless runs, screenshots, tests) an in-process clipboard keeps the text.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace orvu_ui::text_selection {

// The most clipboard text a paste reads: a longer text is refused before it is copied.
inline constexpr std::size_t kMaxClipboardBytes = std::size_t{16} << 20;

// What reading the clipboard gave.
struct ClipboardText {
    // None when the clipboard holds no text, or more than the limit.
    std::optional<std::string> text;
    // The clipboard held more text than the limit; none of it was read.
    bool too_large = false;
    // The clipboard holds something that could not be read, and why ("the program holding it did
    // not answer within 2 seconds"); none when it was read, or is empty.
    std::optional<std::string> failure;
    // The clipboard is empty and not ours: another program holds it with an empty text, or
    // nobody holds it any more (the program that took it from us ended). There is nothing to
    // paste, and nothing older (a copy of our own) stands in for it.
    bool held_empty = false;
    // Another program holds the clipboard, but not as text (an image, say): nothing to paste.
    bool not_text = false;
    // The text was handed over by another program holding the clipboard, not answered from the
    // text this program put there (equal as it may be: a clipboard manager keeps a copy's text).
    // False where that cannot be told (a clipboard without X11).
    bool from_other_program = false;
};

// A read that waits on another program: begun on the interface thread, waited for on another.
class PendingRead {
  public:
    virtual ~PendingRead() = default;
    // Waits for the answer. Called once, off the interface thread.
    virtual ClipboardText wait() = 0;
    // Breaks a wait under way (or still to come) off soon; called from another thread than the
    // waiting one. What the wait then answers is dropped by the caller.
    virtual void interrupt() = 0;
};

// How a read began: its answer when that was at hand, else the read still to be waited for.
using ReadStart = std::variant<ClipboardText, std::unique_ptr<PendingRead>>;

class ClipboardBackend {
  public:
    virtual ~ClipboardBackend() = default;
    virtual void set_text(std::string_view text) = 0;
    // The clipboard's text when it is at most `max_bytes` long.
    virtual ClipboardText text(std::size_t max_bytes) = 0;
    // Begins a read without waiting on anyone: the answer when it is at hand (a copy of our own,
    // nobody holding the clipboard, a failure that still stands), else the read that waits for
    // it. A clipboard that never waits answers at once.
    virtual ReadStart begin_read(std::size_t max_bytes) { return text(max_bytes); }
};

// Puts the text on the clipboard.
void clipboard_copy(std::string_view text);
// The clipboard's text, at most kMaxClipboardBytes of it, made well-formed UTF-8 with every NUL
// replaced by U+FFFD (a NUL would end the text wherever it is shown or edited, not where stored).
// Waits for the holder: never on the thread of a window, which reads with clipboard_begin_read
// (through clipboard_read_worker); for runs without a window (screenshots, tests).
ClipboardText clipboard_read();
// The clipboard's text; none when it holds no text or more than kMaxClipboardBytes. Waits like
// clipboard_read.
std::optional<std::string> clipboard_paste();
// Begins a read of at most kMaxClipboardBytes without waiting (ClipboardBackend::begin_read); an
// answer, at once or from the wait, is made well-formed UTF-8 like clipboard_read's.
ReadStart clipboard_begin_read();

// Replaces the clipboard in use (null restores the in-process one). Thread-safe.
void install_clipboard_backend(std::shared_ptr<ClipboardBackend> backend);

} // namespace orvu_ui::text_selection
