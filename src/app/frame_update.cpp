#include "src/app/frame_update.hpp"

#include "src/app/history_view.hpp"

#include "src/app/imported_workbook.hpp"
#include "src/app/late_grid_paste.hpp"
#include "src/app/opening.hpp"
#include "src/app/paste_hold.hpp"
#include "src/app/pending_paste.hpp"
#include "src/app/recovered_work.hpp"
#include "src/app/refresh.hpp"
#include "src/app/refused_edit.hpp"
#include "src/app/selection_commands.hpp"
#include "src/app/status_line.hpp"
#include "src/app/typed_operations.hpp"
#include "src/doc/locale.hpp"
#include "src/interchange/export_snapshot.hpp"
#include "src/persist/file_watch.hpp"

namespace plenko::app {

void collect_persistence(PlenkoApp &app, crdt::Document &doc, orvu_ui::clock::Instant now) {
    // A saved workbook that arrives after the live document changed is added as imported sheets.
    auto import_saved = [&](crdt::Document &loaded) -> std::optional<std::string> {
        auto grids = interchange::collect_saved_sheet_grids(loaded, effective_currency(app));
        auto applied = apply_imported_workbook(app, doc, grids);
        if (!applied) return applied.error();
        return std::nullopt;
    };
    std::string written = app.status.status;
    const std::uint64_t saves_before = app.persistence.saves_succeeded;
    const std::uint64_t events_before = app.persistence.file_events;
    auto outcome =
        persist::poll_persistence(app.persistence, doc, app.life.workbook_open, written, now, import_saved);
    take_persistence_status(app, std::move(written), doc.heads());
    // Each message about the workbook file is heard, also one that reads as the last.
    if (app.persistence.file_events != events_before) {
        app.status.message_posted = true;
        app.status.status_bubble.poke(now);
        app.input.redraw = true;
    }
    // A save went through: the disk takes the changes again, and a quit would keep them.
    if (app.persistence.saves_succeeded != saves_before && app.status.quit_refused) {
        // The refusal was also the message; a save that was only late says nothing else.
        if (app.status.status == *app.status.quit_refused) app.status.status = persist::kSavedStatus;
        app.status.quit_refused.reset();
        app.input.redraw = true;
    }
    if (outcome.open_workbook && !app.life.workbook_open)
        app.persistence.open_waiting = persist::Persistence::OpenWaiting{std::move(outcome.loaded_heads)};
    if (!app.life.workbook_open) open_with_recovered_work(app, doc);
    if (app.life.workbook_open) drop_saved_recovery_files(app);
}

void update_frame(PlenkoApp &app, crdt::Document &doc, orvu_ui::clock::Instant now) {
    if (!app.life.workbook_open) {
        app.view.locale = doc::load_user_locale();
        if (!app.persistence.load_started) {
            if (app.life.shot_mode) {
                app.persistence.load_started = true;
                build_sample_workbook(app, doc, std::nullopt);
            } else {
                persist::Persistence &p = app.persistence;
                persist::start_recovery_read(p.recovery_read, p.spawn, p.recovery_folders().to_search());
                std::string written = app.status.status;
                const bool started = persist::start_load(p, doc, written, now);
                take_persistence_status(app, std::move(written), doc.heads());
                if (!started) p.open_waiting = persist::Persistence::OpenWaiting{};
            }
        }
        collect_persistence(app, doc, now);
        if (!app.life.workbook_open) return;
    }

    expire_file_warning(app, doc.heads());
    update_interchange(app, doc);
    hold_file_notice(app, doc.heads());
    if (std::exchange(app.popups.palette_requested, false)) open_command_palette(app, doc);
    if (app.popups.palette.poll_search()) app.input.redraw = true;
    settle_palette_command(app, doc);
    collect_pastes(app, doc, now);
    release_held_events(app, doc);
    collect_persistence(app, doc, now);
    const auto before_refresh = doc.heads();
    refresh_from_document(app, doc);
    carry_out_history_reveal(app, doc);
    // What the refresh itself writes is no edit of the user's.
    if (app.status.file_warning && app.status.heads_at_warning == before_refresh)
        app.status.heads_at_warning = doc.heads();
    if (app.persistence.kept_heads == before_refresh) app.persistence.kept_heads = doc.heads();
    if (persist::Persistence &p = app.persistence; p.pristine_heads == before_refresh) {
        // A new workbook counts as saved from the start: nothing is written until the user's first
        // change.
        if (p.saved_heads == before_refresh) p.saved_heads = doc.heads();
        p.pristine_heads = doc.heads();
    }
    continue_search_fill(app);
    app.view.active_format = active_cell_format(app);

    end_closed_edit_refusal(app);
    auto line = compose_status_line(app);
    // A message posted again in the words shown is news too: the pill shows it anew.
    if (line != app.status.status_line || app.status.message_posted) {
        if (!line.empty()) app.status.status_bubble.poke(now);
        app.status.status_line = std::move(line);
    }
    note_shown_message(app);

    std::string written = app.status.status;
    persist::start_save(app.persistence, doc, app.life.shot_mode, app.life.workbook_open, written, now);
    persist::watch_workbook_file(app.persistence, doc, app.life.shot_mode, app.life.workbook_open, written,
                                 now);
    take_persistence_status(app, std::move(written), doc.heads());
}

} // namespace plenko::app
