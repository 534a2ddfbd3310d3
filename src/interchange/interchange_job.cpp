/*
 * Runs one import or export off the UI thread and later publishes a finished export.
 * run_interchange_job handles both kinds of job. An import stats the source, then hands it to the
 * reader for its format. An export checks the destination against the program's own files, then
 * reserves an empty, uniquely named temporary file in the destination's directory. It writes the
 * grids into that file, fsyncs it and returns its path. The job's single result always goes back
 * through its reply sender, and any exception becomes message text. publish_export_file checks the
 * destination again, renames the temporary file over it and syncs the directory.
 */
#include "src/interchange/interchange_job.hpp"

#include <cerrno>
#include <exception>
#include <new>
#include <climits>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "platform/atomic_file/atomic_file.hpp"
#include "platform/orvu_ui/thread.hpp"
#include "platform/orvu_ui/utf8.hpp"
#include "src/actions/uuid.hpp"
#include "src/interchange/csv.hpp"
#include "src/interchange/export_snapshot.hpp"
#include "src/interchange/file_io.hpp"
#include "src/interchange/import_limits.hpp"
#include "src/interchange/workbook_import.hpp"
#include "src/model/text.hpp"
#include "src/persist/workbook_path.hpp"

namespace plenko::interchange {

namespace {

// Each attempt draws a fresh uuid, so only a name clash on every one of these four tries makes
// reservation fail with the generic message.
constexpr int RESERVE_TRIES = 4;

// The message of a job that a reader or writer ended by throwing.
std::string unexpected_failure_text(const std::exception &e) {
    // A bad_alloc gets a fixed plain message; any other exception's what() text is appended after
    // the prefix.
    if (dynamic_cast<const std::bad_alloc *>(&e)) return "there is not enough memory for this file";
    return std::string("an unexpected error stopped the job: ") + e.what();
}

// Closes the descriptor when the scope ends unless fd was set below zero; sync_file sets it to -1
// so it can close by hand and report close's error without a second close here.
struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// The reserved file is created empty and closed at once: the writers open it again by path.
std::expected<std::filesystem::path, std::string>
reserve_temporary_file(const std::filesystem::path &dir, const std::filesystem::path &destination,
                       std::uint64_t request_id) {
    for (int attempt = 0; attempt < RESERVE_TRIES; ++attempt) {
        auto path = dir / temporary_export_name(destination, request_id, actions::new_uuid());
        // O_EXCL makes the open fail with EEXIST when the name already exists, so an existing file
        // is never reused or truncated; the descriptor is closed at once because only the name is
        // reserved.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Only a name clash leads to another try; any other errno, such as a permission error,
        // ends reservation at once with that error's text.
        if (errno != EEXIST) return std::unexpected(system_error_text(errno));
    }
    return std::unexpected(std::string("could not reserve an exclusive export temporary file"));
}

// The writers close their files without syncing; the rename that publishes the file must never
// expose a name whose contents are not yet on the device.
std::expected<void, std::string> sync_file(const std::filesystem::path &path) {
    FdCloser file{::open(path.c_str(), O_WRONLY | O_CLOEXEC)};
    if (file.fd < 0) return std::unexpected(system_error_text(errno));
    int rc;
    // fsync is retried while a signal interrupts it; any other failure is reported.
    do {
        rc = ::fsync(file.fd);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return std::unexpected(system_error_text(errno));
    // Ownership is taken back from the closer first, so a failing close is reported once and the
    // destructor does not close the descriptor again.
    int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0) return std::unexpected(system_error_text(errno));
    return {};
}

} // namespace

std::optional<std::filesystem::path> export_directory(const std::filesystem::path &destination) {
    // "/" has no relative path and so gives none; "out.csv" gives "."; "/tmp/out.csv" gives
    // "/tmp".
    if (destination.empty() || !destination.has_relative_path()) return std::nullopt;
    auto parent = destination.parent_path();
    if (parent.empty()) return std::filesystem::path(".");
    return parent;
}

std::string temporary_export_name(const std::filesystem::path &destination, std::uint64_t request_id,
                                  std::string_view uuid) {
    std::string name = destination.filename().string();
    if (name.empty() || !model::is_valid_utf8(name)) name = "workbook";
    const std::string tail = ".orvu-export-" + std::to_string(request_id) + "-" + std::string(uuid) + ".tmp";
    // One byte is kept for the leading "."; with a 55-byte tail and NAME_MAX 255 the name may keep
    // 199 bytes, cut back to the last whole UTF-8 character at or below that.
    const std::size_t budget = NAME_MAX - 1 - tail.size();
    if (name.size() > budget) name.resize(orvu_ui::utf8::floor_boundary(name, budget));
    return "." + name + tail;
}

std::expected<std::vector<SheetGrid>, std::string> import_source_file(const std::filesystem::path &source,
                                                                      InterchangeFormat format) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file passes; size and type are checked
    // before any reader opens the file.
    if (::stat(source.c_str(), &st) != 0)
        return std::unexpected("cannot inspect " + persist::path_display_name(source) + ": " +
                               system_error_text(errno));
    if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("the selected path is not a regular file"));
    // The MiB figure in the message is derived from the limit: 67108864 / 1048576 = 64.
    if (static_cast<std::uint64_t>(st.st_size) > MAX_IMPORT_FILE_BYTES)
        return std::unexpected(persist::path_display_name(source) + " is larger than the " +
                               std::to_string(MAX_IMPORT_FILE_BYTES / (1024 * 1024)) + " MiB import limit");
    switch (format) {
    case InterchangeFormat::Csv:
        return import_csv(source);
    case InterchangeFormat::Xlsx:
        return import_xlsx(source);
    case InterchangeFormat::Ods:
        return import_ods(source);
    }
    // Reached only when `format` holds a value outside the three enumerators.
    return std::unexpected(std::string("unknown format"));
}

