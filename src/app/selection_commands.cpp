/*
 * Carries out the selection's commands: AutoSum text, the list of selected cells, fill down and
 * right, the command palette, the name box, go-to and the formula view switch. Most of these
 * change PlenkoApp's grid and popups, set a status text and raise the redraw flag. The fills also
 * commit any open edit first, dispatch one action on the document, and then refresh the view from
 * it. Fill writes are counted before they are built, so an oversized fill is refused without
 * building the list.
 */
#include "src/app/selection_commands.hpp"
#include "src/app/selection_context.hpp"

#include <algorithm>
#include <utility>

#include "src/actions/action_specs.hpp"
#include "src/actions/constructors.hpp"
#include "src/actions/encoding.hpp"
#include "src/actions/resource_ids.hpp"
#include "src/actions/sum_selection.hpp"
#include "src/actions/validation.hpp"
#include "src/app/chrome_layout.hpp"
#include "src/app/commits.hpp"
#include "src/app/refresh.hpp"
#include "src/formula/cell_value.hpp"
#include "src/formula/reference_rewrite.hpp"
#include "src/model/cell_coord.hpp"
#include "src/model/text.hpp"

namespace plenko::app {
namespace {

using actions::ActionSpec;
using actions::Index;
using model::CellCoord;
using orvu_actions::resource::FlatAction;
using orvu_actions::resource::VIEW_OPERATION;

// The name of the go-to-cell action, which the palette pins first and fills in with the cursor.
constexpr std::string_view kGoToCell = "go-to-cell";

bool in_grid(CellCoord c) {
    return c.col < model::MAX_COLS && c.row < model::MAX_ROWS;
}

// Closes only menus, the settings panel and the popup; the name box and palette are left to the
// callers.
void close_menus(PlenkoApp &app) {
    app.popups.open_menu = kNoMenu;
    app.popups.settings_panel_open = false;
    app.popups.popup.reset();
}

} // namespace

// ---- AutoSum ----

bool autosum_member(std::string_view raw) {
    // A cell joins an AutoSum run when it holds a formula or text that reads as a number; an empty
    // cell ends the run.
    if (raw.empty()) return false;
    return raw.front() == '=' || formula::text_to_number(raw).has_value();
}

std::uint32_t autosum_run_length(std::uint32_t row, const std::function<std::string(std::uint32_t)> &raw_at) {
    std::uint32_t length = 0;
    // Walks upward from the row just above, counting members until a non-member or the top row.
    // With rows 2, 3 and 4 numeric and row 1 text, row 5 gives 3.
    for (std::uint32_t r = row; r > 0; --r) {
        if (!autosum_member(raw_at(r - 1))) break;
        ++length;
    }
    return length;
}

std::string autosum_text(std::uint32_t col, std::uint32_t row, std::uint32_t length) {
    // Sums rows row - length to row - 1 of the column; with row 5 and length 3, that is rows 2 to
    // 4. Expects length between 1 and row.
    return "=SUM(" + model::format_a1(col, row - length) + ":" + model::format_a1(col, row - 1) + ")";
}

// ---- the selection ----

std::string selection_label(const grid::GridState &grid) {
    const grid::CellBox box = grid.selection_range();
    // A single cell gives its own name; anything larger gives its first and last corners joined by
    // a colon.
    if (box.c0 == box.c1 && box.r0 == box.r1) return model::format_a1(box.c0, box.r0);
    return model::format_a1(box.c0, box.r0) + ":" + model::format_a1(box.c1, box.r1);
}

std::vector<CellCoord> selected_cells(const grid::GridState &grid, std::uint64_t limit) {
    // Cells come range by range, then row by row and left to right. Each cell appears once even
    // where ranges overlap, and no more than limit are returned.
    std::vector<CellCoord> out;
    std::vector<grid::CellBox> boxes;
    for (const grid::SelectionRange &range : grid.all_ranges())
        boxes.push_back(range.box());
    // Columns run in 64 bits, so c up to c1 and b + 1 cannot wrap at the largest 32-bit column.
    auto emit = [&](std::uint64_t row, std::uint64_t from, std::uint64_t to) {
        for (std::uint64_t c = from; c <= to && out.size() < limit; ++c)
            out.push_back({static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(row)});
    };
    std::vector<std::pair<std::uint64_t, std::uint64_t>> covered;
    for (std::size_t i = 0; i < boxes.size() && out.size() < limit; ++i) {
        const grid::CellBox &box = boxes[i];
        for (std::uint64_t r = box.r0; r <= box.r1 && out.size() < limit; ++r) {
            // The columns of this row an earlier range already gave are stepped over as spans.
            covered.clear();
            for (std::size_t j = 0; j < i; ++j)
                if (boxes[j].r0 <= r && r <= boxes[j].r1) covered.emplace_back(boxes[j].c0, boxes[j].c1);
            std::sort(covered.begin(), covered.end());
            std::uint64_t c = box.c0;
            // Walks the sorted spans, emitting the gap before each and jumping past it. With an
            // earlier range on columns 0 to 2 and this one on 1 to 4, c jumps from 1 to 3, and
            // columns 3 and 4 are emitted.
            for (const auto &[a, b] : covered) {
                if (c > box.c1) break;
                if (a > c) emit(r, c, std::min<std::uint64_t>(a - 1, box.c1));
                c = std::max(c, b + 1);
            }
            if (c <= box.c1) emit(r, c, box.c1);
        }
    }
    return out;
}

std::vector<CellCoord> formatted_or_populated_cells(const PlenkoApp &app) {
    const auto &cache = app.view.sheet_cache;
    // Formats count only when the cached view belongs to the active sheet; otherwise only
    // populated cells are used.
    const bool formats_current = cache && cache->sheet_index == app.view.active_sheet;
    std::vector<grid::CellBox> boxes;
    for (const grid::SelectionRange &range : app.grid.all_ranges())
        boxes.push_back(range.box());
    std::vector<CellCoord> out;
    std::vector<CellCoord> cells;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        cells.clear();
        // A range's populated and formatted cells are merged, put in row-then-column order and
        // freed of repeats. Cells that an earlier range holds are then skipped, so each cell
        // appears once.
        app.grid.populated().walk(boxes[i], [&](const CellCoord &c) { cells.push_back(c); });
        if (formats_current)
            for (const auto &entry : cache->view.formats)
                if (boxes[i].contains(entry.first.col, entry.first.row)) cells.push_back(entry.first);
        std::sort(cells.begin(), cells.end(), [](const CellCoord &a, const CellCoord &b) {
            return a.row != b.row ? a.row < b.row : a.col < b.col;
        });
        cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
        for (const CellCoord &c : cells) {
            bool earlier = false;
            for (std::size_t j = 0; j < i && !earlier; ++j)
                earlier = boxes[j].contains(c.col, c.row);
            if (!earlier) out.push_back(c);
        }
    }
    return out;
}

