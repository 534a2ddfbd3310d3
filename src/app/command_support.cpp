#include "src/app/command_support.hpp"

#include <vector>

#include "src/actions/constructors.hpp"
#include "src/actions/validation.hpp"
#include "src/app/commits.hpp"
#include "src/app/refresh.hpp"
#include "src/app/window_paint.hpp"
#include "src/doc/workbook.hpp"

namespace plenko::app::interim {

bool over_batch_limit(std::uint64_t writes) {
    return writes > actions::MAX_BATCH_WRITES;
}

std::string refusal_status(const orvu_actions::action::ActionError &error) {
    std::string text = error.display();
    if (!text.empty() && text.front() >= 'a' && text.front() <= 'z')
        text.front() = static_cast<char>(text.front() - 'a' + 'A');
    return text;
}

bool dispatch_or_report(PlenkoApp &app, crdt::Document &doc, const actions::PlenkoAction &action) {
    auto result = dispatch_action(app, doc, action);
    if (result) return true;
    app.status.status = refusal_status(result.error());
    app.input.redraw = true;
    return false;
}

std::string cached_sheet_identity(const crdt::Document &doc, std::size_t index) {
    return doc::sheet_identity(doc, index).value_or(std::string());
}

std::string active_sheet_identity(const PlenkoApp &app, const crdt::Document &doc) {
    return cached_sheet_identity(doc, app.view.active_sheet);
}

InsertionAnchors insertion_anchors(const PlenkoApp &app, const crdt::Document &doc, std::size_t position,
                                   std::optional<std::size_t> moving) {
    std::optional<std::string> moving_id;
    if (moving) {
        std::string id = cached_sheet_identity(doc, *moving);
        if (!id.empty()) moving_id = std::move(id);
    }
    std::vector<const std::string *> list;
    for (const SheetRecord &record : app.view.sheet_records)
        if (!moving_id || record.identity != *moving_id) list.push_back(&record.identity);
    InsertionAnchors out;
    if (position < list.size()) out.before_sheet_id = *list[position];
    if (position >= 1 && position - 1 < list.size()) out.after_sheet_id = *list[position - 1];
    return out;
}

void add_sheet(PlenkoApp &app, crdt::Document &doc) {
    const std::size_t n = doc::sheet_count(doc);
    app.input.redraw = true;
    if (!dispatch_or_report(app, doc, actions::add_sheet_action("Sheet" + std::to_string(n + 1)))) return;
    app.view.active_sheet = n;
    app.grid.set_cursor(0, 0);
    refresh_from_document(app, doc);
    app.status.status = "Added sheet";
}

void relayout_menus(PlenkoApp &app) {
    layout_chrome(app, app.chrome.bounds);
}

} // namespace plenko::app::interim
