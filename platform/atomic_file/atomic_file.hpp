#pragma once
// Whole-file replacement: a reader sees either the old file or the new one, never a mixture,
// and a crash leaves no half-written file in its place.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace atomic_file {

// Writes `bytes` to a fresh temporary file beside `path` (creating missing parent directories),
// flushes it to disk, renames it over `path` and makes the rename durable. On failure the
// temporary file is removed, `path` is left as it was, and the error names the step that failed.
std::expected<void, std::string> write_creating_parent(const std::filesystem::path& path,
                                                       std::span<const std::uint8_t> bytes);
std::expected<void, std::string> write_creating_parent(const std::filesystem::path& path, std::string_view bytes);

// Flushes a directory's entries (a rename or create inside it) to disk.
std::expected<void, std::string> sync_directory(const std::filesystem::path& directory);

} // namespace atomic_file
