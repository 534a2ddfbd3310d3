#include "src/app/recovered_work.hpp"

#include <cctype>
#include <ctime>
#include <string>
#include <utility>

#include "src/actions/uuid.hpp"
#include "src/app/opening.hpp"
#include "src/doc/sheet_ops.hpp"
#include "src/doc/values.hpp"
#include "src/doc/workbook.hpp"
#include "src/persist/recovery_file.hpp"

namespace plenko::app {

namespace {

std::optional<crdt::ObjId> workbook_map(const crdt::Document &doc) {
    return doc::map_at(doc, crdt::ObjId::root(), "wb");
}

// Whether both documents grew from the same workbook (the same workbook map), so that merging
// them joins their sheets instead of setting two workbooks side by side.
bool same_history(const crdt::Document &live, const crdt::Document &recovered) {
    const auto ours = workbook_map(live);
    const auto theirs = workbook_map(recovered);
    return !ours || (theirs && *ours == *theirs);
}

// Adds every sheet of another history's workbook to the live one, each whole (cells with their
// stored formats, tab colour, charts, comment threads with their replies), under a fresh identity
// and the name it showed there. All or nothing: the sheets are copied into a fork of the live
// document, checked there against their source, and only then merged, so that a file that does
// not come back whole is kept as it is and can be tried again. Why not, or none.
std::optional<std::string> add_sheets_of(crdt::Document &live, crdt::Document &from) {
    const auto wb = workbook_map(from);
    const auto sheets = wb ? doc::list_at(from, *wb, "sheets") : std::nullopt;
    const std::size_t n = sheets ? doc::length_of(from, *sheets) : 0;
    if (n == 0) return "it holds no sheets";
    const std::vector<std::string> names = doc::read_sheet_names(from);
    crdt::Document copy = live.fork();
    for (std::size_t i = 0; i < n; ++i) {
        const auto at = doc::append_sheet_copy(copy, from, i, names[i], actions::new_uuid());
        if (!at) return "sheet " + std::to_string(i + 1) + " of it cannot be read";
        if (!doc::same_sheet_content(copy, *at, from, i))
            return "the sheet \u201c" + names[i] + "\u201d could not be copied whole";
    }
    if (auto merged = live.merge(copy); !merged) return merged.error().message();
    return std::nullopt;
}

std::string local_minute(std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    char text[32] = "";
    if (::localtime_r(&t, &tm)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
    return text;
}

struct Merging {
    std::vector<std::string> notes;
    std::optional<std::chrono::system_clock::time_point> newest;
    std::vector<std::filesystem::path> &recovered;

    void kept(const std::filesystem::path &file, const std::string &why) {
        notes.push_back("could not recover " + file.string() + " (" + why + "); the file is kept");
    }
    void took(const persist::RecoveredHistory &history, const std::optional<std::string> &failed) {
        for (const persist::RecoveredFile &file : history.files) {
            if (failed) {
                kept(file.path, *failed);
                continue;
            }
            recovered.push_back(file.path);
            if (file.modified && (!newest || *file.modified > *newest)) newest = file.modified;
        }
    }
};

// The worker merged the files of each history into one document: each is merged into the
// workbook when it shares its history, its sheets added once the workbook's own are in otherwise.
void merge_work(crdt::Document &doc, persist::RecoveredWork &work, Merging &m) {
    for (const auto &file : work.unusable)
        m.kept(file.path, file.why);
    std::vector<persist::RecoveredHistory *> others;
    for (persist::RecoveredHistory &history : work.histories) {
        if (!same_history(doc, history.document)) {
            others.push_back(&history);
            continue;
        }
        std::optional<std::string> failed;
        if (auto merged = doc.merge(history.document); !merged) failed = merged.error().message();
        m.took(history, failed);
    }
    for (persist::RecoveredHistory *other : others)
        m.took(*other, add_sheets_of(doc, other->document));
}

} // namespace

void open_with_recovered_work(PlenkoApp &app, crdt::Document &doc) {
    persist::Persistence &p = app.persistence;
    persist::poll_recovery_read(p.recovery_read);
    if (!p.open_waiting || !p.recovery_read.done()) return;
    const std::optional<persist::Heads> loaded_heads = std::move(p.open_waiting->loaded_heads);
    p.open_waiting.reset();

    // Changes that reached the live document before the saved workbook are the user's own.
    const bool live_changes = p.heads_at_load && !p.heads_at_load->empty();
    Merging m{{}, std::nullopt, p.recovered_files};
    if (p.recovery_read.failed)
        m.notes.push_back("could not read the recovery files: " + *p.recovery_read.failed);
    if (p.recovery_read.work) {
        merge_work(doc, *p.recovery_read.work, m);
        p.recovery_read.work.reset();
    }
    build_sample_workbook(app, doc, loaded_heads);
    if (!live_changes) p.kept_heads = doc.heads();
    // Nothing loaded, recovered or typed: the new empty workbook holds nothing of the user's.
    if (!live_changes && !loaded_heads && p.recovered_files.empty()) p.pristine_heads = doc.heads();
    if (!p.recovered_files.empty()) {
        // The merged changes are not in the workbook file yet: the next save writes them.
        p.saved_heads.clear();
        m.notes.insert(m.notes.begin(), "Recovered changes that could not be saved" +
                                            (m.newest ? " on " + local_minute(*m.newest) : std::string()));
    }
    if (m.notes.empty()) return;
    std::string note;
    for (const auto &n : m.notes)
        note += (note.empty() ? "" : "; ") + n;
    note[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(note[0])));
    // It stays until the user's next edit, like the workbook file's warnings.
    app.status.status = note;
    app.status.file_warning = note;
    app.status.heads_at_warning = doc.heads();
}

void drop_saved_recovery_files(PlenkoApp &app) {
    persist::Persistence &p = app.persistence;
    // A save since a refused close wrote its temporary file holds all that file holds.
    if (p.temporary_recovery && !p.saved_heads.empty() &&
        p.saved_heads != p.temporary_recovery->saved_heads) {
        const auto file = std::move(p.temporary_recovery->file);
        p.temporary_recovery.reset();
        if (auto removed = persist::remove_recovery_file(file); !removed)
            app.status.status =
                "Could not remove the recovery file " + file.string() + ": " + removed.error();
    }
    // Saved heads are cleared when the files are merged; any saved heads since are a save of them.
    if (p.recovered_files.empty() || p.saved_heads.empty()) return;
    for (const auto &file : std::exchange(p.recovered_files, {}))
        if (auto removed = persist::remove_recovery_file(file); !removed)
            app.status.status =
                "Could not remove the recovery file " + file.string() + ": " + removed.error();
}

} // namespace plenko::app
