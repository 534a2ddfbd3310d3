/*
 * Reads a whole saved workbook into memory once fstat shows that the opened descriptor is a
 * regular file within kMaxDocumentFileBytes. Every refusal is reported as an errno together with
 * the text to show. over_read_limit gives writers the same limit as a message. Each error after
 * open goes through the `fail` lambda, which closes the descriptor before returning.
 */
#include "src/persist/document_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "src/persist/os_error.hpp"

namespace plenko::persist {

namespace {

ReadFailure failure(int err) {
    return ReadFailure{err, os_error_text(err)};
}

ReadFailure too_large() {
    return ReadFailure{EFBIG,
                       "the file is larger than " + std::to_string(kMaxDocumentFileBytes >> 20) + " MiB"};
}

} // namespace

std::optional<std::string> over_read_limit(std::uint64_t size, std::uint64_t limit) {
    if (size <= limit) return std::nullopt;
    // Rounds the size up to whole MiB: one byte over 1 GiB, 1073741825, gives (1073741825 +
    // 1048575) >> 20 = 1025 MiB.
    return "the workbook takes " + std::to_string((size + (1 << 20) - 1) >> 20) + " MiB, more than the " +
           std::to_string(limit >> 20) + " MiB Plenko can open again";
}

std::expected<DocumentFile, ReadFailure> read_document_file(const std::filesystem::path &path,
                                                            bool follow_link, bool only_documents) {
    const int fd =
        ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (follow_link ? 0 : O_NOFOLLOW));
    if (fd < 0) return std::unexpected(failure(errno));
    auto fail = [fd](ReadFailure f) {
        ::close(fd);
        return std::unexpected(std::move(f));
    };
    struct stat st {};
    // The checks use fstat on the open descriptor, so they apply to the very file being read even
    // if the path is replaced after open.
    if (::fstat(fd, &st) != 0) return fail(failure(errno));
    if (S_ISDIR(st.st_mode)) return fail(failure(EISDIR));
    if (!S_ISREG(st.st_mode)) return fail(ReadFailure{EINVAL, "it is not a regular file"});
    if (static_cast<std::uint64_t>(st.st_size) > kMaxDocumentFileBytes) return fail(too_large());

    DocumentFile out;
    out.stamp = stamp_of(st);
    out.modified =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    // The reserve is only a hint from fstat; the limit is checked again for each chunk below.
    out.bytes.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(failure(errno));
        }
        if (n == 0) break;
        // Only the first chunk is compared with the magic, and it must hold all four bytes; later
        // chunks are never checked.
        if (only_documents && out.bytes.empty() &&
            (static_cast<std::size_t>(n) < sizeof kDocumentMagic ||
             !std::equal(kDocumentMagic, kDocumentMagic + sizeof kDocumentMagic, buf)))
            return fail(ReadFailure{EILSEQ, "the file is not a workbook"});
        // The file may have grown since fstat, so the running total is checked before each append.
        if (out.bytes.size() + static_cast<std::size_t>(n) > kMaxDocumentFileBytes) return fail(too_large());
        out.bytes.insert(out.bytes.end(), buf, buf + n);
    }
    ::close(fd);
    return out;
}

} // namespace plenko::persist
