#include "src/app/command_support.hpp"

#include "src/app/window_paint.hpp"

namespace plenko::app {

void relayout_menus(PlenkoApp &app) { layout_chrome(app, app.chrome.bounds); }

} // namespace plenko::app
