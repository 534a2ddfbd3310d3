#include "src/app/clipboard.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/orvu_ui/line_editor.hpp"
#include "platform/orvu_ui/text_selection.hpp"
#include "src/actions/constructors.hpp"
#include "src/actions/validation.hpp"
#include "src/app/clipboard_text.hpp"
#include "src/app/commits.hpp"
#include "src/app/refresh.hpp"
#include "src/doc/workbook.hpp"
#include "src/formula/cell_display.hpp"
#include "src/formula/reference_rewrite.hpp"
#include "src/model/typed_input.hpp"

namespace plenko::app {
namespace {

using Writes = std::vector<actions::TypedCellWrite>;

std::uint32_t saturating_add(std::uint32_t base, std::uint64_t k) {
    const std::uint64_t v = std::uint64_t{base} + k;
    return v > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(v);
}

// Each copy and paste is told, also when its words are the ones the status shows already (the
// same refusal twice).
void show(PlenkoApp &app, std::string text) {
    app.status.status = std::move(text);
    app.status.message_posted = true;
    app.input.redraw = true;
}

actions::PlenkoAction cells_on(std::size_t sheet, const std::string &identity, const Writes &writes) {
    return actions::set_cells_action(static_cast<actions::Index>(sheet), identity, writes);
}

// Selects from the first cell written to the last; around the cells written when a late paste
// left some out. `written` is not empty.
void finish_paste(PlenkoApp &app, crdt::Document &doc, const GridTarget &target, const Writes &written,
                  const SettledWrites &settled) {
    model::CellCoord first = written.front().coord, last = written.back().coord;
    if (settled.kept > 0 || settled.gone > 0) {
        for (const auto &w : written) {
            first = {std::min(first.col, w.coord.col), std::min(first.row, w.coord.row)};
            last = {std::max(last.col, w.coord.col), std::max(last.row, w.coord.row)};
        }
    }
    const std::string note = settled_note(settled);
    refresh_from_document(app, doc);
    // On a sheet not shown, or aimed at before the user moved on, the cells are written and the
    // selection stays.
    if (target.sheet != app.view.active_sheet || !target.select) {
        std::string range = model::format_a1(first);
        if (first != last) range += ":" + model::format_a1(last);
        return show(app, std::string(kPastedInto) + range + note);
    }
    app.grid.select_range(first.col, first.row, last.col, last.row);
    show(app, std::string(kPastedInto) + app.grid.selection_reference() + note);
}

// A paste whose answer came late goes where its cells are now, and over none the user changed
// since (late_grid_paste.hpp): the writes of the paste and of a cut's clearing, each on its sheet.
SettledWrites settle(const PlenkoApp &app, const GridTarget &aim, std::string_view sheet_id,
                     std::size_t sheet, Writes &writes) {
    return settle_writes(app.late_grid, aim.since, sheet_key(sheet, sheet_id), writes);
}

// How many times a block of `block` cells repeats over a selection `selected` cells long.
std::uint64_t repeats(std::uint64_t selected, std::uint64_t block) {
    return selected > block && selected % block == 0 ? selected / block : 1;
}

bool has_content(const ClipCell &cell) {
    return !cell.raw.empty() || !cell.format.is_general();
}

void paste_record(PlenkoApp &app, crdt::Document &doc, const GridTarget &aim) {
    const grid::CellBox &target = aim.box;
    ClipRecord clip = std::move(*app.clip);
    app.clip.reset();
    auto put_back = [&] { app.clip = std::move(clip); };
    const std::uint64_t h = clip.rows.size();
    const std::uint64_t w = h == 0 ? 0 : clip.rows.front().size();
    if (h == 0 || w == 0) return put_back();

    const std::uint64_t reps_x = clip.cut ? 1 : repeats(std::uint64_t{target.c1} - target.c0 + 1, w);
    const std::uint64_t reps_y = clip.cut ? 1 : repeats(std::uint64_t{target.r1} - target.r0 + 1, h);
    const std::uint32_t c0 = target.c0, r0 = target.r0;
    const std::uint64_t pasted = h * w * reps_x * reps_y;

    // A cut clears the source cells that held something, on the sheet it came from, except those
    // the paste itself overwrites.
    const std::string &here = aim.sheet_id;
    std::optional<std::size_t> source_sheet;
    if (clip.cut && !clip.sheet_id.empty()) source_sheet = doc::find_sheet_by_identity(doc, clip.sheet_id);
    const bool same_sheet = source_sheet && clip.sheet_id == here;
    const grid::CellBox written{c0, r0, saturating_add(c0, w - 1), saturating_add(r0, h - 1)};
    Writes clears;
    std::size_t kept_sources = 0;
    if (source_sheet) {
        for (std::uint64_t i = 0; i < h; ++i) {
            for (std::uint64_t j = 0; j < clip.rows[i].size() && j < w; ++j) {
                if (!has_content(clip.rows[i][j])) continue;
                const model::CellCoord at{saturating_add(clip.origin.col, j),
                                          saturating_add(clip.origin.row, i)};
                if (same_sheet && written.contains(at.col, at.row)) continue;
                clears.push_back({std::string(), at, model::NumberFormat::general()});
            }
        }
        kept_sources = settle(app, aim, clip.sheet_id, *source_sheet, clears).kept;
    }
    if (over_batch_limit(pasted + (same_sheet ? clears.size() : 0)) || over_batch_limit(clears.size())) {
        put_back();
        return show(app, std::string(kTooManyCells));
    }

    Writes writes;
    writes.reserve(pasted);
    for (std::uint64_t ry = 0; ry < reps_y; ++ry) {
        for (std::uint64_t rx = 0; rx < reps_x; ++rx) {
            for (std::uint64_t i = 0; i < h; ++i) {
                for (std::uint64_t j = 0; j < w; ++j) {
                    const ClipCell cell = j < clip.rows[i].size() ? clip.rows[i][j] : ClipCell{};
                    const std::uint64_t dx = rx * w, dy = ry * h;
                    const model::CellCoord at{saturating_add(c0, dx + j), saturating_add(r0, dy + i)};
                    std::string raw =
                        clip.cut ? cell.raw
                                 : formula::shift_formula_refs(
                                       cell.raw,
                                       std::int64_t{c0} - clip.origin.col + static_cast<std::int64_t>(dx),
                                       std::int64_t{r0} - clip.origin.row + static_cast<std::int64_t>(dy));
                    writes.push_back({std::move(raw), at, cell.format});
                }
            }
        }
    }
    SettledWrites settled = settle(app, aim, here, aim.sheet, writes);
    // Nothing lands, and a cut's source is left as it is.
    if (writes.empty()) {
        put_back();
        return show(app, std::string(nothing_left_status(settled)));
    }
    const Writes pasted_writes = writes;
    // A source cell changed since is counted with the target cells kept.
    settled.kept += kept_sources;
    if (same_sheet) writes.insert(writes.begin(), clears.begin(), clears.end());

    const auto paste = cells_on(aim.sheet, here, writes);
    if (source_sheet && !same_sheet) {
        // Two sheets, two actions: both are checked before either is applied, so a refusal
        // leaves both sheets as they were.
        const auto clear = cells_on(*source_sheet, clip.sheet_id, clears);
        for (const auto *action : {&paste, &clear}) {
            if (auto checked = actions::validate_action(*action, doc); !checked) {
                put_back();
                return show(app, refusal_status(checked.error()));
            }
        }
        if (!dispatch_or_report(app, doc, paste)) return put_back();
        if (!clears.empty()) send_action(app, doc, clear);
    } else if (!dispatch_or_report(app, doc, paste)) {
        return put_back();
    }
    if (!clip.cut) put_back();
    finish_paste(app, doc, aim, pasted_writes, settled);
}

void paste_text(PlenkoApp &app, crdt::Document &doc, const std::string &text, const GridTarget &aim) {
    const grid::CellBox &target = aim.box;
    // Counted before anything is built, so a text of millions of fields costs one pass.
    const ClipboardShape shape = clipboard_shape(text, actions::MAX_BATCH_WRITES);
    if (shape.fields == 1 && shape.blank) return show(app, std::string(kClipboardEmpty));
    if (over_batch_limit(shape.fields)) return show(app, std::string(kTooManyCells));
    const std::uint64_t fields = shape.fields;
    const std::vector<std::vector<std::string>> rows = clipboard_rows(text);

    const model::Currency currency = effective_currency(app);
    Writes writes;
    writes.reserve(fields);
    for (std::uint64_t i = 0; i < rows.size(); ++i) {
        for (std::uint64_t j = 0; j < rows[i].size(); ++j) {
            const std::string &field = rows[i][j];
            const model::CellCoord last{saturating_add(target.c0, j), saturating_add(target.r0, i)};
            if (field.empty()) {
                writes.push_back({std::string(), last, model::NumberFormat::general()});
            } else {
                auto typed = model::typed_cell_input(field, currency, model::NumberFormat::general());
                writes.push_back({std::move(typed.value_text), last, typed.format});
            }
        }
    }
    const SettledWrites settled = settle(app, aim, aim.sheet_id, aim.sheet, writes);
    if (writes.empty()) return show(app, std::string(nothing_left_status(settled)));
    if (!dispatch_or_report(app, doc, cells_on(aim.sheet, aim.sheet_id, writes))) return;
    finish_paste(app, doc, aim, writes, settled);
}

} // namespace

void copy_selection(PlenkoApp &app, crdt::Document &doc, bool cut) {
    const grid::CellBox box = app.grid.selection_range();
    if (over_batch_limit(box.area())) return show(app, std::string(kTooManyCells));
    const std::size_t w = box.c1 - box.c0 + 1;
    const std::size_t h = box.r1 - box.r0 + 1;
    std::vector<std::vector<ClipCell>> rows(h, std::vector<ClipCell>(w));
    std::vector<std::vector<std::string>> fields(h, std::vector<std::string>(w));
    app.grid.populated().walk(box, [&](const model::CellCoord &c) {
        const std::size_t i = c.row - box.r0, j = c.col - box.c0;
        const model::NumberFormat format = app.grid.cell_format(c.col, c.row);
        rows[i][j] = ClipCell{std::string(app.grid.cell_input(c.col, c.row)), format};
        const formula::CellValue &value = app.grid.cell_value(c.col, c.row);
        if (!formula::is_empty(value))
            fields[i][j] = clipboard_field(formula::cell_display_text(value, format));
    });
    std::string text;
    for (std::size_t i = 0; i < h; ++i) {
        if (i > 0) text += '\n';
        for (std::size_t j = 0; j < w; ++j) {
            if (j > 0) text += '\t';
            text += fields[i][j];
        }
    }
    orvu_ui::text_selection::clipboard_copy(text);
    app.clip =
        ClipRecord{std::move(rows), std::move(text), {box.c0, box.r0}, cut, active_sheet_identity(app, doc)};
    const std::string word = cut ? "Cut" : "Copied";
    if (app.grid.extra_ranges.empty()) return show(app, word + " " + app.grid.selection_reference());
    std::string bounds = model::format_a1(box.c0, box.r0);
    if (box.c0 != box.c1 || box.r0 != box.r1) bounds += ":" + model::format_a1(box.c1, box.r1);
    show(app, word + " bounding range " + bounds);
}

void paste_into_cell_edit(PlenkoApp &app, std::string_view text) {
    if (app.grid.editor_paste_text(text, actions::MAX_CELL_INPUT_BYTES)) return;
    if (!app.grid.editor) return;
    show(app, "The pasted text would make the cell longer than the " +
                  std::to_string(actions::MAX_CELL_INPUT_BYTES) + " bytes a cell holds; nothing was pasted");
    // Each refused press is told, the same words again included.
    app.status.message_posted = true;
}

std::optional<std::string> clipboard_refusal(const orvu_ui::text_selection::ClipboardText &read) {
    if (read.too_large) return std::string(kClipboardTooLarge);
    if (read.not_text) return "The clipboard holds no text (an image, perhaps); nothing was pasted";
    if (read.failure) return "The clipboard's text could not be read: " + *read.failure;
    return std::nullopt;
}

std::string nothing_pasted_status(const orvu_ui::text_selection::ClipboardText &read) {
    return clipboard_refusal(read).value_or(std::string(kClipboardEmpty));
}

std::string field_paste_too_long_status() {
    return "The pasted text is longer than the " + std::to_string(orvu_ui::widget::kMaxFieldBytes) +
           " bytes this field holds; nothing was pasted";
}

GridTarget grid_paste_target(const PlenkoApp &app, const crdt::Document &doc) {
    return {app.view.active_sheet, active_sheet_identity(app, doc), app.grid.selection_range(), true,
            app.late_grid.end()};
}

void paste_clipboard(PlenkoApp &app, crdt::Document &doc) {
    paste_read(app, doc, grid_paste_target(app, doc), orvu_ui::text_selection::clipboard_read());
}

void paste_read(PlenkoApp &app, crdt::Document &doc, const GridTarget &target,
                const orvu_ui::text_selection::ClipboardText &read) {
    // Another program holds the clipboard but its text did not come, or is empty: neither that
    // nor our own older copy is pasted.
    if (auto refused = clipboard_refusal(read)) return show(app, std::move(*refused));
    if (read.held_empty) return show(app, std::string(kClipboardEmpty));
    const std::optional<std::string> &text = read.text;
    // Our record stands for the clipboard while we hold it. A copy's text that another program
    // now holds unchanged (a clipboard manager keeping it) still pastes as the copy; a cut is
    // carried out only from our own clipboard, never because another program holds the same
    // words.
    const bool record =
        app.clip &&
        (!text || (*text == app.clip->clipboard_text && (!read.from_other_program || !app.clip->cut)));
    if (record) return paste_record(app, doc, target);
    if (text) return paste_text(app, doc, *text, target);
    show(app, std::string(kClipboardEmpty));
}

} // namespace plenko::app
