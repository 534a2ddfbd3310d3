/*
 * Starts detached threads that store their full name in a thread-local string. The kernel gets a
 * prefix of at most 15 bytes, cut on a UTF-8 boundary. spawn_named_checked turns a failure of
 * std::thread to start into that error's message, and spawn_named reduces the result to a bool.
 */
#include "platform/orvu_ui/thread.hpp"

#include <pthread.h>

#include <system_error>
#include <thread>

#include "platform/orvu_ui/utf8.hpp"

namespace orvu_ui::thread {

namespace {
// Set first thing on each spawned thread; it stays empty on threads not started here.
thread_local std::string t_name;
}

const std::string& current_thread_name() { return t_name; }

std::string kernel_thread_name(std::string_view name) {
    // Names of up to 15 bytes pass whole. Longer ones are backed up so that no multibyte character
    // is split at byte 15.
    if (name.size() <= 15)
        return std::string(name);
    return std::string(name.substr(0, utf8::floor_boundary(name, 15)));
}

bool spawn_named(std::string name, std::function<void()> work) {
    return spawn_named_checked(std::move(name), std::move(work)).has_value();
}

std::expected<void, std::string> spawn_named_checked(std::string name, std::function<void()> work) {
    try {
        std::thread t([name = std::move(name), work = std::move(work)]() mutable {
            t_name = name;
            const std::string short_name = kernel_thread_name(name);
            pthread_setname_np(pthread_self(), short_name.c_str());
            work();
        });
        t.detach();
        return {};
    } catch (const std::system_error& e) {
        return std::unexpected(e.code().message());
    }
}

} // namespace orvu_ui::thread
