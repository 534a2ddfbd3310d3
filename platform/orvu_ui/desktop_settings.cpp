#include "platform/orvu_ui/desktop_settings.hpp"

#include <gio/gio.h>

#include <string_view>

namespace orvu_ui::desktop_settings {

namespace {

constexpr const char *kBusName = "org.freedesktop.portal.Desktop";
constexpr const char *kObjectPath = "/org/freedesktop/portal/desktop";
constexpr const char *kInterface = "org.freedesktop.portal.Settings";
constexpr const char *kNamespace = "org.gnome.desktop.interface";
constexpr std::string_view kAnimationsKey = "enable-animations";

// What the answers leave for poll. Shared with the callbacks, which GDBus may still run after
// the settings object is gone.
struct Inbox {
    std::optional<bool> reduced_motion;
    bool change_seen = false;
};
using InboxRef = std::shared_ptr<Inbox>;

// The portal wraps values in variants (Read even in two): unwrap down to the boolean.
std::optional<bool> as_boolean(GVariant *value) {
    GVariant *v = g_variant_ref(value);
    while (g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) {
        GVariant *inner = g_variant_get_variant(v);
        g_variant_unref(v);
        v = inner;
    }
    std::optional<bool> out;
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_BOOLEAN)) out = g_variant_get_boolean(v) != FALSE;
    g_variant_unref(v);
    return out;
}

void on_read(GObject *source, GAsyncResult *result, gpointer data) {
    const std::unique_ptr<InboxRef> inbox(static_cast<InboxRef *>(data));
    GVariant *reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
    if (!reply) return; // no portal, no such setting, or cancelled: motion stays as it is
    GVariant *value = nullptr;
    g_variant_get(reply, "(v)", &value);
    // A change signalled in the meantime is newer than this answer.
    if (const auto enabled = as_boolean(value); enabled && !(*inbox)->change_seen)
        (*inbox)->reduced_motion = !*enabled;
    g_variant_unref(value);
    g_variant_unref(reply);
}

void on_changed(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *,
                GVariant *params, gpointer data) {
    Inbox &inbox = **static_cast<InboxRef *>(data);
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(ssv)"))) return;
    const gchar *ns = nullptr;
    const gchar *key = nullptr;
    GVariant *value = nullptr;
    g_variant_get(params, "(&s&sv)", &ns, &key, &value);
    if (std::string_view(ns) == kNamespace && key == kAnimationsKey) {
        if (const auto enabled = as_boolean(value)) {
            inbox.reduced_motion = !*enabled;
            inbox.change_seen = true;
        }
    }
    g_variant_unref(value);
}

void drop_inbox(gpointer data) {
    delete static_cast<InboxRef *>(data);
}

} // namespace

struct DesktopSettings::Impl {
    GCancellable *cancellable = g_cancellable_new();
    GDBusConnection *bus = nullptr;
    guint subscription = 0;
    InboxRef inbox = std::make_shared<Inbox>();
    std::optional<bool> reported;
};

DesktopSettings::DesktopSettings(main_context::MainContext &) : impl_(std::make_unique<Impl>()) {
    Impl &m = *impl_;
    // Answers and signals go to the default main context, which the loop's service pumps.
    m.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (m.bus) {
        // Only the portal's own signals count (the bus checks the sender).
        m.subscription = g_dbus_connection_signal_subscribe(m.bus, kBusName, kInterface, "SettingChanged",
                                                            kObjectPath, kNamespace, G_DBUS_SIGNAL_FLAGS_NONE,
                                                            on_changed, new InboxRef(m.inbox), drop_inbox);
        // Read, not ReadOne: older portals have only Read, and newer ones keep it.
        g_dbus_connection_call(m.bus, kBusName, kObjectPath, kInterface, "Read",
                               g_variant_new("(ss)", kNamespace, std::string(kAnimationsKey).c_str()),
                               G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 5000, m.cancellable, on_read,
                               new InboxRef(m.inbox));
    }
}

DesktopSettings::~DesktopSettings() {
    Impl &m = *impl_;
    g_cancellable_cancel(m.cancellable);
    if (m.subscription) g_dbus_connection_signal_unsubscribe(m.bus, m.subscription);
    // The cancelled read still answers (through the context): let it, so nothing it holds is left.
    for (int n = 0; n < 256 && g_main_context_iteration(nullptr, FALSE); ++n) {
    }
    if (m.bus) g_object_unref(m.bus);
    g_object_unref(m.cancellable);
}

std::optional<bool> DesktopSettings::poll() {
    Impl &m = *impl_;
    if (!m.bus) return std::nullopt;
    const std::optional<bool> now = m.inbox->reduced_motion;
    if (!now || now == m.reported) return std::nullopt;
    m.reported = now;
    return now;
}

} // namespace orvu_ui::desktop_settings
