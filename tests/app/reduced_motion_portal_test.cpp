#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/orvu_ui/desktop_settings.hpp"
#include "src/app/plenko_app.hpp"

// The desktop's animation preference, read from the (fake) Settings portal, switches the status
// pill's animation frames off and on again.
namespace plenko::app {
namespace {

using orvu_ui::desktop_settings::DesktopSettings;

// The loop's part: pump the main context, then ask.
std::optional<bool> poll_for(orvu_ui::main_context::MainContext &context, DesktopSettings &settings,
                             std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        context.pump();
        if (auto v = settings.poll()) return v;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

void call(GDBusConnection *bus, const char *dest, const char *iface, const char *method, GVariant *args) {
    GError *error = nullptr;
    GVariant *r = g_dbus_connection_call_sync(bus, dest, "/org/freedesktop/portal/desktop", iface, method,
                                              args, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    ASSERT_TRUE(r) << error->message;
    g_variant_unref(r);
}

TEST(ReducedMotionPortal, DesktopSettingDrivesAnimationFrames) {
    const char *mode = std::getenv("ORVU_PORTAL_TEST");
    if (!mode || std::string(mode) != "fake")
        GTEST_SKIP() << "runs under dbus-run-session with the fake portal (CTest app.reduced_motion_portal)";
    PlenkoApp app;
    app.status.status = "Changes saved";
    app.status.status_bubble.poke(orvu_ui::clock::now());
    ASSERT_TRUE(app.needs_animation_frame());

    // The portal starts with animations off: reduced motion, no animation frames.
    orvu_ui::main_context::MainContext context;
    DesktopSettings settings(context);
    const auto first = poll_for(context, settings, std::chrono::seconds(5));
    ASSERT_EQ(first, true);
    app.set_reduced_motion(*first);
    EXPECT_FALSE(app.needs_animation_frame());

    // Only the portal's own signal counts: the same signal from another sender is ignored.
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_TRUE(bus);
    g_dbus_connection_emit_signal(bus, nullptr, "/org/freedesktop/portal/desktop",
                                  "org.freedesktop.portal.Settings", "SettingChanged",
                                  g_variant_new("(ssv)", "org.gnome.desktop.interface", "enable-animations",
                                                g_variant_new_boolean(TRUE)),
                                  nullptr);
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    EXPECT_EQ(poll_for(context, settings, std::chrono::milliseconds(300)), std::nullopt);

    // Another namespace's key of the same name changes nothing; the desktop's own change turns
    // animations back on.
    call(bus, "org.freedesktop.portal.Desktop", "org.plenko.test.FakePortal", "SetSetting",
         g_variant_new("(ssv)", "org.other.interface", "enable-animations", g_variant_new_boolean(TRUE)));
    EXPECT_EQ(poll_for(context, settings, std::chrono::milliseconds(300)), std::nullopt);
    call(bus, "org.freedesktop.portal.Desktop", "org.plenko.test.FakePortal", "SetSetting",
         g_variant_new("(ssv)", "org.gnome.desktop.interface", "enable-animations",
                       g_variant_new_boolean(TRUE)));
    const auto second = poll_for(context, settings, std::chrono::seconds(5));
    ASSERT_EQ(second, false);
    app.set_reduced_motion(*second);
    app.status.status_bubble.poke(orvu_ui::clock::now());
    EXPECT_TRUE(app.needs_animation_frame());
    g_object_unref(bus);
}

} // namespace
} // namespace plenko::app
