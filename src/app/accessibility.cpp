/*
 * Builds the assistive-technology tree for the window from the application's current state. The
 * tree holds four groups: a toolbar of announced buttons plus the name box and formula bar fields;
 * the sheet tabs, with a rename field while a tab is being renamed; the worksheet, with a
 * column-header row and one row node per described grid row; and an annotations group filled by
 * the annotations panel. described_window chooses which columns and rows are described,
 * visible_cell_records turns each into a VisibleCell, and grid_cell_node turns that into a node.
 * Nothing here changes the app, and accessibility_tree rebuilds the whole tree on each call.
 */
#include "src/app/accessibility.hpp"

#include <optional>
#include <utility>

#include "platform/orvu_ui/utf8.hpp"
#include "src/app/annotations_panel.hpp"
#include "src/app/selection_context.hpp"
#include "src/app/sheet_eval.hpp"
#include "src/grid/grid_state.hpp"
#include "src/model/cell_coord.hpp"

namespace plenko::app {

namespace {

using orvu_ui::a11y::AccessNode;

// Used by described_window only when the grid has no room: the window then covers up to 8 columns
// and 24 rows around the cursor.
constexpr std::uint32_t kFallbackColumns = 8;
constexpr std::uint32_t kFallbackRows = 24;

// The shared shape of every push-button node in the toolbar: label, string identity, painted
// bounds, and always focusable.
AccessNode button(std::string label, std::string identity, const Rect &bounds) {
    return AccessNode(role::kButton)
        .with_label(std::move(label))
        .with_id(std::move(identity))
        .with_bounds(bounds)
        .with_focusable(true);
}

// A toolbar button with a menu is known by its menu, one without by its command; format chips and
// buttons with neither are not announced on their own.
std::optional<AccessNode> toolbar_button_node(const ToolbarButton &b) {
    // Each case assigns all three strings in one comma-expression statement. A menu value other
    // than the three handled returns nullopt, so an unknown menu is left out instead of being
    // announced with null labels.
    const char *label = nullptr, *description = nullptr, *identity = nullptr;
    if (b.menu) {
        switch (*b.menu) {
        case kFileMenu:
            label = "File menu", description = "Open file and interchange actions",
            identity = "plenko.toolbar.file";
            break;
        case kFormatMenu:
            label = "Format menu", description = "Apply a number or text format to the selection",
            identity = "plenko.toolbar.format";
            break;
        case kMoreMenu:
            label = "More sheet actions",
            description = "Open AutoSum, document settings, and formula-view actions",
            identity = "plenko.toolbar.more";
            break;
        default:
            return std::nullopt;
        }
    } else if (b.command.code == 17) {
        label = "Document settings", description = "Set workbook-wide currency, date, and time conventions",
        identity = "plenko.toolbar.settings";
    } else if (b.command.code == 19) {
        label = "AutoSum", description = "Insert a sum for the numeric run above the active cell",
        identity = "plenko.toolbar.autosum";
    } else {
        return std::nullopt;
    }
    // The bounds are the button's rect from the last toolbar layout, so they move whenever the
    // chrome is laid out again.
    return button(label, identity, b.rect).with_description(description);
}

// The in-cell editor's caret and selection, which the formula bar shares, while a cell is edited;
// and where the bar drew its text (the caret stops of the last paint, on the bar's text line).
AccessNode with_formula_bar_text(AccessNode node, const PlenkoApp &app, const std::string &text) {
    const auto &g = app.grid;
    // The anchor starts at the caret, so a collapsed selection reports anchor equal to caret. With
    // a selection, the anchor is whichever end is not the caret. For example, selection (3, 7)
    // with the caret at 7 gives anchor 3, and with the caret at 3 gives anchor 7.
    if (const auto caret = g.editor_caret_char()) {
        node = std::move(node).with_caret(static_cast<std::uint32_t>(*caret));
        node.anchor = static_cast<std::uint32_t>(*caret);
        if (const auto sel = g.editor_selection_chars())
            node.anchor = static_cast<std::uint32_t>(sel->first == *caret ? sel->second : sel->first);
    }
    const auto &stops = app.chrome.caret_stops;
    // Layout is attached only when the stops fit the text: n scalars need n + 1 stops, one before
    // each character and one after the last. If the bar was last painted for other text, for
    // example 6 stops for a 6-scalar text, the node goes out without layout rather than with
    // misplaced stops.
    if (stops.size() != orvu_ui::utf8::scalar_count(text) + 1) return node;
    const Rect &bar = app.chrome.formula_bar_rect;
    // The text line is centred vertically in the bar. For a 32-high bar at y0 100 with body line
    // height 20, top is 100 + 6 = 106 and the line spans 106 to 126.
    const double top = bar.y0 + (bar.height() - app.chrome.theme_metrics.line_height_body) / 2.0;
    return std::move(node).with_layout(
        orvu_ui::a11y::TextLayout{stops, top, top + app.chrome.theme_metrics.line_height_body});
}

// While the name box is open, readers are given what is typed into it.
AccessNode with_name_box_text(AccessNode node, const PlenkoApp &app) {
    // With the box closed, the field still carries the selection reference as its value, but it
    // has no edit state.
    if (!app.popups.name_box) return node;
    return std::move(node).with_edit(app.popups.name_box->accessible_view());
}

AccessNode toolbar_group(const PlenkoApp &app) {
    std::vector<AccessNode> nodes;
    for (const auto &b : app.chrome.toolbar_buttons)
        if (auto node = toolbar_button_node(b)) nodes.push_back(std::move(*node));
    // The formula-view toggle is always present, and its label names the state a press switches to
    // rather than the current one.
    nodes.push_back(
        button(app.grid.formula_view ? "Show calculated results" : "Show formulas",
               "plenko.toolbar.formula-view", app.chrome.fx_rect)
            .with_description("Toggle calculated values and raw formulas; shortcut Control+Shift+F"));
    nodes.push_back(with_name_box_text(AccessNode(role::kTextField)
                                           .with_label("Name box")
                                           .with_description("Go to a cell or range; shortcut Control+G")
                                           .with_value(app.grid.selection_reference())
                                           .with_id("plenko.name-box")
                                           .with_bounds(app.chrome.name_box_rect)
                                           .with_focusable(true)
                                           .with_focused(app.popups.name_box.has_value()),
                                       app));
    // The same editor text serves as the field's value and as the text whose scalars are counted
    // against the caret stops, so the two cannot disagree.
    const std::string formula = app.grid.editor_text();
    nodes.push_back(with_formula_bar_text(AccessNode(role::kTextField)
                                              .with_label("Formula bar")
                                              .with_description("Edit the active cell's value or formula")
                                              .with_value(formula)
                                              .with_id("plenko.formula-bar")
                                              .with_bounds(app.chrome.formula_bar_rect)
                                              .with_focusable(true)
                                              .with_focused(app.grid.editor.has_value()),
                                          app, formula));
    nodes.push_back(button("Add sheet", "plenko.new-sheet", app.chrome.add_sheet_rect));
    return AccessNode(role::kToolbar).with_label("Spreadsheet actions").with_children(std::move(nodes));
}

// "display (input: raw)" when the two differ; none for an empty text.
std::optional<std::string> cell_value_text(const VisibleCell &cell) {
    // Input differing from display is appended. For example, display "3" with raw "=1+2" reads "3
    // (input: =1+2)". An empty or equal raw leaves the display alone, and an empty result sets no
    // value at all.
    std::string text = cell.raw.empty() || cell.raw == cell.display
                           ? cell.display
                           : cell.display + " (input: " + cell.raw + ")";
    if (text.empty()) return std::nullopt;
    return text;
}

bool is_selected(const std::vector<grid::SelectionRange> &ranges, std::uint32_t col, std::uint32_t row) {
    for (const auto &r : ranges)
        if (r.box().contains(col, row)) return true;
    return false;
}

// The worksheet reads as busy while the loading overlay shows. Outside shot mode, it is also busy
// while a load has started and no workbook is open yet.
bool loading_shown(const PlenkoApp &app) {
    return app.status.loading_overlay ||
           (app.persistence.load_started && !app.life.workbook_open && !app.life.shot_mode);
}

AccessNode worksheet(const PlenkoApp &app) {
    const auto &g = app.grid;
    const GridWindow window = described_window(app);

    std::vector<AccessNode> headers;
    for (std::uint32_t c : window.columns) {
        std::string letters = model::column_letters(c);
        // Header cells carry their 1-based position out of the full column extent, not out of the
        // described window.
        headers.push_back(AccessNode(role::kCell)
                              .with_label("Column " + letters)
                              .with_value(letters)
                              .with_set_position(g.extent_cols, c + 1));
    }
    std::vector<AccessNode> rows;
    rows.push_back(AccessNode(role::kRow)
                       .with_label("Column headers")
                       .with_numeric_id(kColumnHeaderRowId)
                       .with_children(std::move(headers)));
    // Each row node spans the whole viewport width at the row's height, taken from column 0's cell
    // rect. It is selected when any of its described cells is.
    for (std::uint32_t r : window.rows) {
        const auto cells = visible_cell_records(app, r, window.columns);
        const Rect top = g.cell_rect(0, r);
        bool selected = false;
        std::vector<AccessNode> nodes;
        for (const auto &cell : cells) {
            selected = selected || cell.selected;
            nodes.push_back(grid_cell_node(app, cell));
        }
        rows.push_back(AccessNode(role::kRow)
                           .with_label("Row " + std::to_string(std::uint64_t{r} + 1))
                           .with_numeric_id(r)
                           .with_bounds(Rect{g.viewport.x0, top.y0, g.viewport.x1, top.y1})
                           .with_set_position(g.extent_rows, r + 1)
                           .with_selected(selected)
                           .with_children(std::move(nodes)));
    }

    const auto &names = app.view.sheet_names;
    // An active index past the names list falls back to the generic "Worksheet" label.
    std::string label = app.view.active_sheet < names.size() ? names[app.view.active_sheet] : "Worksheet";
    std::string reference = g.selection_reference();
    return AccessNode(role::kWorksheet)
        .with_label(std::move(label))
        .with_description("Worksheet; selected range " + reference + "; " + std::to_string(g.extent_cols) +
                          " columns by " + std::to_string(g.extent_rows) +
                          " rows; only the visible grid window is announced")
        .with_value("Active cell " + model::format_a1(g.cursor))
        .with_bounds(g.viewport)
        .with_focusable(true)
        .with_busy(loading_shown(app))
        .with_children(std::move(rows));
}

std::vector<std::uint32_t> range_indices(grid::IndexRange range) {
    std::vector<std::uint32_t> out;
    // The guard avoids an unsigned wrap when end is before begin; such a range reserves nothing
    // and yields an empty list.
    out.reserve(range.end > range.begin ? range.end - range.begin : 0);
    for (std::uint32_t i = range.begin; i < range.end; ++i)
        out.push_back(i);
    return out;
}

} // namespace

GridWindow described_window(const PlenkoApp &app) {
    const auto &g = app.grid;
    // When the grid has room, the described window is exactly the painted columns and rows.
    // Otherwise the window is built around the cursor's column and row with the fallback counts.
    if (g.grid_has_room()) return {range_indices(g.visible_columns()), range_indices(g.visible_rows())};
    return {grid::visible_window(g.cursor.col, g.extent_cols, kFallbackColumns),
            grid::visible_window(g.cursor.row, g.extent_rows, kFallbackRows)};
}

std::vector<VisibleCell> visible_cell_records(const PlenkoApp &app, std::uint32_t row,
                                              const std::vector<std::uint32_t> &columns) {
    const auto &g = app.grid;
    const auto ranges = g.all_ranges();
    std::vector<VisibleCell> out;
    out.reserve(columns.size());
    for (std::uint32_t c : columns) {
        VisibleCell cell;
        cell.raw = std::string(g.cell_input(c, row));
        // Formula view shows only non-empty inputs raw. Empty inputs still go through
        // search_display, which gets nullptr when the cell has no computed value.
        if (g.formula_view && !cell.raw.empty()) {
            cell.display = cell.raw;
        } else {
            auto value = g.values().find(model::CellCoord{c, row});
            const model::NumberFormat format = g.cell_format(c, row);
            cell.display = search_display(value == g.values().end() ? nullptr : &value->second, &format);
        }
        cell.col = c;
        cell.row = row;
        cell.rect = g.cell_rect(c, row);
        cell.selected = is_selected(ranges, c, row);
        out.push_back(std::move(cell));
    }
    return out;
}

std::vector<AccessNode> sheet_tab_nodes(const PlenkoApp &app) {
    std::vector<AccessNode> out;
    const auto &names = app.view.sheet_names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Bounds come from the tab hits of the last paint. A sheet with no hit keeps an empty rect
        // at the origin.
        Rect bounds{0, 0, 0, 0};
        for (const auto &hit : app.chrome.tab_hits)
            if (hit.sheet == i) {
                bounds = hit.rect;
                break;
            }
        out.push_back(AccessNode(role::kTab)
                          .with_label(names[i])
                          .with_id("plenko.tab:" + record_identity_at(app, i))
                          .with_bounds(bounds)
                          .with_focusable(true)
                          .with_selected(i == app.view.active_sheet));
    }
    return out;
}

