#pragma once
// Reading a file another program put at the workbook path once it is whole. A file that changes
// while it is read, or that does not decode while it was changed a moment ago (a copy written in
// place: the same file truncated and rewritten over a few seconds, as cp, rsync --inplace and sync
// tools do), is not settled: it is read again once it has stood still, so that a copy of the
// workbook is merged whole rather than kept aside half-written. A file whose first bytes are not
// those of a saved document is told apart by them, without reading the rest.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>

#include "platform/crdt/document.hpp"
#include "src/persist/document_file.hpp"

namespace plenko::persist {

struct Settling {
    // How long a file stands still before it is read again.
    std::chrono::milliseconds still{1000};
    // How long after its last change a file that does not decode is taken for one being written.
    std::chrono::milliseconds quiet{10000};
    // The longest one read waits; the file is then taken as it stands.
    std::chrono::milliseconds limit{30000};
    // How often the file is looked at while it is waited on.
    std::chrono::milliseconds poll{200};
    std::function<std::chrono::steady_clock::time_point()> now = [] {
        return std::chrono::steady_clock::now();
    };
    std::function<std::chrono::system_clock::time_point()> wall = [] {
        return std::chrono::system_clock::now();
    };
    std::function<void(std::chrono::milliseconds)> pause;
    // Runs between a read and the look that follows it; tests change the file there.
    std::function<void()> after_read{};

    Settling();
};

struct ForeignRead {
    // The bytes read, or why none were (not a document by its first bytes, over the size limit, not
    // a regular file, gone, or unreadable).
    std::expected<DocumentFile, ReadFailure> file = std::unexpected(ReadFailure{});
    // Those bytes decoded, when they are a saved document.
    std::optional<crdt::Document> document;
};

// Reads the file at `path` (through a symbolic link) once it is settled, waiting on the calling
// thread; after `settling.limit` it is taken as it stands.
ForeignRead read_settled(const std::filesystem::path &path, const Settling &settling);

} // namespace plenko::persist
