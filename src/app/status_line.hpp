#pragma once
// The one status line shown at the bottom of the window: the last message, the sum, average and
// count of the numbers in the selection, or the active cell's format.

#include <optional>
#include <string>

#include "src/app/plenko_app.hpp"

namespace plenko::app {

// "Sum {}    Avg {}    Count {}" over the distinct selected cells holding numbers; none with
// fewer than two numbers or before the first refresh.
std::optional<std::string> selection_number_summary(const PlenkoApp &app);

// The composed line; empty when there is nothing to show.
std::string compose_status_line(const PlenkoApp &app);

} // namespace plenko::app
