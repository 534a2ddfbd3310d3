#pragma once
// The files Plenko keeps for its workbook, and whether a path names one of them: an export that
// was renamed over one would destroy it (the workbook, a recovery file), break it (a lock, a save
// in flight) or be read as a workbook at the next start.
//
// A place is a folder and a name, a folder and a name prefix standing for a family of files (the
// lock files, the recovery files), or the folder of a workbook and every name the program makes
// beside it. A path names a place when, after its symbolic links are resolved,
//   - it is the same file as one of the place's existing files (device and inode, so a hard link
//     counts), or
//   - its folder is the place's folder (device and inode; by the resolved path while either folder
//     does not exist) and its name is one of the place's names, whether or not a file of that name
//     exists yet.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plenko::persist {

struct OwnFile {
    enum class Names {
        Exact,         // `name` itself
        Prefix,        // every name beginning with `name`
        BesideWorkbook // what made_beside_workbook(name, …) takes, `name` being the workbook's
    };
    std::filesystem::path folder;
    std::string name;
    Names names = Names::Exact;
    // What the file is, as a message says it: "the workbook Plenko has open".
    std::string what;
};
using OwnFiles = std::vector<OwnFile>;

// Whether `name` is one the program gives a file beside the workbook named `workbook_name`:
//   ".{workbook}." and more            its lock, the raise socket
//   ".{workbook}-{pid}-{n}-{hex}.tmp"  a save's temporary file (save_temp_name; 16 hexadecimal
//                                      digits), and ".{workbook}-{pid}-{n}.tmp" of earlier saves
//   "{workbook}.{label}-YYYYMMDD-HHMMSS" and that with "-{n}"
//                                      a file kept aside (keep_aside), label "replaced" or
//                                      "unreadable"
// The workbook's own name is not one of them.
bool made_beside_workbook(std::string_view workbook_name, std::string_view name);

// The workbook itself, and the files the program makes beside it (made_beside_workbook). When the
// workbook's path is a symbolic link, the file it leads to and the names beside that file too (by
// the link's name and by the file's): saves write there.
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
