// The entry point: describes the application to the launcher and hands control to it.
#include "launcher/shot.hpp"
#include "launcher/workbook_lock.hpp"
#include "platform/orvu_ui/app.hpp"
#include "platform/orvu_ui/launch.hpp"
#include "src/actions/dispatch.hpp"
#include "src/app/plenko_app.hpp"

int main() {
    // The descriptor carries the hooks and settings that run_or_exit reads to start the
    // application or render a screenshot.
    orvu_ui::launch::LaunchDescriptor d;
    d.app_id = "org.orvu.Plenko";
    // The scene names a screenshot request may choose; render_shot passes the chosen one, or an
    // empty name, to apply_shot_scene.
    d.shot_scenes = {"file",           "format",     "more",          "docsettings",  "editing",
                     "pointmode",      "summary",    "multiselect",   "tabmenu",      "fbarselect",
                     "commandpalette", "fillseries", "scrollbars",    "pasteformula", "loading",
                     "error",          "conflict",   "reducedmotion", "charts",       "comments"};
    d.create_app = plenko::app::create_app;
    d.render_shot = plenko::launcher::render_shot;
    // The launcher calls this with the app so the action namespace lands in its mutable action
    // registry.
    d.register_actions = [](orvu_ui::app::App &app) {
        plenko::actions::register_action_namespace(orvu_ui::app::App::action_registry_mut(app));
    };
    // 1280 x 800, the same size render_shot uses when a request gives none.
    d.default_window_size = [] { return std::pair<std::uint32_t, std::uint32_t>{1280, 800}; };
    d.launch_predicate = [] { return true; };
    d.persist_opener = &orvu_ui::persist::open;
    // claim_workbook takes the workbook's name and file locks so that two instances never save
    // over each other's edits.
    d.claim_instance = plenko::launcher::claim_workbook;
    d.resizable = true;
    d.start_fullscreen = false;
    d.high_dpi = true;
    d.vsync = true;
    orvu_ui::launch::run_or_exit(d);
    return 0;
}
