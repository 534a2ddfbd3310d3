// A small program on the framework, driven by the launcher: real-window checks type into it,
// click it, scroll it and use the clipboard with it; screenshot checks ask it for PNGs. Every
// input it handles is logged as one line on standard output.
#include <iostream>

#include "platform/atomic_file/atomic_file.hpp"
#include "platform/orvu_ui/bound_node_map.hpp"
#include "platform/orvu_ui/clipboard_read_worker.hpp"
#include "platform/orvu_ui/clock.hpp"
#include "platform/orvu_ui/launch.hpp"
#include "platform/orvu_ui/offscreen.hpp"
#include "platform/orvu_ui/state.hpp"
#include "platform/orvu_ui/surface.hpp"
#include "platform/orvu_ui/text_selection.hpp"

using namespace orvu_ui;

namespace {

// std::endl flushes after each line, so a process reading standard output sees each logged input
// as soon as it is handled.
void log_line(const std::string &s) {
    std::cout << s << std::endl;
}

// %g drops trailing zeros, so 12.0 logs as "12" and 0.5 as "0.5".
std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// A single widget that fills its layout bounds. It keeps the text typed into it and logs each
// input it handles. It reads the clipboard through a ReadWorker, and poll_frame picks up any
// answer that comes late.
class Demo : public widget::Widget {
  public:
    std::string_view type_name() const override { return "orvu_demo::Demo"; }
    std::string_view debug_name() const override { return "Demo"; }

    void apply_layout(const widget::layout::LayoutTree &tree, widget::layout::NodeId node, double ox,
                      double oy) override {
        // Bounds are the node's layout moved by the parent origin; for example, layout x 10 and
        // width 100 at ox 5 give x0 15 and x1 115.
        const auto l = tree.layout(node).value();
        bounds_ = Rect{ox + l.x, oy + l.y, ox + l.x + l.width, oy + l.y + l.height};
    }
    std::optional<Rect> layout_bounds() const override { return bounds_; }

    void handle_event(const widget::Event &e, widget::Modifiers mods, state::State &, widget::EventCtx &,
                      bool &consumed, double scale) override {
        if (const auto *key = std::get_if<event::Key>(&e)) {
            // Key releases are neither logged nor consumed.
            if (!key->pressed) return;
            // A character pressed with the command modifier is a chord: c or C copies, v or V
            // pastes, and every other chord is only logged.
            if (const auto *ch = key->character_text(); ch && mods.command()) {
                log_line("chord ctrl+" + *ch);
                if (*ch == "c" || *ch == "C") {
                    // The whole typed text is copied, not a selection.
                    text_selection::clipboard_copy(text_);
                    log_line("copied " + text_);
                } else if (*ch == "v" || *ch == "V") {
                    // Read away from this thread; an answer at hand lands at once, a late one in
                    // poll_frame.
                    if (auto answer = reads_.start(clock::now())) paste(*answer);
                }
            } else if (key->text && !mods.command()) {
                // Text is added only without the command modifier, so a chord never lands in the
                // text.
                text_ += *key->text;
                log_line("text " + *key->text);
            } else if (const auto *named = std::get_if<event::NamedKey>(&key->key)) {
                log_line("key " + std::string(event::named_key_name(*named)));
            }
        } else if (const auto *move = std::get_if<event::PointerMove>(&e)) {
            // Dividing by scale makes later button logs use logical units; for example, x 300 at
            // scale 2 logs 150.
            pointer_ = {move->x / scale, move->y / scale};
            // Returning here skips both consumed and the redraw request.
            return; // moves are not consumed
        } else if (const auto *b = std::get_if<event::Button>(&e)) {
            // The name is picked by the button's enum value, so the array follows the enum's
            // order.
            static constexpr const char *names[] = {"left", "right", "middle", "other"};
            log_line(std::string("button ") + names[static_cast<int>(b->button)] +
                     (b->pressed ? " down " : " up ") + num(pointer_.x) + " " + num(pointer_.y));
            // Only presses are counted, not releases.
            clicks_ += b->pressed ? 1 : 0;
        } else if (const auto *w = std::get_if<event::Wheel>(&e)) {
            if (const auto *line = std::get_if<event::LineDelta>(&w->delta))
                log_line("wheel line " + num(line->x) + " " + num(line->y));
            else if (const auto *px = std::get_if<event::PixelDelta>(&w->delta))
                log_line("wheel pixel " + num(px->x) + " " + num(px->y));
        } else {
            // Any other event is left unconsumed and asks for no redraw.
            return;
        }
        // Every pressed key gets here, even one that matched no branch and logged nothing.
        consumed = true;
        redraw_ = true;
    }

