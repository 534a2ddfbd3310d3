// plenko-dev spans: prints the reference spans and colour slots of each formula text on stdin.
#include <iostream>

#include "src/formula/reference_spans.hpp"
#include "tools/plenko-dev/command.hpp"

namespace {

// One line per input line: "label start end slot" for each span, separated by tabs; "-" when the
// text holds no reference.
int run(const plenko::dev::Args &) {
    plenko::dev::for_each_stdin_line([](const std::string &line) {
        auto spans = plenko::formula::tokenize_formula_refs(line);
        auto slots = plenko::formula::reference_colour_slots(spans);
        if (spans.empty()) {
            std::cout << "-\n";
            return;
        }
        for (std::size_t i = 0; i < spans.size(); ++i) {
            if (i) std::cout << '\t';
            std::cout << spans[i].label << ' ' << spans[i].start << ' ' << spans[i].end << ' ' << slots[i];
        }
        std::cout << '\n';
    });
    return 0;
}

const plenko::dev::Command cmd{
    "spans", "spans               formulas on stdin -> \"label start end slot\" per reference, tab-separated",
    run};

} // namespace
