#pragma once
// The palette as the shell serves it: what the user ran or chose there is carried out, and what
// fails is handed back to the widget to show, never dropped.
//
// A chosen search result is opened through its resource: the resource that one of the widget's
// search providers resolves the result's address to, else the one the widget resolves the
// address's resource identity to; then that resource's action the address names is run like a
// palette command. A result whose resource is gone opens nothing and is reported as unresolved.

#include <string>

#include "platform/orvu_ui/app.hpp"
#include "platform/orvu_ui/invocation.hpp"
#include "platform/orvu_ui/palette_invocation.hpp"
#include "platform/orvu_ui/state.hpp"
#include "platform/orvu_ui/widget.hpp"

namespace orvu_ui::launch {

// Opens a chosen search result as described above.
InvocationResult open_search_result(widget::Widget &root, const app::App &app, state::State &state,
                                    const search::provider::SearchResult &result, const std::string &app_id);

// The failure a result stands for, if it is one.
std::optional<widget::InvocationFailure> invocation_failure(const InvocationResult &result);

// Takes what the palette left (an invocation, then a chosen result), runs it, adds a begun
// operation to `operations` and reports a failure to the widget. True when anything was taken.
bool serve_palette(widget::Widget &root, const app::App &app, state::State &state,
                   PendingOperations &operations, const std::string &app_id);

} // namespace orvu_ui::launch
