#include "src/app/refused_edit.hpp"

#include <utility>

#include "src/actions/validation.hpp"
#include "src/app/commits.hpp"
#include "src/model/cell_coord.hpp"

namespace plenko::app {

namespace {

// Shows the message and tells it anew, also when the same words stand already: a screen reader
// hears each refusal.
void show_edit_refusal(PlenkoApp &app, std::string message) {
    app.status.status = message;
    app.status.edit_refusal = std::move(message);
    app.status.message_posted = true;
    app.input.redraw = true;
}

std::string edit_cell_name(const grid::CellEditor &editor) {
    return model::format_a1(editor.col, editor.row);
}

constexpr std::string_view kStaysOpen = ". The edit stays open: change it, or press Escape to drop it";

// Why the open edit was refused, from its standing message, with a small first letter.
std::string refusal_reason(std::string_view message) {
    if (message.ends_with(kStaysOpen)) message.remove_suffix(kStaysOpen.size());
    std::string reason(message);
    if (!reason.empty() && reason.front() >= 'A' && reason.front() <= 'Z')
        reason.front() = char(reason.front() - 'A' + 'a');
    return reason;
}

} // namespace

std::string refused_edit_message(const orvu_actions::action::ActionError &error, std::size_t bytes) {
    std::string message = refusal_status(error);
    if (bytes > actions::MAX_CELL_INPUT_BYTES)
        message += " (" + std::to_string(bytes) + " bytes; a cell holds at most " +
                   std::to_string(actions::MAX_CELL_INPUT_BYTES) + ")";
    return message + std::string(kStaysOpen);
}

bool reopen_refused_edit(PlenkoApp &app, const orvu_actions::action::ActionError &error) {
    if (!app.grid.give_back_taken_edit()) return false;
    // The press that was refused is no first half of a double click: a second one would open
    // another cell's edit over this one.
    app.input.last_click.reset();
    // A new refusal of the commit keys is no answer to an earlier refused close.
    app.status.close_refused_for_edit.reset();
    show_edit_refusal(app, refused_edit_message(error, app.grid.editor->text.size()));
    return true;
}

bool refused_edit_stands(const PlenkoApp &app) {
    const auto &s = app.status;
    return s.edit_refusal && app.grid.editor && s.status == *s.edit_refusal;
}

void end_closed_edit_refusal(PlenkoApp &app) {
    if (app.grid.editor) return;
    app.status.edit_refusal.reset();
    app.status.close_refused_for_edit.reset();
}

EditAtClose settle_edit_for_close(PlenkoApp &app, crdt::Document &doc, orvu_ui::clock::Instant now) {
    const auto asked = app.status.close_refused_for_edit;
    if (commit_open_edit(app, doc) != EditCommit::Refused) return {};
    grid::GridState &g = app.grid;
    EditAtClose out;
    out.reason = refusal_reason(app.status.status);
    out.note = "the open edit of " + edit_cell_name(*g.editor) + " was not kept: " + out.reason;
    if (asked && now - *asked >= kEditCloseAnswerDelay) {
        g.discard_cell_edit();
        return out;
    }
    // Out of the way while the close saves the rest, so that nothing commits it again.
    out.held = grid::GridState::TakenEdit{std::move(*g.editor), g.anchor, g.cursor, g.extra_ranges};
    g.discard_cell_edit();
    app.status.close_refused_for_edit = asked.value_or(now);
    return out;
}

orvu_ui::widget::CloseReport report_edit_at_close(PlenkoApp &app, EditAtClose edit,
                                                  orvu_ui::widget::CloseReport report,
                                                  orvu_ui::clock::Instant now) {
    if (!edit.note) return report;
    report.message = report.message ? *report.message + "; " + *edit.note : *edit.note;
    report.kept = false;
    if (!edit.held) return report;
    const std::string cell = edit_cell_name(edit.held->editor);
    const auto asked = app.status.close_refused_for_edit.value_or(now);
    app.grid.taken_edit = std::move(edit.held);
    app.grid.give_back_taken_edit();
    show_edit_refusal(app, "The edit of " + cell + " cannot be kept: " + edit.reason +
                               ". Change it, press Escape to drop it, or press Control+Q again to quit "
                               "without it");
    app.status.close_refused_for_edit = asked;
    report.stay_open = true;
    return report;
}

} // namespace plenko::app
