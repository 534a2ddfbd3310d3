/*
 * Defines the default constructor out of line, with no dispatch noted.
 */
#include "platform/orvu_ui/state.hpp"

namespace orvu_ui::state {

State::State() = default;

} // namespace orvu_ui::state
