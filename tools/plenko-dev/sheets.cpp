// plenko-dev sheets FILE: the workbook in a saved document as the program reads it, as JSON.
#include <iostream>
#include <nlohmann/json.hpp>

#include "platform/crdt/document.hpp"
#include "src/doc/annotations.hpp"
#include "src/doc/cells.hpp"
#include "src/doc/doc_settings.hpp"
#include "src/doc/workbook.hpp"
#include "tools/plenko-dev/command.hpp"
#include "tools/plenko-dev/document_file.hpp"
#include "tools/plenko-dev/json_members.hpp"

namespace {

using nlohmann::ordered_json;
namespace doc = plenko::doc;

// An unset setting becomes JSON null, so the output tells an unset setting apart from a default
// value. The text function's result is copied into a std::string, which lets it return a view or a
// C string.
template <class T, class F> ordered_json optional_text(const std::optional<T> &v, F text) {
    return v ? ordered_json(std::string(text(*v))) : ordered_json(nullptr);
}

// Keys come from the view's maps, so each is unique. That meets append_member's requirement and
// keeps building linear in the number of cells. Members appear in the maps' iteration order.
ordered_json view_json(const doc::SheetView &view) {
    ordered_json raw = ordered_json::object(), formats = ordered_json::object();
    for (const auto &[c, text] : view.raw)
        plenko::dev::append_member(raw, doc::cell_key(c.col, c.row), text);
    for (const auto &[c, f] : view.formats)
        plenko::dev::append_member(formats, doc::cell_key(c.col, c.row), plenko::model::format_spec_text(f));
    // Both raw and formats start as empty objects, so a sheet with no cells prints {} rather than
    // null.
    return {{"name", view.name}, {"raw", raw}, {"formats", formats}};
}

// Charts are listed in the order read_charts returns them, with the corner coordinates exactly as
// stored.
ordered_json charts_json(const std::vector<doc::SheetChart> &charts) {
    ordered_json out = ordered_json::array();
    for (const auto &c : charts)
        out.push_back({{"id", c.id},
                       {"title", c.title},
                       {"kind", doc::chart_kind_text(c.kind)},
                       {"c0", c.c0},
                       {"r0", c.r0},
                       {"c1", c.c1},
                       {"r1", c.r1}});
    return out;
}

// Each thread nests its replies as an array of id, author and body. A thread without replies
// prints an empty array.
ordered_json comments_json(const std::vector<doc::CommentThread> &comments) {
    ordered_json out = ordered_json::array();
    for (const auto &c : comments) {
        ordered_json replies = ordered_json::array();
        for (const auto &r : c.replies)
            replies.push_back({{"id", r.id}, {"author", r.author}, {"body", r.body}});
        out.push_back({{"id", c.id},
                       {"author", c.author},
                       {"body", c.body},
                       {"resolved", c.resolved},
                       {"c0", c.c0},
                       {"r0", c.r0},
                       {"c1", c.c1},
                       {"r1", c.r1},
                       {"replies", replies}});
    }
    return out;
}

int run(const plenko::dev::Args &args) {
    if (args.size() != 1) {
        std::cerr << "usage: plenko-dev sheets FILE\n";
        return 2;
    }
    auto loaded = plenko::dev::load_document_file(args[0]);
    if (!loaded) return 1;
    crdt::Document &d = *loaded;

    // The document's own settings over the default locale, so the output does not depend on
    // whoever runs this.
    doc::DocSettings settings = doc::read_doc_settings(d);
    // resolve_doc_settings fills any unset currency from a default Locale, so read_sheet always
    // gets a definite currency. The "settings" output below still shows the unresolved optionals.
    plenko::model::Currency currency = doc::resolve_doc_settings(plenko::model::Locale{}, settings).currency;
    ordered_json out;
    out["active"] = doc::read_active_sheet(d);
    out["settings"] = {{"currency", optional_text(settings.currency, plenko::model::currency_code)},
                       {"date_format", optional_text(settings.date_format, plenko::model::date_style_text)},
                       {"time_format", optional_text(settings.time_format, plenko::model::time_clock_text)}};
    // The sheet count comes from names. Each index i is then used for the identity, colour, view,
    // charts and comments of that sheet.
    auto names = doc::read_sheet_names(d);
    auto colors = doc::read_sheet_colors(d);
    ordered_json sheets = ordered_json::array();
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto identity = doc::sheet_identity(d, i);
        sheets.push_back({{"name", names[i]},
                          {"identity", identity ? ordered_json(*identity) : ordered_json(nullptr)},
                          {"color", colors[i] ? ordered_json(*colors[i]) : ordered_json(nullptr)},
                          {"view", view_json(doc::read_sheet(d, i, currency))},
                          {"charts", charts_json(doc::read_charts(d, i))},
                          {"comments", comments_json(doc::read_comments(d, i))}});
    }
    out["sheets"] = std::move(sheets);
    // This prints with two-space indentation and ensure_ascii off, so non-ASCII text stays as
    // UTF-8. Invalid UTF-8 in stored strings is replaced with U+FFFD instead of making dump throw.
    std::cout << out.dump(2, ' ', false, ordered_json::error_handler_t::replace) << "\n";
    return 0;
}

const plenko::dev::Command cmd{
    "sheets",
    "sheets FILE         the workbook in a saved document as JSON (names, identities, "
    "colours, active sheet, settings, cells, charts, comments)",
    run};

} // namespace
