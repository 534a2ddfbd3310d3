#pragma once
// The file a workbook path names when it is a symbolic link (to a copy in a synced folder, say):
// saves write beside that file and rename there, so that the link stays a link. A link is followed
// only into nothing (a name in an existing folder) or a regular file that is a workbook: what it
// names otherwise (a device, a FIFO, a folder, another program's file) is never moved, replaced or
// read beyond what tells it apart; the link itself goes aside and the workbook takes its place.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "src/persist/document_file.hpp"
#include "src/persist/file_stamp.hpp"

namespace plenko::persist {

// The kernel's own bound on the links followed in one lookup.
inline constexpr int kMaxLinkHops = 40;

// Follows the symbolic links of the last component, a relative target read from the folder of its
// link, until a path that is no link or names nothing (a dangling link gives the path it points
// at). The path itself when it is no link; the errno of a failed look, ELOOP after kMaxLinkHops.
std::expected<std::filesystem::path, int> link_target(const std::filesystem::path &path);

// Whether the path itself (not what it names) is a symbolic link.
bool is_symbolic_link(const std::filesystem::path &path);

// What a workbook path leads a save or the load to.
struct WorkbookLink {
    enum class Kind {
        NoLink,       // the path is no symbolic link: `target` is the path
        Through,      // a link to nothing or to a workbook: written and read through, at `target`
        NotAWorkbook, // a link to anything else: kept aside itself, never followed
    };
    Kind kind = Kind::NoLink;
    std::filesystem::path target;
    // For NotAWorkbook, what the link names, as a message says it: "a device", "a folder", ...
    std::string what{};
};

// Tells what the link at `path` names by its status and, for a regular file, the first bytes (a
// document file begins with the Automerge magic number); a file of the `ours` stamp (device, inode,
// size and modification time: the workbook Plenko left there) is taken without a read. A dangling
// link is Through (a save there fails when the folder is missing too, and says so). The errno of a
// look that failed (ELOOP for a loop of links).
std::expected<WorkbookLink, int> follow_workbook_link(const std::filesystem::path &path,
                                                      const std::optional<FileStamp> &ours = std::nullopt,
                                                      std::uint64_t max_bytes = kMaxDocumentFileBytes);

} // namespace plenko::persist
