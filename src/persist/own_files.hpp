#pragma once
// The files Plenko keeps for its workbook, and whether a path names one of them: an export that
// was renamed over one would destroy it (the workbook, a recovery file), break it (a lock, a save
// in flight) or be read as a workbook at the next start.
//
// A place is a folder and a name, or a folder and a name prefix standing for a family of files (the
// lock and the save's temporary files beside the workbook, the recovery files). A path names a
// place when, after its symbolic links are resolved,
//   - it is the same file as one of the place's existing files (device and inode, so a hard link
//     counts), or
//   - its folder is the place's folder (device and inode; by the resolved path while either folder
//     does not exist) and its name is the place's name or begins with the prefix, whether or not a
//     file of that name exists yet.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace plenko::persist {

struct OwnFile {
    std::filesystem::path folder;
    // The file's name, or the prefix of the names of a family.
    std::string name;
    bool family = false;
    // What the file is, as a message says it: "the workbook Plenko has open".
    std::string what;
};
using OwnFiles = std::vector<OwnFile>;

// The workbook itself, and the files beside it named ".{workbook's name}." and more (its lock,
// the raise socket, a save's temporary file).
OwnFiles workbook_own_files(const std::filesystem::path &workbook);

// The files of the workbook's lock in the runtime folder ("plenko-{the workbook path's key}." and
// more, orvu_ui::instance_lock::path_key).
OwnFiles runtime_lock_own_files(const std::filesystem::path &runtime_dir,
                                const std::filesystem::path &workbook);

// The recovery files in each folder ("workbook.automerge.recovered-…").
OwnFiles recovery_own_files(const std::vector<std::filesystem::path> &folders);

// The `what` of the first place `path` names; none when it names none of them.
std::optional<std::string> own_file_named(const std::filesystem::path &path, const OwnFiles &files);

} // namespace plenko::persist
