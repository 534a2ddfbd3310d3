#pragma once
// The grid's view state: the active sheet's view model, geometry, scrolling, zoom, hit tests, the
// selection, the in-cell editor and the pointer drags. It never reads the document: the refresh
// installs the sheet data with `resize_grid`, and the cell writes and the fill request it leaves
// behind are committed by the caller.
//
// Coordinates are logical pixels (x right, y down); rectangles are half-open. The extent and the
// cursor stay within MAX_COLS x MAX_ROWS; coordinate arithmetic near the u32 edge is 64-bit.
//
// Selections are never enumerated cell by cell: a selection may cover the whole grid. A caller
// that needs
//   - how many cells are selected uses `selected_cell_count` (arithmetic over the ranges);
//   - the cells that hold something (delete, copy, fill, summaries, formats) uses
//     `for_each_selected_input` or `selected_inputs`, which visit only populated cells, each once;
//   - the bounds uses `selection_range` or `all_ranges`.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/orvu_ui/event.hpp"
#include "platform/orvu_ui/geometry.hpp"
#include "platform/orvu_ui/scene.hpp"
#include "platform/orvu_ui/text_render.hpp"
#include "src/formula/cell_value.hpp"
#include "src/formula/eval_context.hpp"
#include "src/grid/grid_records.hpp"
#include "src/grid/populated_index.hpp"
#include "src/model/number_format.hpp"

namespace plenko::grid {

using InputMap = formula::CellMap;
using ValueMap = formula::ValueMap;
using FormatMap = std::unordered_map<CellCoord, model::NumberFormat, formula::CellCoordHash>;

// Half-open range of column or row indices.
struct IndexRange {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    friend bool operator==(const IndexRange &, const IndexRange &) = default;
};

// How one cell's text is painted.
struct CellTextStyle {
    orvu_ui::Rgba color;
    float font_size = 14.0f;
};

enum class CaretMotion : std::uint8_t { Left, Right, Home, End };

class GridState {
  public:
    GridState();

    // --- Fields ---------------------------------------------------------------------------
    std::uint32_t extent_cols = 48;
    std::uint32_t extent_rows = 200;
    std::unordered_map<std::uint32_t, double> column_widths; // user widths / zoom
    std::unordered_map<std::uint32_t, double> fitted_widths; // automatic widths in pixels
    std::unordered_set<std::uint32_t> measured_columns;      // columns whose automatic width is known
    // Widths of cell texts already measured for the automatic widths, at one font size and text
    // scale: refitting a column after an edit measures only texts not seen before.
    struct TextWidthCache {
        float font_size = 0.0f;
        float text_scale = 0.0f;
        std::unordered_map<std::string, double> widths;
    } text_widths;
    std::unordered_map<std::uint32_t, double> row_heights; // user heights / zoom
    std::vector<double> col_offsets;                       // extent_cols + 1 left edges
    std::vector<double> row_offsets;                       // extent_rows + 1 top edges
    orvu_ui::Rect viewport;
    double zoom = 1.0;
    double scroll_x = 0.0;
    double scroll_y = 0.0;
    GridMetrics metrics;
    CellCoord anchor;
    CellCoord cursor;
    std::vector<SelectionRange> extra_ranges; // oldest first
    std::optional<CellEditor> editor;
    // How many edits were opened: the last one's id.
    std::uint64_t edits_opened = 0;
    // The edit take_cell_edit ended last, with the selection it had, until the caller knows
    // whether the workbook took its write: a refused write gives the edit back.
    struct TakenEdit {
        CellEditor editor;
        CellCoord anchor;
        CellCoord cursor;
        std::vector<SelectionRange> extra_ranges;
    };
    std::optional<TakenEdit> taken_edit;
    std::optional<std::size_t> point_start; // character index in the editor's text
    CellCoord point_cell;
    std::optional<ResizeDrag> resize_drag;
    std::optional<ScrollbarDrag> scroll_drag;
    std::optional<FillDrag> fill_drag;
    std::optional<FillRequest> pending_fill;
    bool selecting = false;
    bool point_dragging = false;
    bool formula_view = false;
    bool geometry_dirty = true;
    bool redraw = true;