// The label is the A1 reference, the description spells out the column letters and the 1-based
// row, and focus marks the grid cursor's cell.
AccessNode grid_cell_node(const PlenkoApp &app, const VisibleCell &cell) {
    const auto &g = app.grid;
    return AccessNode(role::kCell)
        .with_label(model::format_a1(cell.col, cell.row))
        .with_description("Column " + model::column_letters(cell.col) + ", row " +
                          std::to_string(std::uint64_t{cell.row} + 1))
        .with_optional_value(cell_value_text(cell))
        .with_bounds(cell.rect)
        .with_set_position(g.extent_cols, cell.col + 1)
        .with_focused(g.cursor.col == cell.col && g.cursor.row == cell.row)
        .with_selected(cell.selected);
}

AccessNode accessibility_tree(const PlenkoApp &app) {
    std::vector<AccessNode> children;
    children.push_back(toolbar_group(app));
    std::vector<AccessNode> tabs = sheet_tab_nodes(app);
    // The rename field joins the tab group only while its label is being edited, and it is always
    // reported as focused then.
    if (const auto &rename = app.popups.rename_label; rename && rename->label.is_editing())
        tabs.push_back(AccessNode(role::kTextField)
                           .with_label("Rename sheet")
                           .with_description("Enter renames the sheet, Escape keeps its name")
                           .with_value(rename->label.text())
                           .with_edit(rename->label.accessible_view())
                           .with_bounds(rename->label.rect())
                           .with_focusable(true)
                           .with_focused(true));
    children.push_back(AccessNode(role::kTabGroup).with_label("Sheets").with_children(std::move(tabs)));
    children.push_back(worksheet(app));
    std::vector<AccessNode> annotations;
    // Chart annotations are appended before comment annotations, into the same list.
    chart_annotations(app.view.charts, annotations);
    comment_annotations(app.view.comments, annotations);
    children.push_back(AccessNode(role::kAnnotations)
                           .with_label("Comments and charts")
                           .with_children(std::move(annotations)));
    return AccessNode(role::kRoot)
        .with_label("Spreadsheet")
        .with_description("Editable workbook with formula bar and sheet tabs")
        .with_focusable(true)
        .with_children(std::move(children));
}

} // namespace plenko::app
