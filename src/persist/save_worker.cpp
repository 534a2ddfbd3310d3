#include "src/persist/save_worker.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <exception>
#include <expected>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/atomic_file/atomic_file.hpp"
#include "src/persist/keep_aside.hpp"
#include "src/persist/link_target.hpp"
#include "src/persist/os_error.hpp"
#include "src/persist/same_history.hpp"
#include "src/persist/settled_read.hpp"
#include "src/persist/write_all.hpp"

namespace plenko::persist {

namespace {

// How often one job takes in a file another program put at the path while it wrote, before it
// gives up for the retry a second later.
constexpr int kMaxRounds = 4;

constexpr const char *kChangedWhileSaved =
    "the workbook file was changed by another program while it was saved";

// File systems that refuse a kind of rename rather than failing it for this file.
bool refused(int err) {
    return err == EINVAL || err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP;
}

bool is_file_of(const struct stat &st, const FileStamp &stamp) {
    return S_ISREG(st.st_mode) && same_content_stamp(stamp_of(st), stamp);
}

// The temporary file of one round, removed unless it took the path's place.
struct TempFile {
    std::filesystem::path path;
    bool armed = false;

    TempFile() = default;
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    ~TempFile() {
        if (armed) ::unlink(path.c_str());
    }
};

// A random number for the temporary file's name: another run with the same process id (the rule in
// a PID namespace) and generation picks another name.
std::uint64_t name_nonce() {
    std::uint64_t n = 0;
    if (::getrandom(&n, sizeof n, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof n)) return n;
    // No entropy yet this early after boot: the clock and a counter still differ from run to run.
    static std::atomic<std::uint64_t> counter{0};
    n = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) << 17) ^
        (counter.fetch_add(1) * 0x9e3779b97f4a7c15ull);
    return n;
}

// The file that a save replaces at the path, for its owner and permission bits; none when there is
// no regular file.
std::optional<struct stat> replaced_file(const std::filesystem::path &target) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return st;
}

// The saved file keeps the owner, group and permission bits of the file it replaces (a chmod 600
// stays, a file owned by someone else through a link stays theirs where the system lets us). Set-id
// bits are no workbook's; the owner's read stays, so that the next start can open the file.
void take_over_owner_and_mode(int fd, const struct stat &like) {
    // Not allowed to others than root: the group alone, else the file stays the writer's.
    if (::fchown(fd, like.st_uid, like.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), like.st_gid);
    (void)::fchmod(fd, (like.st_mode & 0777) | S_IRUSR);
}

