#include "src/persist/settled_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "src/persist/file_stamp.hpp"

namespace plenko::persist {

namespace {

// Every saved document (the Automerge binary format) begins with its chunk's magic bytes.
constexpr std::uint8_t kDocumentMagic[4] = {0x85, 0x6f, 0x4a, 0x83};

// False only for a regular file whose first bytes are there and are not a saved document's: a file
// too short to tell may be one being written.
bool may_be_document(const std::filesystem::path &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) return true; // the read says why
    struct stat st {};
    std::uint8_t head[sizeof kDocumentMagic] = {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const ssize_t n = regular ? ::pread(fd, head, sizeof head, 0) : -1;
    ::close(fd);
    if (n != static_cast<ssize_t>(sizeof head)) return true;
    return std::memcmp(head, kDocumentMagic, sizeof head) == 0;
}

std::optional<FileStamp> stamp_at(const std::filesystem::path &path) {
    const auto seen = look_at(path);
    if (!seen || !*seen) return std::nullopt;
    return stamp_of(**seen);
}

std::chrono::system_clock::time_point changed_at(const FileStamp &stamp) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(stamp.changed_s) + std::chrono::nanoseconds(stamp.changed_ns)));
}

struct Attempt {
    ForeignRead read;
    bool settled = true;
    // The file as it was read, and whether it failed to decode (else it changed while read).
    std::optional<FileStamp> stamp;
    bool undecoded = false;
};

Attempt read_once(const std::filesystem::path &path, const Settling &s) {
    Attempt out;
    if (!may_be_document(path)) {
        out.read.file = std::unexpected(ReadFailure{EILSEQ, "the file is not a workbook"});
        return out;
    }
    // Never through a link put there meanwhile.
    auto file = read_document_file(path, false);
    if (!file) {
        out.read.file = std::unexpected(file.error());
        return out;
    }
    if (s.after_read) s.after_read();
    out.stamp = file->stamp;
    // Another file renamed into place meanwhile leaves the one read whole: only the same file
    // changing under the read is not settled.
    const std::optional<FileStamp> after = stamp_at(path);
    if (after && after->device == file->stamp.device && after->inode == file->stamp.inode &&
        *after != file->stamp) {
        out.settled = false;
        out.read.file = std::move(*file);
        return out;
    }
    // No bytes load as an empty document, but an emptied file is one about to be written.
    auto document = file->bytes.empty() ? std::nullopt : std::optional(crdt::Document::load(file->bytes));
    if (document && *document) {
        out.read.document = std::move(**document);
    } else if (s.wall() - changed_at(file->stamp) < s.quiet) {
        out.settled = false;
        out.undecoded = true;
    }
    out.read.file = std::move(*file);
    return out;
}

// Waits until the file has stood still, and one that did not decode has changed since or been
// left alone for the quiet time; or until the limit.
void wait_for_stillness(const std::filesystem::path &path, const Attempt &attempt, const Settling &s,
                        std::chrono::steady_clock::time_point start) {
    std::optional<FileStamp> last = stamp_at(path);
    auto since = s.now();
    while (s.now() - start < s.limit) {
        s.pause(s.poll);
        std::optional<FileStamp> now = stamp_at(path);
        // Another file renamed into place is whole: it is read at once.
        if (now && attempt.stamp &&
            (now->device != attempt.stamp->device || now->inode != attempt.stamp->inode))
            return;
        if (now != last) {
            last = now;
            since = s.now();
            continue;
        }
        if (s.now() - since < s.still) continue;
        if (attempt.undecoded && now && now == attempt.stamp && s.wall() - changed_at(*now) < s.quiet)
            continue;
        return;
    }
}

} // namespace

Settling::Settling() : pause([](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }) {}

ForeignRead read_settled(const std::filesystem::path &path, const Settling &settling) {
    const auto start = settling.now();
    for (;;) {
        Attempt attempt = read_once(path, settling);
        if (attempt.settled || settling.now() - start >= settling.limit) return std::move(attempt.read);
        wait_for_stillness(path, attempt, settling, start);
    }
}

} // namespace plenko::persist
