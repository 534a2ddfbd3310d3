/*
 * Tests the file-chooser request that talks to the desktop portal over the session D-Bus, and the
 * one-slot channel it answers on. The portal tests run only when ORVU_PORTAL_TEST names their
 * mode; otherwise they skip. In fake mode each test waits for the portal name to own a bus name,
 * sends a PickRequest, and polls its receiver the way the interface thread does. It then checks
 * the reply and the last line the fake wrote to FAKE_PORTAL_LOG. The channel test checks capacity
 * and how a closed channel is told apart from an empty one.
 */
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/orvu_ui/portal.hpp"

using namespace orvu_ui::portal;
using namespace std::chrono_literals;

namespace {

// Returns false when the variable is unset and true only when it equals mode exactly.
bool mode_is(const char* mode) {
    const char* m = std::getenv("ORVU_PORTAL_TEST");
    return m && std::string(m) == mode;
}

// Asks the bus daemon whether any connection owns the portal name. A failed connection or call
// counts as no owner, and the reply and the connection are released before returning.
bool portal_on_bus() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        return false;
    GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "NameHasOwner",
                                              g_variant_new("(s)", "org.freedesktop.portal.Desktop"),
                                              G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    gboolean has = FALSE;
    if (r) {
        g_variant_get(r, "(b)", &has);
        g_variant_unref(r);
    }
    g_object_unref(bus);
    return has;
}

// Tries up to 200 times, 25 ms apart, which is about five seconds, then records a fatal failure if
// the portal is still missing.
void wait_for_portal() {
    for (int i = 0; i < 200 && !portal_on_bus(); ++i)
        std::this_thread::sleep_for(25ms);
    ASSERT_TRUE(portal_on_bus());
}

// Polls like the interface thread does, for at most five seconds.
orvu_ui::channel::TryRecv<PickReply> poll(PickReceiver& rx) {
    // Polls 500 times, 10 ms apart. It returns the first result that is not empty, whether a value
    // or closed, and otherwise returns a default TryRecv.
    for (int i = 0; i < 500; ++i) {
        auto r = rx.try_recv();
        if (!r.is_empty())
            return r;
        std::this_thread::sleep_for(10ms);
    }
    return {};
}

// Reads the whole log and keeps only its last line. The result is empty when FAKE_PORTAL_LOG is
// unset or the file has no lines.
std::string last_log_line() {
    const char* path = std::getenv("FAKE_PORTAL_LOG");
    if (!path)
        return {};
    std::ifstream in(path);
    std::string line, last;
    while (std::getline(in, line))
        last = line;
    return last;
}

class PortalFake : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!mode_is("fake"))
            GTEST_SKIP() << "runs under dbus-run-session with the fake portal (CTest orvu_ui.portal_fake)";
        wait_for_portal();
    }
};

} // namespace

TEST_F(PortalFake, OpenReturnsTheChosenLocalPath) {
    // The request adds an "All files" filter after the CSV filter; send returns the receiver the
    // reply arrives on.
    auto rx = PickRequest::open("Import spreadsheet", "Import")
                  .thread_name("plenko-portal-import")
                  .filter({FileFilter("CSV").glob("*.csv")})
                  .all_files()
                  .send();
    auto r = poll(rx);
    ASSERT_EQ(r.status, orvu_ui::channel::RecvStatus::Value);
    ASSERT_EQ(r.value->kind, PickReply::Kind::Path) << r.value->error;
    EXPECT_EQ(r.value->path, std::filesystem::path("/tmp/plenko fake/chosen file.csv"));
    const std::string log = last_log_line();
    EXPECT_NE(log.find("\"method\": \"OpenFile\""), std::string::npos) << log;
    // The logged filters keep the order in which they were added, with CSV first.
    EXPECT_NE(log.find("[\"CSV\", [\"*.csv\"]], [\"All files\", [\"*\"]]"), std::string::npos) << log;
    EXPECT_NE(log.find("\"accept_label\": \"Import\""), std::string::npos) << log;
    // After the one reply the channel is closed.
    EXPECT_EQ(poll(rx).status, orvu_ui::channel::RecvStatus::Closed);
}

TEST_F(PortalFake, SaveSuggestsTheNameAndOffersOnlyItsFilter) {
    auto rx = PickRequest::save("Export spreadsheet", "Export", "Budget.xlsx")
                  .filter({FileFilter("Excel workbook").glob("*.xlsx")})
                  .send();
    auto r = poll(rx);
    ASSERT_EQ(r.status, orvu_ui::channel::RecvStatus::Value);
    EXPECT_EQ(r.value->kind, PickReply::Kind::Path);
    const std::string log = last_log_line();
    EXPECT_NE(log.find("\"method\": \"SaveFile\""), std::string::npos) << log;
    EXPECT_NE(log.find("\"current_name\": \"Budget.xlsx\""), std::string::npos) << log;
    // Without all_files the save request offers only its own filter.
    EXPECT_EQ(log.find("All files"), std::string::npos) << log;
}

TEST_F(PortalFake, CancelErrorRemoteAndVanish) {
    // Each request title here is paired with the reply kind this test expects.
    auto cancel = PickRequest::open("cancel me", "Import").send();
    auto r = poll(cancel);
    ASSERT_EQ(r.status, orvu_ui::channel::RecvStatus::Value);
    EXPECT_EQ(r.value->kind, PickReply::Kind::Cancelled);

    auto error = PickRequest::open("error please", "Import").send();
    r = poll(error);
    ASSERT_EQ(r.status, orvu_ui::channel::RecvStatus::Value);
    EXPECT_EQ(r.value->kind, PickReply::Kind::Error);
    EXPECT_FALSE(r.value->error.empty());

    auto remote = PickRequest::open("remote file", "Import").send();
    r = poll(remote);
    ASSERT_EQ(r.status, orvu_ui::channel::RecvStatus::Value);
    EXPECT_EQ(r.value->kind, PickReply::Kind::Error); // not a local path: never handed on as one

    auto vanish = PickRequest::open("vanish", "Import").send();
    r = poll(vanish);
    EXPECT_EQ(r.status, orvu_ui::channel::RecvStatus::Closed); // closed without a reply
}

TEST(PortalAbsent, NoPortalIsAClearError) {
    if (!mode_is("absent"))
        GTEST_SKIP() << "runs under dbus-run-session without a portal (CTest orvu_ui.portal_absent)";
    auto rx = PickRequest::open("Import spreadsheet", "Import").send();
    auto r = poll(rx);
    ASSERT_EQ(r.status, orvu_ui::channel::RecvStatus::Value);
    ASSERT_EQ(r.value->kind, PickReply::Kind::Error);
    // Without a portal on the bus, the request replies with this exact error instead of never
    // answering.
    EXPECT_EQ(r.value->error, "no desktop file chooser portal is running");
}

TEST(Channel, TellsEmptyFromClosed) {
    auto [tx, rx] = orvu_ui::channel::bounded<int>();
    EXPECT_TRUE(rx.try_recv().is_empty());
    EXPECT_TRUE(tx.try_send(1));
    // The channel holds one value, so a second send fails until the first is received.
    EXPECT_FALSE(tx.try_send(2)); // capacity one
    auto r = rx.try_recv();
    ASSERT_TRUE(r.value.has_value());
    EXPECT_EQ(*r.value, 1);
    EXPECT_TRUE(tx.try_send(3));
    { auto gone = std::move(tx); }
    EXPECT_EQ(*rx.try_recv().value, 3); // a value sent before closing is still delivered
    // Closed is reported only after the buffered value has been taken.
    EXPECT_TRUE(rx.try_recv().is_closed());
}
