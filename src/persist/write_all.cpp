/*
 * Writes a whole byte span to a descriptor, looping over partial writes and retrying interrupted
 * ones until every byte is out or a real error stops it.
 */
#include "src/persist/write_all.hpp"

#include <unistd.h>

#include <cerrno>

#include "src/persist/os_error.hpp"

namespace plenko::persist {

std::expected<void, std::string> write_all(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            // The call was interrupted by a signal, so the same remainder is tried again.
            if (errno == EINTR) continue;
            return std::unexpected(os_error_text(errno));
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

} // namespace plenko::persist
