// plenko-dev a1: prints "col,row" or "none" for each A1 text read from stdin.
#include <iostream>

#include "src/model/cell_coord.hpp"
#include "tools/plenko-dev/command.hpp"

namespace {

int run(const plenko::dev::Args&) {
    plenko::dev::for_each_stdin_line([](const std::string& line) {
        if (auto c = plenko::model::parse_a1(line))
            std::cout << c->col << ',' << c->row << '\n';
        else
            std::cout << "none\n";
    });
    return 0;
}

const plenko::dev::Command cmd{"a1", "a1                  A1 texts on stdin -> \"col,row\" or \"none\"", run};

}  // namespace
