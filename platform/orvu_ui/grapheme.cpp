/*
 * Finds grapheme cluster boundaries with an ICU character break iterator opened once per thread
 * and pointed at each new text through a UTF-8 UText. Whenever ICU gives no usable answer, each
 * query falls back to single scalar steps from utf8, so callers still get a position within the
 * text.
 */
#include "platform/orvu_ui/grapheme.hpp"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>

#include "platform/orvu_ui/utf8.hpp"

namespace orvu_ui::grapheme {

namespace {

struct CloseBreaks {
    void operator()(UBreakIterator *b) const { ubrk_close(b); }
};

// Opening a break iterator loads its rules: done once a thread, then only pointed at new text.
UBreakIterator *iterator() {
    thread_local std::unique_ptr<UBreakIterator, CloseBreaks> breaks = [] {
        UErrorCode status = U_ZERO_ERROR;
        // If opening fails the pointer stays null; the open is not retried, so every call on this
        // thread takes the scalar fallback.
        UBreakIterator *b = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        if (U_FAILURE(status)) {
            if (b) ubrk_close(b);
            b = nullptr;
        }
        return std::unique_ptr<UBreakIterator, CloseBreaks>(b);
    }();
    return breaks.get();
}

// Runs `step` on an iterator set to `text`; none when ICU cannot (no rules, a text past its
// 32-bit offsets), and the caller falls back to scalar steps.
template <class Step> std::optional<std::size_t> with_text(std::string_view text, Step step) {
    UBreakIterator *b = iterator();
    // ICU offsets are int32_t, so longer text is refused rather than truncated.
    if (!b || text.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    UText ut = UTEXT_INITIALIZER;
    utext_openUTF8(&ut, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    ubrk_setUText(b, &ut, &status);
    // Closing the UText at once relies on ubrk_setUText keeping its own shallow clone of it.
    utext_close(&ut);
    if (U_FAILURE(status)) return std::nullopt;
    const int32_t at = step(b);
    if (at == UBRK_DONE || at < 0) return std::nullopt;
    // Clamped so a caller never gets an offset past the end of the text.
    return std::min(static_cast<std::size_t>(at), text.size());
}

} // namespace

std::size_t next_boundary(std::string_view text, std::size_t pos) {
    pos = utf8::floor_boundary(text, std::min(pos, text.size()));
    if (pos >= text.size()) return text.size();
    const auto at =
        with_text(text, [&](UBreakIterator *b) { return ubrk_following(b, static_cast<int32_t>(pos)); });
    // ICU's answer is used only if it moves forward; otherwise a one-scalar step keeps the caret
    // advancing.
    return at && *at > pos ? *at : utf8::next_boundary(text, pos);
}

std::size_t prev_boundary(std::string_view text, std::size_t pos) {
    pos = std::min(pos, text.size());
    if (pos == 0) return 0;
    const auto at =
        with_text(text, [&](UBreakIterator *b) { return ubrk_preceding(b, static_cast<int32_t>(pos)); });
    // Likewise only an answer before pos is taken, so stepping back always moves.
    return at && *at < pos ? *at : utf8::prev_boundary(text, pos);
}

bool is_boundary(std::string_view text, std::size_t pos) {
    if (pos == 0 || pos == text.size()) return true;
    if (pos > text.size() || utf8::floor_boundary(text, pos) != pos) return false;
    const auto at = with_text(
        text, [&](UBreakIterator *b) { return ubrk_isBoundary(b, static_cast<int32_t>(pos)) ? 1 : 0; });
    // When ICU cannot answer, any scalar start counts as a boundary.
    return !at || *at == 1;
}

} // namespace orvu_ui::grapheme
