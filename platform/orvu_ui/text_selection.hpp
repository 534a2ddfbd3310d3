#pragma once
// The clipboard. The launcher installs the system clipboard (SDL) while a window is open; without
// one (headless runs, screenshots, tests) an in-process clipboard keeps the text.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvu_ui::text_selection {

class ClipboardBackend {
  public:
    virtual ~ClipboardBackend() = default;
    virtual void set_text(std::string_view text) = 0;
    virtual std::optional<std::string> text() = 0;
};

// Puts the text on the clipboard.
void clipboard_copy(std::string_view text);
// The clipboard's text; none when it holds no text.
std::optional<std::string> clipboard_paste();

// Replaces the clipboard in use (null restores the in-process one). Thread-safe.
void install_clipboard_backend(std::shared_ptr<ClipboardBackend> backend);

} // namespace orvu_ui::text_selection