std::expected<std::filesystem::path, std::string>
write_temporary_export(const std::filesystem::path &destination, InterchangeFormat format,
                       std::uint64_t request_id, const std::vector<doc::SheetView> &sheets) {
    auto dir = export_directory(destination);
    if (!dir) return std::unexpected(std::string("export destination has no parent directory"));
    std::error_code ec;
    std::filesystem::create_directories(*dir, ec);
    if (ec) return std::unexpected(ec.message());
    // Parent directories exist before the reservation; a failed reservation's error is returned
    // unchanged and leaves no file to remove.
    auto temp = reserve_temporary_file(*dir, destination, request_id);
    if (!temp) return temp;

    std::expected<void, std::string> written;
    // The conversion and the write are inside the try, so a throw from either still reaches the
    // removal below instead of leaving the reserved file.
    try {
        auto grids = sheet_views_to_grids(sheets);
        written = export_grids(*temp, format, grids);
    } catch (const std::exception &e) {
        written = std::unexpected(unexpected_failure_text(e));
    }
    // The sync runs only after a successful write; a sync failure removes the file like a write
    // failure.
    if (written) written = sync_file(*temp);
    if (!written) {
        remove_temp_file(*temp);
        return std::unexpected(written.error());
    }
    return temp;
}

void run_interchange_job(InterchangeJob job) {
    // The identity fields are filled first, so even a thrown failure's result carries the
    // request_id the receiver matches against.
    InterchangeResult result{job.is_export, job.format, job.request_id, job.path, std::vector<SheetGrid>{}};
    // Whatever a file or a sheet makes a reader or writer throw ends this job with a message, not
    // the program.
    try {
        if (job.is_export) {
            std::expected<std::filesystem::path, std::string> temp;
            // The destination is refused before anything is reserved or written;
            // publish_export_file repeats the check before the rename.
            if (auto allowed = check_export_destination(job.path, job.own_files); !allowed)
                temp = std::unexpected(std::move(allowed.error()));
            else
                temp = write_temporary_export(job.path, job.format, job.request_id, job.sheets);
            if (temp)
                result.output = JobOutput(std::move(*temp));
            else
                result.output = std::unexpected(std::move(temp.error()));
        } else {
            auto grids = import_source_file(job.path, job.format);
            if (grids)
                result.output = JobOutput(std::move(*grids));
            else
                result.output = std::unexpected(std::move(grids.error()));
        }
    } catch (const std::exception &e) {
        result.output = std::unexpected(unexpected_failure_text(e));
    }
    // The temporary path is copied out before the result is moved into try_send, because the
    // moved-from result can no longer be read.
    std::optional<std::filesystem::path> temp;
    if (result.output && std::holds_alternative<std::filesystem::path>(*result.output))
        temp = std::get<std::filesystem::path>(*result.output);
    // A result that cannot be sent has no receiver left to publish or discard its temporary file,
    // so the worker removes it here.
    if (!job.reply.try_send(std::move(result)) && temp) remove_temp_file(*temp);
}

std::expected<void, std::string> spawn_interchange_worker(InterchangeJob job) {
    // spawn_named wants a copyable function; the job (with its channel end) is move-only.
    auto shared = std::make_shared<InterchangeJob>(std::move(job));
    auto started = orvu_ui::thread::spawn_named_checked(
        INTERCHANGE_THREAD_NAME, [shared] { run_interchange_job(std::move(*shared)); });
    if (!started) return std::unexpected("could not start spreadsheet worker: " + started.error());
    return {};
}

std::expected<void, std::string> check_export_destination(const std::filesystem::path &destination,
                                                          const persist::OwnFiles &own_files) {
    // own_file_named yields a description of which own file the destination is, and that text goes
    // into the refusal.
    if (auto what = persist::own_file_named(destination, own_files))
        return std::unexpected(persist::path_display_name(destination) + " is " + *what +
                               "; export to another file");
    return {};
}

std::expected<void, std::string> publish_export_file(const std::filesystem::path &temp_file,
                                                     const std::filesystem::path &destination,
                                                     const persist::OwnFiles &own_files) {
    auto dir = export_directory(destination);
    if (!dir) {
        remove_temp_file(temp_file);
        return std::unexpected(std::string("export destination has no parent directory"));
    }
    // The file at the destination may have changed since the worker looked (a staged export
    // waits for its commit).
    if (auto allowed = check_export_destination(destination, own_files); !allowed) {
        remove_temp_file(temp_file);
        return allowed;
    }
    // The temporary file sits in the destination's directory, so rename replaces the destination
    // in one step; after a failed rename the temporary file is removed.
    if (::rename(temp_file.c_str(), destination.c_str()) != 0) {
        std::string error = system_error_text(errno);
        remove_temp_file(temp_file);
        return std::unexpected(error);
    }
    // The directory sync makes the renamed entry durable; if it fails the export is already in
    // place, so nothing is removed and only the error is returned.
    if (auto synced = atomic_file::sync_directory(*dir); !synced) return std::unexpected(synced.error());
    return {};
}

void remove_temp_file(const std::filesystem::path &path) {
    std::error_code ec;
    // The error_code overload keeps a missing file or any other failure from throwing.
    std::filesystem::remove(path, ec);
}

} // namespace plenko::interchange
