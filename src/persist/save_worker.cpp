#include "src/persist/save_worker.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <expected>
#include <optional>
#include <system_error>

#include "platform/atomic_file/atomic_file.hpp"
#include "src/persist/keep_aside.hpp"
#include "src/persist/os_error.hpp"
#include "src/persist/same_history.hpp"
#include "src/persist/write_all.hpp"

namespace plenko::persist {

namespace {

struct Merged {
    crdt::Document document;
    FileStamp stamp;
};

// The file another program put at the path, when it is a document of the workbook's history that
// merges into the fork; none for anything else (unreadable, too large, undecodable, another history).
std::optional<Merged> read_same_history(const std::filesystem::path &path, crdt::Document &fork,
                                        std::uint64_t max_bytes) {
    auto file = read_document_file(path, true);
    if (!file || file->bytes.size() > max_bytes) return std::nullopt;
    auto other = crdt::Document::load(file->bytes);
    if (!other || !same_history(fork, *other)) return std::nullopt;
    // The merge goes into a copy, so that a failed one leaves the fork as the user left it.
    crdt::Document merged = fork.fork();
    if (!merged.merge(*other)) return std::nullopt;
    fork = std::move(merged);
    return Merged{std::move(*other), file->stamp};
}

// Takes over a path that does not hold what Plenko left there: merges a file of the same history,
// keeps anything else aside. The error text when the path cannot be taken.
std::optional<std::string> take_over(SaveJob &job, Saved &out) {
    const FileCheck check = check_file(job.path, *job.expected);
    if (check == FileCheck::Missing) out.found = Found::Missing;
    if (check != FileCheck::Replaced) return std::nullopt;
    if (auto other = read_same_history(job.path, job.document, job.max_bytes)) {
        out.found = Found::SameHistory;
        out.merged_in = std::make_unique<crdt::Document>(std::move(other->document));
        // Should the write fail, the file there is one whose changes the workbook holds.
        out.on_disk = OnDisk{other->stamp};
        return std::nullopt;
    }
    auto kept = keep_aside(job.path, KeepAside::Move, job.when, kReplacedLabel);
    if (!kept) return "the workbook file was replaced and could not be kept aside: " + kept.error();
    if (!*kept) { // gone meanwhile
        out.found = Found::Missing;
        return std::nullopt;
    }
    out.found = Found::OtherHistory;
    out.kept_as = *kept;
    out.on_disk = OnDisk{};
    return std::nullopt;
}

std::optional<std::string> save(SaveJob &job, Saved &out) {
    const std::filesystem::path parent = job.path.parent_path();
    if (parent.empty()) return std::string("workbook path has no parent directory");
    if (job.expected) {
        // A folder in the file's place is no workbook: the check writes, and its error tells why.
        if (job.only_if_changed && holds_what_was_left(job.path, *job.expected)) {
            out.on_disk = job.expected;
            return std::nullopt;
        }
        if (job.leave_foreign && check_file(job.path, *job.expected) == FileCheck::Replaced) {
            out.found = Found::LeftAlone;
            return std::nullopt;
        }
    }
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return os_error_text(ec.value());
    if (job.expected)
        if (auto failed = take_over(job, out)) return failed;
    // What the path holds now, for a last look before the rename.
    std::optional<OnDisk> seen = job.expected;
    if (out.found == Found::Missing) seen = OnDisk{};
    if (out.found == Found::SameHistory || out.found == Found::OtherHistory) seen = out.on_disk;

    const crdt::Bytes bytes = job.document.save();
    if (auto too_large = over_read_limit(bytes.size(), job.max_bytes)) return too_large;

    const std::filesystem::path tmp =
        parent / save_temp_name(static_cast<std::uint32_t>(::getpid()), job.generation);
    // Only a leftover of this very process and generation can carry this name.
    ::unlink(tmp.c_str());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return os_error_text(errno);
    auto fail = [&](std::string text) {
        if (fd >= 0) ::close(fd);
        ::unlink(tmp.c_str());
        return text;
    };

    if (auto written = write_all(fd, bytes); !written) return fail(written.error());
    if (::fsync(fd) != 0) return fail(os_error_text(errno));
    // The rename keeps the inode and its modification time: this is the file the next save expects.
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(os_error_text(errno));
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return fail(os_error_text(errno));
    // Another program wrote the file while this one was written: the retry takes it in.
    if (seen && check_file(job.path, *seen) != FileCheck::Ours)
        return fail("the workbook file was changed by another program while it was saved");
    if (::rename(tmp.c_str(), job.path.c_str()) != 0) return fail(os_error_text(errno));
    out.on_disk = OnDisk{stamp_of(st)};
    if (auto synced = atomic_file::sync_directory(parent); !synced) return synced.error();
    out.written_heads = job.document.heads();
    return std::nullopt;
}

} // namespace

std::string save_temp_name(std::uint32_t pid, std::uint64_t generation) {
    return ".workbook.automerge-" + std::to_string(pid) + "-" + std::to_string(generation) + ".tmp";
}

void run_save_job(SaveJob job) {
    Saved out;
    out.written_heads = job.heads;
    out.error = save(job, out);
    out.heads = std::move(job.heads);
    out.generation = job.generation;
    job.reply.try_send(std::move(out));
}

} // namespace plenko::persist