    // --- Sheet data -----------------------------------------------------------------------
    // Replaces the view model. Cells keyed beyond the grid's limits (documents written
    // elsewhere) are dropped: the grid cannot show or select them. The extent grows to keep
    // 4 columns and 8 rows beyond the last input; it never shrinks.
    void resize_grid(InputMap inputs, FormatMap formats, ValueMap values);
    // Changes the view model cell by cell, as resize_grid would with the whole of it: a cell
    // whose input is none holds nothing; a format or value of none removes the cell's entry.
    struct CellPatch {
        CellCoord coord;
        std::optional<std::string> input;
        std::optional<model::NumberFormat> format;
        std::optional<formula::CellValue> value;
    };
    void patch_cells(std::span<const CellPatch> patches);
    const InputMap &inputs() const { return inputs_; }
    const ValueMap &values() const { return values_; }
    const FormatMap &formats() const { return formats_; }
    const PopulatedIndex &populated() const { return populated_; }

    std::string_view cell_input(std::uint32_t col, std::uint32_t row) const;
    const formula::CellValue &cell_value(std::uint32_t col, std::uint32_t row) const;
    model::NumberFormat cell_format(std::uint32_t col, std::uint32_t row) const;

    // --- Geometry -------------------------------------------------------------------------
    double column_width(std::uint32_t col) const;
    double row_height(std::uint32_t row) const;
    double column_left(std::uint32_t col) const;
    double row_top(std::uint32_t row) const;
    double row_header_right() const;
    double column_header_bottom() const;
    orvu_ui::Rect grid_viewport() const; // the cell area
    bool grid_has_room() const;
    orvu_ui::Rect cell_rect(std::uint32_t col, std::uint32_t row) const;
    IndexRange visible_columns() const;
    IndexRange visible_rows() const;
    std::optional<CellCoord> hit_test_cell(double x, double y) const;
    orvu_ui::Rect vertical_scrollbar_track() const;
    orvu_ui::Rect horizontal_scrollbar_track() const;
    orvu_ui::Rect scrollbar_thumb(ScrollAxis axis) const;
    double max_scroll_x() const;
    double max_scroll_y() const;
    std::optional<orvu_ui::Rect> fill_handle_rect() const;

    // Draws one cell's text clipped to the cell, vertically centred on `line_height`.
    void draw_cell_text(orvu_ui::Scene &scene, const orvu_ui::Affine &transform,
                        const orvu_ui::text_render::TextRenderer &renderer, std::string_view text,
                        double line_height, const CellTextStyle &style, const orvu_ui::Rect &cell,
                        bool right_aligned) const;

    // --- Scrolling, zoom, metrics ---------------------------------------------------------
    void scroll_by(double dx, double dy);
    void scroll_cursor_into_view(); // no redraw of its own
    void clamp_scroll();            // no redraw
    void set_zoom(double z);        // no redraw
    void set_metrics(const GridMetrics &m);
    void rebuild_offsets(); // no redraw

    // --- Selection ------------------------------------------------------------------------
    void set_cursor(std::uint32_t col, std::uint32_t row);
    void move_cursor_by(std::int32_t dcols, std::int32_t drows, bool extend);
    void select_range(std::uint32_t anchor_col, std::uint32_t anchor_row, std::uint32_t cursor_col,
                      std::uint32_t cursor_row);
    void add_selection_range(std::uint32_t anchor_col, std::uint32_t anchor_row, std::uint32_t cursor_col,
                             std::uint32_t cursor_row);
    void select_all();

    // The extra ranges in order, then the current range.
    std::vector<SelectionRange> all_ranges() const;
    // The bounding box over all ranges.
    CellBox selection_range() const;
    // Distinct selected cells over all ranges, overlaps counted once.
    std::uint64_t selected_cell_count() const;
    // Calls f(CellCoord) for every selected cell that holds input, each once: ranges in
    // `all_ranges` order, each row by row, a cell given by an earlier range skipped.
    template <typename F> void for_each_selected_input(F &&f) const {
        const std::vector<SelectionRange> ranges = all_ranges();
        std::vector<CellBox> boxes;
        boxes.reserve(ranges.size());
        for (const SelectionRange &r : ranges)
            boxes.push_back(r.box());
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            populated_.walk(boxes[i], [&](const CellCoord &c) {
                for (std::size_t j = 0; j < i; ++j)
                    if (boxes[j].contains(c.col, c.row)) return;
                f(c);
            });
        }
    }
    std::vector<CellCoord> selected_inputs() const;
    // "B3", "A1:C4", or "{n} cells" for a multi-range selection.
    std::string selection_reference() const;

