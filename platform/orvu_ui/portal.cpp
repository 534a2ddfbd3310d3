/*
 * Builds a file-chooser request by chaining calls on temporaries, then runs it on a named worker
 * thread that sends one reply through a channel. The worker's run opens its own main context and a
 * private session-bus connection, subscribes to the Response signal at the request path it
 * predicts from a random token, watches the portal's bus name, calls OpenFile or SaveFile, and
 * spins a loop until the signal arrives or the portal leaves. The two callbacks and run share a
 * Wait, and all three run on the worker thread's context.
 */
#include "platform/orvu_ui/portal.hpp"

#include <gio/gio.h>

#include <optional>
#include <random>

#include "platform/orvu_ui/thread.hpp"

namespace orvu_ui::portal {

// Rvalue-qualified so filters chain on a temporary, as in
// FileFilter("Images").glob("*.png").glob("*.jpg"), each call moving the filter on.
FileFilter FileFilter::glob(std::string pattern) && {
    globs_.push_back(std::move(pattern));
    return std::move(*this);
}

PickRequest PickRequest::open(std::string title, std::string accept_label) {
    PickRequest r;
    r.title_ = std::move(title);
    r.accept_label_ = std::move(accept_label);
    return r;
}

// Builds on open so title and label are set in one place; an empty suggested name is never sent
// (see the current_name option).
PickRequest PickRequest::save(std::string title, std::string accept_label, std::string suggested_name) {
    PickRequest r = open(std::move(title), std::move(accept_label));
    r.save_ = true;
    r.suggested_name_ = std::move(suggested_name);
    return r;
}

PickRequest PickRequest::thread_name(std::string name) && {
    thread_name_ = std::move(name);
    return std::move(*this);
}

PickRequest PickRequest::filter(std::vector<FileFilter> filters) && {
    filters_ = std::move(filters);
    return std::move(*this);
}

PickRequest PickRequest::all_files() && {
    all_files_ = true;
    return std::move(*this);
}

namespace {

constexpr const char* kBusName = "org.freedesktop.portal.Desktop";
constexpr const char* kObjectPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.FileChooser";

// State filled by the callbacks and read by run after the loop stops; results holds its own
// reference and is released at the end of run.
struct Wait {
    GMainLoop* loop = nullptr;
    bool answered = false;
    bool vanished = false;
    guint32 response = 2;
    GVariant* results = nullptr;
};

void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                 gpointer data) {
    auto* w = static_cast<Wait*>(data);
    // A second Response, or one of the wrong shape, is ignored and the loop keeps waiting.
    if (w->answered || !g_variant_is_of_type(params, G_VARIANT_TYPE("(ua{sv})")))
        return;
    w->answered = true;
    // The '@' form stores a new reference to the results dictionary, which run must unref.
    g_variant_get(params, "(u@a{sv})", &w->response, &w->results);
    g_main_loop_quit(w->loop);
}

// Quitting with answered still false makes run return no reply, so the channel closes without a
// value.
void on_vanished(GDBusConnection*, const gchar*, gpointer data) {
    auto* w = static_cast<Wait*>(data);
    w->vanished = true;
    g_main_loop_quit(w->loop);
}

std::string token() {
    std::random_device rd;
    // Two random draws are combined into one 64-bit number and written in decimal after "orvu".
    std::uint64_t v = (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
    return "orvu" + std::to_string(v);
}

// The request object path the portal will use for our sender name and token.
std::string request_path(GDBusConnection* bus, const std::string& handle_token) {
    // For a unique name ":1.42" and token "orvu7" the path becomes
    // /org/freedesktop/portal/desktop/request/1_42/orvu7.
    std::string sender = g_dbus_connection_get_unique_name(bus) ? g_dbus_connection_get_unique_name(bus) : "";
    if (!sender.empty() && sender[0] == ':')
        sender.erase(0, 1);
    for (char& c : sender)
        if (c == '.')
            c = '_';
    return std::string(kObjectPath) + "/request/" + sender + "/" + handle_token;
}

GVariant* filter_variant(const FileFilter& f) {
    // Each glob goes in as a (0, pattern) pair; the patterns builder is ended by g_variant_new and
    // the floating result is taken by the builder it is added to.
    GVariantBuilder patterns;
    g_variant_builder_init(&patterns, G_VARIANT_TYPE("a(us)"));
    for (const auto& g : f.globs())
        g_variant_builder_add(&patterns, "(us)", 0u, g.c_str());
    return g_variant_new("(sa(us))", f.label().c_str(), &patterns);
}

// A plain copy of the request's fields, so the worker thread owns everything it reads.
struct Plan {
    bool save;
    std::string title, accept, suggested;
    std::vector<FileFilter> filters;
    bool all_files;
};

// Takes ownership of err and frees it, so each error is turned into text exactly once.
std::string error_text(GError* err, const char* fallback) {
    std::string s = err && err->message ? err->message : fallback;
    if (err)
        g_error_free(err);
    return s;
}

// None when the portal left the bus without answering.
std::optional<PickReply> run(const Plan& plan) {
    // Pushed as the thread default so the signal subscription, name watch and loop dispatch only
    // on this thread; Cleanup pops and unrefs it on every return, early failures included.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    struct Cleanup {
        GMainContext* c;
        ~Cleanup() {
            g_main_context_pop_thread_default(c);
            g_main_context_unref(c);
        }
    } cleanup{context};

    GError* err = nullptr;
    // A private connection: the shared one belongs to whatever thread made it first.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &err);
    if (!address)
        return PickReply::failed("no session bus for the file chooser: " + error_text(err, "unknown error"));
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address, static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &err);
    g_free(address);
    if (!bus)
        return PickReply::failed("cannot connect to the session bus: " + error_text(err, "unknown error"));
    // Without this, the connection closing would end the whole process.
    g_dbus_connection_set_exit_on_close(bus, FALSE);

