#pragma once
// Whole-file reading with a size cap, and file writing whose failures come back as the system's
// error texts.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace plenko::interchange {

// The system's text for an errno value ("No such file or directory").
std::string system_error_text(int err);

// Reads a regular file of at most `max_bytes` bytes. A larger file is refused before it is read
// ("{name} is larger than the {n} MiB import limit"); it is also refused if it grows while read.
std::expected<std::string, std::string> read_file_capped(const std::filesystem::path &path,
                                                         std::uint64_t max_bytes);

// Creates or truncates a file and writes it in pieces; the first failure is kept and reported
// by finish().
class FileWriter {
  public:
    explicit FileWriter(const std::filesystem::path &path);
    ~FileWriter();
    FileWriter(const FileWriter &) = delete;
    FileWriter &operator=(const FileWriter &) = delete;

    void write(std::string_view bytes);
    bool ok() const { return error_.empty(); }
    // Closes the file; the first error of the open, any write or the close.
    std::expected<void, std::string> finish();

  private:
    int fd_ = -1;
    std::string error_;
};

} // namespace plenko::interchange
