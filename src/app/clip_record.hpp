#pragma once
// What the application itself last copied or cut: the raw inputs and formats behind the plain text
// it put on the system clipboard, so that a paste of that same text keeps formulas and formats.

#include <cstdint>
#include <string>
#include <vector>

#include "src/model/cell_coord.hpp"
#include "src/model/number_format.hpp"

namespace plenko::app {

struct ClipCell {
    std::string raw;
    model::NumberFormat format;
    friend bool operator==(const ClipCell &, const ClipCell &) = default;
};

struct ClipRecord {
    std::vector<std::vector<ClipCell>> rows;
    std::string clipboard_text;
    model::CellCoord origin;
    bool cut = false;
    // The sheet the cells came from, by identity: a cut pasted on another sheet clears its
    // source there.
    std::string sheet_id;
};

} // namespace plenko::app
