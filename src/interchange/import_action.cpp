/*
 * Builds the ImportSheets action from parsed sheet grids. import_plan first sums the cell counts
 * of all grids against MAX_IMPORT_CELLS. It then turns each grid's cells into ImportRecords with
 * import_record, and each grid into an ImportedSheet with build_imported_sheet. import_record
 * picks a cell's raw input and format from its formula, its stored number, its text and its
 * format, in that order of precedence. imported_as_value is shared by import_record and the three
 * counting functions, so each cell counted as imported as a value is one whose record leaves its
 * formula out.
 */
#include "src/interchange/import_action.hpp"

#include <algorithm>
#include <cmath>

#include "src/actions/uuid.hpp"
#include "src/interchange/import_limits.hpp"
#include "src/model/text.hpp"
#include "src/model/typed_input.hpp"

namespace plenko::interchange {

namespace {

// ImportRecord stores General as an absent format, so General maps to nullopt; any other format is
// returned as a copy.
std::optional<model::NumberFormat> unless_general(const model::NumberFormat &f) {
    if (f.is_general()) return std::nullopt;
    return f;
}

// "#REF!" in a formula outside its string literals: the mark the conversion leaves where the file
// named another sheet, a table or another file.
bool refers_elsewhere(std::string_view formula) {
    // Tracks whether the scan is inside a double-quoted literal, so a "#REF!" written as text
    // inside a string does not count; the five-character window is compared without regard to
    // ASCII case, and a shorter window near the end does not match.
    bool quoted = false;
    for (std::size_t i = 0; i < formula.size(); ++i) {
        if (formula[i] == '"')
            quoted = !quoted; // a doubled quote toggles twice
        else if (!quoted && model::ascii_iequals(formula.substr(i, 5), "#REF!"))
            return true;
    }
    return false;
}

} // namespace

// True only for a formula holding "#REF!" outside literals that also has a cached value, either
// non-empty text or a number; a lost-reference formula with neither stays a formula in
// import_record.
bool imported_as_value(const GridCell &cell) {
    return cell.formula && refers_elsewhere(*cell.formula) && (!cell.text.empty() || cell.number);
}

std::uint64_t formulas_imported_as_values(std::span<const SheetGrid> grids) {
    std::uint64_t n = 0;
    for (const auto &g : grids)
        for (const auto &pc : g.cells())
            if (imported_as_value(pc.cell)) ++n;
    return n;
}

// ORs together the lost flags of each selected cell, so the result shows which kinds of reference
// were dropped, not how many cells dropped each.
LostReferences lost_by_formulas_imported_as_values(std::span<const SheetGrid> grids) {
    LostReferences why;
    for (const auto &g : grids)
        for (const auto &pc : g.cells())
            if (imported_as_value(pc.cell)) why |= pc.cell.lost;
    return why;
}

// A formula with no lost flag set is never counted here, even when it contains "#REF!"; cells that
// imported_as_value selects are left to the other two counters.
FormulasNotKept formulas_not_kept(std::span<const SheetGrid> grids) {
    FormulasNotKept n;
    for (const auto &g : grids)
        for (const auto &pc : g.cells())
            if (pc.cell.formula && pc.cell.lost.any() && !imported_as_value(pc.cell)) {
                ++n.count;
                n.why |= pc.cell.lost;
            }
    return n;
}

ImportRecord import_record(const GridCell &cell, std::uint32_t col, std::uint32_t row,
                           model::Currency document_currency) {
    ImportRecord r;
    r.col = col;
    r.row = row;
    // Formula branch: raw is the formula text; a General cell takes the format that typed-input
    // parsing finds in its cached text, and a Text format from either source is dropped so the
    // cell gets no format.
    if (cell.formula && !imported_as_value(cell)) {
        // A formula's format comes from its cached value; a text result (or an error) is no
        // reason to pin the cell to the Text format.
        r.raw = *cell.formula;
        model::NumberFormat f =
            cell.format.is_general() ? parse_typed_input(cell.text, document_currency).format : cell.format;
        if (f.kind != model::FormatKind::Text) r.format = unless_general(f);
        return r;
    }
    // A stored number counts as exact only when it is finite and the cell is not Text-formatted,
    // so a Text cell showing 00123 keeps its text rather than becoming 123.
    bool exact_number =
        cell.number && std::isfinite(*cell.number) && cell.format.kind != model::FormatKind::Text;
    // A non-General format is kept as is; raw is the exact number's text when there is one,
    // otherwise the displayed text without parsing.
    if (!cell.format.is_general()) {
        r.format = cell.format;
        r.raw = exact_number ? model::number_input_text(*cell.number) : cell.text;
        return r;
    }
    // A General cell with a finite number gets the number's text as raw and no format, whatever
    // the displayed text looked like.
    if (exact_number) {
        r.raw = model::number_input_text(*cell.number);
        return r;
    }
    // A General cell without a usable number goes through the same typed-input parsing as typed
    // text, with document_currency available for currency detection.
    model::TypedInput typed = model::parse_typed_input(cell.text, document_currency);
    // Plain text needs no format; a forced text ("'0123") keeps Text so it stays text.
    bool plain_text = typed.format.kind == model::FormatKind::Text && typed.value_text == cell.text;
    if (!plain_text) r.format = unless_general(typed.format);
    r.raw = std::move(typed.value_text);
    return r;
}

actions::ImportedSheet build_imported_sheet(std::string_view name, std::vector<ImportRecord> records,
                                            std::string sheet_id) {
    actions::ImportedSheet sheet;
    // An empty or all-white-space name becomes "Imported"; any other name is kept untrimmed, so "
    // Q1 " stays " Q1 ".
    sheet.name = model::trim_white_space(name).empty() ? std::string("Imported") : std::string(name);
    sheet.sheet_id = std::move(sheet_id);
    // Orders by row, then column; because the sort is stable, records with the same position keep
    // their input order.
    std::stable_sort(records.begin(), records.end(), [](const ImportRecord &a, const ImportRecord &b) {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
    });
    sheet.cells.reserve(records.size());
    for (auto &r : records) {
        std::optional<std::string> fmt;
        // Formats travel as spec text in the action; a record without a format gives a cell with
        // no format string.
        if (r.format) fmt = model::format_spec_text(*r.format);
        sheet.cells.push_back({r.col, r.row, std::move(r.raw), std::move(fmt)});
    }
    return sheet;
}

std::expected<ImportPlan, std::string> import_plan(std::span<const SheetGrid> grids,
                                                   model::Currency document_currency,
                                                   const std::function<std::string()> &new_id) {
    // The error is returned as soon as the running total passes MAX_IMPORT_CELLS, before any
    // record or sheet is built.
    std::uint64_t total = 0;
    for (const auto &g : grids) {
        total += g.cell_count();
        if (total > MAX_IMPORT_CELLS) return std::unexpected(workbook_cells_message());
    }
    ImportPlan plan;
    plan.cells = total;
    for (const auto &g : grids) {
        std::vector<ImportRecord> records;
        records.reserve(g.cell_count());
        for (const auto &pc : g.cells())
            records.push_back(import_record(pc.cell, pc.pos.col, pc.pos.row, document_currency));
        // Sheets are appended in grid order, each with an id from new_id when one is supplied,
        // otherwise a new UUID.
        plan.action.sheets.push_back(
            build_imported_sheet(g.name(), std::move(records), new_id ? new_id() : actions::new_uuid()));
    }
    return plan;
}

std::expected<actions::ImportSheets, std::string> import_sheets_action(std::span<const SheetGrid> grids,
                                                                       model::Currency document_currency) {
    // Passes no new_id, so every sheet gets a fresh UUID; the cell count of the plan is discarded.
    auto plan = import_plan(grids, document_currency);
    if (!plan) return std::unexpected(plan.error());
    return std::move(plan->action);
}

} // namespace plenko::interchange
