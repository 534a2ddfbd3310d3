// plenko-dev format-spec: prints the canonical spec text and label of each spec text on stdin.
#include <iostream>

#include "src/model/number_format.hpp"
#include "tools/plenko-dev/command.hpp"

namespace {

int run(const plenko::dev::Args&) {
    plenko::dev::for_each_stdin_line([](const std::string& line) {
        auto f = plenko::model::parse_format_spec_usd(line);
        std::cout << plenko::model::format_spec_text(f) << '\t' << plenko::model::format_label(f) << '\n';
    });
    return 0;
}

const plenko::dev::Command cmd{"format-spec", "format-spec         spec texts on stdin -> \"canonical<TAB>label\"",
                               run};

}  // namespace
