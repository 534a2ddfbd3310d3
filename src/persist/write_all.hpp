#pragma once
// Writing a whole buffer to a file descriptor, through short writes and interruptions.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace plenko::persist {

// The operating system's error text when a write fails.
std::expected<void, std::string> write_all(int fd, std::span<const std::uint8_t> bytes);

} // namespace plenko::persist
