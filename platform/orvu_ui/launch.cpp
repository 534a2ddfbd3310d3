/*
 * Turns this process's arguments into one of four outcomes: printing usage, a screenshot, a quiet
 * stop, or the window loop. run_or_exit reads the arguments from /proc/self/cmdline without the
 * program name and hands them to run. run parses them, then passes any ShotRequest to the
 * descriptor's render_shot callback or opens the window through window_loop::run_window. Parsing
 * accepts both "--opt value" and "--opt=value". Sizes are checked against the offscreen limits
 * while parsing, so a bad size is reported as a command-line error.
 */
#include "platform/orvu_ui/launch.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "platform/orvu_ui/offscreen.hpp"
#include "platform/orvu_ui/window_loop.hpp"

namespace orvu_ui::launch {

namespace {

// Accepts only plain digits that fit in 32 bits. "640" gives 640. "64px" fails because from_chars
// stops at 'p', and an empty text, a sign or an out-of-range number also fails.
std::optional<std::uint32_t> parse_dimension(std::string_view s) {
    if (s.empty() || s.front() == '+' || s.front() == '-')
        return std::nullopt;
    std::uint32_t v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || p != s.data() + s.size())
        return std::nullopt;
    return v;
}

std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> parse_size(std::string_view s) {
    // Splits at the first x or X, so "1280x720" gives "1280" and "720". "1280x720x3" fails because
    // "720x3" has trailing text.
    const auto x = s.find_first_of("xX");
    if (x == std::string_view::npos)
        return std::unexpected("--size wants WIDTHxHEIGHT, not '" + std::string(s) + "'");
    const auto w = parse_dimension(s.substr(0, x));
    const auto h = parse_dimension(s.substr(x + 1));
    if (!w || !h)
        return std::unexpected("--size wants WIDTHxHEIGHT, not '" + std::string(s) + "'");
    // Both sides are numbers here; whether the pair fits is left to offscreen::size_is_supported,
    // and the message quotes its limits.
    if (!offscreen::size_is_supported(*w, *h))
        return std::unexpected("--size " + std::string(s) + " is outside 1x1 to " +
                               std::to_string(offscreen::kMaxSide) + "x" + std::to_string(offscreen::kMaxSide) +
                               " (at most " + std::to_string(offscreen::kMaxPixels) + " pixels)");
    return std::make_pair(*w, *h);
}

} // namespace

// "a.b.Notes" gives "Notes", and an id without a dot is returned whole. "a.b." and an empty id
// give "orvu", because the part after the last dot is empty.
std::string app_display_name(std::string_view app_id) {
    const auto dot = app_id.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? app_id : app_id.substr(dot + 1);
    return last.empty() ? std::string("orvu") : std::string(last);
}

std::string usage(std::string_view program) {
    return "usage: " + std::string(program) + " [--shot PATH [--scene NAME] [--size WxH]]\n";
}

// Arguments are read left to right, and a repeated option overwrites the earlier value. The first
// problem ends parsing with its message.
std::expected<CommandLine, std::string> parse_command_line(std::span<const std::string> args) {
    CommandLine cl;
    // Creates the ShotRequest on first use, so --scene or --size alone still makes cl.shot
    // present, possibly without an output path.
    auto shot = [&]() -> ShotRequest& {
        if (!cl.shot)
            cl.shot.emplace();
        return *cl.shot;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view a = args[i];
        std::optional<std::string_view> inline_value;
        // Only arguments starting with "--" are split at '='. "--size=640x480" becomes "--size"
        // with the value "640x480", while "-h=1" stays whole and is reported as unknown. For
        // "--help=x" the value is ignored.
        if (a.starts_with("--")) {
            if (const auto eq = a.find('='); eq != std::string_view::npos) {
                inline_value = a.substr(eq + 1);
                a = a.substr(0, eq);
            }
        }
        // An inline value wins. Otherwise the next argument is consumed by advancing i, so the
        // loop skips it. "--scene" as the last argument fails, but "--scene=" yields an empty
        // string.
        auto value = [&]() -> std::expected<std::string, std::string> {
            if (inline_value)
                return std::string(*inline_value);
            if (i + 1 >= args.size())
                return std::unexpected(std::string(a) + " needs a value");
            return args[++i];
        };
        if (a == "--help" || a == "-h") {
            cl.help = true;
        } else if (a == "--shot") {
            auto v = value();
            if (!v)
                return std::unexpected(v.error());
            // Catches both "--shot=" and an empty next argument.
            if (v->empty())
                return std::unexpected("--shot needs a file path");
            shot().output = std::filesystem::path(*v);
        } else if (a == "--scene") {
            auto v = value();
            if (!v)
                return std::unexpected(v.error());
            shot().scene = *v;
        } else if (a == "--size") {
            auto v = value();
            if (!v)
                return std::unexpected(v.error());
            auto size = parse_size(*v);
            if (!size)
                return std::unexpected(size.error());
            shot().size = *size;
        } else {
            // Quotes the argument as given, including any "=value".
            return std::unexpected("unknown argument '" + std::string(args[i]) + "'");
        }
    }
    return cl;
}

Theme shot_theme(const ShotRequest&) { return Theme::light(); }

// The exit status is 2 for a bad command line and 1 for a missing renderer or a failed shot. Help,
// a quiet stop, a successful shot and a shot with NothingRendered all give 0.
int run(const LaunchDescriptor& d, std::span<const std::string> args) {
    const std::string program = d.app_id.empty() ? "orvu" : d.app_id;
    auto cl = parse_command_line(args);
    if (!cl) {
        std::cerr << program << ": " << cl.error() << '\n' << usage(program);
        return 2;
    }
    if (cl->help) {
        std::cout << usage(program);
        return 0;
    }
    if (cl->shot) {
        if (!d.render_shot) {
            std::cerr << program << ": this program cannot render screenshots\n";
            return 1;
        }
        const ShotOutcome outcome = d.render_shot(*cl->shot);
        std::cout.flush();
        if (outcome.kind == ShotOutcome::Kind::Failure) {
            std::cerr << outcome.message << '\n';
            return 1;
        }
        return 0;
    }
    // A false predicate ends the launch with status 0 and no window.
    if (d.launch_predicate && !d.launch_predicate())
        return 0;
    return window_loop::run_window(d);
}

// The kernel's file separates arguments with NUL bytes, and the first one, the program name, is
// skipped. If the file cannot be read, args stays empty and run opens the window as if there were
// no arguments.
void run_or_exit(const LaunchDescriptor& descriptor) {
    std::vector<std::string> args;
    // The command line of this process, as the kernel keeps it.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string arg;
    bool first = true;
    while (std::getline(in, arg, '\0')) {
        if (first) {
            first = false;
            continue;
        }
        args.push_back(arg);
    }
    const int status = run(descriptor, args);
    // Status 0 returns to the caller; anything else flushes standard output and ends the process
    // with that status.
    if (status != 0) {
        std::cout.flush();
        std::exit(status);
    }
}

} // namespace orvu_ui::launch
