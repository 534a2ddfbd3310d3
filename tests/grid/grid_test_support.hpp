#pragma once
// Shared set-up for the grid tests: a grid with a window-sized viewport and sheet data built from
// (A1 reference, raw text) pairs.

#include <initializer_list>
#include <string>
#include <utility>

#include "src/grid/grid_state.hpp"

namespace plenko::grid::testing {

// 800 x 600: headers 56 px wide and 28 px tall, so the cell area is (56, 28, 784, 584).
inline GridState grid_with_viewport() {
    GridState g;
    g.viewport = orvu_ui::Rect{0.0, 0.0, 800.0, 600.0};
    return g;
}

inline InputMap inputs_of(std::initializer_list<std::pair<const char *, const char *>> cells) {
    InputMap m;
    for (const auto &[ref, text] : cells)
        m.emplace(*model::parse_a1(ref), text);
    return m;
}

inline void install(GridState &g, InputMap inputs) {
    g.resize_grid(std::move(inputs), {}, {});
}

inline CellCoord at(const char *ref) {
    return *model::parse_a1(ref);
}

} // namespace plenko::grid::testing
