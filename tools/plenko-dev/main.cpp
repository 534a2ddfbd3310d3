// plenko-dev: the project's command-line test harness (not a user feature).
#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "tools/plenko-dev/command.hpp"

namespace plenko::dev {

// The registry is a function-local static so it is built on first use. That ensures it exists
// before any Command constructor in another translation unit runs during static initialisation.
std::vector<Entry>& commands() {
    static std::vector<Entry> all;
    return all;
}

// Each command file defines a namespace-scope Command, whose construction registers it. The order
// of initialisation across files is unspecified, so usage() sorts by name.
Command::Command(std::string_view name, std::string_view usage, Run run) {
    commands().push_back({std::string(name), std::string(usage), run});
}

void for_each_stdin_line(const std::function<void(const std::string&)>& f) {
    std::string line;
    while (std::getline(std::cin, line)) {
        // Dropping a trailing carriage return makes CRLF input give the same lines as LF input.
        // Empty lines are still passed on.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        f(line);
    }
}

bool read_file(const std::string& path, std::string& out) {
    // "-" reads all of stdin and always reports success.
    if (path == "-") {
        out.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    // An empty file yields true with an empty string. False comes only from an open failure or a
    // hard read error.
    return !in.bad();
}

}  // namespace plenko::dev

namespace {

int usage() {
    // Taking a copy means sorting leaves the registry in registration order.
    auto all = plenko::dev::commands();
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    std::cerr << "usage: plenko-dev COMMAND [ARGS...]\n\ncommands:\n";
    for (const auto& c : all) std::cerr << "  " << c.usage << "\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    if (argc < 2) return usage();
    std::string name = argv[1];
    plenko::dev::Args args(argv + 2, argv + argc);
    // The first registered command with a matching name runs.
    for (const auto& c : plenko::dev::commands())
        if (c.name == name) return c.run(args);
    std::cerr << "plenko-dev: unknown command '" << name << "'\n";
    return usage();
}
