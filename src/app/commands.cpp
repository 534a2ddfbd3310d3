#include "src/app/commands.hpp"

namespace plenko::app {

void run_menu_command(PlenkoApp &, crdt::Document &, MenuCommand) {
    // The toolbar and dropdown commands arrive with the menu commands.
}

void open_tab_menu(PlenkoApp &app, std::size_t sheet) {
    app.popups.open_menu = kNoMenu;
    app.popups.settings_panel_open = false;
    app.popups.popup = TabPopup{sheet};
}

void run_tab_menu_command(PlenkoApp &, crdt::Document &, std::size_t, TabMenuCommand) {
    // Renaming, duplicating, moving, deleting and colouring sheets arrive with the tab commands.
}

void activate_settings_chip(PlenkoApp &, crdt::Document &, const SettingsChip &) {
    // Writing the chip's value into the document settings arrives with the settings commands.
}

void open_name_box(PlenkoApp &app) {
    // Prefilling the box with the selection's reference arrives with the name-box commands.
    app.popups.name_box = orvu_ui::widget::text_input::TextInput::local().with_id("name_box");
}

void toggle_formula_view(PlenkoApp &app) {
    app.grid.formula_view = !app.grid.formula_view;
    app.grid.redraw = true;
}

void open_command_palette(PlenkoApp &app) {
    // The palette's entries arrive with the palette commands.
    app.popups.open_menu = kNoMenu;
    app.popups.settings_panel_open = false;
    app.popups.popup.reset();
    app.popups.palette.open();
}

bool run_annotation_hit(PlenkoApp &, crdt::Document &, double, double) {
    // The annotation hit regions and their commands arrive with the annotations panel.
    return false;
}

} // namespace plenko::app
