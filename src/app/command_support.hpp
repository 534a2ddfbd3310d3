#pragma once
// What the selection, menu and tab commands share beyond the commit helpers: laying the open
// menus out again after one of them changed.

#include "src/app/commits.hpp"
#include "src/app/plenko_app.hpp"

namespace plenko::app {

// Lays out the open dropdown, the settings panel and the tab popup after one of them changed.
void relayout_menus(PlenkoApp &app);

} // namespace plenko::app
