/*
 * Wraps POSIX file descriptors for import and export. read_file_capped loads a whole regular file
 * into a string under a byte cap. FileWriter writes pieces to a created or truncated file and
 * keeps the first error for finish to return. System failures come back as their errno texts.
 */
#include "src/interchange/file_io.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "src/model/text.hpp"
#include "src/persist/workbook_path.hpp"

namespace plenko::interchange {

std::string system_error_text(int err) {
    return std::generic_category().message(err);
}

std::expected<std::string, std::string> read_file_capped(const std::filesystem::path &path,
                                                         std::uint64_t max_bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(system_error_text(errno));
    // Closes the descriptor on every return path below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::unexpected(system_error_text(errno));
    // Only a regular file has an st_size that the cap can be checked against before reading.
    if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("the selected path is not a regular file"));
    auto too_large = [&] {
        return persist::path_display_name(path) + " is larger than the " +
               std::to_string(max_bytes / (1024 * 1024)) + " MiB import limit";
    };
    if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return std::unexpected(too_large());
    std::string out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(system_error_text(errno));
        }
        if (n == 0) break;
        // Checked before appending, so the string never holds more than max_bytes.
        if (out.size() + static_cast<std::size_t>(n) > max_bytes) return std::unexpected(too_large());
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

FileWriter::FileWriter(const std::filesystem::path &path) {
    // The 0666 mode is narrowed by the process umask when the file is created.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) error_ = system_error_text(errno);
}

FileWriter::~FileWriter() {
    if (fd_ >= 0) ::close(fd_);
}

void FileWriter::write(std::string_view bytes) {
    // Loops because write may take only part of the bytes; once an error is kept, every later
    // write does nothing.
    while (ok() && !bytes.empty()) {
        ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            error_ = system_error_text(errno);
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::expected<void, std::string> FileWriter::finish() {
    if (fd_ >= 0) {
        // A close error is kept only if nothing failed before. fd_ is reset so the destructor does
        // not close again and a second finish gives the same result.
        if (::close(fd_) != 0 && ok()) error_ = system_error_text(errno);
        fd_ = -1;
    }
    if (!ok()) return std::unexpected(error_);
    return {};
}

} // namespace plenko::interchange
