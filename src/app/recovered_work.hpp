#pragma once
// Work that a failed last save left in recovery files (src/persist/recovery_file.hpp) comes back
// at the next start: each file is merged into the workbook as it opens (they are the same CRDT
// document, so the merge keeps every change; a file from another history is added as imported
// sheets), the merged workbook is saved, and only once a save has succeeded are the files
// removed. A file that cannot be read or merged is kept, and the status says so.

#include <optional>
#include <vector>

#include "platform/crdt/document.hpp"
#include "src/app/plenko_app.hpp"
#include "src/persist/persistence.hpp"

namespace plenko::app {

// Opens the workbook (build_sample_workbook) after merging the recovery files into it; the status
// then says "Recovered changes that could not be saved on {date}" (the newest file's time) and
// names each file that could not be used. Also records which heads need no recovery file.
// `import_saved` adds a file of another history as sheets (empty: such a file is kept).
void open_with_recovered_work(PlenkoApp &app, crdt::Document &doc,
                              const std::optional<std::vector<crdt::ChangeHash>> &loaded_heads,
                              const persist::ImportSaved &import_saved);

// Removes the merged recovery files once a save has stored their changes; called every update.
void drop_saved_recovery_files(PlenkoApp &app);

} // namespace plenko::app