    // --- In-cell editor -------------------------------------------------------------------
    void begin_cell_edit(std::optional<std::string> initial);
    // Ends the edit with its write appended to `pending`, keeping the edit as `taken_edit`.
    void take_cell_edit(std::vector<PendingWrite> &pending);
    // Reopens the taken edit (text, caret, typing history) with the selection it had when it was
    // taken, and ends what the key or press that took it began (a selection drag, a fill drag).
    // False when there is none.
    bool give_back_taken_edit();
    void discard_cell_edit();
    void begin_formula_bar_edit();
    bool edit_on_double_click(double x, double y);

    // Typed text at the caret, over the selection.
    void insert_editor_text(std::string_view s);
    // Line breaks and tabs become spaces: a cell's input is one line. A text that would make the
    // edit longer than `max_bytes` is refused whole (false), the edit left as it was: an edit a
    // cell cannot hold could never be committed.
    bool editor_paste_text(std::string_view s, std::size_t max_bytes = SIZE_MAX);
    // Backspace (backward) or Delete: the selection, else the character before or after the caret.
    void editor_delete(bool backward);
    // The edit's own undo and redo; false when there was nothing to undo or redo.
    bool editor_undo();
    bool editor_redo();
    void editor_select_all();
    std::optional<std::string> editor_cut();
    std::optional<std::string> editor_selection_text() const;
    void move_editor_caret(CaretMotion motion, bool extend);
    void set_editor_caret(std::size_t char_index, bool extend);

    std::string editor_text() const;
    std::optional<std::size_t> editor_caret_char() const;
    std::optional<std::pair<std::size_t, std::size_t>> editor_selection_chars() const;
    std::optional<std::string> formula_body() const;

    bool in_point_mode() const;
    void point_at_cell(std::uint32_t col, std::uint32_t row);
    void point_at_cell_once(std::uint32_t col, std::uint32_t row);

    // The grid's keyboard handler for key presses no other part of the window took.
    bool handle_grid_key(const orvu_ui::event::Event &event, orvu_ui::event::Modifiers mods,
                         std::vector<PendingWrite> &pending);

    // --- Pointer --------------------------------------------------------------------------
    bool grid_pointer_press(double x, double y, bool shift, bool command, std::vector<PendingWrite> &pending);
    bool grid_pointer_move(double x, double y);
    void end_pointer_drag();
    void drag_fill_to(std::uint32_t col, std::uint32_t row);

  private:
    double default_row_height() const;
    void rebuild_col_offsets();
    void rebuild_row_offsets();
    // Grows the extent so that (col + 4, row + 8) fit, within the grid's limits; rebuilds the
    // offsets when it grew.
    void grow_extent_for(std::uint32_t col, std::uint32_t row);
    void close_editor();
    // Applies `edit` to the editor and records it in the edit's history as a change of `kind`
    // that started from `before`.
    void apply_text_edit(const orvu_ui::text_edit::Edit &edit, orvu_ui::text_edit::ChangeKind kind,
                         orvu_ui::text_edit::Selection before);
    void insert_editor_change(std::string_view s, orvu_ui::text_edit::ChangeKind kind);
    // Undo or redo: the text and selection change, a pointed reference is no longer widened.
    bool step_editor_history(bool undo);
    // Cuts the editor's text at character `s` and inserts `ref` there.
    void replace_pointed_reference(std::size_t s, std::string_view ref);
    // A point-mode drag over `hit`: the pointed reference spans from the first pointed cell.
    void widen_pointed_reference(CellCoord hit);
    bool point_press_applies(std::optional<CellCoord> hit) const;
    bool press_resize(double x, double y);
    bool press_scrollbar(double x, double y);
    // One scrollbar along its axis: the track's start and length, the thumb's length, the
    // content's length beyond the cell area, and the largest scroll.
    struct ScrollbarGeometry {
        double track_start, track_len, thumb_len, room, max;
    };
    ScrollbarGeometry scrollbar_geometry(ScrollAxis axis) const;

    InputMap inputs_;
    ValueMap values_;
    FormatMap formats_;
    PopulatedIndex populated_;
};

// The indices start .. start + k - 1 of a window of k = min(window, total) around `position`.
std::vector<std::uint32_t> visible_window(std::uint32_t position, std::uint32_t total, std::uint32_t window);

// Index of the caret stop nearest to x; the earlier one on a tie; 0 when there are none.
std::size_t caret_index_at(std::span<const double> stops, double x);

// The fill a fill-handle drag from `source` to `target` asks for: down or right, never up or left.
std::optional<FillRequest> plan_fill(const CellBox &source, CellCoord target);

} // namespace plenko::grid
