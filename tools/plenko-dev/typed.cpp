// plenko-dev typed [CURRENCY]: reads typed texts from stdin and prints "raw<TAB>spec text" as
// the typed-input reading gives them, with the document currency USD or the code given.
#include <iostream>

#include "src/model/typed_input.hpp"
#include "tools/plenko-dev/command.hpp"

namespace {

int run(const plenko::dev::Args &args) {
    plenko::model::Currency currency = plenko::model::Currency::USD;
    if (!args.empty()) {
        auto parsed = plenko::model::parse_currency_code(args[0]);
        if (!parsed) {
            std::cerr << "plenko-dev typed: unknown currency code " << args[0] << '\n';
            return 2;
        }
        currency = *parsed;
    }
    plenko::dev::for_each_stdin_line([currency](const std::string &line) {
        auto typed = plenko::model::parse_typed_input(line, currency);
        std::cout << typed.value_text << '\t' << plenko::model::format_spec_text(typed.format) << '\n';
    });
    return 0;
}

const plenko::dev::Command cmd{
    "typed", "typed [CURRENCY]    typed texts on stdin -> \"raw<TAB>spec text\" (document currency USD)",
    run};

} // namespace
