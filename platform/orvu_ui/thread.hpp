#pragma once
// Named detached threads. Linux keeps at most 15 bytes of a thread's name: the kernel gets that
// prefix, while the full name stays readable through current_thread_name().

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace orvu_ui::thread {

// Starts `work` on a detached thread with the given name; false when no thread could be started.
bool spawn_named(std::string name, std::function<void()> work);
// The same, giving the operating system's error text when no thread could be started.
std::expected<void, std::string> spawn_named_checked(std::string name, std::function<void()> work);
// The name given to the calling thread by spawn_named, or empty.
const std::string& current_thread_name();
// The prefix of `name` that the kernel accepts (at most 15 bytes, cut on a UTF-8 boundary).
std::string kernel_thread_name(std::string_view name);

} // namespace orvu_ui::thread
