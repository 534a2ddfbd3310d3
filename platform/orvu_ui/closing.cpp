#include "platform/orvu_ui/closing.hpp"

#include <csignal>
#include <iostream>
#include <utility>

namespace orvu_ui::closing {

namespace {

// Written by the handler, read by the loop: a lock-free flag is all a handler may touch.
volatile std::sig_atomic_t g_close_requested = 0;
struct sigaction g_old_term {};
struct sigaction g_old_int {};
struct sigaction g_old_hup {};

extern "C" void record_close_request(int) { g_close_requested = 1; }

} // namespace

SignalWatch::SignalWatch() {
    g_close_requested = 0;
    struct sigaction sa {};
    sa.sa_handler = record_close_request;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, &g_old_term);
    sigaction(SIGINT, &sa, &g_old_int);
    sigaction(SIGHUP, &sa, &g_old_hup);
}

SignalWatch::~SignalWatch() {
    sigaction(SIGTERM, &g_old_term, nullptr);
    sigaction(SIGINT, &g_old_int, nullptr);
    sigaction(SIGHUP, &g_old_hup, nullptr);
}

bool SignalWatch::requested() const { return g_close_requested != 0; }

bool is_quit_key(const event::Event& event, event::Modifiers modifiers) {
    const auto* key = std::get_if<event::Key>(&event);
    // A held key's repeats are no new request: a window that stayed open to say why is not
    // closed by the same press.
    if (!key || !key->pressed || key->repeat || !modifiers.control || modifiers.alt || modifiers.shift ||
        modifiers.super)
        return false;
    const std::string* ch = key->character_text();
    return ch && (*ch == "q" || *ch == "Q");
}

std::optional<int> finish(widget::Widget& root, state::State& state, Asker asker,
                          std::chrono::milliseconds wait) {
    const widget::CloseReport report = root.close_requested(state, wait);
    if (report.stay_open && asker == Asker::User)
        return std::nullopt;
    if (report.message)
        std::cerr << *report.message << '\n';
    return report.kept ? 0 : 1;
}

Closer::Closer(Clock now, std::chrono::milliseconds wait) : now_(std::move(now)), wait_(wait) {}

std::optional<int> Closer::request(widget::Widget &root, state::State &state, Asker asker) {
    if (asker == Asker::User && refused_at_ && now_() - *refused_at_ < kRefusalStands) return std::nullopt;
    auto status = finish(root, state, asker, wait_);
    // Taken after the attempt, which may have waited: whatever was asked meanwhile is dropped too.
    if (!status) refused_at_ = now_();
    return status;
}

} // namespace orvu_ui::closing
