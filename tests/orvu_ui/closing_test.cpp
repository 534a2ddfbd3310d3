// The shell's side of closing: which key quits, signals that only ask, and the exit status the
// widget's report gives.
#include "platform/orvu_ui/closing.hpp"

#include <gtest/gtest.h>

#include <csignal>

namespace orvu_ui::closing {
namespace {

using event::Key;
using event::Modifiers;
using event::NamedKey;

TEST(Closing, OnlyControlQPressedQuits) {
    const Modifiers ctrl_shift{true, true, false, false};
    const Modifiers ctrl_alt{false, true, true, false};
    Key held_q = Key::character("q");
    held_q.repeat = true;
    struct Case {
        event::Event event;
        Modifiers mods;
        bool quits;
    };
    const std::vector<Case> cases = {
        {Key::character("q"), Modifiers::ctrl(), true},
        {Key::character("Q"), Modifiers::ctrl(), true},
        {Key::character("q", std::nullopt, false), Modifiers::ctrl(), false}, // the release
        {held_q, Modifiers::ctrl(), false},                                   // a held key's repeat
        {Key::character("q"), Modifiers::none(), false},
        {Key::typed("q"), Modifiers::none(), false},
        {Key::character("q"), ctrl_shift, false},
        {Key::character("q"), ctrl_alt, false},
        {Key::character("w"), Modifiers::ctrl(), false},
        {Key::named(NamedKey::Escape), Modifiers::ctrl(), false},
        {event::Focus{false}, Modifiers::ctrl(), false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(is_quit_key(cases[i].event, cases[i].mods), cases[i].quits) << "case " << i;
}

TEST(Closing, SignalsOnlyRecordTheRequestWhileWatched) {
    // SIGHUP comes when the terminal or the session goes away: it closes like the others.
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        const SignalWatch watch;
        EXPECT_FALSE(watch.requested()) << sig;
        std::raise(sig);
        EXPECT_TRUE(watch.requested()) << sig;
    }
}

struct Reporting : widget::Widget {
    widget::CloseReport report;
    std::chrono::milliseconds asked_wait{0};
    widget::CloseReport close_requested(state::State &, std::chrono::milliseconds wait) override {
        asked_wait = wait;
        return report;
    }
};

TEST(Closing, ExitStatusFollowsWhetherChangesWereKept) {
    state::State state;
    Reporting w;
    EXPECT_EQ(finish(w, state, Asker::User), 0);
    EXPECT_EQ(w.asked_wait, std::chrono::milliseconds(5000));
    w.report = {"kept elsewhere", true};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(finish(w, state, Asker::User), 0);
    w.report = {"lost", false};
    EXPECT_EQ(finish(w, state, Asker::Signal), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "kept elsewhere\nlost\n");
    widget::Widget plain;
    EXPECT_EQ(finish(plain, state, Asker::Signal), 0);
}

// A widget that could keep its changes nowhere stays open when the user asked, saying nothing on
// standard error yet; a signal ends the process with its message.
TEST(Closing, OnlyTheUserCanBeAnsweredByAWindowThatStays) {
    state::State state;
    Reporting w;
    w.report = {"lost", false, true};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(finish(w, state, Asker::User), std::nullopt);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(finish(w, state, Asker::Signal), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "lost\n");
}

// A widget that refuses while it has a refusal left to give, taking `takes` of the fake clock for
// each attempt (the wait on its last save).
struct Refusing : widget::Widget {
    clock::Instant &now;
    std::chrono::milliseconds takes;
    int refusals = 1;
    int asked = 0;
    Refusing(clock::Instant &n, std::chrono::milliseconds t) : now(n), takes(t) {}
    widget::CloseReport close_requested(state::State &, std::chrono::milliseconds) override {
        ++asked;
        now += takes;
        if (refusals > 0) {
            --refusals;
            return {"lost", false, true};
        }
        return {std::nullopt, false};
    }
};

// After a refusal, the user's requests count again only once it has stood for a second from the
// end of the attempt, however long that attempt waited; a signal always counts.
TEST(Closing, ARefusalStandsASecondBeforeTheUserCanCloseAgain) {
    using std::chrono::milliseconds;
    struct Step {
        milliseconds after; // since the previous step
        Asker asker;
        int asked;                 // how many times the widget was asked so far
        std::optional<int> status; // what the request answered
    };
    struct Case {
        const char *name;
        milliseconds attempt_takes;
        int refusals;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"a second press 40 ms later is dropped; one after 2 s quits",
         milliseconds(0),
         1,
         {{milliseconds(0), Asker::User, 1, std::nullopt},
          {milliseconds(40), Asker::User, 1, std::nullopt},
          {milliseconds(2000), Asker::User, 2, 1}}},
        {"requests queued during a 5 s attempt are dropped",
         milliseconds(5000),
         1,
         {{milliseconds(0), Asker::User, 1, std::nullopt},
          {milliseconds(1), Asker::User, 1, std::nullopt},
          {milliseconds(900), Asker::User, 1, std::nullopt},
          {milliseconds(100), Asker::User, 2, 1}}},
        {"a signal is never dropped",
         milliseconds(0),
         1,
         {{milliseconds(0), Asker::User, 1, std::nullopt}, {milliseconds(10), Asker::Signal, 2, 1}}},
        {"a new refusal stands a second again",
         milliseconds(0),
         2,
         {{milliseconds(0), Asker::User, 1, std::nullopt},
          {milliseconds(1000), Asker::User, 2, std::nullopt},
          {milliseconds(500), Asker::User, 2, std::nullopt},
          {milliseconds(600), Asker::User, 3, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        state::State state;
        clock::Instant now{};
        Refusing w(now, c.attempt_takes);
        w.refusals = c.refusals;
        Closer closer([&] { return now; });
        ::testing::internal::CaptureStderr();
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step &s = c.steps[i];
            now += s.after;
            EXPECT_EQ(closer.request(w, state, s.asker), s.status) << "step " << i;
            EXPECT_EQ(w.asked, s.asked) << "step " << i;
        }
        ::testing::internal::GetCapturedStderr();
    }
}

} // namespace
} // namespace orvu_ui::closing
