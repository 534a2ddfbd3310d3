/*
 * Keeps pastes waiting for the clipboard and lands each one where it was aimed at its press. Only
 * one read runs at a time: its target sits in `reading`, and later presses queue in `waiting`.
 * Once a frame, collect_pastes takes the worker's answer, lands it, and starts the queued pastes
 * in order. before_event runs ahead of every event. It gives a fresh read a short time to answer,
 * feeds the press run, and cancels on Escape, copy or cut. A target that closed or reopened since
 * its press gets nothing, and the status says so.
 */
#include "src/app/pending_paste.hpp"

#include <string>
#include <utility>

#include "src/app/clipboard.hpp"
#include "src/app/late_grid_paste.hpp"
#include "src/app/plenko_app.hpp"
#include "src/doc/workbook.hpp"

namespace plenko::app {
namespace {

using orvu_ui::text_selection::ClipboardText;
using namespace orvu_ui::event;

// Changes the text without marking a message as posted; the reading notice and its removal go
// through here.
void show(PlenkoApp &app, std::string_view text) {
    app.status.status = std::string(text);
    app.input.redraw = true;
}

// What became of a paste is told each time, also in the words the status shows already.
void post(PlenkoApp &app, std::string_view text) {
    show(app, text);
    app.status.message_posted = true;
}

// The field must still be open as the same kind and the same opening; a field closed and opened
// again has a new opening number, so the paste is dropped.
void land_in_field(PlenkoApp &app, const FieldTarget &target, const ClipboardText &read) {
    const auto open = open_field(app);
    if (!open || open->field != target.field || open->opening != target.opening)
        return post(app, kPasteFieldClosed);
    auto &pop = app.popups;
    std::optional<ClipboardText> refused;
    bool overlong = false;
    switch (target.field) {
    case FieldTarget::Field::NameBox:
        pop.name_box->paste(read);
        // The take_ calls read the field's flags for this paste and leave them clear for the next
        // one.
        refused = pop.name_box->take_refused_paste();
        overlong = pop.name_box->take_overlong_paste();
        break;
    case FieldTarget::Field::Rename:
        pop.rename_label->label.paste(read);
        refused = pop.rename_label->label.take_refused_paste();
        overlong = pop.rename_label->label.take_overlong_paste();
        break;
    case FieldTarget::Field::Palette:
    case FieldTarget::Field::PaletteArgument:
        pop.palette.paste(read);
        refused = pop.palette.take_refused_paste();
        overlong = pop.palette.take_overlong_paste();
        break;
    }
    if (refused) post(app, nothing_pasted_status(*refused));
    // Runs after the refusal is posted, so when both apply the status shows the too-long message.
    if (overlong) {
        app.status.status = field_paste_too_long_status();
        app.status.message_posted = true;
    }
    app.input.redraw = true;
}

// Lands a paste; `late` when its answer came after the press, the user maybe somewhere else.
void land(PlenkoApp &app, crdt::Document &doc, const PasteTarget &target, const ClipboardText &read,
          bool late) {
    if (const auto *grid = std::get_if<GridTarget>(&target))
        return land_grid_paste(app, doc, *grid, read, late);
    if (const auto *field = std::get_if<FieldTarget>(&target)) return land_in_field(app, *field, read);
    // Grid and field targets have returned above, so only a cell edit reaches here.
    const auto &edit = std::get<CellEditTarget>(target);
    // Compares edit identities: an edit closed and another opened since the press counts as
    // closed.
    if (!app.grid.editor || app.grid.editor->id != edit.edit) return post(app, kPasteEditClosed);
    if (read.text)
        paste_into_cell_edit(app, *read.text);
    else
        post(app, nothing_pasted_status(read));
    app.input.redraw = true;
}

// Reads for `target`: lands at once when the answer is at hand, else waits for it. `late` when the
// press was made while another paste waited.
void start(PlenkoApp &app, crdt::Document &doc, PasteTarget target, orvu_ui::clock::Instant now, bool late) {
    PendingPastes &p = app.pastes;
    // The worker hands back an answer at once when it has one; otherwise the target waits in
    // `reading`, and `told` is cleared so the notice timer counts from this read.
    if (auto answer = p.reads.start(now)) return land(app, doc, target, *answer, late);
    p.reading = std::move(target);
    p.told = false;
}

// Once no read is under way: the next paste waiting; those whose answer is at hand land now, one
// after another.
void start_next_waiting(PlenkoApp &app, crdt::Document &doc, orvu_ui::clock::Instant now) {
    PendingPastes &p = app.pastes;
    // A start that lands at once leaves `reading` empty, so the loop goes on; it stops at the
    // first paste that must wait.
    while (!p.reading && !p.waiting.empty()) {
        PasteTarget next = std::move(p.waiting.front());
        p.waiting.pop_front();
        start(app, doc, std::move(next), now, true);
    }
    if (!p.any()) p.run.answered();
}

} // namespace

std::optional<FieldTarget> open_field(const PlenkoApp &app) {
    const auto &pop = app.popups;
    using Field = FieldTarget::Field;
    // The rename field is checked first, then the name box, then the palette.
    if (pop.rename_label) return FieldTarget{Field::Rename, pop.rename_label->opening};
    if (pop.name_box) return FieldTarget{Field::NameBox, pop.name_box_opening};
    if (pop.palette.is_open())
        return FieldTarget{pop.palette.is_prompting() ? Field::PaletteArgument : Field::Palette,
                           pop.palette_opening};
    return std::nullopt;
}

bool before_event(PlenkoApp &app, crdt::Document &doc, const Event &event, Modifiers mods,
                  orvu_ui::clock::Instant now) {
    PendingPastes &p = app.pastes;
    // Example: a read started at t=0 and a key comes at t=50 ms; the thread blocks until t=200 ms
    // at the latest, then lands whatever answer came, before the key acts.
    if (p.reading && orvu_ui::paste_presses::ends_run(event, mods) &&
        now < p.reads.started() + kQuickAnswer) {
        p.reads.wait_for_answer(p.reads.started() + kQuickAnswer);
        collect_pastes(app, doc, now);
    }
    // Observed after the wait, so a paste that landed there is already over when the run sees the
    // key.
    p.run.observe(event, mods);
    if (!p.any()) return false;
    const auto *key = std::get_if<Key>(&event);
    if (!key || !key->pressed) return false;
    if (key->is(NamedKey::Escape)) {
        cancel_pastes(app);
        // True means the caller takes Escape as consumed.
        return true;
    }
    const std::string *ch = key->character_text();
    // Cancels, but returns false so the copy or cut still runs.
    if (mods.command() && ch && (*ch == "c" || *ch == "C" || *ch == "x" || *ch == "X")) cancel_pastes(app);
    return false;
}

void request_paste(PlenkoApp &app, crdt::Document &doc, PasteTarget target, orvu_ui::clock::Instant now) {
    PendingPastes &p = app.pastes;
    // Answered by the paste that waits: pressed again with nothing else in between.
    if (p.any() && !p.run.starts_paste()) return;
    // A press after some other event starts a new run and reads anew once the read under way is
    // over.
    if (p.any()) {
        p.waiting.push_back(std::move(target));
        p.run.waiting();
        return;
    }
    start(app, doc, std::move(target), now, false);
    // Marks the run only when the read did not answer at once.
    if (p.any()) p.run.waiting();
}

void collect_pastes(PlenkoApp &app, crdt::Document &doc, orvu_ui::clock::Instant now) {
    PendingPastes &p = app.pastes;
    if (!p.reading) return;
    auto answer = p.reads.take_answer();
    if (!answer) {
        // The notice is shown once per read, after 400 ms; the status it replaces is kept so it
        // can be restored.
        if (!p.told && now - p.reads.started() >= kReadingNoticeAfter) {
            p.status_before_notice = app.status.status;
            show(app, kReadingClipboard);
            p.told = true;
        }
        return;
    }
    const PasteTarget target = std::move(*p.reading);
    // Cleared before the landing, because start_next_waiting starts nothing while `reading` holds
    // a target.
    p.reading.reset();
    land(app, doc, target, *answer, true);
    // A paste that says nothing of itself (into an edit or a field) takes the notice away.
    if (p.told && app.status.status == kReadingClipboard) show(app, p.status_before_notice);
    p.told = false;
    start_next_waiting(app, doc, now);
}

void cancel_pastes(PlenkoApp &app) {
    PendingPastes &p = app.pastes;
    if (!p.any()) return;
    p.reads.cancel();
    p.reading.reset();
    p.waiting.clear();
    p.run.answered();
    p.told = false;
    // Posted only when something was waiting, because of the early return above.
    post(app, kPasteCancelled);
}

bool withdraw_grid_paste(PlenkoApp &app, crdt::Document &doc, orvu_ui::clock::Instant now) {
    PendingPastes &p = app.pastes;
    // Walks from the back so the latest grid paste goes; `std::next(it).base()` is the forward
    // iterator to that same element.
    for (auto it = p.waiting.rbegin(); it != p.waiting.rend(); ++it) {
        if (!std::holds_alternative<GridTarget>(*it)) continue;
        p.waiting.erase(std::next(it).base());
        return true;
    }
    // Only when no queued grid paste exists is the read under way withdrawn, and then only if it
    // aims at the grid.
    if (!p.reading || !std::holds_alternative<GridTarget>(*p.reading)) return false;
    p.reads.cancel();
    p.reading.reset();
    p.told = false;
    start_next_waiting(app, doc, now);
    return true;
}

} // namespace plenko::app
