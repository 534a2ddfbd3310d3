#pragma once
// Keeping a saved workbook that could not be used, so that the next save does not replace the
// only copy: it goes beside the workbook file as "workbook.automerge.unreadable-YYYYMMDD-HHMMSS"
// (UTC), with "-1", "-2", ... appended while a name is taken. An existing file is never
// overwritten.

#include <chrono>
#include <expected>
#include <filesystem>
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

// Moves or copies the file (or, for Move, whatever is at the path) to the first free kept-aside
// name ("unreadable" unless `label` says otherwise) and makes the new entry durable. Gives the name
// (the last component only), none when nothing is at the path, or the operating system's error
// text.
std::expected<std::optional<std::string>, std::string>
keep_aside(const std::filesystem::path &workbook, KeepAside mode, std::chrono::system_clock::time_point when,
           std::string_view label = "unreadable");

} // namespace plenko::persist
