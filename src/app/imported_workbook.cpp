/*
 * Applies sheet grids read from a file to the live document as one action. The grids are first
 * planned into an action, which is then dispatched. The last sheet of the plan becomes the active
 * sheet, and the view is refreshed. It returns the plan's cells value, or an error message when
 * planning, dispatch or finding the new sheet fails.
 */
#include "src/app/imported_workbook.hpp"

#include <exception>

#include "src/app/commits.hpp"
#include "src/app/refresh.hpp"
#include "src/doc/workbook.hpp"
#include "src/interchange/import_action.hpp"

namespace plenko::app {

std::expected<std::uint64_t, std::string>
apply_imported_workbook(PlenkoApp &app, crdt::Document &doc, std::span<const interchange::SheetGrid> grids) {
    // Reading each cell's input can only fail on what the file holds: that import fails, the
    // program goes on.
    std::expected<interchange::ImportPlan, std::string> plan;
    // An exception thrown while planning becomes an error for this import instead of ending the
    // program.
    try {
        plan = interchange::import_plan(grids, effective_currency(app));
    } catch (const std::exception &e) {
        return std::unexpected(std::string("the workbook could not be read: ") + e.what());
    }
    if (!plan) return std::unexpected(plan.error());
    std::optional<std::string> last_id;
    // The identity is copied before plan->action is moved into the dispatch.
    if (!plan->action.sheets.empty()) last_id = plan->action.sheets.back().sheet_id;
    auto applied = dispatch_action(app, doc, actions::PlenkoAction{std::move(plan->action)});
    if (!applied) return std::unexpected(applied.error().display());
    if (last_id) {
        auto index = doc::find_sheet_by_identity(doc, *last_id);
        // By this point the action has been dispatched; only the change of active sheet and the
        // refresh are skipped.
        if (!index) return std::unexpected(std::string("the imported sheet was not created"));
        app.view.active_sheet = *index;
    }
    refresh_from_document(app, doc);
    return plan->cells;
}

} // namespace plenko::app
