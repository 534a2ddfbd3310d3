#pragma once
// The launcher: owns the command line, the window and the event loop, and calls back into the
// program. Command line: no options of the program's own; a screenshot is asked for with
//   --shot PATH [--scene NAME] [--size WxH]
// (each also as --opt=value). Without them a window opens.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/orvu_ui/app.hpp"
#include "platform/orvu_ui/instance_lock.hpp"
#include "platform/orvu_ui/raise_request.hpp"
#include "platform/orvu_ui/persist.hpp"
#include "platform/orvu_ui/tokens.hpp"
#include "platform/orvu_ui/widget.hpp"

namespace orvu_ui::launch {

struct ShotRequest {
    std::optional<std::filesystem::path> output;
    std::optional<std::string> scene;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size; // width, height
};

struct ShotOutcome {
    enum class Kind { Success, Failure, NothingRendered };
    Kind kind = Kind::Success;
    std::string message; // for Failure
    static ShotOutcome success() { return {}; }
    static ShotOutcome failure(std::string m) { return {Kind::Failure, std::move(m)}; }
    static ShotOutcome nothing_rendered() { return {Kind::NothingRendered, {}}; }
};

// What a single-instance program holds while it runs: its locks (more than one where one place
// alone cannot keep every other start away) and the listener that hears a second start.
struct ClaimedInstance {
    std::vector<instance_lock::InstanceLock> locks;
    raise_request::Listener raise;
};

// Why a single-instance program does not start. The text goes to standard error, and also to a
// message window when `show_window` (not when the running instance brought its own window up,
// nor when the user ended the start while it waited).
struct ClaimRefusal {
    std::string text;
    bool show_window = true;
};

struct LaunchDescriptor {
    std::string app_id; // reverse-domain identifier
    std::vector<std::string> document_types;
    std::vector<std::string> url_schemes;
    std::vector<std::string> capabilities;
    std::vector<std::string> search_roots;
    std::vector<std::string> shot_scenes;

    std::function<std::unique_ptr<widget::Widget>()> create_app;
    std::function<ShotOutcome(const ShotRequest&)> render_shot;
    std::function<void(app::App&)> register_actions;
    std::function<std::pair<std::uint32_t, std::uint32_t>()> default_window_size;
    // Asked before a window opens; false ends the launch quietly.
    std::function<bool()> launch_predicate;
    persist::Opener persist_opener = nullptr;
    // Asked once the display is open and before the window opens: a held lock keeps a second
    // instance away for the whole run, and a request on its listener raises the window; a refusal
    // ends the launch with status 1. A claim that waits looks at the stop request (a termination
    // signal came) and ends at once. Unset: any number of instances may run.
    std::function<std::expected<ClaimedInstance, ClaimRefusal>(const raise_request::StopRequested& stop)>
        claim_instance;

    bool resizable = true;
    bool start_fullscreen = false;
    bool high_dpi = true;
    bool vsync = true;
};

// The name people know the application by: the last part of its reverse-domain identifier.
std::string app_display_name(std::string_view app_id);

struct CommandLine {
    // Present when any screenshot option was given.
    std::optional<ShotRequest> shot;
    bool help = false;
};

// Reads the arguments after the program name. Errors are texts fit for the user.
std::expected<CommandLine, std::string> parse_command_line(std::span<const std::string> args);
std::string usage(std::string_view program);

// The theme screenshots use: fixed, so pictures do not depend on the desktop.
Theme shot_theme(const ShotRequest& request);

// Runs the launch and returns when the window closes or the screenshot is done. A bad command
// line, a failed screenshot or a window that cannot open prints the message to standard error
// and exits the process with a non-zero status.
void run_or_exit(const LaunchDescriptor& descriptor);
// The same with explicit arguments (without the program name); answers the exit status
// instead of exiting.
int run(const LaunchDescriptor& descriptor, std::span<const std::string> args);

} // namespace orvu_ui::launch
