#pragma once
// The small records the grid view state is made of: text metrics, selection ranges, the pointer
// drags, the fill request, the in-cell editor and the cell writes the grid leaves for its caller.

#include <cstdint>
#include <string>

#include "platform/orvu_ui/text_edit.hpp"
#include "src/model/cell_coord.hpp"

namespace plenko::grid {

using model::CellCoord;

// Text metrics of the grid, measured from the theme on every frame. Compared field by field so
// that an unchanged measurement costs no rebuild.
struct GridMetrics {
    double text_scale = 1.0;
    double cell_text_height = 17.5;
    double header_text_height = 15.0;
    double row_label_width = 28.0;
    double padding = 8.0;
    double header_padding = 12.0;
    float cell_font_size = 14.0f;
    float header_font_size = 12.0f;

    friend bool operator==(const GridMetrics &, const GridMetrics &) = default;
};

// A rectangle of cells with inclusive, normalised corners (c0 <= c1, r0 <= r1).
struct CellBox {
    std::uint32_t c0 = 0;
    std::uint32_t r0 = 0;
    std::uint32_t c1 = 0;
    std::uint32_t r1 = 0;

    bool contains(std::uint32_t col, std::uint32_t row) const {
        return col >= c0 && col <= c1 && row >= r0 && row <= r1;
    }
    // Exact: at most 2^64 even for the whole u32 square.
    std::uint64_t area() const {
        return (static_cast<std::uint64_t>(c1) - c0 + 1) * (static_cast<std::uint64_t>(r1) - r0 + 1);
    }
    friend bool operator==(const CellBox &, const CellBox &) = default;
};

// One range of a selection: the fixed corner and the moving one, in either order.
struct SelectionRange {
    CellCoord anchor;
    CellCoord cursor;

    CellBox box() const;
    friend bool operator==(const SelectionRange &, const SelectionRange &) = default;
};

enum class ResizeAxis : std::uint8_t { Column, Row };
enum class ScrollAxis : std::uint8_t { Horizontal, Vertical };

struct ResizeDrag {
    ResizeAxis axis = ResizeAxis::Column;
    std::uint32_t index = 0;
    double start_pos = 0.0;  // pointer x (column) or y (row) at the press
    double start_size = 0.0; // width or height in pixels at the press
};

struct ScrollbarDrag {
    ScrollAxis axis = ScrollAxis::Vertical;
    double start_pos = 0.0;
    double start_scroll = 0.0;
};

struct FillDrag {
    CellBox source;
    CellCoord target;
};

struct FillRequest {
    CellBox source;
    CellBox target;
    friend bool operator==(const FillRequest &, const FillRequest &) = default;
};

// One cell write left for the caller to commit: the raw text as typed.
struct PendingWrite {
    std::string text;
    std::uint32_t col = 0;
    std::uint32_t row = 0;
    friend bool operator==(const PendingWrite &, const PendingWrite &) = default;
};

// The in-cell editor. `core`'s anchor and caret are byte offsets into `text`; `history` is this
// edit's own undo history (Control+Z while editing), dropped with the editor.
struct CellEditor {
    std::string text;
    orvu_ui::text_edit::EditCore core;
    orvu_ui::text_edit::EditHistory history;
    std::uint32_t col = 0;
    std::uint32_t row = 0;
    // Which opening of an edit this is: a paste aimed at it lands only while it is open.
    std::uint64_t id = 0;
};

} // namespace plenko::grid
