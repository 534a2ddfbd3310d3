/*
 * Renders one screenshot of a fresh PlenkoApp in shot mode to a PNG file: a single poll of a new
 * state, the requested scene applied, the app's layout node under a root of fixed shot size,
 * layout computed and applied, one paint into a Scene, then offscreen rendering, PNG encoding and
 * an atomic write. Each failing step returns a failure outcome prefixed "Plenko screenshot failed:
 * ".
 */
#include "launcher/shot.hpp"

#include <filesystem>
#include <iostream>
#include <system_error>

#include "platform/atomic_file/atomic_file.hpp"
#include "platform/orvu_ui/bound_node_map.hpp"
#include "platform/orvu_ui/offscreen.hpp"
#include "platform/orvu_ui/state.hpp"
#include "src/app/plenko_app.hpp"
#include "src/app/shot_scenes.hpp"

namespace plenko::launcher {

using namespace orvu_ui;

launch::ShotOutcome render_shot(const launch::ShotRequest &request) {
    // Without an output path nothing is built or painted.
    if (!request.output) return launch::ShotOutcome::nothing_rendered();
    const auto [w, h] = request.size.value_or(std::pair<std::uint32_t, std::uint32_t>{1280, 800});
    app::PlenkoApp app;
    app.life.shot_mode = true;

    const Theme theme = launch::shot_theme(request);
    const auto presence = presence::PresenceCtx::empty();
    const auto permissions = permissions::PermissionContext::permissive();
    text_render::TextRenderer renderer;
    renderer.set_text_scale(theme.text_scale);
    state::State state;
    app.poll_frame(state);
    // The scene is applied after one poll of the fresh state; a request without a scene passes an
    // empty name.
    app::apply_shot_scene(app, state.document(), request.scene.value_or(std::string()));

    widget::layout::LayoutTree tree;
    widget::layout::WidgetMap widgets;
    const auto child = app.build_layout_node(tree, theme, widgets);
    // The root is fixed at the shot size, 1280 x 800 when none is given, so the layout fills
    // exactly the pixels rendered offscreen.
    const auto root =
        tree.new_leaf(widget::layout::Style::fixed(static_cast<float>(w), static_cast<float>(h)));
    if (auto r = tree.add_child(root, child); !r)
        return launch::ShotOutcome::failure("Plenko screenshot failed: " + r.error().display());
    auto bound = bound_dispatch::BoundNodeMap::create();
    bound.rebuild(app, tree, root);
    if (auto r = widget::layout::compute_widget_layout(
            tree, root, {static_cast<float>(w), static_cast<float>(h)}, renderer, widgets);
        !r)
        return launch::ShotOutcome::failure("Plenko screenshot failed: " + r.error().display());
    app.apply_layout(tree, child, 0, 0);
    Scene scene;
    app.paint_with_presence(scene, Affine::identity(), renderer, theme, presence, permissions);

    std::error_code ignored;
    // A failure here is ignored: the atomic write below creates the parent as well and its own
    // failure is reported.
    std::filesystem::create_directories(request.output->parent_path(), ignored);
    const offscreen::OffscreenRenderer offscreen(w, h);
    const auto pixels = offscreen.render_resilient(scene);
    const auto png = offscreen::OffscreenRenderer::encode_png(w, h, pixels);
    if (!png) return launch::ShotOutcome::failure("Plenko screenshot failed: " + png.error());
    if (auto r = atomic_file::write_creating_parent(*request.output, *png); !r)
        return launch::ShotOutcome::failure("Plenko screenshot failed: " + r.error());
    std::cout << "plenko: wrote shot to " << request.output->string() << '\n';
    return launch::ShotOutcome::success();
}

} // namespace plenko::launcher
