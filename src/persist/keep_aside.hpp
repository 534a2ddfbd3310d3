#pragma once
// Keeping a saved workbook that could not be used, so that the next save does not replace the
// only copy: it goes beside the workbook file as "workbook.automerge.unreadable-YYYYMMDD-HHMMSS"
// (UTC), with "-1", "-2", ... appended while a name is taken. An existing file is never
// overwritten. A move never follows a symbolic link: a link at the workbook path goes aside itself,
// as a link, beside the path, and whatever it names stays untouched. A copy of a workbook path that
// is a link copies the file it names, beside that file.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace plenko::persist {

enum class KeepAside {
    Move, // the workbook file goes away from its path
    Copy, // the workbook file stays; the kept one holds the same bytes
};

// "{file name}.{label}-YYYYMMDD-HHMMSS" (UTC), and "-{n}" after it when n > 0.
std::string stamped_name(const std::filesystem::path &workbook, std::string_view label,
                         std::chrono::system_clock::time_point when, unsigned n);

// "{file name}.unreadable-YYYYMMDD-HHMMSS", and "-{n}" after it when n > 0.
std::string kept_aside_name(const std::filesystem::path &workbook, std::chrono::system_clock::time_point when,
                            unsigned n);

// Moves or copies the file (or, for Move, whatever is at the path, a link as a link) to the first free
// kept-aside name ("unreadable" unless `label` says otherwise) and makes the new entry durable. Gives the
// name (the last component only), none when nothing is at the path, or the operating system's error text.
std::expected<std::optional<std::string>, std::string> keep_aside(const std::filesystem::path &workbook,
                                                                  KeepAside mode,
                                                                  std::chrono::system_clock::time_point when,
                                                                  std::string_view label = "unreadable");

// As keep_aside Move, for a file that stands at `from` rather than at the workbook path (the save's
// temporary name), kept under the workbook's kept-aside names beside it.
std::expected<std::optional<std::string>, std::string>
keep_aside_from(const std::filesystem::path &from, const std::filesystem::path &workbook,
                std::chrono::system_clock::time_point when, std::string_view label);

// The move where the file system has no rename that refuses an existing name: a second name that
// must not exist yet (a hard link, else a copy), then the first one removed, but only while it
// still names the file the second was made from. A file put at `from` meanwhile stays there (the
// one made before is kept at `to`); a file rewritten in place while it was copied stays, and the
// copy goes. 0, an errno, or kChangedWhileKept for the rewrite.
inline constexpr int kChangedWhileKept = -1;
struct MoveSteps {
    bool copy_only = false;          // no hard link, as on a file system without them
    std::function<void()> between{}; // runs after the second name is made (tests meddle there)
};
int move_without_rename(const std::filesystem::path &from, const std::filesystem::path &to,
                        const MoveSteps &steps = {});

} // namespace plenko::persist
