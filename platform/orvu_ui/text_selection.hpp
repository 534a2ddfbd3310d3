#pragma once
// The clipboard. The launcher installs the system clipboard (SDL) while a window is open; without
// one (headless runs, screenshots, tests) an in-process clipboard keeps the text.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
};

class ClipboardBackend {
  public:
    virtual ~ClipboardBackend() = default;
    virtual void set_text(std::string_view text) = 0;
    // The clipboard's text when it is at most `max_bytes` long.
    virtual ClipboardText text(std::size_t max_bytes) = 0;
};

// Puts the text on the clipboard.
void clipboard_copy(std::string_view text);
// The clipboard's text, at most kMaxClipboardBytes of it, made well-formed UTF-8 with every NUL
// replaced by U+FFFD (a NUL would end the text wherever it is shown or edited, not where stored).
ClipboardText clipboard_read();
// The clipboard's text; none when it holds no text or more than kMaxClipboardBytes.
std::optional<std::string> clipboard_paste();

// How many times the clipboard was read so far (clipboard_read and clipboard_paste); the window
// loop compares it around an event to learn that the event read it.
std::uint64_t clipboard_reads();

// Replaces the clipboard in use (null restores the in-process one). Thread-safe.
void install_clipboard_backend(std::shared_ptr<ClipboardBackend> backend);

} // namespace orvu_ui::text_selection
