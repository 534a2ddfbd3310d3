/*
 * Composes the bottom status line from the current message, the unsaved-changes notice and a
 * number summary of the selection, and keeps file warnings standing across updates. Persistence
 * results come in through take_persistence_status and import or export results through
 * hold_file_notice; both record the document heads at that moment. expire_file_warning compares
 * later heads against them and ends the warning once the user edits or another message replaces
 * it. compose_status_line puts the unsaved notice first and drops a message that only repeats it,
 * while note_shown_message and accessibility_status report each shown message to assistive
 * technology.
 */
#include "src/app/status_line.hpp"

#include <string_view>
#include <utility>

#include "src/app/refresh.hpp"
#include "src/app/refused_edit.hpp"
#include "src/model/cell_display.hpp"
#include "src/model/text.hpp"

namespace plenko::app {

std::optional<std::string> selection_number_summary(const PlenkoApp &app) {
    const auto &cache = app.view.sheet_cache;
    if (!cache) return std::nullopt;
    double sum = 0.0;
    std::uint64_t count = 0;
    // Only cells with input can hold a number, so the walk never meets the empty ones.
    app.grid.for_each_selected_input([&](const model::CellCoord &c) {
        const auto it = cache->values.find(c);
        // A selected input cell with no computed value is skipped, as is any value that is not a
        // number.
        if (it == cache->values.end()) return;
        if (const double *n = formula::as_number(it->second)) {
            sum += *n;
            ++count;
        }
    });
    // With fewer than two numbers there is no summary. Example: cells holding 2, 3 and some text
    // give sum 5, count 2 and average 2.5.
    if (count < 2) return std::nullopt;
    model::NumberFormat format = active_cell_format(app);
    // An active format of any kind other than number, currency or percent falls back to the plain
    // number format for the sums.
    if (format.kind != model::FormatKind::Number && format.kind != model::FormatKind::Currency &&
        format.kind != model::FormatKind::Percent)
        format = model::NumberFormat::number();
    const double average = sum / static_cast<double>(count);
    return "Sum " + model::format_cell_display(sum, format) + "    Avg " +
           model::format_cell_display(average, format) + "    Count " + std::to_string(count);
}

namespace {
// How every message about blocked saves ends; the blocked notice says it already.
constexpr std::string_view kNotSaved = "; changes will not be saved";

bool is_save_failure(std::string_view status) {
    return status.starts_with(persist::kSaveFailurePrefix);
}

// A failing save is not among them: the unsaved notice shows it until a save succeeds, however
// much the user edits meanwhile.
bool is_file_warning(std::string_view status) {
    // A warning is recognised by its text alone: by these prefixes or by the "kept it as" phrase
    // anywhere in it.
    return (status.starts_with("Could not") && !is_save_failure(status)) ||
           status.starts_with("Saved workbook could not") ||
           status.starts_with(persist::kFileChangedPrefix) ||
           status.find("; kept it as ") != std::string_view::npos;
}
} // namespace

namespace {
bool needs_reading(std::string_view status) {
    // Spreadsheet failures or disconnects, file chooser messages and imports that lost formulas.
    return (status.starts_with("Spreadsheet ") &&
            (status.find(" failed: ") != std::string_view::npos || status.ends_with(" disconnected"))) ||
           status.starts_with("File chooser ") ||
           status.find(" were imported as their values") != std::string_view::npos ||
           status.find(" was imported as its value") != std::string_view::npos ||
           status.find(" and could not be kept") != std::string_view::npos;
}
} // namespace

void hold_file_notice(PlenkoApp &app, const persist::Heads &heads) {
    auto &s = app.status;
    // Holding the same text again does nothing, so heads_at_warning keeps the heads from when it
    // was first held; these are the heads expire_file_warning compares with.
    if (s.file_warning == s.status || !needs_reading(s.status)) return;
    s.file_warning = s.status;
    s.heads_at_warning = heads;
}

void take_persistence_status(PlenkoApp &app, std::string written, const persist::Heads &heads) {
    auto &s = app.status;
    if (written == s.status) return;
    // While a file warning or a refused edit's message stands, a routine saved status is dropped
    // and the earlier text stays.
    if ((s.file_warning || refused_edit_stands(app)) && written == persist::kSavedStatus) return;
    s.status = std::move(written);
    // Any status that is not a warning ends a held warning, so at most the newest warning stands.
    if (is_file_warning(s.status)) {
        s.file_warning = s.status;
        s.heads_at_warning = heads;
    } else {
        s.file_warning.reset();
    }
}

void expire_file_warning(PlenkoApp &app, const persist::Heads &heads) {
    auto &s = app.status;
    if (!s.file_warning) return;
    // A different status means a command replaced the warning; equal text with changed heads means
    // the user edited, and the line returns to "Ready".
    if (s.status != *s.file_warning) {
        s.file_warning.reset(); // a command's own message took its place
    } else if (heads != s.heads_at_warning) {
        s.file_warning.reset();
        s.status = "Ready";
    }
}

std::optional<std::string> unsaved_notice(const PlenkoApp &app) {
    // Order of precedence: the refused quit, then a blocked save, then the last failed save.
    if (app.status.quit_refused) return *app.status.quit_refused;
    const persist::Persistence &p = app.persistence;
    if (p.save_blocked)
        return persist::blocked_save_status(p.blocked_reason.value_or("the file there is in the way"));
    if (p.last_save_error) return persist::save_failure_status(*p.last_save_error);
    return std::nullopt;
}

namespace {
std::string line_after_notice(const PlenkoApp &app, bool notice) {
    const std::optional<std::string> summary = selection_number_summary(app);
    std::string_view message = model::trim_white_space(app.status.status);
    // The notice already says why saves fail, or that the quit was refused.
    if (notice && (is_save_failure(message) || message == *unsaved_notice(app) ||
                   (app.persistence.save_blocked && message.ends_with(kNotSaved))))
        message = {};
    // With no message, a summary takes precedence over the format label, and a General format
    // shows nothing at all.
    if (message.empty() || message == "Ready") {
        if (summary) return *summary;
        if (!app.view.active_format.is_general()) return model::format_label(app.view.active_format);
        return {};
    }
    // Example: message "Copied" with a summary gives "Copied    ·    Sum 5    Avg 2.5    Count 2".
    if (summary) return std::string(message) + "    ·    " + *summary;
    return std::string(message);
}
} // namespace

std::string compose_status_line(const PlenkoApp &app) {
    const std::optional<std::string> notice = unsaved_notice(app);
    std::string rest = line_after_notice(app, notice.has_value());
    if (!notice) return rest;
    // With a notice and nothing else, the notice stands alone without a separator.
    if (rest.empty()) return *notice;
    return *notice + "    ·    " + rest;
}

} // namespace plenko::app

namespace plenko::app {

std::string status_message(const PlenkoApp &app) {
    const std::string_view message = model::trim_white_space(app.status.status);
    return message == "Ready" ? std::string() : std::string(message);
}

void note_shown_message(PlenkoApp &app) {
    auto &s = app.status;
    std::string message = status_message(app);
    // std::exchange reads and clears the posted flag in one step, so a repost counts once even
    // when the text matches the last one.
    const bool posted = std::exchange(s.message_posted, false);
    if (message == s.shown_message && !posted) return;
    // An empty message replaces shown_message without being counted, so returning later to the
    // same text counts as a new showing.
    if (!message.empty()) ++s.messages_shown;
    s.shown_message = std::move(message);
}

orvu_ui::a11y::StatusLine accessibility_status(const PlenkoApp &app) {
    const auto &s = app.status;
    orvu_ui::a11y::StatusLine out{s.status_line, s.shown_message, s.messages_shown, std::nullopt};
    // Bounds are given only when the pill was painted with a positive size; otherwise they stay
    // empty.
    if (s.pill_rect.width() > 0 && s.pill_rect.height() > 0) out.bounds = s.pill_rect;
    return out;
}

} // namespace plenko::app
