#include "src/app/commands.hpp"

namespace plenko::app {

void activate_settings_chip(PlenkoApp &, crdt::Document &, const SettingsChip &) {
    // Writing the chip's value into the document settings arrives with the settings commands.
}

bool run_annotation_hit(PlenkoApp &, crdt::Document &, double, double) {
    // The annotation hit regions and their commands arrive with the annotations panel.
    return false;
}

} // namespace plenko::app
