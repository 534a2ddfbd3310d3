#include "src/app/closing.hpp"

#include <thread>

#include "platform/orvu_ui/clock.hpp"
#include "src/app/commits.hpp"
#include "src/app/frame_update.hpp"
#include "src/app/tab_commands.hpp"
#include "src/persist/recovery_file.hpp"

namespace plenko::app {

namespace {

constexpr std::chrono::milliseconds kPollInterval{10};

bool job_in_flight(const persist::Persistence &p) {
    return p.reply || !std::holds_alternative<persist::pending::None>(p.pending);
}

// Saves until the document's heads are on disk, in the file Plenko left there (the check writes it
// again when another program deleted or replaced it, also with no new edit); false when a save
// failed, could not start or did not finish before the deadline.
bool save_last_changes(PlenkoApp &app, crdt::Document &doc, orvu_ui::clock::Instant deadline) {
    persist::Persistence &p = app.persistence;
    // A check that merged another program's changes is followed by the save of the merged workbook.
    constexpr int kMaxJobs = 2;
    int jobs = 0;
    for (;;) {
        const auto now = orvu_ui::clock::now();
        collect_persistence(app, doc, now);
        if (!job_in_flight(p)) {
            const bool saved = doc.heads() == p.saved_heads;
            // Every save job compares the file first.
            if (saved && jobs > 0) return true;
            if (jobs > 0 && p.last_save_error) return false;
            if (jobs == kMaxJobs) return false;
            // The last chance: no second's pause after an earlier failure.
            p.retry_at.reset();
            auto &status = app.status.status;
            if (saved)
                persist::start_file_check(p, doc, app.life.shot_mode, app.life.workbook_open, status, now);
            else
                persist::start_save(p, doc, app.life.shot_mode, app.life.workbook_open, status, now);
            if (!job_in_flight(p)) return saved && !p.last_save_error;
            ++jobs;
        }
        if (now >= deadline) return false;
        std::this_thread::sleep_for(kPollInterval);
    }
}

std::string failure_reason(const persist::Persistence &p, bool timed_out) {
    if (timed_out) return "saving did not finish in time";
    if (p.last_save_error) return *p.last_save_error;
    if (p.save_blocked) return "the file there could not be kept aside";
    return "the save could not start";
}

} // namespace

std::string quit_refusal(std::string_view reason) {
    return "Plenko cannot save your changes (" + std::string(reason) +
           ") nor keep them in a recovery file. Export them to another place from the palette, free the "
           "disk, or press Control+Q again to quit without them.";
}

orvu_ui::widget::CloseReport close_workbook(PlenkoApp &app, crdt::Document &doc,
                                            std::chrono::milliseconds wait,
                                            const std::vector<std::filesystem::path> &recovery_folders) {
    if (!app.life.workbook_open || app.life.shot_mode) return {};
    commit_open_edit(app, doc);
    // An open sheet rename is committed as Enter would commit it.
    if (auto &rename = app.popups.rename_label) {
        rename->label.handle_event(orvu_ui::event::Key::named(orvu_ui::event::NamedKey::Enter), {});
        finish_sheet_rename(app, doc);
    }
    const auto deadline = orvu_ui::clock::now() + wait;
    if (save_last_changes(app, doc, deadline)) return {};

    const std::string reason = failure_reason(app.persistence, job_in_flight(app.persistence));
    // Nothing changed since the workbook opened: what it holds is on disk already.
    if (app.persistence.kept_heads == doc.heads()) {
        if (app.persistence.recovered_files.empty()) return {};
        std::string files;
        for (const auto &f : app.persistence.recovered_files)
            files += (files.empty() ? "" : ", ") + f.string();
        return {"Plenko could not save the workbook (" + reason + "); the recovered changes stay in " + files,
                true};
    }
    const crdt::Bytes bytes = doc.save();
    auto recovered = persist::write_recovery_file(bytes, recovery_folders, std::chrono::system_clock::now());
    if (!recovered) {
        std::string lost = "Plenko could not save the workbook (" + reason + ") nor write a recovery file (" +
                           recovered.error() + "); the last changes are lost";
        // Asked again while the window says so: the user chose to go without them.
        if (app.status.quit_refused) return {std::move(lost), false};
        app.status.quit_refused = quit_refusal(reason);
        // Also the current message, so that a screen reader hears why the window stayed.
        app.status.status = *app.status.quit_refused;
        app.status.message_posted = true;
        app.input.redraw = true;
        return {std::move(lost), false, true};
    }
    return {"Plenko could not save the workbook (" + reason + "); the last changes are in " +
                recovered->string(),
            true};
}

} // namespace plenko::app
