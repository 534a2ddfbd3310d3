#include "platform/orvu_ui/window_loop.hpp"

#include <SDL.h>
#include <cairo.h>

#include <cmath>
#include <cstring>
#include <iostream>

#include "platform/orvu_ui/atspi/bridge.hpp"
#include "platform/orvu_ui/cairo_replay.hpp"
#include "platform/orvu_ui/closing.hpp"
#include "platform/orvu_ui/desktop_settings.hpp"
#include "platform/orvu_ui/display.hpp"
#include "platform/orvu_ui/history.hpp"
#include "platform/orvu_ui/invocation.hpp"
#include "platform/orvu_ui/main_context.hpp"
#include "platform/orvu_ui/message_window.hpp"
#include "platform/orvu_ui/sdl_input.hpp"
#include "platform/orvu_ui/search_surface.hpp"
#include "platform/orvu_ui/state.hpp"
#include "platform/orvu_ui/text_selection.hpp"
#include "platform/orvu_ui/x11_clipboard.hpp"

namespace orvu_ui::window_loop {

namespace {

struct Sdl {
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;
    SDL_Texture *texture = nullptr;
    int tex_w = 0, tex_h = 0;
    ~Sdl() {
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }
};

struct Frame {
    widget::Widget &root;
    state::State &state;
    const Theme &theme;
    text_render::TextRenderer &text;
    double logical_w = 0, logical_h = 0;
    double ratio = 1.0;
};

void lay_out(Frame &f) {
    widget::layout::LayoutTree tree;
    widget::layout::WidgetMap widgets;
    const auto root = tree.new_leaf(
        widget::layout::Style::fixed(static_cast<float>(f.logical_w), static_cast<float>(f.logical_h)));
    const auto child = f.root.build_layout_node(tree, f.theme, widgets);
    if (!tree.add_child(root, child)) return;
    if (!widget::layout::compute_widget_layout(
            tree, root, {static_cast<float>(f.logical_w), static_cast<float>(f.logical_h)}, f.text, widgets))
        return;
    f.root.apply_layout(tree, child, 0.0, 0.0);
}

bool present(Sdl &sdl, const Scene &scene, const Theme &theme, int pw, int ph, double ratio) {
    if (pw <= 0 || ph <= 0) return true;
    if (!sdl.texture || sdl.tex_w != pw || sdl.tex_h != ph) {
        if (sdl.texture) SDL_DestroyTexture(sdl.texture);
        sdl.texture =
            SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, pw, ph);
        sdl.tex_w = pw;
        sdl.tex_h = ph;
        if (!sdl.texture) return false;
    }
    void *pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(sdl.texture, nullptr, &pixels, &pitch) != 0) return false;
    cairo_surface_t *surface = cairo_image_surface_create_for_data(static_cast<unsigned char *>(pixels),
                                                                   CAIRO_FORMAT_ARGB32, pw, ph, pitch);
    cairo_t *cr = cairo_create(surface);
    const Rgba bg = theme.colors.background;
    cairo_set_source_rgb(cr, bg.r, bg.g, bg.b);
    cairo_paint(cr);
    replay_scene(cr, scene, Affine::scale(ratio, ratio));
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    SDL_UnlockTexture(sdl.texture);
    SDL_RenderClear(sdl.renderer);
    SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, nullptr);
    SDL_RenderPresent(sdl.renderer);
    return true;
}

} // namespace

