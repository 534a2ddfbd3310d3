#pragma once
// What a dispatched action is, in words: its history label and the named resource it touches,
// built from the action alone without reading the document. Resource identities are those of the
// resource tree, so the action system can relate an action to the resource it changed.

#include <cstdint>
#include <string_view>

#include "platform/orvu_actions/context.hpp"
#include "src/actions/action.hpp"

namespace plenko::actions {

// The application as every context names it: its desktop identifier and "Plenko".
inline constexpr std::string_view APP_DESKTOP_ID = "org.plenko.Plenko";
inline constexpr std::string_view APP_NAME = "Plenko";

// A context naming the application and nothing else.
orvu_actions::context::ActionContext action_context(std::string_view app_id, std::string_view app_name,
                                                    const PlenkoAction &action);

// The context of a dispatch of this action: history label (e.g. "Edit range") and resource.
orvu_actions::context::ActionContext action_summary(const PlenkoAction &action);

// Summary parts for one cell ("plenko.cell:{sheet}:{col}:{row}", label its A1 text) and for a
// batch of cells on a sheet ("plenko.range:{sheet}", label "{count} cells").
orvu_actions::context::ActionContext cell_summary(std::string_view history_label, std::string_view sheet_id,
                                                  std::uint32_t col, std::uint32_t row);
orvu_actions::context::ActionContext range_summary(std::string_view history_label, std::string_view sheet_id,
                                                   std::uint64_t count);

} // namespace plenko::actions
