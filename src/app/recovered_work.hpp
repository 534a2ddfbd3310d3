#pragma once
// Work that a failed last save left in recovery files (src/persist/recovery_file.hpp) comes back
// at the next start. The files are read, decoded and merged into one document per workbook
// history on a worker (src/persist/recovery_read.hpp) while the workbook loads; when both are in,
// each history is brought into the workbook as it opens. The workbook's own history merges into it
// (they are the same CRDT document, so the merge keeps every change); the sheets of another
// history are added whole next to the workbook's own. The merged workbook is saved, and only once a save has
// succeeded are the files removed. A file that cannot be read, merged or brought back whole is kept, and the
// status says so.

#include "platform/crdt/document.hpp"
#include "src/app/plenko_app.hpp"

namespace plenko::app {

// Once the load is over (`open_waiting`) and the recovery files are read, merges them and opens
// the workbook (build_sample_workbook); until then it only polls the read. The status then says
// "Recovered changes that could not be saved on {date}" (the newest file's time) and names each
// file that could not be used. Also records which heads need no recovery file.
void open_with_recovered_work(PlenkoApp &app, crdt::Document &doc);

// Removes the merged recovery files, and the temporary one a refused close wrote, once a save has
// stored their changes; called every update.
void drop_saved_recovery_files(PlenkoApp &app);

} // namespace plenko::app