int run_window(const launch::LaunchDescriptor &d) {
    const std::string program = d.app_id.empty() ? "orvu" : d.app_id;
    const std::string cannot_open = launch::app_display_name(d.app_id) + " cannot open a window: ";
    // Termination signals close the window like its close button (see closing.hpp), not SDL.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The close button is one request (the window event), not a second one (SDL_QUIT) that would
    // end a window staying open to say why it could not keep the changes.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    const closing::SignalWatch signals;
    if (auto opened = display::open_display(); !opened) {
        std::cerr << cannot_open << opened.error() << '\n';
        return 1;
    }
    Sdl sdl;
    // Held until the process ends, through the last save of closing.
    auto instance =
        d.claim_instance ? d.claim_instance([&] { return signals.requested(); }) : launch::ClaimedInstance{};
    if (!instance) {
        std::cerr << instance.error().text << '\n';
        if (instance.error().show_window && !signals.requested())
            message_window::show_error(launch::app_display_name(d.app_id), instance.error().text,
                                       [&] { return signals.requested(); });
        return 1;
    }
    auto [w, h] =
        d.default_window_size ? d.default_window_size() : std::pair<std::uint32_t, std::uint32_t>{1280, 800};
    w = std::clamp<std::uint32_t>(w, 1, 16384);
    h = std::clamp<std::uint32_t>(h, 1, 16384);
    Uint32 flags = SDL_WINDOW_SHOWN;
    if (d.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (d.high_dpi) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    if (d.start_fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    sdl.window = SDL_CreateWindow(program.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  static_cast<int>(w), static_cast<int>(h), flags);
    if (!sdl.window) {
        std::cerr << cannot_open << SDL_GetError() << '\n';
        return 1;
    }
    sdl.renderer = SDL_CreateRenderer(sdl.window, -1, d.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    if (!sdl.renderer) sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_SOFTWARE);
    if (!sdl.renderer) {
        std::cerr << cannot_open << SDL_GetError() << '\n';
        return 1;
    }
    SDL_StartTextInput();
    text_selection::install_clipboard_backend(x11_clipboard::system_clipboard(sdl.window));
    struct RestoreClipboard {
        ~RestoreClipboard() { text_selection::install_clipboard_backend(nullptr); }
    } restore_clipboard;

    app::App app;
    if (d.register_actions) d.register_actions(app);
    std::unique_ptr<widget::Widget> root = d.create_app ? d.create_app() : std::make_unique<widget::Widget>();
    if (!root) root = std::make_unique<widget::Widget>();
    state::State state;
    const Theme theme = Theme::light();
    text_render::TextRenderer text;
    text.set_text_scale(theme.text_scale);
    Frame frame{*root, state, theme, text};
    main_context::MainContext glib(sdl.window);
    atspi::Bridge access(sdl.window, program, glib);
    desktop_settings::DesktopSettings desktop(glib);

    auto measure = [&]() -> bool {
        int ww = 0, wh = 0, pw = 0, ph = 0;
        SDL_GetWindowSize(sdl.window, &ww, &wh);
        SDL_GetRendererOutputSize(sdl.renderer, &pw, &ph);
        const double ratio = ww > 0 ? static_cast<double>(pw) / ww : 1.0;
        const bool changed = ww != frame.logical_w || wh != frame.logical_h || ratio != frame.ratio;
        frame.logical_w = ww;
        frame.logical_h = wh;
        frame.ratio = ratio > 0 && std::isfinite(ratio) ? ratio : 1.0;
        return changed;
    };
    measure();
    lay_out(frame);

    launch::PendingOperations operations;
    history::History history;
    closing::Closer closer;
    Scene last_scene;
    std::optional<widget::Title> shown_title;
    bool first = true;
    bool force_draw = true;
    for (;;) {
        const bool busy =
            first || root->needs_animation_frame() || root->needs_redraw() || operations.size() > 0;
        std::vector<SDL_Event> batch;
        SDL_Event e;
        if (glib.wait(&e, busy ? 1 : 50)) batch.push_back(e);
        while (SDL_PollEvent(&e))
            batch.push_back(e);
        glib.pump();
        // Assistive technology hears every key first and may keep it.
        batch = access.route_keys(std::move(batch));
        first = false;
        // One close request a turn, however many events ask for it.
        bool close_asked = false;
        const bool signalled = signals.requested();
        // A second start asked for this window.
        if (instance->raise.take_request()) {
            if (SDL_GetWindowFlags(sdl.window) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(sdl.window);
            SDL_RaiseWindow(sdl.window);
        }

        bool resized = false;
        bool exposed = false;
        for (const SDL_Event &ev : batch) {
            access.window_event(ev);
            if (ev.type == SDL_QUIT ||
                (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_CLOSE))
                close_asked = true;
            if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) resized = true;
            if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_EXPOSED) exposed = true;
        }
        // A new size needs a new layout and picture; a mere expose shows the last picture again.
        if ((resized || exposed) && measure()) {
            lay_out(frame);
            force_draw = true;
        }

        for (const auto &c : sdl_input::convert(batch, frame.ratio)) {
            widget::EventCtx ctx;
            bool consumed = false;
            root->handle_event(c.event, c.modifiers, state, ctx, consumed, frame.ratio);
            if (ctx.redraw_requested) force_draw = true;
            if (auto command = consumed ? std::nullopt : history::command_for_key(c.event, c.modifiers))
                root->show_history_outcome(history.outcome(*root, state, *command));
            if (!consumed && closing::is_quit_key(c.event, c.modifiers)) {
                close_asked = true;
                break;
            }
        }
        // The widget's own edits are one step; a palette command that follows is another.
        history.take_step(*root, state);
        // What the palette left: run it (typed operations may go on for several frames).
        if (launch::serve_palette(*root, app, state, operations, program)) force_draw = true;
        history.take_step(*root, state);
        if (operations.size() > 0 && !operations.poll(*root).empty()) force_draw = true;
        if (access.serve(*root, state.document())) force_draw = true;
        // One undo step for what assistive tools and running operations dispatched.
        history.take_step(*root, state);
        if (const auto reduced = desktop.poll()) {
            root->set_reduced_motion(*reduced);
            force_draw = true;
        }
        root->poll_frame(state);
        // What the frame's poll dispatched (a paste whose clipboard text came) is a step of its own.
        history.take_step(*root, state);
        // A key the widget held behind a paste and let go unconsumed in the frame: served now, in
        // its turn after the keys before it.
        if (auto left = root->take_left_event()) {
            if (auto command = history::command_for_key(left->event, left->modifiers)) {
                root->show_history_outcome(history.outcome(*root, state, *command));
                force_draw = true;
            } else if (closing::is_quit_key(left->event, left->modifiers)) {
                close_asked = true;
            }
        }

        const auto title = root->window_title();
        if (title != shown_title) {
            SDL_SetWindowTitle(sdl.window, title ? title->text.c_str() : program.c_str());
            shown_title = title;
        }

        // An animating widget is painted every frame, whether or not it asked for a redraw.
        if (root->needs_redraw() || force_draw || root->needs_animation_frame()) {
            const bool content_changed = root->needs_redraw() || force_draw;
            last_scene.clear();
            root->paint_with_presence(last_scene, Affine::identity(), text, theme,
                                      presence::PresenceCtx::empty(),
                                      permissions::PermissionContext::permissive());
            root->clear_redraw();
            int pw = 0, ph = 0;
            SDL_GetRendererOutputSize(sdl.renderer, &pw, &ph);
            present(sdl, last_scene, theme, pw, ph, frame.ratio);
            force_draw = false;
            // Assistive technology hears of changes to what is shown, not of animation frames.
            if (content_changed) access.refresh(*root, shown_title ? shown_title->text : program);
        } else if (exposed) {
            int pw = 0, ph = 0;
            SDL_GetRendererOutputSize(sdl.renderer, &pw, &ph);
            present(sdl, last_scene, theme, pw, ph, frame.ratio);
        }

        if (signalled || close_asked) {
            // A signal ends the process whatever the widget answers: the window can go first. A
            // close the user asked for may be answered in the window, so it stays until then.
            if (signalled) SDL_HideWindow(sdl.window);
            const auto status =
                closer.request(*root, state, signalled ? closing::Asker::Signal : closing::Asker::User);
            if (status) {
                SDL_HideWindow(sdl.window);
                SDL_StopTextInput();
                return *status;
            }
            force_draw = true;
        }
    }
}

} // namespace orvu_ui::window_loop
