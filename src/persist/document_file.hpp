#pragma once
// Reading a saved document back (the workbook, a recovery file) on a worker thread: never waiting
// on what stands at the path, and never taking in more than a workbook may hold.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/crdt/document.hpp"
#include "src/persist/file_stamp.hpp"

namespace plenko::persist {

// The largest saved document read back. Far above any workbook a person keeps, it only stops a
// file that is not one from taking the memory of the whole machine at start.
inline constexpr std::uint64_t kMaxDocumentFileBytes = std::uint64_t{1} << 30;

// Writers hold to the same limit, so that nothing Plenko writes is refused when read back: the
// error text for `size` bytes over `limit`, or none.
std::optional<std::string> over_read_limit(std::uint64_t size, std::uint64_t limit = kMaxDocumentFileBytes);

struct DocumentFile {
    crdt::Bytes bytes;
    std::chrono::system_clock::time_point modified;
    FileStamp stamp; // of the file as it was opened
};

struct ReadFailure {
    int error = 0;    // the errno the text stands for (EFBIG for a file over the limit)
    std::string text; // what the message shows
};

// The whole file. It is opened without blocking, so that a FIFO or a device at the path cannot
// hold the read; anything but a regular file is refused, as is a file over kMaxDocumentFileBytes
// (before it is read, and again should it grow while read). `follow_link` false refuses a
// symbolic link at the path. `only_documents` reads no further than the first bytes of a file that
// does not begin as a saved document does (ReadFailure EILSEQ), so that another program's file of
// any size costs a few bytes.
std::expected<DocumentFile, ReadFailure> read_document_file(const std::filesystem::path &path,
                                                            bool follow_link, bool only_documents = false);

// The first bytes of every chunk of the Automerge binary format, a saved document's among them.
inline constexpr unsigned char kDocumentMagic[4] = {0x85, 0x6f, 0x4a, 0x83};

} // namespace plenko::persist
