#include "src/app/refresh.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "src/app/changed_cells.hpp"
#include "src/app/commits.hpp"
#include "src/app/sheet_eval.hpp"
#include "src/doc/cells.hpp"
#include "src/doc/workbook.hpp"
#include "src/formula/cell_display.hpp"
#include "src/formula/eval.hpp"
#include "src/formula/format_inference.hpp"

namespace plenko::app {
namespace {

void install_active_sheet(PlenkoApp &app, crdt::Document &doc, std::vector<crdt::ChangeHash> heads,
                          std::size_t index, EvaluatedSheet sheet) {
    grid::FormatMap formats(sheet.display_formats.begin(), sheet.display_formats.end());
    app.grid.resize_grid(sheet.cells, std::move(formats), sheet.values);
    app.view.sheet_cache = SheetCache{std::move(heads),
                                      index,
                                      std::move(sheet.view),
                                      std::move(sheet.values),
                                      std::move(sheet.display_formats),
                                      std::move(sheet.cells),
                                      std::move(sheet.formula_refs),
                                      doc::cell_keys_canonical(doc, index),
                                      std::move(sheet.text_cells)};
    app.input.redraw = true;
}

// Brings the active sheet up to the heads by the cells of the edit alone; the view is then current.
bool patch_to(PlenkoApp &app, crdt::Document &doc, const KnownCellEdit &edit,
              const std::vector<crdt::ChangeHash> &heads) {
    if (!patch_active_sheet(app, doc, edit, effective_currency(app))) return false;
    app.view.sheet_cache->heads = heads;
    app.view.workbook_heads = heads;
    app.input.redraw = true;
    return true;
}

// After the interface's own cell edits, and nothing else, only those cells and the formulas are
// brought up to date; the results are those of a whole rebuild.
bool follow_known_edit(PlenkoApp &app, crdt::Document &doc, const std::vector<crdt::ChangeHash> &heads,
                       std::size_t index) {
    auto known = std::exchange(app.view.known_edit, std::nullopt);
    auto &cache = app.view.sheet_cache;
    if (!known || !cache || cache->sheet_index != index || known->sheet != index) return false;
    if (cache->heads != known->heads_before || app.view.workbook_heads != known->heads_before ||
        heads != known->heads_after)
        return false;
    return patch_to(app, doc, *known, heads);
}

// After any other change that touched only cells of the active sheet (an undo or redo, a merge),
// those cells are brought up to date the same way.
bool follow_changed_cells(PlenkoApp &app, crdt::Document &doc, const std::vector<crdt::ChangeHash> &heads,
                          std::size_t index) {
    auto &cache = app.view.sheet_cache;
    if (!cache || cache->sheet_index != index) return false;
    auto cells = changed_active_cells(app, doc, heads);
    if (!cells) return false;
    return patch_to(app, doc, KnownCellEdit{cache->heads, heads, index, std::move(*cells)}, heads);
}

// A frame's share of synchronising the search catalog: a large workbook's first fill spreads over
// the frames after it opens instead of holding up the first picture; an edit's few entries are
// written at once.
SyncBudget search_slice() {
    return SyncBudget{std::chrono::steady_clock::now() + std::chrono::milliseconds(4)};
}

} // namespace

void continue_search_fill(PlenkoApp &app) {
    if (search_sync_pending(app.search_catalog))
        continue_search_sync(app.search_catalog, app.view.sheet_records, search_slice());
}

doc::EffectiveSettings effective_settings(const PlenkoApp &app) {
    return doc::resolve_doc_settings(app.view.locale, app.view.doc_settings);
}

model::Currency effective_currency(const PlenkoApp &app) {
    return effective_settings(app).currency;
}

model::NumberFormat active_cell_format(const PlenkoApp &app) {
    const auto &cache = app.view.sheet_cache;
    if (!cache) return {};
    auto it = cache->display_formats.find(app.grid.cursor);
    if (it == cache->display_formats.end()) return {};
    return it->second;
}

std::optional<SheetRecord> sheet_search_record(crdt::Document &doc, model::Currency currency,
                                               std::size_t index, std::optional<EvaluatedSheet> *evaluated) {
    auto identity = doc::sheet_identity(doc, index);
    if (!identity) return std::nullopt;
    auto sheet = evaluate_sheet_at(doc, index, currency);
    SheetRecord record = search_record_of(std::move(*identity), sheet);
    if (evaluated) *evaluated = std::move(sheet);
    return record;
}

void refresh_from_document(PlenkoApp &app, crdt::Document &doc) {
    auto heads = doc.heads();
    std::size_t count = doc::sheet_count(doc);
    std::size_t index = count == 0 ? 0 : std::min(app.view.active_sheet, count - 1);
    auto &cache = app.view.sheet_cache;
    if (cache && cache->sheet_index == index && cache->heads == heads) {
        app.view.active_sheet = index;
        return;
    }
    app.view.active_sheet = index;
    if (follow_known_edit(app, doc, heads, index) || follow_changed_cells(app, doc, heads, index)) {
        begin_search_sync(app.search_catalog, app.view.sheet_records, search_slice());
        return;
    }

    std::optional<EvaluatedSheet> active;
    if (!app.view.workbook_heads || *app.view.workbook_heads != heads) {
        app.view.sheet_names = doc::read_sheet_names(doc);
        app.view.sheet_colors = doc::read_sheet_colors(doc);
        app.view.doc_settings = doc::read_doc_settings(doc);
        auto currency = effective_currency(app);
        app.view.sheet_records.clear();
        for (std::size_t i = 0; i < app.view.sheet_names.size(); ++i)
            if (auto record = sheet_search_record(doc, currency, i, i == index ? &active : nullptr))
                app.view.sheet_records.push_back(std::move(*record));
        app.view.workbook_heads = heads;
        begin_search_sync(app.search_catalog, app.view.sheet_records, search_slice());
    }

    auto currency = effective_currency(app);
    if (!active) active = evaluate_sheet_at(doc, index, currency);
    app.view.charts = doc::read_charts(doc, index);
    app.view.comments = doc::read_comments(doc, index);
    // The readers create the schema's missing empty objects, which changes the heads once; the
    // view is keyed by the heads after reading, so the next frame finds it current.
    auto after = doc.heads();
    if (after != heads && app.view.workbook_heads == heads) app.view.workbook_heads = after;
    install_active_sheet(app, doc, std::move(after), index, std::move(*active));
}

void activate_sheet(PlenkoApp &app, crdt::Document &doc, std::size_t index) {
    // A refused edit stays open on its own sheet.
    if (commit_open_edit(app, doc) == EditCommit::Refused) return;
    std::size_t count = app.view.sheet_names.size();
    app.view.active_sheet = count == 0 ? 0 : std::min(index, count - 1);
    // The workbook level stays keyed by the heads it was built at: marking it current here could
    // hide changes that reached the document since (a merge, an import), so it is left to the
    // refresh to compare.
    app.grid.set_cursor(0, 0);
    refresh_from_document(app, doc);
    app.status.status =
        "Sheet: " + (index < app.view.sheet_names.size() ? app.view.sheet_names[index] : std::string());
}

} // namespace plenko::app
