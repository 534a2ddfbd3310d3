#include "src/app/paste_hold.hpp"

#include <algorithm>
#include <iterator>
#include <utility>
#include <variant>
#include <vector>

#include "platform/orvu_ui/closing.hpp"
#include "platform/orvu_ui/history.hpp"
#include "platform/orvu_ui/paste_presses.hpp"
#include "src/app/clipboard.hpp"
#include "src/app/event_routing.hpp"
#include "src/app/pending_paste.hpp"
#include "src/app/plenko_app.hpp"
#include "src/model/cell_coord.hpp"

namespace plenko::app {
namespace {

using namespace orvu_ui::event;
using orvu_ui::clock::Instant;

bool aims_at_edit(const PasteTarget &target) {
    return !std::holds_alternative<GridTarget>(target);
}

// A paste into an edit or a field waits: whatever comes for that edit after it would overtake it.
bool edit_paste_waits(const PendingPastes &p) {
    return (p.reading && aims_at_edit(*p.reading)) ||
           std::any_of(p.waiting.begin(), p.waiting.end(), aims_at_edit);
}

bool holding(const PlenkoApp &app) {
    return !app.held.events.empty() || app.held.for_shell || edit_paste_waits(app.pastes);
}

bool is_escape(const Event &event) {
    const auto *key = std::get_if<Key>(&event);
    return key && key->pressed && key->is(NamedKey::Escape);
}

// Whether an event that comes while a paste into an edit waits, and nothing is held yet, acts on
// that edit or ends it. A modifier pressed alone, a release, a wheel turn or a move does not; nor
// does a paste press that the read under way answers.
bool acts_on_edit(const PlenkoApp &app, const Event &event, Modifiers mods) {
    if (orvu_ui::paste_presses::is_paste_press(event, mods)) return app.pastes.run.starts_paste();
    if (orvu_ui::paste_presses::ends_run(event, mods)) return true;
    // A drag that moves the edit's caret, or points at cells for its formula.
    return std::holds_alternative<PointerMove>(event) && (app.popups.formula_drag || app.grid.point_dragging);
}

// Where a paste was aimed, for the quit's report.
std::string paste_place(const PlenkoApp &app, const PasteTarget &target) {
    if (const auto *grid = std::get_if<GridTarget>(&target)) {
        std::string place = "at " + model::format_a1(grid->box.c0, grid->box.r0);
        if (grid->box.c1 != grid->box.c0 || grid->box.r1 != grid->box.r0)
            place += ":" + model::format_a1(grid->box.c1, grid->box.r1);
        if (grid->sheet < app.view.sheet_names.size()) place += " on " + app.view.sheet_names[grid->sheet];
        return place;
    }
    if (const auto *field = std::get_if<FieldTarget>(&target)) {
        switch (field->field) {
        case FieldTarget::Field::NameBox:
            return "into the name box";
        case FieldTarget::Field::Rename:
            return "into the sheet's new name";
        case FieldTarget::Field::Palette:
            return "into the palette's search";
        case FieldTarget::Field::PaletteArgument:
            return "into the palette's prompt";
        }
    }
    const auto &edit = std::get<CellEditTarget>(target);
    if (app.grid.editor && app.grid.editor->id == edit.edit)
        return "into the edit of " + model::format_a1(app.grid.editor->col, app.grid.editor->row);
    return "into a cell edit";
}

std::string not_made(const PlenkoApp &app, const PasteTarget &target, std::string_view why) {
    return "The paste " + paste_place(app, target) + " was not made before the quit: " + std::string(why);
}

// After a paste landed: whether it said it failed. Every paste that pastes nothing posts why; a
// grid paste that lands posts where; one into an edit or field that lands says nothing.
std::optional<std::string> failure_posted(const PlenkoApp &app) {
    if (!app.status.message_posted || app.status.status.starts_with(kPastedInto)) return std::nullopt;
    return app.status.status;
}

} // namespace

Hold hold_event(PlenkoApp &app, crdt::Document &doc, const Event &event, Modifiers mods, double scale,
                Instant now) {
    HeldInput &held = app.held;
    if (held.replaying || !app.life.workbook_open || std::holds_alternative<Focus>(event)) return Hold::Route;
    if (!holding(app)) return Hold::Route;
    PendingPastes &p = app.pastes;
    if (held.events.empty() && !held.for_shell) {
        if (!acts_on_edit(app, event, mods)) return Hold::Route;
        // A holder that answers at once has its paste land first, and nothing waits behind it.
        if (p.reading && now < p.reads.started() + kQuickAnswer) {
            p.reads.wait_for_answer(p.reads.started() + kQuickAnswer);
            collect_pastes(app, doc, now);
            if (!holding(app)) return Hold::Route;
        }
    }
    // The close lets the paste land first, then replays what is held.
    if (orvu_ui::closing::is_quit_key(event, mods)) return Hold::Shell;
    if (is_escape(event) && edit_paste_waits(p)) {
        // Each cancel lets go of the events held behind it; a paste pressed among them is
        // cancelled in turn.
        while (edit_paste_waits(p)) {
            cancel_pastes(app);
            release_held_events(app, doc);
        }
        if (!holding(app)) return Hold::Route;
    }
    held.events.push_back({event, mods, scale, now});
    return Hold::Held;
}

void release_held_events(PlenkoApp &app, crdt::Document &doc) {
    HeldInput &held = app.held;
    if (held.replaying) return;
    while (!held.events.empty() && !held.for_shell && !edit_paste_waits(app.pastes)) {
        HeldEvent next = std::move(held.events.front());
        held.events.pop_front();
        orvu_ui::widget::EventCtx ctx;
        bool consumed = false;
        held.replaying = true;
        route_event(app, doc, next.event, next.modifiers, ctx, consumed, next.scale, next.at);
        held.replaying = false;
        app.input.redraw = true;
        // An undo key whose edit closed meanwhile is the workbook's: the shell serves it first.
        if (!consumed && orvu_ui::history::command_for_key(next.event, next.modifiers))
            held.for_shell = orvu_ui::widget::LeftEvent{next.event, next.modifiers};
    }
}

std::optional<orvu_ui::widget::LeftEvent> take_event_for_shell(PlenkoApp &app) {
    return std::exchange(app.held.for_shell, std::nullopt);
}

std::optional<std::string> land_pastes_for_close(PlenkoApp &app, crdt::Document &doc, Instant until) {
    PendingPastes &p = app.pastes;
    HeldInput &held = app.held;
    std::vector<std::string> lines;
    // One paste at a time, so that each outcome is seen: the pastes waiting behind the read under
    // way start here, in their order. They stay in the pastes, so that a late grid paste among
    // them still follows the rows moved since its press.
    std::deque<PasteTarget> &queued = p.landing_at_close;
    queued = std::exchange(p.waiting, {});
    // The closing window serves no undo any more: one held behind a paste is not made, and the
    // report says so rather than saving as if it had been.
    auto drop_for_shell = [&] {
        const auto left = std::exchange(held.for_shell, std::nullopt);
        if (!left) return;
        const auto command = orvu_ui::history::command_for_key(left->event, left->modifiers);
        const char *what = command == orvu_ui::history::Command::Redo ? "redo" : "undo";
        lines.push_back(std::string("The ") + what +
                        " pressed while a paste waited was not made before the quit");
    };
    auto take_queued = [&] {
        queued.insert(queued.end(), std::make_move_iterator(p.waiting.begin()),
                      std::make_move_iterator(p.waiting.end()));
        p.waiting.clear();
    };
    for (;;) {
        std::optional<PasteTarget> landing;
        if (p.reading) {
            if (orvu_ui::clock::now() >= until) break;
            p.reads.wait_for_answer(until);
            landing = *p.reading;
            app.status.message_posted = false;
            collect_pastes(app, doc, orvu_ui::clock::now());
        } else if (!queued.empty()) {
            landing = std::move(queued.front());
            queued.pop_front();
            app.status.message_posted = false;
            request_paste(app, doc, *landing, orvu_ui::clock::now());
        } else {
            drop_for_shell();
            release_held_events(app, doc);
            // A paste pressed among the held events waits in its turn.
            take_queued();
            if (!p.reading && queued.empty() && !held.for_shell) break;
            continue;
        }
        if (p.reading) continue;
        if (auto why = failure_posted(app)) lines.push_back(not_made(app, *landing, *why));
    }
    // Time is up: what still waits is dropped, the held events go on without it.
    constexpr std::string_view kNoAnswer = "the program holding the clipboard had not answered";
    while (p.reading || !queued.empty() || !held.events.empty()) {
        if (p.reading) lines.push_back(not_made(app, *p.reading, kNoAnswer));
        for (const PasteTarget &target : queued)
            lines.push_back(not_made(app, target, kNoAnswer));
        queued.clear();
        cancel_pastes(app);
        drop_for_shell();
        release_held_events(app, doc);
        take_queued();
    }
    drop_for_shell();
    if (lines.empty()) return std::nullopt;
    std::string report;
    for (const std::string &line : lines)
        report += (report.empty() ? "" : "\n") + line;
    return report;
}

} // namespace plenko::app
