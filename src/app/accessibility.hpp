#pragma once
// The window described for assistive technology: the toolbar and formula-row controls, the
// sheet tabs, the worksheet with the cells of the visible grid window only, and the annotations.
// Built from scratch on every request; reads the application and changes nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/orvu_ui/a11y.hpp"
#include "src/app/plenko_app.hpp"

namespace plenko::app {

namespace role {
inline constexpr std::uint8_t kToolbar = 0x04;
inline constexpr std::uint8_t kTabGroup = 0x05;
inline constexpr std::uint8_t kTab = 0x06;
inline constexpr std::uint8_t kAnnotations = 0x08;
inline constexpr std::uint8_t kAnnotation = 0x09;
inline constexpr std::uint8_t kWorksheet = 0x0a;
inline constexpr std::uint8_t kRow = 0x0b;
inline constexpr std::uint8_t kCell = 0x0c;
inline constexpr std::uint8_t kButton = 0x11;
inline constexpr std::uint8_t kTextField = 0x19;
inline constexpr std::uint8_t kRoot = 0x24;
} // namespace role

// The column-header row's fixed numeric id; grid rows use their 0-based index.
inline constexpr std::uint64_t kColumnHeaderRowId = ~std::uint64_t{0};

// One cell of the described window.
struct VisibleCell {
    std::string raw;
    std::string display; // the raw input in formula view, else the formatted value
    std::uint32_t col = 0;
    std::uint32_t row = 0;
    orvu_ui::Rect rect{};
    bool selected = false;
};

// The cells of row `row` in the given columns, in column order.
std::vector<VisibleCell> visible_cell_records(const PlenkoApp &app, std::uint32_t row,
                                              const std::vector<std::uint32_t> &columns);

// The columns and rows described: the visible ones when the grid has room, otherwise at most 8
// columns and 24 rows around the cursor.
struct GridWindow {
    std::vector<std::uint32_t> columns;
    std::vector<std::uint32_t> rows;
};
GridWindow described_window(const PlenkoApp &app);

std::vector<orvu_ui::a11y::AccessNode> sheet_tab_nodes(const PlenkoApp &app);
orvu_ui::a11y::AccessNode grid_cell_node(const PlenkoApp &app, const VisibleCell &cell);

orvu_ui::a11y::AccessNode accessibility_tree(const PlenkoApp &app);

} // namespace plenko::app