std::uint64_t fill_write_count(const grid::GridState &grid, FillDirection direction) {
    const grid::CellBox box = grid.selection_range();
    const std::uint64_t cols = std::uint64_t{box.c1} - box.c0 + 1;
    const std::uint64_t rows = std::uint64_t{box.r1} - box.r0 + 1;
    // The first row (down) or column (right) is the source and is not written. A box of 3 columns
    // by 4 rows gives 9 writes down and 8 right.
    return direction == FillDirection::Down ? cols * (rows - 1) : rows * (cols - 1);
}

std::vector<actions::TypedCellWrite> fill_writes(const grid::GridState &grid, FillDirection direction,
                                                 std::uint64_t limit) {
    const grid::CellBox box = grid.selection_range();
    const bool down = direction == FillDirection::Down;
    const std::uint64_t lines =
        down ? std::uint64_t{box.c1} - box.c0 + 1 : std::uint64_t{box.r1} - box.r0 + 1;
    const std::uint64_t length =
        down ? std::uint64_t{box.r1} - box.r0 + 1 : std::uint64_t{box.c1} - box.c0 + 1;
    std::vector<actions::TypedCellWrite> writes;
    writes.reserve(std::min(limit, fill_write_count(grid, direction)));
    // A line is a column when filling down and a row when filling right. Its first cell is copied
    // to each later cell, with at most limit writes in all.
    for (std::uint64_t line = 0; line < lines && writes.size() < limit; ++line) {
        const CellCoord src = down ? CellCoord{static_cast<std::uint32_t>(box.c0 + line), box.r0}
                                   : CellCoord{box.c0, static_cast<std::uint32_t>(box.r0 + line)};
        const std::string_view raw = grid.cell_input(src.col, src.row);
        const model::NumberFormat format = grid.cell_format(src.col, src.row);
        for (std::uint64_t k = 1; k < length && writes.size() < limit; ++k) {
            const CellCoord at = down ? CellCoord{src.col, static_cast<std::uint32_t>(src.row + k)}
                                      : CellCoord{static_cast<std::uint32_t>(src.col + k), src.row};
            const auto delta = static_cast<std::int64_t>(k);
            // The k-th cell after the source gets the source's raw text with its references
            // shifted by k rows (down) or k columns (right), and the source's number format.
            writes.push_back(
                {formula::shift_formula_refs(raw, down ? 0 : delta, down ? delta : 0), at, format});
        }
    }
    return writes;
}

