#pragma once
// The one message a persistence worker sends, and what the interface thread waits for.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/crdt/document.hpp"
#include "src/persist/file_stamp.hpp"

namespace plenko::persist {

using Heads = std::vector<crdt::ChangeHash>;

// A saved workbook decoded by the load worker, with the heads it read there and the file it read.
struct LoadedWorkbook {
    crdt::Document document;
    Heads heads;
    FileStamp stamp;
    Digest digest{}; // of the bytes read
};

// The load found no workbook file.
struct NothingSaved {};

struct LoadError {
    std::string text;
};

// The load worker's result: an error text, nothing saved, or the decoded workbook (boxed so the
// message stays small while it waits in the channel).
using LoadResult = std::variant<LoadError, NothingSaved, std::unique_ptr<LoadedWorkbook>>;

struct Loaded {
    LoadResult result;
    std::uint64_t generation = 0;
};

// What a save found at the workbook path before writing, when it was not the file Plenko left there.
enum class Found {
    Ours,
    Missing,            // written again, folders included
    SameHistory,        // read and merged into the written document; `merged_in` carries it to the live one
    OtherHistory,       // another workbook, or no workbook at all: kept aside as `kept_as`, then written over
    LeftAlone,          // something not Plenko's, left where it is because the job asked so (`leave_foreign`)
    LinkKept,           // a symbolic link to something not a workbook: kept aside itself (`link_kept`), the
                        // workbook written in its place
    PermissionsChanged, // Plenko's own file (same inode, size and modification time) it cannot read now
};

// A symbolic link at the workbook path that was not followed, and where it went.
struct LinkKept {
    std::string kept_as;           // the kept link's name (the last component)
    std::filesystem::path kept_at; // its whole path, beside the workbook path
    std::filesystem::path target;  // what it names, untouched
    std::string what;              // what that is: "a device", "a file that is not a workbook", ...
};

struct Saved {
    Heads heads;                      // the heads of the fork that was written
    std::optional<std::string> error; // none on success
    std::uint64_t generation = 0;
    Found found = Found::Ours;
    // The heads of what the file holds after a success: `heads`, or more after a merge.
    Heads written_heads{};
    std::unique_ptr<crdt::Document> merged_in{};
    std::optional<std::string> kept_as{};           // the kept file's name (the last component)
    std::optional<std::filesystem::path> kept_at{}; // and its whole path
    std::optional<LinkKept> link_kept{};
    // Files kept aside by earlier rounds of the same save (whole paths): `kept_as` names the last.
    std::vector<std::filesystem::path> kept_before{};
    // Another program's file that the save took from the path and could not keep aside: where it
    // stays (put back at the path, or under the save's temporary name).
    std::vector<std::filesystem::path> left_at{};
    // Copies of the workbook that came while the file was written, merged into `merged_in` and
    // still kept aside (names as `kept_as`): the save failed before a file holding them stood at
    // the path.
    std::vector<std::string> merged_kept{};
    // What stands at the path now, when the job learnt it (set on every success).
    std::optional<OnDisk> on_disk{};
    // What stood at the path when the job began: what a failed job, or one that left the path
    // alone, got no further than.
    std::optional<PathSeen> path_seen{};
    // A file at the path that was neither Plenko's nor mergeable and could not be moved.
    std::optional<FileStamp> unusable{};
};

using PersistenceResult = std::variant<Loaded, Saved>;

namespace pending {
struct None {};
struct Load {
    std::uint64_t generation = 0;
};
struct Save {
    std::uint64_t generation = 0;
    Heads heads;
};
} // namespace pending

// What the poll waits for. One job at a time: a load and a save never run together.
using PendingPersistence = std::variant<pending::None, pending::Load, pending::Save>;

} // namespace plenko::persist
