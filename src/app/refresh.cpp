#include "src/app/refresh.hpp"

#include <algorithm>
#include <utility>

#include "src/app/commits.hpp"
#include "src/doc/workbook.hpp"
#include "src/formula/cell_display.hpp"
#include "src/formula/eval.hpp"
#include "src/formula/format_inference.hpp"

namespace plenko::app {
namespace {

// One sheet read and evaluated once, shared by the search record and the active sheet when
// both are rebuilt in the same refresh.
struct EvaluatedSheet {
    doc::SheetView view;
    formula::CellMap cells;
    formula::ValueMap values;
    std::map<model::CellCoord, model::NumberFormat> display_formats;
};

EvaluatedSheet evaluate_sheet_at(crdt::Document &doc, std::size_t index, model::Currency currency) {
    EvaluatedSheet out;
    out.view = doc::read_sheet(doc, index, currency);
    out.cells.reserve(out.view.raw.size());
    for (const auto &[coord, raw] : out.view.raw)
        out.cells.emplace(coord, raw);
    out.values = formula::evaluate_sheet(out.cells);
    out.display_formats = out.view.formats;
    for (const auto &[coord, raw] : out.view.raw) {
        if (raw.empty() || raw.front() != '=' || out.view.formats.contains(coord)) continue;
        if (auto inferred = formula::infer_formula_format(std::string_view(raw).substr(1), out.view.formats))
            out.display_formats.emplace(coord, *inferred);
    }
    return out;
}

SheetRecord search_record_of(std::string identity, const EvaluatedSheet &sheet) {
    SheetRecord record{std::move(identity), sheet.view.name, {}};
    record.cells.reserve(sheet.view.raw.size());
    for (const auto &[coord, raw] : sheet.view.raw) {
        std::string display;
        auto value = sheet.values.find(coord);
        if (value != sheet.values.end() && !formula::is_empty(value->second)) {
            auto format = sheet.display_formats.find(coord);
            display = formula::cell_display_text(value->second, format == sheet.display_formats.end()
                                                                    ? model::NumberFormat{}
                                                                    : format->second);
        }
        record.cells.push_back({raw, std::move(display), coord.col, coord.row});
    }
    // The view's map orders by column first; search lists row by row.
    std::sort(record.cells.begin(), record.cells.end(), [](const SearchCell &a, const SearchCell &b) {
        return std::pair(a.row, a.col) < std::pair(b.row, b.col);
    });
    return record;
}

void install_active_sheet(PlenkoApp &app, std::vector<crdt::ChangeHash> heads, std::size_t index,
                          EvaluatedSheet sheet) {
    grid::FormatMap formats(sheet.display_formats.begin(), sheet.display_formats.end());
    app.grid.resize_grid(std::move(sheet.cells), std::move(formats), sheet.values);
    app.view.sheet_cache = SheetCache{std::move(heads), index, std::move(sheet.view), std::move(sheet.values),
                                      std::move(sheet.display_formats)};
    app.input.redraw = true;
}

} // namespace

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
                                               std::size_t index) {
    auto identity = doc::sheet_identity(doc, index);
    if (!identity) return std::nullopt;
    return search_record_of(std::move(*identity), evaluate_sheet_at(doc, index, currency));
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

    std::optional<EvaluatedSheet> active;
    if (!app.view.workbook_heads || *app.view.workbook_heads != heads) {
        app.view.sheet_names = doc::read_sheet_names(doc);
        app.view.sheet_colors = doc::read_sheet_colors(doc);
        app.view.doc_settings = doc::read_doc_settings(doc);
        auto currency = effective_currency(app);
        app.view.sheet_records.clear();
        for (std::size_t i = 0; i < app.view.sheet_names.size(); ++i) {
            auto identity = doc::sheet_identity(doc, i);
            if (!identity) continue;
            auto sheet = evaluate_sheet_at(doc, i, currency);
            app.view.sheet_records.push_back(search_record_of(std::move(*identity), sheet));
            if (i == index) active = std::move(sheet);
        }
        app.view.workbook_heads = heads;
    }

    auto currency = effective_currency(app);
    if (!active) active = evaluate_sheet_at(doc, index, currency);
    app.view.charts = doc::read_charts(doc, index);
    app.view.comments = doc::read_comments(doc, index);
    // The readers create the schema's missing empty objects, which changes the heads once; the
    // view is keyed by the heads after reading, so the next frame finds it current.
    auto after = doc.heads();
    if (after != heads && app.view.workbook_heads == heads) app.view.workbook_heads = after;
    install_active_sheet(app, std::move(after), index, std::move(*active));
}

void activate_sheet(PlenkoApp &app, crdt::Document &doc, std::size_t index) {
    commit_open_edit(app, doc);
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