// ---- specs and the palette ----

bool is_unpinned(const FlatAction &action) {
    // Every action except go-to-cell is unpinned.
    return action.name() != kGoToCell;
}

bool palette_order(const FlatAction &a, const FlatAction &b) {
    // Orders go-to-cell before all others; with stable_sort, the rest keep their order.
    return !is_unpinned(a) && is_unpinned(b);
}

// The run of the active sheet's actions, from its first one to the next action of another sheet,
// is rotated to where the first sheet action stood. Nothing moves when no sheet action matches.
void active_sheet_first(std::vector<FlatAction> &flat, std::string_view active_sheet_resource) {
    auto is_sheet = [](const FlatAction &a) { return a.resource_kind == actions::SHEET_KIND; };
    auto first_sheet = std::find_if(flat.begin(), flat.end(), is_sheet);
    auto begin = std::find_if(first_sheet, flat.end(), [&](const FlatAction &a) {
        return is_sheet(a) && a.resource_id == active_sheet_resource;
    });
    if (begin == flat.end()) return;
    auto end = std::find_if(begin, flat.end(), [&](const FlatAction &a) {
        return is_sheet(a) && a.resource_id != active_sheet_resource;
    });
    std::rotate(first_sheet, begin, end);
}

void open_command_palette(PlenkoApp &app, crdt::Document &doc) {
    close_menus(app);
    app.popups.name_box.reset();
    app.popups.rename_label.reset();
    const std::string cursor = model::format_a1(app.grid.cursor);
    auto &palette = app.popups.palette;
    palette.clear();
    auto flat = orvu_actions::resource::flatten(actions::build_resource_tree(selection_actions(app), doc));
    // Pinning comes first, then the active sheet's actions are moved to the head of the sheet
    // actions.
    std::stable_sort(flat.begin(), flat.end(), palette_order);
    active_sheet_first(flat, actions::sheet_resource_id(active_sheet_identity(app, doc)));
    for (FlatAction &action : flat) {
        // The entry named commands is left out of the palette.
        if (action.name() == "commands") continue;
        const bool go_to = action.name() == kGoToCell;
        auto entry = orvu_ui::widget::command_palette::CommandEntry::from_flat_action(std::move(action));
        // The go-to-cell entry starts with the cursor's name as its text.
        if (go_to) entry.set_text(cursor);
        palette.push(std::move(entry));
    }
    // The palette also searches the workbook: sheets and cells follow the matching commands.
    auto providers = app.search_provider();
    // Only the first provider is used; with none, the palette searches no sheets or cells.
    palette.set_search_provider(providers.empty() ? nullptr : std::move(providers.front()));
    palette.open();
    // Stamps this opening with a fresh number from the counter shared by all field openings.
    app.popups.palette_opening = ++app.popups.field_openings;
    app.input.redraw = true;
}

bool prompt_palette_argument(PlenkoApp &app, crdt::Document &doc, std::string_view resource_id,
                             std::string initial_text) {
    auto flat = orvu_actions::resource::flatten(actions::build_resource_tree(selection_actions(app), doc));
    for (FlatAction &action : flat) {
        // Only the edit action of the given resource opens a prompt; the function returns false
        // when the tree has none.
        if (action.resource_id != resource_id || action.name() != "edit") continue;
        app.popups.palette.open_action_argument(
            orvu_ui::widget::command_palette::CommandEntry::from_flat_action(std::move(action)),
            std::move(initial_text));
        // A new opening: a paste aimed at a prompt open before lands not in this one.
        app.popups.palette_opening = ++app.popups.field_openings;
        app.input.redraw = true;
        return true;
    }
    return false;
}