// Writes the bytes to a new temporary file in `folder` that this save creates itself, and syncs it:
// the status of the file written, or the error text. A temporary file of an earlier round of the
// same save goes first; no other file is ever removed.
std::expected<struct stat, std::string> write_temp(TempFile &tmp, const std::filesystem::path &folder,
                                                   const SaveJob &job, const crdt::Bytes &bytes,
                                                   const std::optional<struct stat> &like) {
    if (std::exchange(tmp.armed, false)) ::unlink(tmp.path.c_str());
    const auto pid = static_cast<std::uint32_t>(::getpid());
    int fd = -1;
    for (int attempt = 0; attempt < 8; ++attempt) {
        tmp.path =
            folder / save_temp_name(pid, job.generation, job.temp_nonce ? job.temp_nonce() : name_nonce());
        fd = ::open(tmp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) break;
    }
    if (fd < 0) return std::unexpected(os_error_text(errno));
    tmp.armed = true;
    auto fail = [&](std::string text) {
        ::close(fd);
        return std::unexpected(std::move(text));
    };
    if (like) take_over_owner_and_mode(fd, *like);
    if (auto written = write_all(fd, bytes); !written) return fail(written.error());
    if (::fsync(fd) != 0) return fail(os_error_text(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(os_error_text(errno));
    if (::close(fd) != 0) return std::unexpected(os_error_text(errno));
    return st;
}

// What a look at the path decided before a write.
struct Seen {
    OnDisk on_disk;          // what the path holds now, for the exchange to compare with
    bool ours = false;       // the file Plenko left, by stamp or by its bytes
    bool left_alone = false; // someone else's, and the job leaves such a file where it is
    bool link_kept = false;  // the path was a link to no workbook: kept aside, the path holds nothing
};

enum class Taken {
    Merged,       // of the workbook's history: its changes are in the fork
    OtherHistory, // a workbook of another history (or one that does not merge)
    NoDocument,   // not a saved document at all (or too large to be one)
};

// Names a file kept aside; one an earlier round of the same save kept stays named too.
void note_kept(Saved &out, const std::string &name, const std::filesystem::path &at) {
    if (out.kept_at) out.kept_before.push_back(*out.kept_at);
    out.kept_as = name;
    out.kept_at = at;
}

// Merges a document file of the workbook's history into the fork (and saves `bytes` again); what
// the file was otherwise, the error text when the merged document is over the size limit. `other`
// is the file's document when it was decoded already.
std::expected<Taken, std::string> merge_same_history(SaveJob &job, const DocumentFile &file,
                                                     crdt::Bytes &bytes, Saved &out,
                                                     std::optional<crdt::Document> other = std::nullopt) {
    if (file.bytes.size() > job.max_bytes) return Taken::NoDocument;
    if (!other) {
        auto loaded = crdt::Document::load(file.bytes);
        if (loaded) other = std::move(*loaded);
    }
    if (!other) return Taken::NoDocument;
    if (!same_history(job.document, *other)) return Taken::OtherHistory;
    // The merge goes into a copy, so that a failed one leaves the fork as the user left it.
    crdt::Document merged = job.document.fork();
    if (!merged.merge(*other)) return Taken::OtherHistory;
    job.document = std::move(merged);
    // A file kept aside in an earlier round is still told.
    if (out.found != Found::OtherHistory) out.found = Found::SameHistory;
    // What the live document takes in: every copy merged so far. Should one not merge into the
    // copies before it, the fork holding them all goes, never the last copy alone.
    if (!out.merged_in)
        out.merged_in = std::make_unique<crdt::Document>(std::move(*other));
    else if (!out.merged_in->merge(*other))
        out.merged_in = std::make_unique<crdt::Document>(job.document.fork());
    bytes = job.document.save();
    // Nothing was moved for the merge: a file there stays as it is.
    if (auto too_large = over_read_limit(bytes.size(), job.max_bytes)) return std::unexpected(*too_large);
    return Taken::Merged;
}

// The symbolic link at the workbook path names something that is no workbook: the link itself goes
// aside, beside the path, and what it names is left as it is. The error text when it cannot.
std::optional<std::string> keep_link_aside(SaveJob &job, const std::filesystem::path &target,
                                           const std::string &what, Saved &out) {
    auto kept = keep_aside(job.path, KeepAside::Move, job.when, kReplacedLabel);
    if (!kept)
        return "the workbook path is a symbolic link to " + target.string() + ", " + what +
               ", and the link could not be kept aside: " + kept.error();
    if (!*kept) return std::nullopt; // gone meanwhile
    const std::filesystem::path kept_at = job.path.parent_path() / **kept;
    if (is_symbolic_link(kept_at)) {
        out.found = Found::LinkKept;
        out.link_kept = LinkKept{**kept, kept_at, target, what};
    } else {
        // Another program put a file in the link's place meanwhile: kept as any other.
        out.found = Found::OtherHistory;
        note_kept(out, **kept, kept_at);
    }
    out.on_disk = OnDisk{};
    return std::nullopt;
}

// Takes in what stands at the target when it is not what Plenko left there (`expected`): a missing
// file is written again; the bytes Plenko left under a new stamp (a touch, a copy of itself) are
// still its own, and so is its file that only cannot be read now (same inode, size and
// modification time: its permissions changed); a file of the workbook's history is merged into the
// fork (and `bytes` saved again); a workbook of another history is kept aside; anything else too,
// unless the workbook path is a link to it (`linked`): then the link goes aside. What the path
// holds afterwards, or the error text.
std::expected<Seen, std::string> take_in(SaveJob &job, const std::filesystem::path &target, bool linked,
                                         const OnDisk &expected, crdt::Bytes &bytes, Saved &out) {
    const auto look = look_at(target);
    if (!look) return std::unexpected(os_error_text(look.error()));
    if (!*look) {
        if (expected.file && out.found == Found::Ours) out.found = Found::Missing;
        return Seen{OnDisk{}, !expected.file};
    }
    // A folder in the file's place is no workbook another program saved, and nothing to write over.
    if (S_ISDIR((*look)->st_mode)) return std::unexpected(os_error_text(EISDIR));
    if (S_ISREG((*look)->st_mode) && expected.file == stamp_of(**look)) return Seen{expected, true};

    // A file found before to be neither Plenko's nor mergeable, and not movable, is not read again
    // while it stands unchanged. Never through a link put there meanwhile, and no further than the
    // first bytes of a file that is no saved document.
    const bool known_unusable =
        job.unusable && S_ISREG((*look)->st_mode) && same_content_stamp(stamp_of(**look), *job.unusable);
    ForeignRead read;
    if (!S_ISREG((*look)->st_mode))
        read.file = std::unexpected(ReadFailure{EINVAL, "it is not a regular file"});
    else if (!known_unusable)
        read = read_settled(target, job.settling);
    auto &file = read.file;
    if (file && expected.holds_bytes(file->bytes)) return Seen{OnDisk{file->stamp, expected.digest}, true};
    if (!file && (file.error().error == EACCES || file.error().error == EPERM) && expected.file &&
        S_ISREG((*look)->st_mode) && same_content_stamp(stamp_of(**look), *expected.file)) {
        if (out.found == Found::Ours) out.found = Found::PermissionsChanged;
        return Seen{OnDisk{stamp_of(**look), expected.digest}, true};
    }
    // Also a file that came after the job's first look: a window holding nothing of the user's
    // never displaces it.
    if (job.leave_foreign) return Seen{OnDisk{}, false, true};
    // A file remembered as unusable was a workbook that could not be merged (no other file stays
    // behind a link): through a link it is still one, and the link stays.
    Taken taken = known_unusable ? Taken::OtherHistory : Taken::NoDocument;
    if (file) {
        auto merged = merge_same_history(job, *file, bytes, out, std::move(read.document));
        if (!merged || *merged == Taken::Merged) {
            const OnDisk there{file->stamp, digest_of(file->bytes)};
            // Should the write fail, the file there is one whose changes the workbook holds.
            out.on_disk = there;
            if (!merged) return std::unexpected(merged.error());
            return Seen{there, false};
        }
        taken = *merged;
    }
    if (linked && taken == Taken::NoDocument) {
        const std::string what =
            file ? "a file that is not a workbook" : "a file Plenko cannot read (" + file.error().text + ")";
        if (auto failed = keep_link_aside(job, target, what, out)) return std::unexpected(*failed);
        return Seen{OnDisk{}, false, false, true};
    }
    auto kept = keep_aside(target, KeepAside::Move, job.when, kReplacedLabel);
    if (!kept) {
        if (S_ISREG((*look)->st_mode)) out.unusable = stamp_of(**look);
        return std::unexpected("the workbook file was replaced and could not be kept aside: " + kept.error());
    }
    if (*kept) {
        out.found = Found::OtherHistory;
        note_kept(out, **kept, target.parent_path() / **kept);
    } else if (out.found == Found::Ours) { // gone meanwhile
        out.found = Found::Missing;
    }
    out.on_disk = OnDisk{};
    // Another file may have come in place of the one kept: the rename that follows refuses it.
    return Seen{OnDisk{}, false};
}

enum class Commit {
    Done,     // the file written stands at the path
    Again,    // the path changed meanwhile: nothing was written over, look again
    CameBack, // written, and what came back under the temporary name is another program's file
};

// The last look and the rename in one step where the file system allows: what stood at the path
// comes back under the temporary name, to be compared with what was last seen there. Where
// nothing stood, the rename refuses a file that came meanwhile. A file system that has neither gets
// the look and a plain rename.
std::expected<Commit, std::string> commit(TempFile &tmp, const std::filesystem::path &target,
                                          const OnDisk &seen, Saved &out) {
    const char *from = tmp.path.c_str();
    const char *to = target.c_str();
    if (seen.file) {
        if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE) == 0) {
            struct stat back {};
            if (::lstat(from, &back) != 0 || is_file_of(back, *seen.file)) return Commit::Done;
            return Commit::CameBack;
        }
        if (errno != ENOENT && !refused(errno)) return std::unexpected(os_error_text(errno));
        if (errno == ENOENT) {
            if (out.found == Found::Ours) out.found = Found::Missing;
            return Commit::Again;
        }
    } else {
        if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return Commit::Done;
        if (errno == EEXIST) return Commit::Again;
        if (!refused(errno)) return std::unexpected(os_error_text(errno));
        // A link refuses an existing name just the same.
        if (::link(from, to) == 0) {
            ::unlink(from);
            return Commit::Done;
        }
        if (errno == EEXIST) return Commit::Again;
        if (errno == ENOENT || errno == ENOTDIR) return std::unexpected(os_error_text(errno));
    }
    // Neither exchange nor a rename that refuses: the look and the rename are two steps here.
    const auto look = look_at(target);
    if (!look) return std::unexpected(os_error_text(look.error()));
    const bool as_seen =
        seen.file ? (*look && S_ISREG((**look).st_mode) && stamp_of(**look) == *seen.file) : !*look;
    if (!as_seen) return Commit::Again;
    if (::rename(from, to) != 0) return std::unexpected(os_error_text(errno));
    return Commit::Done;
}

