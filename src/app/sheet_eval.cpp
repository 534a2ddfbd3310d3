/*
 * Evaluates a document sheet into a cache of raw inputs, values, display formats and per-formula
 * reference bounds, builds its row-ordered search record, and patches that cache in place after a
 * known cell edit. After each dispatched cell or format action, note_dispatched_action records
 * which cells of which sheet changed between two document heads, merging consecutive edits.
 * patch_active_sheet then rereads only those cells, reevaluates the formulas, and pushes the
 * touched cells to the grid and to the sheet's search record. It keeps the shape evaluate_sheet_at
 * builds: stored formats win over inferred ones, and records stay sorted row by row.
 */
#include "src/app/sheet_eval.hpp"

#include <algorithm>
#include <utility>

#include "src/doc/cells.hpp"
#include "src/doc/workbook.hpp"
#include "src/formula/cell_display.hpp"
#include "src/formula/eval.hpp"
#include "src/formula/format_inference.hpp"
#include "src/formula/parser.hpp"

namespace plenko::app {
namespace {

using model::CellCoord;

bool is_formula(std::string_view raw) {
    return !raw.empty() && raw.front() == '=';
}

// The cells a formula can read: the bounds of every reference in its tree. Functions reach cells
// only through the references of their arguments, so nothing else can change its value.
std::vector<formula::RangeBounds> formula_refs_of(std::string_view raw) {
    // An unparsable formula yields no references. The tree is walked with an explicit stack, so
    // nesting depth does not grow the call stack. A reference node is recorded and not descended
    // into, and literals add nothing.
    std::vector<formula::RangeBounds> refs;
    auto parsed = formula::parse_formula(raw.substr(1));
    if (!parsed) return refs;
    std::vector<const formula::Expr *> stack{&*parsed};
    while (!stack.empty()) {
        const formula::Expr *e = stack.back();
        stack.pop_back();
        if (auto bounds = formula::ref_bounds(*e)) {
            refs.push_back(*bounds);
        } else if (const auto *u = std::get_if<formula::ExprUnary>(&e->node)) {
            stack.push_back(u->operand.get());
        } else if (const auto *b = std::get_if<formula::ExprBinary>(&e->node)) {
            stack.push_back(b->lhs.get());
            stack.push_back(b->rhs.get());
        } else if (const auto *c = std::get_if<formula::ExprCall>(&e->node)) {
            for (const auto &arg : c->args)
                stack.push_back(&arg);
        }
    }
    return refs;
}

// Callers pass text starting with '='; it is dropped before inference, which also reads the
// sheet's stored formats.
std::optional<model::NumberFormat> inferred_format(std::string_view raw, const doc::SheetView &view) {
    return formula::infer_formula_format(raw.substr(1), view.formats);
}

// Row-major "less than" between a search cell and a coordinate: the order records are sorted in,
// used as the lower_bound comparator.
bool row_order(const SearchCell &a, std::uint32_t col, std::uint32_t row) {
    return std::pair(a.row, a.col) < std::pair(row, col);
}

} // namespace

EvaluatedSheet evaluate_sheet_at(crdt::Document &doc, std::size_t index, model::Currency currency) {
    EvaluatedSheet out;
    out.view = doc::read_sheet(doc, index, currency);
    out.cells.reserve(out.view.raw.size());
    for (const auto &[coord, raw] : out.view.raw)
        out.cells.emplace(coord, raw);
    out.text_cells = formula::text_cells_of(out.view.formats);
    out.values = formula::evaluate_sheet(out.cells, out.text_cells);
    out.display_formats = out.view.formats;
    for (const auto &[coord, raw] : out.view.raw) {
        if (!is_formula(raw)) continue;
        out.formula_refs.emplace(coord, formula_refs_of(raw));
        // A stored format always wins; only a formula cell without one gets an inferred display
        // format, and only when inference yields one.
        if (out.view.formats.contains(coord)) continue;
        if (auto inferred = inferred_format(raw, out.view)) out.display_formats.emplace(coord, *inferred);
    }
    return out;
}

std::string search_display(const formula::CellValue *value, const model::NumberFormat *format) {
    // A missing or empty value shows as the empty string; a missing format falls back to a default
    // NumberFormat.
    if (!value || formula::is_empty(*value)) return {};
    return formula::cell_display_text(*value, format ? *format : model::NumberFormat{});
}

SheetRecord search_record_of(std::string identity, const EvaluatedSheet &sheet) {
    SheetRecord record{std::move(identity), sheet.view.name, {}};
    record.cells.reserve(sheet.view.raw.size());
    for (const auto &[coord, raw] : sheet.view.raw) {
        auto value = sheet.values.find(coord);
        auto format = sheet.display_formats.find(coord);
        record.cells.push_back(
            {raw,
             search_display(value == sheet.values.end() ? nullptr : &value->second,
                            format == sheet.display_formats.end() ? nullptr : &format->second),
             coord.col, coord.row});
    }
    // The view's map orders by column first; search lists row by row.
    std::sort(record.cells.begin(), record.cells.end(), [](const SearchCell &a, const SearchCell &b) {
        return std::pair(a.row, a.col) < std::pair(b.row, b.col);
    });
    return record;
}

bool patch_active_sheet(PlenkoApp &app, crdt::Document &doc, const KnownCellEdit &edit,
                        model::Currency currency) {
    auto &cache = *app.view.sheet_cache;
    // Without canonical keys nothing is patched and false is returned.
    if (!cache.canonical_keys) return false;
    auto &view = cache.view;

    bool formats_changed = false;
    bool formulas_changed = false;
    // One read per edited cell, taken in the edit's order; next_read advances in step with
    // edit.cells.
    auto reads = doc::read_cells(doc, cache.sheet_index, edit.cells, currency);
    auto next_read = reads.begin();
    for (const CellCoord &c : edit.cells) {
        doc::CellRead read = std::move(*next_read++);
        auto old = view.raw.find(c);
        // A cell that was or becomes a formula can change formula results and inferred formats,
        // which later redoes every formula's display format.
        if ((old != view.raw.end() && is_formula(old->second)) || is_formula(read.raw))
            formulas_changed = true;
        // References are dropped first and added back only if the new text is a formula, so a
        // formula turned into a value, or cleared, stops being reevaluated.
        cache.formula_refs.erase(c);
        const bool text_format = read.format && read.format->kind == model::FormatKind::Text;
        if (text_format)
            cache.text_cells.insert(c);
        else
            cache.text_cells.erase(c);
        // Empty text removes the cell from inputs and values. A plain value gets its stored value
        // now, while formula values wait for the pass below.
        if (read.raw.empty()) {
            view.raw.erase(c);
            cache.cells.erase(c);
            cache.values.erase(c);
        } else {
            if (is_formula(read.raw))
                cache.formula_refs.emplace(c, formula_refs_of(read.raw));
            else
                cache.values[c] = formula::stored_value(read.raw, text_format);
            cache.cells[c] = read.raw;
            view.raw[c] = std::move(read.raw);
        }
        auto old_format = view.formats.find(c);
        std::optional<model::NumberFormat> before;
        if (old_format != view.formats.end()) before = old_format->second;
        if (before != read.format) formats_changed = true;
        if (read.format)
            view.formats[c] = *read.format;
        else
            view.formats.erase(c);
    }

    // Formulas: every formula again, in a pass over the cells they can reach (the formula cells
    // themselves included, so chains between formulas are followed).
    if (!cache.formula_refs.empty()) {
        // The sum of the areas of all references, in 128 bits so the sum does not overflow.
        // Example: references of 10 and 1 cells give a reach of 11. On a sheet of 500 non-empty
        // cells the partial pass runs; a reach above the non-empty count reevaluates the whole
        // sheet instead.
        unsigned __int128 reach = 0;
        for (const auto &[coord, refs] : cache.formula_refs)
            for (const auto &r : refs)
                reach += r.area();
        if (reach > cache.cells.size()) {
            cache.values = formula::evaluate_sheet(cache.cells, cache.text_cells);
        } else {
            formula::CellMap reachable;
            for (const auto &[coord, refs] : cache.formula_refs) {
                reachable.emplace(coord, view.raw.at(coord));
                for (const auto &r : refs) {
                    // One lower_bound per referenced column, scanning rows r1 to r2, which relies
                    // on view.raw ordering by column, then row. The 64-bit col lets a range ending
                    // at the last column still end the loop.
                    for (std::uint64_t col = r.c1; col <= r.c2; ++col) {
                        auto it = view.raw.lower_bound(CellCoord{static_cast<std::uint32_t>(col), r.r1});
                        for (; it != view.raw.end() && it->first.col == col && it->first.row <= r.r2; ++it)
                            reachable.emplace(it->first, it->second);
                    }
                }
            }
            // The reachable cells hold every formula cell and every cell any formula references,
            // so chained formulas see their inputs. Non-formula values outside the edit keep what
            // they had.
            auto ctx = formula::new_eval_context(reachable, cache.text_cells);
            for (const auto &[coord, refs] : cache.formula_refs)
                cache.values[coord] = formula::eval_cell(ctx, coord.col, coord.row);
        }
    }

    // Display formats: the edited cells', and every formula's when formats or formulas changed.
    auto redo_format = [&](const CellCoord &c) {
        cache.display_formats.erase(c);
        if (auto own = view.formats.find(c); own != view.formats.end()) {
            cache.display_formats.emplace(c, own->second);
        } else if (auto raw = view.raw.find(c); raw != view.raw.end() && is_formula(raw->second)) {
            if (auto inferred = inferred_format(raw->second, view))
                cache.display_formats.emplace(c, *inferred);
        }
    };
    for (const CellCoord &c : edit.cells)
        redo_format(c);
    // Inference reads formula text and stored formats, so a change to either redoes every
    // formula's display format; otherwise only the edited cells' formats are redone.
    if (formats_changed || formulas_changed)
        for (const auto &[coord, refs] : cache.formula_refs)
            redo_format(coord);

    // The grid and the sheet's search record, for the edited cells and every formula.
    std::set<CellCoord> touched(edit.cells.begin(), edit.cells.end());
    // Every formula is patched, edited or not, since its value may have changed.
    for (const auto &[coord, refs] : cache.formula_refs)
        touched.insert(coord);
    std::vector<grid::GridState::CellPatch> patches;
    patches.reserve(touched.size());
    SheetRecord *record = nullptr;
    // With no sheet identity or no matching record, only the grid is patched.
    if (auto identity = doc::sheet_identity(doc, cache.sheet_index)) {
        for (auto &r : app.view.sheet_records)
            if (r.identity == *identity) record = &r;
    }
    for (const CellCoord &c : touched) {
        grid::GridState::CellPatch patch{c, std::nullopt, std::nullopt, std::nullopt};
        auto raw = view.raw.find(c);
        auto value = cache.values.find(c);
        auto format = cache.display_formats.find(c);
        if (raw != view.raw.end()) patch.input = raw->second;
        if (value != cache.values.end()) patch.value = value->second;
        if (format != cache.display_formats.end()) patch.format = format->second;
        if (record) {
            auto &cells = record->cells;
            // Records are kept sorted row by row, so binary search finds the cell's slot and an
            // insert keeps the order. A cell with no raw text is removed from the record.
            auto at =
                std::lower_bound(cells.begin(), cells.end(), c, [](const SearchCell &a, const CellCoord &b) {
                    return row_order(a, b.col, b.row);
                });
            bool present = at != cells.end() && at->col == c.col && at->row == c.row;
            if (raw == view.raw.end()) {
                if (present) cells.erase(at);
            } else {
                SearchCell cell{
                    raw->second,
                    search_display(value == cache.values.end() ? nullptr : &value->second,
                                   format == cache.display_formats.end() ? nullptr : &format->second),
                    c.col, c.row};
                if (present)
                    *at = std::move(cell);
                else
                    cells.insert(at, std::move(cell));
            }
        }
        patches.push_back(std::move(patch));
    }
    app.grid.patch_cells(patches);
    return true;
}

void note_dispatched_action(PlenkoApp &app, crdt::Document &doc, std::vector<crdt::ChangeHash> heads_before,
                            const actions::PlenkoAction &action) {
    auto heads_after = doc.heads();
    // Unmoved heads mean the action changed nothing, and the known edit stays as it was.
    if (heads_after == heads_before) return;
    std::string_view sheet_id;
    std::set<CellCoord> cells;
    if (const auto *a = std::get_if<actions::SetCells>(&action)) {
        sheet_id = a->sheet_id;
        for (const auto &w : a->cells)
            cells.insert({w.col, w.row});
    } else if (const auto *b = std::get_if<actions::SetCell>(&action)) {
        sheet_id = b->sheet_id;
        cells.insert({b->col, b->row});
    } else if (const auto *f = std::get_if<actions::SetFormats>(&action)) {
        sheet_id = f->sheet_id;
        for (const auto &w : f->cells)
            cells.insert({w.col, w.row});
    } else if (const auto *g = std::get_if<actions::SetFormat>(&action)) {
        sheet_id = g->sheet_id;
        cells.insert({g->col, g->row});
    }
    // Only the four cell and format actions name cells. Any other action, or a sheet identity that
    // no longer resolves, clears the known edit.
    auto sheet = cells.empty() ? std::nullopt : doc::find_sheet_by_identity(doc, sheet_id);
    auto &known = app.view.known_edit;
    if (!sheet) {
        known.reset();
        return;
    }
    // An edit on the same sheet that starts exactly where the known one ended extends it: its
    // cells are merged in and heads_after moves forward, so a run of edits is patched as one. Any
    // other change in between, or another sheet, starts a fresh known edit.
    if (known && known->heads_after == heads_before && known->sheet == *sheet) {
        known->cells.merge(cells);
        known->heads_after = std::move(heads_after);
        return;
    }
    known = KnownCellEdit{std::move(heads_before), std::move(heads_after), *sheet, std::move(cells)};
}

} // namespace plenko::app
