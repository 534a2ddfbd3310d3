/*
 * Routes every clipboard read and write through one replaceable backend, held behind a mutex and
 * starting as an in-process store. Copies are sanitized to well-formed UTF-8 before they reach the
 * backend. Reads pass through well_formed, whether they are answered at once or after a pending
 * wait; it repairs ill-formed UTF-8 and turns each NUL into U+FFFD. backend() hands out a shared
 * copy of the current pointer, so a call in flight keeps its backend alive even while
 * install_clipboard_backend swaps it.
 */
#include "platform/orvu_ui/text_selection.hpp"

#include <mutex>

#include "platform/orvu_ui/utf8.hpp"

namespace orvu_ui::text_selection {

namespace {

// Keeps the last copied text in memory. Its own mutex lets copies and reads come from different
// threads.
class InProcessClipboard final : public ClipboardBackend {
  public:
    void set_text(std::string_view text) override {
        std::lock_guard lock(mutex_);
        text_ = std::string(text);
    }
    ClipboardText text(std::size_t max_bytes) override {
        std::lock_guard lock(mutex_);
        ClipboardText read;
        // An oversized text sets too_large and leaves text empty. When nothing has been copied
        // yet, text_ is none and every field keeps its default.
        if (text_ && text_->size() > max_bytes)
            read.too_large = true;
        else
            read.text = text_;
        return read;
    }

  private:
    std::mutex mutex_;
    std::optional<std::string> text_;
};

// Guards only the swap and the copy of the shared pointer, not the calls made through it.
std::mutex g_mutex;
std::shared_ptr<ClipboardBackend> &current() {
    // A function-local static, so the in-process default exists from its first use, whatever the
    // order of static initialisation.
    static std::shared_ptr<ClipboardBackend> backend = std::make_shared<InProcessClipboard>();
    return backend;
}

std::shared_ptr<ClipboardBackend> backend() {
    std::lock_guard lock(g_mutex);
    return current();
}

} // namespace

void clipboard_copy(std::string_view text) {
    backend()->set_text(utf8::sanitize(text));
}

namespace {

// Text from other programs is made well-formed before anyone reads it.
ClipboardText well_formed(ClipboardText read) {
    // Repair comes first. NUL is valid UTF-8 and survives sanitize, so it is handled separately
    // below.
    if (read.text && !utf8::is_valid(*read.text)) read.text = utf8::sanitize(*read.text);
    // A NUL would hide the rest of the text wherever it is shown; it stands for itself visibly.
    if (read.text && read.text->find('\0') != std::string::npos) {
        std::string text;
        // Each NUL grows from one byte to three, so the extra 8 bytes cover only a few NULs before
        // the string regrows.
        text.reserve(read.text->size() + 8);
        for (const char c : *read.text) {
            if (c == '\0')
                text += "\xEF\xBF\xBD";
            else
                text += c;
        }
        read.text = std::move(text);
    }
    return read;
}

class WellFormedRead final : public PendingRead {
  public:
    explicit WellFormedRead(std::unique_ptr<PendingRead> read) : read_(std::move(read)) {}
    // Only the answer of the wait is repaired; interrupt goes straight to the wrapped read.
    ClipboardText wait() override { return well_formed(read_->wait()); }
    void interrupt() override { read_->interrupt(); }

  private:
    std::unique_ptr<PendingRead> read_;
};

} // namespace

ClipboardText clipboard_read() {
    ClipboardText read = backend()->text(kMaxClipboardBytes);
    return well_formed(std::move(read));
}

ReadStart clipboard_begin_read() {
    ReadStart start = backend()->begin_read(kMaxClipboardBytes);
    if (auto *pending = std::get_if<std::unique_ptr<PendingRead>>(&start)) {
        // A backend that hands back a null pending read is answered as an empty clipboard.
        if (!*pending) return ClipboardText{};
        return std::make_unique<WellFormedRead>(std::move(*pending));
    }
    // Otherwise the backend answered at once, and that answer is repaired the same way.
    return well_formed(std::get<ClipboardText>(std::move(start)));
}

std::optional<std::string> clipboard_paste() {
    return clipboard_read().text;
}

void install_clipboard_backend(std::shared_ptr<ClipboardBackend> b) {
    std::lock_guard lock(g_mutex);
    // Null installs a fresh in-process clipboard, so text copied to an earlier in-process one is
    // not carried over.
    current() = b ? std::move(b) : std::make_shared<InProcessClipboard>();
}

} // namespace orvu_ui::text_selection
