#include "src/app/recovered_work.hpp"

#include <cctype>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>

#include "src/app/opening.hpp"
#include "src/doc/values.hpp"
#include "src/persist/recovery_file.hpp"

namespace plenko::app {

namespace {

// Whether both documents grew from the same workbook (the same workbook map), so that merging
// them joins their sheets instead of setting two workbooks side by side.
bool same_history(const crdt::Document &live, const crdt::Document &recovered) {
    const auto ours = doc::map_at(live, crdt::ObjId::root(), "wb");
    const auto theirs = doc::map_at(recovered, crdt::ObjId::root(), "wb");
    return !ours || (theirs && *ours == *theirs);
}

std::optional<std::string> merge_one(crdt::Document &doc, const std::filesystem::path &file,
                                     const persist::ImportSaved &import_saved) {
    auto bytes = persist::read_recovery_file(file);
    if (!bytes) return bytes.error();
    auto loaded = crdt::Document::load(*bytes);
    if (!loaded) return loaded.error().message();
    if (!same_history(doc, *loaded))
        return import_saved ? import_saved(*loaded) : std::optional<std::string>("it holds another workbook");
    if (auto merged = doc.merge(*loaded); !merged) return merged.error().message();
    return std::nullopt;
}

std::string local_minute(std::filesystem::file_time_type when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(when));
    std::tm tm{};
    char text[32] = "";
    if (::localtime_r(&t, &tm)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
    return text;
}

} // namespace

void open_with_recovered_work(PlenkoApp &app, crdt::Document &doc,
                              const std::optional<std::vector<crdt::ChangeHash>> &loaded_heads,
                              const persist::ImportSaved &import_saved) {
    persist::Persistence &p = app.persistence;
    // Changes that reached the live document before the saved workbook are the user's own.
    const bool live_changes = p.heads_at_load && !p.heads_at_load->empty();
    std::vector<std::string> notes;
    std::optional<std::filesystem::file_time_type> newest;
    for (const auto &file : persist::find_recovery_files(p.recovery_folders())) {
        if (auto failed = merge_one(doc, file, import_saved)) {
            notes.push_back("could not recover " + file.string() + " (" + *failed + "); the file is kept");
            continue;
        }
        p.recovered_files.push_back(file);
        std::error_code ec;
        const auto when = std::filesystem::last_write_time(file, ec);
        if (!ec && (!newest || when > *newest)) newest = when;
    }
    build_sample_workbook(app, doc, loaded_heads);
    if (!live_changes) p.kept_heads = doc.heads();
    if (!p.recovered_files.empty()) {
        // The merged changes are not in the workbook file yet: the next save writes them.
        p.saved_heads.clear();
        notes.insert(notes.begin(), "Recovered changes that could not be saved" +
                                        (newest ? " on " + local_minute(*newest) : std::string()));
    }
    if (notes.empty()) return;
    std::string note;
    for (const auto &n : notes)
        note += (note.empty() ? "" : "; ") + n;
    note[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(note[0])));
    // It stays until the user's next edit, like the workbook file's warnings.
    app.status.status = note;
    app.status.file_warning = note;
    app.status.heads_at_warning = doc.heads();
}

void drop_saved_recovery_files(PlenkoApp &app) {
    persist::Persistence &p = app.persistence;
    // Saved heads are cleared when the files are merged; any saved heads since are a save of them.
    if (p.recovered_files.empty() || p.saved_heads.empty()) return;
    for (const auto &file : std::exchange(p.recovered_files, {}))
        if (auto removed = persist::remove_recovery_file(file); !removed)
            app.status.status = "Could not remove the recovery file " + file.string() + ": " + removed.error();
}

} // namespace plenko::app
