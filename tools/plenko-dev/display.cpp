// plenko-dev display: reads "number<TAB>fmt" lines (fmt a spec text, empty or absent for General)
// and prints the cell display of that number under that format.
#include <iostream>

#include "src/model/cell_display.hpp"
#include "src/model/number.hpp"
#include "tools/plenko-dev/command.hpp"

namespace {

int run(const plenko::dev::Args &) {
    plenko::dev::for_each_stdin_line([](const std::string &line) {
        std::string_view text = line;
        std::string_view spec;
        if (auto tab = text.find('\t'); tab != std::string_view::npos) {
            spec = text.substr(tab + 1);
            text = text.substr(0, tab);
        }
        auto number = plenko::model::parse_decimal(text, true);
        if (!number) {
            std::cout << "error: not a number\n";
            return;
        }
        auto format = plenko::model::parse_format_spec_usd(spec);
        std::cout << plenko::model::format_cell_display(*number, format) << '\n';
    });
    return 0;
}

const plenko::dev::Command cmd{"display",
                               "display             \"number<TAB>fmt\" lines on stdin -> display text", run};

} // namespace
