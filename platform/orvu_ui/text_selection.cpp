#include "platform/orvu_ui/text_selection.hpp"

#include <mutex>

#include "platform/orvu_ui/utf8.hpp"

namespace orvu_ui::text_selection {

namespace {

class InProcessClipboard final : public ClipboardBackend {
  public:
    void set_text(std::string_view text) override {
        std::lock_guard lock(mutex_);
        text_ = std::string(text);
    }
    std::optional<std::string> text() override {
        std::lock_guard lock(mutex_);
        return text_;
    }

  private:
    std::mutex mutex_;
    std::optional<std::string> text_;
};

std::mutex g_mutex;
std::shared_ptr<ClipboardBackend>& current() {
    static std::shared_ptr<ClipboardBackend> backend = std::make_shared<InProcessClipboard>();
    return backend;
}

std::shared_ptr<ClipboardBackend> backend() {
    std::lock_guard lock(g_mutex);
    return current();
}

} // namespace

void clipboard_copy(std::string_view text) { backend()->set_text(utf8::sanitize(text)); }

std::optional<std::string> clipboard_paste() {
    auto t = backend()->text();
    if (!t)
        return std::nullopt;
    // Text from other programs is made well-formed before anyone reads it.
    return utf8::sanitize(*t);
}

void install_clipboard_backend(std::shared_ptr<ClipboardBackend> b) {
    std::lock_guard lock(g_mutex);
    current() = b ? std::move(b) : std::make_shared<InProcessClipboard>();
}

} // namespace orvu_ui::text_selection
