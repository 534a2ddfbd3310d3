#pragma once
// The one status line shown at the bottom of the window.

#include <string>

#include "src/app/plenko_app.hpp"

namespace plenko::app {

std::string compose_status_line(const PlenkoApp &app);

} // namespace plenko::app