    const std::string handle_token = token();
    const std::string path = request_path(bus, handle_token);
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    Wait wait{loop};
    // Subscribed before the call, so that a fast answer is not missed.
    const guint sub = g_dbus_connection_signal_subscribe(bus, nullptr, "org.freedesktop.portal.Request", "Response",
                                                         path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                         on_response, &wait, nullptr);

    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(handle_token.c_str()));
    g_variant_builder_add(&options, "{sv}", "accept_label", g_variant_new_string(plan.accept.c_str()));
    g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(TRUE));
    if (plan.save && !plan.suggested.empty())
        g_variant_builder_add(&options, "{sv}", "current_name", g_variant_new_string(plan.suggested.c_str()));
    // Copied so "All files" can be appended without touching the plan; the front filter becomes
    // current_filter, so with only all_files set, "All files" is preselected.
    std::vector<FileFilter> filters = plan.filters;
    if (plan.all_files)
        filters.push_back(FileFilter("All files").glob("*"));
    if (!filters.empty()) {
        GVariantBuilder fb;
        g_variant_builder_init(&fb, G_VARIANT_TYPE("a(sa(us))"));
        for (const auto& f : filters)
            g_variant_builder_add_value(&fb, filter_variant(f));
        g_variant_builder_add(&options, "{sv}", "filters", g_variant_builder_end(&fb));
        g_variant_builder_add(&options, "{sv}", "current_filter", filter_variant(filters.front()));
    }

    // Set up before the call so a portal that leaves while its dialog is open still ends the wait.
    const guint watch = g_bus_watch_name_on_connection(bus, kBusName, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                                                       on_vanished, &wait, nullptr);
    // have_reply stays false only when the loop ended by the portal vanishing.
    PickReply reply = PickReply::cancelled();
    bool have_reply = false;
    // The call returns once the portal hands back a request handle; the user's choice comes later
    // in the Response signal. With auto-start off, a missing portal shows up as one of the two
    // name errors tested below.
    GVariant* result = g_dbus_connection_call_sync(
        bus, kBusName, kObjectPath, kInterface, plan.save ? "SaveFile" : "OpenFile",
        g_variant_new("(ssa{sv})", "", plan.title.c_str(), &options), G_VARIANT_TYPE("(o)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, &err);
    if (!result) {
        const bool missing = err && (g_error_matches(err, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                                     g_error_matches(err, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER));
        const std::string text = error_text(err, "unknown error");
        reply = PickReply::failed(missing ? "no desktop file chooser portal is running" : "file chooser failed: " + text);
        have_reply = true;
    } else {
        // The returned handle is dropped: the subscription already listens on the predicted path.
        g_variant_unref(result);
        // The Response signal, or the portal leaving the bus.
        if (!wait.answered && !wait.vanished)
            g_main_loop_run(loop);
        if (wait.answered) {
            have_reply = true;
            // 0 is a chosen file, 1 a cancel, and anything else ends as an error.
            if (wait.response == 0) {
                GVariant* uris = wait.results ? g_variant_lookup_value(wait.results, "uris", G_VARIANT_TYPE("as"))
                                              : nullptr;
                const gchar* first = nullptr;
                if (uris && g_variant_n_children(uris) > 0)
                    g_variant_get_child(uris, 0, "&s", &first);
                // Only the first URI is used; a URI that is not a local file gives no filename and
                // so the "not a local file" error.
                gchar* filename = first ? g_filename_from_uri(first, nullptr, nullptr) : nullptr;
                if (filename)
                    reply = PickReply::chosen(std::filesystem::path(filename));
                else
                    reply = PickReply::failed(first ? "the file chooser returned a location that is not a local file"
                                                    : "the file chooser returned no file");
                g_free(filename);
                if (uris)
                    g_variant_unref(uris);
            } else if (wait.response == 1) {
                reply = PickReply::cancelled();
            } else {
                reply = PickReply::failed("the file chooser ended the request");
            }
        }
    }
    // Released whatever the response was, since on_response took a reference whenever it answered.
    if (wait.results)
        g_variant_unref(wait.results);
    // Subscriptions are removed before the loop is dropped and the connection closed, so no
    // callback can reach the Wait after run returns.
    g_bus_unwatch_name(watch);
    g_dbus_connection_signal_unsubscribe(bus, sub);
    g_main_loop_unref(loop);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    // Let pending callbacks of this context run their destroy notifications.
    while (g_main_context_iteration(context, FALSE)) {
    }
    if (!have_reply)
        return std::nullopt;
    return reply;
}

} // namespace

PickReceiver PickRequest::send() && {
    // Kept in a shared pointer so the lambda can be copied; resetting it on the worker closes the
    // sending side once the thread is done.
    auto [tx, rx] = channel::bounded<PickReply>();
    Plan plan{save_, title_, accept_label_, suggested_name_, filters_, all_files_};
    auto sender = std::make_shared<channel::Sender<PickReply>>(std::move(tx));
    const bool started = thread::spawn_named(thread_name_, [plan = std::move(plan), sender]() mutable {
        // Without a reply (the portal went away) the channel just closes.
        if (auto reply = run(plan))
            sender->try_send(std::move(*reply));
        sender.reset();
    });
    // When the thread could not start the error is sent from here, so the caller still gets one
    // reply.
    if (!started)
        sender->try_send(PickReply::failed("cannot start the file chooser thread"));
    return std::move(rx);
}

} // namespace orvu_ui::portal
