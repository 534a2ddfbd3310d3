#include "src/app/commits.hpp"

#include "src/actions/action_summary.hpp"
#include "src/actions/constructors.hpp"
#include "src/app/refresh.hpp"
#include "src/app/sheet_eval.hpp"
#include "src/doc/workbook.hpp"
#include "src/model/typed_input.hpp"

namespace plenko::app {

std::expected<void, orvu_actions::action::ActionError> dispatch_action(PlenkoApp &app, crdt::Document &doc,
                                                                       const actions::PlenkoAction &action) {
    auto heads_before = doc.heads();
    auto result = actions::dispatch_typed_action(app.heads_slot, doc, "plenko.action", action,
                                                 actions::action_summary(action));
    note_dispatched_action(app, doc, std::move(heads_before), action);
    return result;
}

void send_action(PlenkoApp &app, crdt::Document &doc, const actions::PlenkoAction &action) {
    (void)dispatch_action(app, doc, action);
}

void commit_cell_writes(PlenkoApp &app, crdt::Document &doc, std::vector<grid::PendingWrite> &pending) {
    if (pending.empty()) return;
    auto currency = effective_currency(app);
    std::size_t sheet = app.view.active_sheet;
    std::vector<actions::TypedCellWrite> writes;
    writes.reserve(pending.size());
    for (auto &write : pending) {
        model::CellCoord coord{write.col, write.row};
        if (write.text.empty()) {
            writes.push_back({std::string(), coord, std::nullopt});
            continue;
        }
        auto typed = model::parse_typed_input(write.text, currency);
        std::optional<model::NumberFormat> format;
        if (!typed.format.is_general()) format = typed.format;
        writes.push_back({std::move(typed.value_text), coord, format});
    }
    pending.clear();
    auto identity = doc::sheet_identity(doc, sheet).value_or(std::string());
    send_action(app, doc, actions::set_cells_action(static_cast<actions::Index>(sheet), identity, writes));
    refresh_from_document(app, doc);
}

bool commit_open_edit(PlenkoApp &app, crdt::Document &doc) {
    std::vector<grid::PendingWrite> pending;
    app.grid.take_cell_edit(pending);
    if (pending.empty()) return false;
    commit_cell_writes(app, doc, pending);
    return true;
}

} // namespace plenko::app
