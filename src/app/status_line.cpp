#include "src/app/status_line.hpp"

namespace plenko::app {

std::string compose_status_line(const PlenkoApp &app) {
    return app.status.status;
}

} // namespace plenko::app
