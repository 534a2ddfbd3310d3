#pragma once
// Small sheets for formula tests: cells given by A1 name, values read back as display texts.

#include <initializer_list>
#include <string>
#include <utility>

#include "src/formula/cell_value.hpp"
#include "src/formula/eval.hpp"
#include "src/model/cell_coord.hpp"

namespace plenko::formula::testing {

inline CellMap sheet(std::initializer_list<std::pair<const char *, std::string>> cells) {
    CellMap m;
    for (const auto &[a1, raw] : cells)
        m[*model::parse_a1(a1)] = raw;
    return m;
}

inline std::string text_at(const ValueMap &values, const char *a1) {
    auto it = values.find(*model::parse_a1(a1));
    return it == values.end() ? std::string("<absent>") : value_to_text(it->second);
}

// The display text of a formula evaluated in cell ZZ1000 of the given sheet.
inline std::string eval_text(const std::string &formula, CellMap cells = {}) {
    cells[*model::parse_a1("ZZ1000")] = formula;
    return text_at(evaluate_sheet(cells), "ZZ1000");
}

} // namespace plenko::formula::testing
