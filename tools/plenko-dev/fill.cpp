// plenko-dev fill COUNT SOURCE...: each SOURCE is read as if typed into the next cell of a column
// ("2024-01-31" is a date, "12%" a percentage, "Item7" text); prints the COUNT input texts the
// fill handle writes below them, one a line.
#include <iostream>
#include <vector>

#include "src/fill/fill_series.hpp"
#include "src/formula/cell_value.hpp"
#include "src/model/number.hpp"
#include "src/model/text.hpp"
#include "src/model/typed_input.hpp"
#include "tools/plenko-dev/command.hpp"

namespace {

using plenko::fill::SourceCell;

// The value a freshly typed cell shows. A formula's value does not matter to the fill (a run
// with one is copied), so formulas are left unevaluated.
plenko::formula::CellValue typed_value(const std::string &raw) {
    std::string_view t = plenko::model::trim_start_white_space(raw);
    if (!t.empty() && t.front() == '=') return plenko::formula::Empty{};
    return plenko::formula::literal_value(raw);
}

int run(const plenko::dev::Args &args) {
    if (args.empty()) {
        std::cerr << "fill: expected COUNT SOURCE...\n";
        return 2;
    }
    auto count = plenko::model::parse_u64(args[0]);
    if (!count) {
        std::cerr << "fill: COUNT must be a whole number\n";
        return 2;
    }
    std::vector<SourceCell> sources;
    for (std::size_t i = 1; i < args.size(); ++i) {
        auto typed = plenko::model::parse_typed_input(args[i], plenko::model::Currency::USD);
        SourceCell cell{typed.value_text, typed_value(typed.value_text), typed.format};
        sources.push_back(std::move(cell));
    }
    for (const auto &out : plenko::fill::fill_series(sources, *count, plenko::fill::FILL_DOWN))
        std::cout << out.text << '\n';
    return 0;
}

const plenko::dev::Command cmd{
    "fill", "fill COUNT SOURCE...  sources typed down a column -> the COUNT texts the fill handle writes",
    run};

} // namespace
