#pragma once
// plenko-dev subcommands register themselves here; each lives in its own file:
//
//   static const plenko::dev::Command cmd{"a1", "reads A1 texts from stdin ...", run_a1};

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace plenko::dev {

using Args = std::vector<std::string>;
using Run = int (*)(const Args& args);

struct Command {
    Command(std::string_view name, std::string_view usage, Run run);
};

struct Entry {
    std::string name;
    std::string usage;
    Run run;
};
std::vector<Entry>& commands();

// Reads stdin line by line (without the line end, "\r\n" accepted) and calls f for each.
void for_each_stdin_line(const std::function<void(const std::string&)>& f);

// The whole content of a file, or of stdin for "-"; none when it cannot be read.
bool read_file(const std::string& path, std::string& out);

}  // namespace plenko::dev