// Another program's file that the exchange brought back from the path, under the temporary name:
// it is kept aside at once, so that it is never out of sight, then merged into the fork when it is
// of the workbook's history (the kept file goes once a file holding it stands at the path) or
// left kept. One that cannot be kept goes back to the path in the place of the file written (the
// save fails, to be retried), and stays under the temporary name only when even that fails; where
// it stays is named (`left_at`). The error text when it could not be kept.
std::optional<std::string> take_back(SaveJob &job, TempFile &tmp, const std::filesystem::path &target,
                                     const struct stat &written, crdt::Bytes &bytes, Saved &out,
                                     std::vector<std::filesystem::path> &merged) {
    // From here the temporary name holds another program's file: never removed unseen.
    tmp.armed = false;
    auto kept = keep_aside_from(tmp.path, target, job.when, kReplacedLabel);
    if (!kept) {
        std::string text = "the workbook file was replaced and could not be kept aside: " + kept.error();
        // The file just written makes way for it; the next save finds it at the path and reads it.
        out.on_disk = OnDisk{FileStamp{}};
        if (::renameat2(AT_FDCWD, tmp.path.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
            out.left_at.push_back(target);
            text += "; it was put back at " + target.string();
            struct stat back {};
            if (::lstat(tmp.path.c_str(), &back) == 0 && back.st_dev == written.st_dev &&
                back.st_ino == written.st_ino) {
                ::unlink(tmp.path.c_str());
                return text;
            }
            if (::lstat(tmp.path.c_str(), &back) != 0) return text;
            // A third file had come in the meantime: it now stands under the temporary name.
            text += ", and a file another program put there meanwhile";
        }
        out.left_at.push_back(tmp.path);
        return text + " is at " + tmp.path.string();
    }
    if (!*kept) return std::nullopt; // gone meanwhile: nothing to take in
    const std::filesystem::path kept_path = target.parent_path() / **kept;
    // The other program may be writing it in place still (the exchange took it mid-copy): it is
    // read once whole, as at the path.
    ForeignRead read = read_settled(kept_path, job.settling);
    if (auto &file = read.file) {
        auto joined = merge_same_history(job, *file, bytes, out, std::move(read.document));
        if (!joined) {
            // Too large merged: it stays kept, and the message names it.
            note_kept(out, **kept, kept_path);
            return joined.error();
        }
        if (*joined == Taken::Merged) {
            merged.push_back(kept_path);
            out.merged_kept.push_back(**kept);
            return std::nullopt;
        }
    }
    out.found = Found::OtherHistory;
    note_kept(out, **kept, kept_path);
    return std::nullopt;
}

// A window holding nothing of the user's took the path from a file someone put there meanwhile:
// the two change places again, and true when what comes back is the file written (removed with the
// temporary name). Anything else that came back stays there for take_back.
bool put_back(const TempFile &tmp, const std::filesystem::path &target, const struct stat &written) {
    if (::renameat2(AT_FDCWD, tmp.path.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) return false;
    struct stat back {};
    return ::lstat(tmp.path.c_str(), &back) == 0 && back.st_dev == written.st_dev &&
           back.st_ino == written.st_ino;
}

// The file written, as it stands at the path after the rename (which changes its change time on
// many file systems); as it was written when another program has already replaced it.
FileStamp stamp_after_rename(const std::filesystem::path &target, const struct stat &written) {
    struct stat now {};
    if (::stat(target.c_str(), &now) == 0 && now.st_dev == written.st_dev && now.st_ino == written.st_ino)
        return stamp_of(now);
    return stamp_of(written);
}

// A save through a link that fails in the folder of the file the link names: the message names that
// folder, which the user may not know the workbook lives in.
std::string beside_link(const WorkbookLink &link, const std::filesystem::path &target, std::string text) {
    if (link.kind != WorkbookLink::Kind::Through || target != link.target) return text;
    return "the workbook path is a symbolic link to " + target.string() + ", and Plenko could not write in " +
           target.parent_path().string() + ": " + text;
}

std::optional<std::string> save(SaveJob &job, Saved &out) {
    if (job.path.parent_path().empty()) return std::string("workbook path has no parent directory");
    // A folder in the file's place is no workbook: the check writes, and its error tells why.
    if (job.expected && job.only_if_changed && holds_what_was_left(job.path, *job.expected)) {
        out.on_disk = job.expected;
        return std::nullopt;
    }
    // A link is followed only into nothing or a workbook; told apart by a look and a few bytes.
    const std::optional<FileStamp> ours = job.expected ? job.expected->file : std::nullopt;
    const auto link = follow_workbook_link(job.path, ours, job.max_bytes);
    if (!link) return os_error_text(link.error());
    const bool link_to_other = link->kind == WorkbookLink::Kind::NotAWorkbook;
    // A window holding nothing of the user's never displaces anything someone put at the path (a
    // folder too, a link to something else), nor fails over it.
    if (job.leave_foreign && link_to_other) {
        out.found = Found::LeftAlone;
        return std::nullopt;
    }
    if (job.expected && job.leave_foreign && check_file(link->target, *job.expected) != FileCheck::Missing &&
        !holds_what_was_left(link->target, *job.expected)) {
        // A touch or a copy of the file Plenko left is still its own, and is no one else's work.
        const auto seen = look_at(link->target);
        const bool maybe_ours = seen && *seen && S_ISREG((*seen)->st_mode) && job.expected->file &&
                                static_cast<std::uint64_t>((*seen)->st_size) == job.expected->file->size;
        const auto file = maybe_ours
                              ? read_document_file(link->target, false, true)
                              : std::expected<DocumentFile, ReadFailure>(std::unexpected(ReadFailure{}));
        if (!file || !job.expected->holds_bytes(file->bytes)) {
            out.found = Found::LeftAlone;
            return std::nullopt;
        }
    }
    // Too large a document fails before anything at the path is moved or merged.
    crdt::Bytes bytes = job.document.save();
    if (auto too_large = over_read_limit(bytes.size(), job.max_bytes)) return too_large;

    // A symbolic link to a workbook stays one: the file it names is written, beside itself. A link
    // to anything else goes aside itself, and the workbook takes its place.
    std::filesystem::path target = link->target;
    std::optional<OnDisk> expected_first = job.expected;
    if (link_to_other) {
        if (auto failed = keep_link_aside(job, link->target, link->what, out)) return failed;
        target = job.path;
        if (expected_first) expected_first = OnDisk{};
    }
    // Folders are made only for the workbook's own path, never for one a link names.
    if (target == job.path) {
        std::error_code ec;
        std::filesystem::create_directories(target.parent_path(), ec);
        if (ec) return os_error_text(ec.value());
    }

    TempFile tmp;
    if (!expected_first) {
        auto written = write_temp(tmp, target.parent_path(), job, bytes, replaced_file(target));
        if (!written) return beside_link(*link, target, written.error());
        if (job.before_commit) job.before_commit();
        if (::rename(tmp.path.c_str(), target.c_str()) != 0)
            return beside_link(*link, target, os_error_text(errno));
        tmp.armed = false;
        out.on_disk = OnDisk{stamp_after_rename(target, *written), digest_of(bytes)};
    } else {
        OnDisk expected = *expected_first;
        // Files brought back by the exchange and merged into the fork: removed once a file holding
        // them stands at the path.
        std::vector<std::filesystem::path> merged;
        bool done = false;
        for (int round = 0; round < kMaxRounds && !done; ++round) {
            auto seen = take_in(job, target, target != job.path, expected, bytes, out);
            if (!seen) return seen.error();
            if (seen->left_alone) {
                out.found = Found::LeftAlone;
                out.on_disk.reset();
                return std::nullopt;
            }
            if (seen->link_kept) target = job.path;
            if (round == 0 && job.only_if_changed && seen->ours && out.found != Found::LinkKept) {
                // The bytes Plenko left, under a new stamp: nothing to write.
                out.on_disk = seen->on_disk;
                return std::nullopt;
            }
            auto written = write_temp(tmp, target.parent_path(), job, bytes, replaced_file(target));
            if (!written) return beside_link(*link, target, written.error());
            if (job.before_commit) job.before_commit();
            auto committed = commit(tmp, target, seen->on_disk, out);
            if (!committed) return beside_link(*link, target, committed.error());
            if (*committed == Commit::Again) {
                expected = seen->on_disk;
                continue;
            }
            const OnDisk placed{stamp_after_rename(target, *written), digest_of(bytes)};
            out.on_disk = placed;
            if (*committed == Commit::Done) {
                // What came back is the file last seen: Plenko's own, or one whose changes the file
                // written holds.
                done = true;
                break;
            }
            expected = placed;
            if (job.leave_foreign && put_back(tmp, target, *written)) {
                out.found = Found::LeftAlone;
                out.on_disk.reset();
                return std::nullopt;
            }
            if (auto failed = take_back(job, tmp, target, *written, bytes, out, merged)) return failed;
        }
        if (!done) return std::string(kChangedWhileSaved);
        for (const std::filesystem::path &file : merged)
            ::unlink(file.c_str());
        out.merged_kept.clear();
    }
    if (auto synced = atomic_file::sync_directory(target.parent_path()); !synced)
        return beside_link(*link, target, synced.error());
    out.written_heads = job.document.heads();
    return std::nullopt;
}

} // namespace

std::string save_temp_name(std::uint32_t pid, std::uint64_t generation, std::uint64_t nonce) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string random(16, '0');
    for (int i = 15; i >= 0; --i, nonce >>= 4)
        random[static_cast<std::size_t>(i)] = kHex[nonce & 0xf];
    return ".workbook.automerge-" + std::to_string(pid) + "-" + std::to_string(generation) + "-" + random +
           ".tmp";
}

void run_save_job(SaveJob job) {
    Saved out;
    // Made before the work, so that reporting a failure never needs memory the failure took.
    std::string internal = "the save stopped on an internal error";
    try {
        out.written_heads = job.heads;
        // What a failed job or one that left the path alone got no further than.
        out.path_seen = see_path(job.path);
        out.error = save(job, out);
    } catch (const std::exception &e) {
        try {
            internal += ": ";
            internal += e.what();
        } catch (...) {
        }
        out.error = std::move(internal);
    } catch (...) {
        out.error = std::move(internal);
    }
    out.heads = std::move(job.heads);
    out.generation = job.generation;
    job.reply.try_send(std::move(out));
}

} // namespace plenko::persist