void show_palette_failure(PlenkoApp &app, const orvu_ui::widget::InvocationFailure &failure) {
    using Kind = orvu_ui::widget::InvocationFailure::Kind;
    // Each failure kind sets its own status text; a refusal shows its message with a capital first
    // letter.
    switch (failure.kind) {
    case Kind::Refused:
        app.status.status = capitalise_first(failure.message);
        break;
    case Kind::OperationFailed:
        app.status.status = "Spreadsheet operation failed: " + failure.message;
        break;
    case Kind::Unresolved:
        app.status.status = "That sheet no longer exists";
        break;
    }
    app.input.redraw = true;
}

// ---- name box, go to, formula view ----

void open_name_box(PlenkoApp &app) {
    close_menus(app);
    // The field starts with the cursor's name and accepts only what name_box_char_filter lets
    // through.
    auto input = orvu_ui::widget::text_input::TextInput::local()
                     .with_initial_value(model::format_a1(app.grid.cursor))
                     .with_char_filter(name_box_char_filter)
                     .with_id("sheet_name_box");
    input.set_font_size(14.0f);
    app.popups.name_box = std::move(input);
    // Stamped from the same counter as the palette, so each field opening gets its own number.
    app.popups.name_box_opening = ++app.popups.field_openings;
    app.input.redraw = true;
}

void go_to_reference(PlenkoApp &app, std::string_view text) {
    const std::string_view entry = model::trim_white_space(text);
    if (entry.empty()) return;
    std::optional<CellCoord> first, second;
    // A colon splits the text at its first colon into two corners; without one, both corners are
    // the same cell.
    if (const auto colon = entry.find(':'); colon != std::string_view::npos) {
        first = model::parse_a1(entry.substr(0, colon));
        second = model::parse_a1(entry.substr(colon + 1));
    } else {
        first = second = model::parse_a1(entry);
    }
    if (!first || !second) {
        app.status.status = "Invalid cell reference: " + std::string(entry);
        return;
    }
    // A reference that parses may still lie past the grid's last column or row, so that is checked
    // separately.
    if (!in_grid(*first) || !in_grid(*second)) {
        app.status.status = "Cell reference is outside the grid: " + std::string(entry);
        return;
    }
    // Equal corners only move the cursor, so "B2:B2" acts like "B2"; otherwise the range is
    // selected.
    if (*first == *second)
        app.grid.set_cursor(first->col, first->row);
    else
        app.grid.select_range(first->col, first->row, second->col, second->row);
    app.status.status = "Went to " + app.grid.selection_reference();
    app.input.redraw = true;
}

void toggle_formula_view(PlenkoApp &app) {
    app.grid.formula_view = !app.grid.formula_view;
    app.grid.redraw = true;
    app.status.status = app.grid.formula_view ? "Showing formulas" : "Showing results";
    app.input.redraw = true;
}

// ---- fills ----

namespace {

void fill_selection(PlenkoApp &app, crdt::Document &doc, FillDirection direction) {
    // An open edit is committed first, so the fill copies what was just typed; a refused commit
    // stops the fill.
    if (commit_open_edit(app, doc) == EditCommit::Refused) return;
    app.input.redraw = true;
    const bool down = direction == FillDirection::Down;
    const grid::CellBox box = app.grid.selection_range();
    // Filling down needs two or more rows, and filling right two or more columns, since the first
    // line is only the source.
    if (down ? box.r0 == box.r1 : box.c0 == box.c1) {
        app.status.status =
            down ? "Select two or more rows to fill down" : "Select two or more columns to fill right";
        return;
    }
    // The full count is checked before any write is built, so an oversized fill is refused cheaply
    // and the cap passed below is not reached.
    if (over_batch_limit(fill_write_count(app.grid, direction))) {
        app.status.status = std::string(kTooManyCells);
        return;
    }
    const auto writes = fill_writes(app.grid, direction, actions::MAX_BATCH_WRITES);
    const Index sheet = app.view.active_sheet;
    // All writes go in one action on the active sheet; when dispatching fails, the view is not
    // refreshed and the status is left as it is.
    if (!dispatch_or_report(app, doc,
                            actions::set_cells_action(sheet, active_sheet_identity(app, doc), writes)))
        return;
    // The document is read back into the view before the status names the filled range.
    refresh_from_document(app, doc);
    app.status.status = (down ? "Filled down " : "Filled right ") + app.grid.selection_reference();
}

} // namespace

void fill_down(PlenkoApp &app, crdt::Document &doc) {
    fill_selection(app, doc, FillDirection::Down);
}

void fill_right(PlenkoApp &app, crdt::Document &doc) {
    fill_selection(app, doc, FillDirection::Right);
}

} // namespace plenko::app
