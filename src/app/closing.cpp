#include "src/app/closing.hpp"

#include <thread>

#include "platform/orvu_ui/clock.hpp"
#include "src/app/commits.hpp"
#include "src/app/frame_update.hpp"
#include "src/app/tab_commands.hpp"
#include "src/persist/file_stamp.hpp"
#include "src/persist/recovery_file.hpp"

namespace plenko::app {

namespace {

constexpr std::chrono::milliseconds kPollInterval{10};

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
        if (!persist::job_in_flight(p)) {
            const bool saved = doc.heads() == p.saved_heads;
            // A check that failed leaves the saved heads as they were: its error decides first.
            if (jobs > 0 && p.last_save_error) return false;
            // Every save job compares the file first.
            if (saved && jobs > 0) return true;
            if (jobs == kMaxJobs) return false;
            // The last chance: no second's pause after an earlier failure.
            p.retry_at.reset();
            auto &status = app.status.status;
            if (saved)
                persist::start_file_check(p, doc, app.life.shot_mode, app.life.workbook_open, status, now);
            else
                persist::start_save(p, doc, app.life.shot_mode, app.life.workbook_open, status, now);
            if (!persist::job_in_flight(p)) return saved && !p.last_save_error;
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

// Whether the workbook file is still the one Plenko left (true while that is not known).
bool workbook_file_holds_it(const persist::Persistence &p) {
    const std::optional<std::filesystem::path> path = p.workbook_path ? p.workbook_path() : std::nullopt;
    return !p.on_disk || !path || persist::holds_what_was_left(*path, *p.on_disk);
}

// The status says why the window stayed until a save succeeds; it is also the current message, so
// that a screen reader hears it.
void refuse(PlenkoApp &app, std::string text) {
    app.status.quit_refused = std::move(text);
    app.status.status = *app.status.quit_refused;
    app.status.message_posted = true;
    app.input.redraw = true;
}

// The recovery files merged at opening are in the new file `kept_in`: removed, so that the next
// start brings their work in once (another history's sheets would come in again as copies). A
// lasting one stays while the new file is only temporary: twice beats lost at logout.
void drop_merged_recovery_files(persist::Persistence &p, const persist::RecoveryFolders &folders,
                                const std::filesystem::path &kept_in) {
    const bool kept_for_now = folders.is_temporary(kept_in);
    std::vector<std::filesystem::path> left;
    for (auto &file : p.recovered_files)
        if ((kept_for_now && !folders.is_temporary(file)) || !persist::remove_recovery_file(file))
            left.push_back(std::move(file));
    p.recovered_files = std::move(left);
}

// A recovery file that holds the document as it is now, in a lasting folder when one takes it;
// else the temporary one a refused close wrote when nothing changed since, else a new one. A new
// file replaces that one and the files merged at opening.
std::expected<std::filesystem::path, std::string>
keep_in_recovery_file(persist::Persistence &p, crdt::Document &doc, const persist::RecoveryFolders &folders) {
    std::error_code ec;
    const bool unchanged = p.temporary_recovery && p.temporary_recovery->heads == doc.heads() &&
                           std::filesystem::is_regular_file(p.temporary_recovery->file, ec);
    const crdt::Bytes bytes = doc.save();
    auto written = persist::write_recovery_file(bytes, unchanged ? folders.lasting : folders.to_write(),
                                                std::chrono::system_clock::now());
    if (!written) {
        if (unchanged) return p.temporary_recovery->file;
        return written;
    }
    if (p.temporary_recovery) {
        (void)persist::remove_recovery_file(p.temporary_recovery->file);
        p.temporary_recovery.reset();
    }
    drop_merged_recovery_files(p, folders, *written);
    return written;
}

// The work is kept only in `files`, cleared at logout: the window stays once to say so; asked again
// while it says so, the report keeps them there.
orvu_ui::widget::CloseReport keep_temporarily(PlenkoApp &app, const std::string &reason,
                                              const std::string &files, std::string kept) {
    kept += ", a temporary file that is removed at logout";
    if (app.status.quit_refused) return {std::move(kept), true};
    refuse(app, temporary_quit_refusal(reason, files));
    return {std::move(kept), true, true};
}

} // namespace

std::string quit_refusal(std::string_view reason) {
    return "Plenko cannot save your changes (" + std::string(reason) +
           ") nor keep them in a recovery file. Export them to another place from the palette, free the "
           "disk, or press Control+Q again to quit without them.";
}

std::string temporary_quit_refusal(std::string_view reason, std::string_view file) {
    return "Plenko cannot save your changes (" + std::string(reason) + "); they are only in " +
           std::string(file) +
           ", a temporary file that is removed when you log out. Export them to another place from the "
           "palette, free the disk, or press Control+Q again to quit and keep them there.";
}

orvu_ui::widget::CloseReport close_workbook(PlenkoApp &app, crdt::Document &doc,
                                            std::chrono::milliseconds wait,
                                            const persist::RecoveryFolders &recovery_folders) {
    if (!app.life.workbook_open || app.life.shot_mode) return {};
    commit_open_edit(app, doc);
    // An open sheet rename is committed as Enter would commit it.
    if (auto &rename = app.popups.rename_label) {
        rename->label.handle_event(orvu_ui::event::Key::named(orvu_ui::event::NamedKey::Enter), {});
        finish_sheet_rename(app, doc);
    }
    const auto deadline = orvu_ui::clock::now() + wait;
    if (save_last_changes(app, doc, deadline)) return {};

    const std::string reason = failure_reason(app.persistence, persist::job_in_flight(app.persistence));
    persist::Persistence &p = app.persistence;
    // Nothing changed since the workbook opened: what it holds is on disk already, unless another
    // program took the workbook file away and it could not be written again.
    if (p.kept_heads == doc.heads() && workbook_file_holds_it(p)) {
        if (p.recovered_files.empty()) return {};
        std::string files;
        bool temporary = false;
        for (const auto &f : p.recovered_files) {
            files += (files.empty() ? "" : ", ") + f.string();
            temporary = temporary || recovery_folders.is_temporary(f);
        }
        const std::string prefix = "Plenko could not save the workbook (" + reason + "); ";
        if (!temporary) return {prefix + "the recovered changes stay in " + files, true};
        // Recovered from a folder that logout clears: into a lasting one when one takes them now.
        if (auto lasting = persist::write_recovery_file(doc.save(), recovery_folders.lasting,
                                                        std::chrono::system_clock::now())) {
            drop_merged_recovery_files(p, recovery_folders, *lasting);
            return {prefix + "the recovered changes are in " + lasting->string(), true};
        }
        return keep_temporarily(app, reason, files, prefix + "the recovered changes stay in " + files);
    }
    auto recovered = keep_in_recovery_file(p, doc, recovery_folders);
    if (!recovered) {
        std::string lost = "Plenko could not save the workbook (" + reason + ") nor write a recovery file (" +
                           recovered.error() + "); the last changes are lost";
        // Asked again while the window says so: the user chose to go without them.
        if (app.status.quit_refused) return {std::move(lost), false};
        refuse(app, quit_refusal(reason));
        return {std::move(lost), false, true};
    }
    std::string kept =
        "Plenko could not save the workbook (" + reason + "); the last changes are in " + recovered->string();
    if (!recovery_folders.is_temporary(*recovered)) return {std::move(kept), true};
    p.temporary_recovery = persist::Persistence::TemporaryRecovery{*recovered, doc.heads(), p.saved_heads};
    return keep_temporarily(app, reason, recovered->string(), std::move(kept));
}

orvu_ui::widget::CloseReport with_file_lines(const persist::Persistence &p,
                                             orvu_ui::widget::CloseReport report) {
    for (const std::string &line : persist::file_report_lines(p))
        report.message = report.message ? *report.message + "\n" + line : line;
    return report;
}

} // namespace plenko::app
