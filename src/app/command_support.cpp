/*
 * Lays the open menus out again through the chrome layout's menu builder.
 */
#include "src/app/command_support.hpp"

#include "src/app/chrome_layout.hpp"

namespace plenko::app {

void relayout_menus(PlenkoApp &app) {
    build_menu_items(app);
}

} // namespace plenko::app