    void draw(Scene &scene, const Affine &xf, const text_render::TextRenderer &renderer, const Theme &theme,
              const presence::PresenceCtx &, const permissions::PermissionContext &) override {
        scene.fill(bounds_, theme.colors.background, xf);
        // The card is inset 24 from the left, top and right and is 96 tall: from y0 + 24 to y0 +
        // 120.
        const Rect card{bounds_.x0 + 24, bounds_.y0 + 24, bounds_.x1 - 24, bounds_.y0 + 120};
        surface::card(scene, xf, card, theme.colors.surface, theme.radius_2);
        renderer.draw_text_weighted(scene, title_, theme.type_size_4, theme.colors.text,
                                    xf.pre_translate(card.x0 + 16, card.y0 + 16), 3);
        // When nothing has been typed, a placeholder is drawn in the subtle text colour.
        renderer.draw_text(scene, text_.empty() ? "Type something" : text_, theme.type_size_3,
                           text_.empty() ? theme.colors.text_subtle : theme.colors.text,
                           xf.pre_translate(card.x0 + 16, card.y0 + 52));
        scene.stroke(Line{{card.x0 + 16, card.y1 - 16}, {card.x1 - 16, card.y1 - 16}},
                     Stroke::solid(2).with_dashes({4, 3}), theme.colors.accent, xf);
    }

    void poll_frame(state::State &) override {
        // Delivers a clipboard answer that arrived after the paste chord had already returned.
        if (auto answer = reads_.take_answer()) paste(*answer);
    }

    // The window title follows the typed text; for example, typing "abc" gives "Demo: abc".
    std::optional<widget::Title> window_title() const override { return widget::Title{"Demo: " + text_}; }
    bool needs_redraw() const override { return redraw_; }
    void clear_redraw() override { redraw_ = false; }

    void set_title(std::string t) { title_ = std::move(t); }
    void set_text(std::string t) { text_ = std::move(t); }

  private:
    void paste(const text_selection::ClipboardText &read) {
        log_line("pasted " + read.text.value_or("<none>"));
        if (read.text) text_ += *read.text;
        redraw_ = true;
    }

    clipboard_read_worker::ReadWorker reads_;
    Rect bounds_;
    Point pointer_;
    std::string text_;
    std::string title_ = "Orvu demo";
    int clicks_ = 0;
    // Starts true so that the first frame is drawn.
    bool redraw_ = true;
};

launch::ShotOutcome render_shot(const launch::ShotRequest &request) {
    // Without an output path nothing is rendered.
    if (!request.output) return launch::ShotOutcome::nothing_rendered();
    // Shots default to 1280 by 800, unlike the 640 by 400 window default set in main.
    const auto [w, h] = request.size.value_or(std::pair<std::uint32_t, std::uint32_t>{1280, 800});
    Demo demo;
    // Only the "hello" scene changes the content; any other scene, or none, draws the defaults.
    if (request.scene == std::optional<std::string>("hello")) {
        demo.set_title("Hello scene");
        demo.set_text("Grüße, world — 3,600.00");
    }
    const Theme theme = launch::shot_theme(request);
    const auto presence = presence::PresenceCtx::empty();
    const auto permissions = permissions::PermissionContext::permissive();
    text_render::TextRenderer renderer;
    renderer.set_text_scale(theme.text_scale);
    state::State state;
    demo.poll_frame(state);

    widget::layout::LayoutTree tree;
    widget::layout::WidgetMap widgets;
    const auto child = demo.build_layout_node(tree, theme, widgets);
    // The root is a fixed leaf of the shot's size, and the demo is its only child.
    const auto root =
        tree.new_leaf(widget::layout::Style::fixed(static_cast<float>(w), static_cast<float>(h)));
    if (auto r = tree.add_child(root, child); !r)
        return launch::ShotOutcome::failure("Demo screenshot failed: " + r.error().display());
    auto bound = bound_dispatch::BoundNodeMap::create();
    bound.rebuild(demo, tree, root);
    if (auto r = widget::layout::compute_widget_layout(
            tree, root, {static_cast<float>(w), static_cast<float>(h)}, renderer, widgets);
        !r)
        return launch::ShotOutcome::failure("Demo screenshot failed: " + r.error().display());
    // The origin is 0, 0 because the root covers the whole image.
    demo.apply_layout(tree, child, 0, 0);
    Scene scene;
    demo.paint_with_presence(scene, Affine::identity(), renderer, theme, presence, permissions);

    const offscreen::OffscreenRenderer offscreen(w, h);
    const auto pixels = offscreen.render_resilient(scene);
    const auto png = offscreen::OffscreenRenderer::encode_png(w, h, pixels);
    // A failure at any stage returns a message prefixed with "Demo screenshot failed: " and writes
    // no file.
    if (!png) return launch::ShotOutcome::failure("Demo screenshot failed: " + png.error());
    if (auto r = atomic_file::write_creating_parent(*request.output, *png); !r)
        return launch::ShotOutcome::failure("Demo screenshot failed: " + r.error());
    std::cout << "plenko: wrote shot to " << request.output->string() << '\n';
    return launch::ShotOutcome::success();
}

} // namespace

int main() {
    launch::LaunchDescriptor d;
    d.app_id = "org.orvu.Demo";
    d.shot_scenes = {"hello"};
    // Each call builds a fresh Demo.
    d.create_app = [] { return std::make_unique<Demo>(); };
    d.render_shot = render_shot;
    d.default_window_size = [] { return std::pair<std::uint32_t, std::uint32_t>{640, 400}; };
    // The predicate always allows the launch.
    d.launch_predicate = [] { return true; };
    d.persist_opener = &persist::open;
    launch::run_or_exit(d);
    return 0;
}
