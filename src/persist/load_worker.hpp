#pragma once
// The load worker: reads and decodes the saved workbook off the interface thread.

#include <cstdint>
#include <filesystem>

#include "platform/orvu_ui/channel.hpp"
#include "src/persist/persistence_result.hpp"

namespace plenko::persist {

inline constexpr const char *kLoadThreadName = "plenko-persistence-load";

struct LoadJob {
    orvu_ui::channel::Sender<PersistenceResult> reply;
    std::filesystem::path path; // the workbook file
    std::uint64_t generation = 0;
};

// The worker's body: sends one Loaded {result, generation}: NothingSaved when the file does not
// exist, "could not read saved workbook: {}" for any other read error (something other than a
// regular file, a file over kMaxDocumentFileBytes: read_document_file), "could not decode saved
// workbook: {}" for bytes that are not a saved document, else the document and its heads (and the
// stamp and digest of the file read). Anything thrown inside is a read error ("could not read saved
// workbook: the load stopped on an internal error: {}").
void run_load_job(LoadJob job);

} // namespace plenko::persist
