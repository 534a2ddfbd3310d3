// The tree joined to the accessibility bus through ATK's AT-SPI bridge.

#include "platform/orvu_ui/atspi/bridge.hpp"

#include <SDL.h>
#include <atk-bridge.h>
#include <gio/gio.h>

#include "platform/orvu_ui/x11_window.hpp"

namespace orvu_ui::atspi {

namespace {

AccessibleTree *g_tree = nullptr; // the one tree that ATK's root answers with

AtkObject *root_object() {
    return g_tree ? g_tree->application() : nullptr;
}
const gchar *toolkit_name() {
    return "orvu";
}
const gchar *toolkit_version() {
    return "1";
}

// Looks the accessibility bus up with a bounded wait, and hands its address to the bridge: the
// bridge's own lookup waits 25 s for a hung bus and warns on stderr when there is none.
bool probe_a11y_bus(int timeout_ms) {
    if (const char *a = g_getenv("AT_SPI_BUS_ADDRESS"); a && *a) return true;
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    GVariant *reply = g_dbus_connection_call_sync(bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                  "GetAddress", nullptr, G_VARIANT_TYPE("(s)"),
                                                  G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, nullptr);
    g_object_unref(bus);
    if (!reply) return false;
    const char *address = nullptr;
    g_variant_get(reply, "(&s)", &address);
    const bool ok = address && *address;
    if (ok) g_setenv("AT_SPI_BUS_ADDRESS", address, TRUE);
    g_variant_unref(reply);
    return ok;
}

} // namespace

Bridge::Bridge(SDL_Window *window, std::string_view app_id, main_context::MainContext &context)
    : window_(window), context_(context) {
    const char *off = g_getenv("NO_AT_BRIDGE");
    if ((off && *off && std::string_view(off) != "0") || g_tree || !probe_a11y_bus(300)) return;
    const std::string app_name(app_id.substr(app_id.rfind('.') + 1));
    auto tree = std::make_unique<AccessibleTree>(app_name, [window] {
        int x = 0, y = 0;
        SDL_GetWindowPosition(window, &x, &y);
        return std::pair{x, y};
    });
    // The class must stay alive for ATK to keep asking it: the reference is kept for good.
    static AtkUtilClass *util = ATK_UTIL_CLASS(g_type_class_ref(ATK_TYPE_UTIL));
    util->get_root = root_object;
    util->get_toolkit_name = toolkit_name;
    util->get_toolkit_version = toolkit_version;
    keys::install(util);
    g_tree = tree.get();
    // No arguments: given argv, the bridge would parse options of its own (and answer --help).
    if (atk_bridge_adaptor_init(nullptr, nullptr) != 0) {
        g_tree = nullptr;
        return;
    }
    tree_ = std::move(tree);
    keys_.emplace([window](unsigned keysym) { return x11_window::keycode(window, keysym); });
    context_.watch(true);
    started_us_ = g_get_monotonic_time();
    tree_->set_active((SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0);
}

Bridge::~Bridge() {
    if (!tree_) return;
    context_.watch(false);
    atk_bridge_adaptor_cleanup();
    g_tree = nullptr;
    tree_.reset();
}

std::vector<SDL_Event> Bridge::route_keys(std::vector<SDL_Event> batch) {
    if (!keys_) return batch;
    return keys_->route(std::move(batch));
}

void Bridge::window_event(const SDL_Event &e) {
    if (!tree_ || e.type != SDL_WINDOWEVENT) return;
    if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
        tree_->set_active(e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED);
}

bool Bridge::serve(widget::Widget &root, crdt::Document &doc) {
    if (!tree_) return false;
    // The bridge learns which events readers listen for, and the registry learns of the program,
    // through replies that arrive after start: what was told before then went unheard. Once the
    // bus has had a moment, an active window's activation and focus are told again.
    if (!settled_ && g_get_monotonic_time() - started_us_ >= 400'000) {
        settled_ = true;
        tree_->announce_active();
    }
    return tree_->run_activations(root, doc);
}

void Bridge::refresh(const widget::Widget &root, std::string_view title) {
    if (!tree_) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    tree_->refresh(root, title, w, h);
}

} // namespace orvu_ui::atspi
