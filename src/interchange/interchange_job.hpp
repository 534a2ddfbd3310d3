#pragma once
// One import or export job, run on the short-lived worker thread "plenko-interchange", and the
// publication of a finished export.
//
// An import reads a CSV, XLSX or ODS file into sheet grids. An export evaluates the sheet views it
// was given, writes them to a hidden temporary file beside the destination and syncs it; the UI
// thread later renames that file over the destination (publish_export_file). The destination is
// never written directly, so a failed or cancelled export leaves it exactly as it was.
//
// The worker owns its job: the sheet views were read on the UI thread and the worker never
// touches the live document. Its one result goes back through a capacity-1 channel.
//
// An export never lands on one of the program's own files (the open workbook, its lock, a
// recovery file: src/persist/own_files.hpp): the destination is checked before anything is
// written and again just before the rename.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/orvu_ui/channel.hpp"
#include "src/doc/cells.hpp"
#include "src/interchange/export_files.hpp"
#include "src/interchange/sheet_grid.hpp"
#include "src/persist/own_files.hpp"

namespace plenko::interchange {

inline constexpr const char *INTERCHANGE_THREAD_NAME = "plenko-interchange";

// An import's grids, or the path of an export's finished temporary file.
using JobOutput = std::variant<std::vector<SheetGrid>, std::filesystem::path>;

// The worker's one message.
struct InterchangeResult {
    bool is_export = false;
    InterchangeFormat format = InterchangeFormat::Csv;
    std::uint64_t request_id = 0;
    // The job's path: the source of an import, the destination of an export.
    std::filesystem::path path;
    // JobOutput on success (grids for an import, the temporary file for an export), else the
    // error text.
    std::expected<JobOutput, std::string> output;
};

using ResultSender = orvu_ui::channel::Sender<InterchangeResult>;
using ResultReceiver = orvu_ui::channel::Receiver<InterchangeResult>;

// Everything the worker needs, moved into it.
struct InterchangeJob {
    ResultSender reply;
    std::filesystem::path path;
    // Empty for an import; the active sheet alone for a CSV export; every sheet in order for an
    // XLSX or ODS export.
    std::vector<doc::SheetView> sheets;
    std::uint64_t request_id = 0;
    bool is_export = false;
    InterchangeFormat format = InterchangeFormat::Csv;
    // The files an export must not replace.
    persist::OwnFiles own_files;
};

// Body of the worker thread: runs the job and sends its result. When the result cannot be sent
// (nobody waits any more) a finished temporary file is removed, so it never outlives its job.
void run_interchange_job(InterchangeJob job);

// Starts run_interchange_job on a detached thread named "plenko-interchange"; when no thread can
// be started, the refusal "could not start spreadsheet worker: {error}".
std::expected<void, std::string> spawn_interchange_worker(InterchangeJob job);

// Reads an import source: it must be a regular file (symbolic links followed) of at most 64 MiB,
// checked before it is read; then the format's reader. Errors: "cannot inspect {name}: {error}",
// "the selected path is not a regular file", "{name} is larger than the 64 MiB import limit", or
// the reader's own text.
std::expected<std::vector<SheetGrid>, std::string> import_source_file(const std::filesystem::path &source,
                                                                      InterchangeFormat format);

// Writes the sheets to a fresh temporary file beside `destination` (creating missing parent
// directories), synced to the device; its path, or the error text. On every failure after the
// file was reserved it is removed again. The destination itself is not touched.
std::expected<std::filesystem::path, std::string>
write_temporary_export(const std::filesystem::path &destination, InterchangeFormat format,
                       std::uint64_t request_id, const std::vector<doc::SheetView> &sheets);

// ".{name}.orvu-export-{request_id}-{uuid}.tmp", with the destination's file name ("workbook"
// when it has none or it is not valid UTF-8). A long name is shortened, on a character boundary,
// so that the whole stays within NAME_MAX bytes: the temporary file must live in the
// destination's own directory for the rename to be atomic.
std::string temporary_export_name(const std::filesystem::path &destination, std::uint64_t request_id,
                                  std::string_view uuid);

// The directory an export's files go to: the destination's parent, "." for a bare file name;
// none for an empty path or a root.
std::optional<std::filesystem::path> export_directory(const std::filesystem::path &destination);

// Refuses a destination that names one of `own_files`: "{name} is {what}; export to another file".
std::expected<void, std::string> check_export_destination(const std::filesystem::path &destination,
                                                          const persist::OwnFiles &own_files);

// Renames the temporary file over the destination (atomic within the directory) and syncs the
// directory; a destination that names one of `own_files` by now is refused. Any failure removes
// the temporary file and returns the error text.
std::expected<void, std::string> publish_export_file(const std::filesystem::path &temp_file,
                                                     const std::filesystem::path &destination,
                                                     const persist::OwnFiles &own_files = {});

// Removes a file, ignoring any failure (a file already gone is no error).
void remove_temp_file(const std::filesystem::path &path);

} // namespace plenko::interchange
