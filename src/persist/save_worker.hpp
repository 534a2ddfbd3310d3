#pragma once
// The save worker: writes a fork of the workbook whole to a fresh temporary file beside the
// workbook file, syncs it, renames it over the workbook file and syncs the directory, so the file
// on disk is always either the previous save or this one.

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/crdt/document.hpp"
#include "platform/orvu_ui/channel.hpp"
#include "src/persist/persistence_result.hpp"

namespace plenko::persist {

inline constexpr const char *kSaveThreadName = "plenko-persistence-save";

struct SaveJob {
    orvu_ui::channel::Sender<PersistenceResult> reply;
    std::filesystem::path path; // the workbook file
    crdt::Document document;    // a fork of the live document, owned by the worker
    Heads heads;                // the live heads at the moment of the fork
    std::uint64_t generation = 0;
};

// ".workbook.automerge-{pid}-{generation}.tmp": unique per process and job, so two processes of
// the same user never write the same temporary file.
std::string save_temp_name(std::uint32_t pid, std::uint64_t generation);

// The worker's body: one Saved {job heads, success or error text, generation} goes to the reply
// channel (ignored when the receiver is gone). Every failure before the rename leaves the workbook
// file untouched and removes the temporary file.
void run_save_job(SaveJob job);

} // namespace plenko::persist
