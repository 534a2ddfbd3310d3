// Pastes whose clipboard answers late: where they land, and which presses a read answers.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/orvu_ui/text_selection.hpp"
#include "src/actions/constructors.hpp"
#include "src/app/bound_nodes.hpp"
#include "src/app/clipboard.hpp"
#include "src/app/commits.hpp"
#include "src/app/pending_paste.hpp"
#include "src/app/selection_commands.hpp"
#include "src/doc/sheet_ops.hpp"
#include "tests/app/app_bench.hpp"

namespace plenko::app {
namespace {

using namespace orvu_ui::text_selection;
using namespace orvu_ui::event;
using testing::Bench;

// A clipboard held by a program that answers only when the test says so, one read at a time.
class LateClipboard final : public ClipboardBackend {
  public:
    void set_text(std::string_view) override {}
    ClipboardText text(std::size_t) override { return {}; }
    ReadStart begin_read(std::size_t) override {
        auto gate = std::make_shared<Gate>();
        std::lock_guard lock(mutex_);
        gates_.push_back(gate);
        ++begun_;
        return std::make_unique<Read>(gate);
    }

    // Answers the oldest read still waiting with `text`.
    void answer(std::string text) {
        std::lock_guard lock(mutex_);
        while (!gates_.empty()) {
            auto gate = gates_.front();
            gates_.pop_front();
            std::lock_guard g(gate->mutex);
            if (gate->interrupted) continue;
            gate->text = std::move(text);
            gate->cv.notify_all();
            return;
        }
        ADD_FAILURE() << "no read waits for an answer";
    }
    int begun() {
        std::lock_guard lock(mutex_);
        return begun_;
    }

  private:
    struct Gate {
        std::mutex mutex;
        std::condition_variable cv;
        std::optional<std::string> text;
        bool interrupted = false;
    };
    class Read final : public PendingRead {
      public:
        explicit Read(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
        ClipboardText wait() override {
            std::unique_lock lock(gate_->mutex);
            gate_->cv.wait(lock, [&] { return gate_->text || gate_->interrupted; });
            ClipboardText read;
            if (gate_->interrupted)
                read.failure = "broken off";
            else
                read.text = gate_->text;
            return read;
        }
        void interrupt() override {
            std::lock_guard lock(gate_->mutex);
            gate_->interrupted = true;
            gate_->cv.notify_all();
        }

      private:
        std::shared_ptr<Gate> gate_;
    };

    std::mutex mutex_;
    std::deque<std::shared_ptr<Gate>> gates_;
    int begun_ = 0;
};

struct LateBench : Bench {
    std::shared_ptr<LateClipboard> clipboard = std::make_shared<LateClipboard>();
    LateBench() { install_clipboard_backend(clipboard); }
    ~LateBench() {
        cancel_pastes(app);
        install_clipboard_backend(nullptr);
    }

    std::size_t unanswered() const { return (app.pastes.reading ? 1 : 0) + app.pastes.waiting.size(); }
    // The holder answers the read under way; the frames go on until the paste has landed.
    void answer(std::string text) {
        const std::size_t before = unanswered();
        ASSERT_GT(before, 0u);
        clipboard->answer(std::move(text));
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (unanswered() == before && std::chrono::steady_clock::now() < give_up) {
            collect_pastes(app, doc(), now);
            if (unanswered() == before) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_LT(unanswered(), before) << "the answer never landed";
    }
    void paste() { ctrl("v"); }
};

// Each step an event, or "answer" (the holder hands "w" over to the read under way); then the
// reads begun and the cells that got "w".
TEST(PendingPaste, OnlyAnUnbrokenRunOfPressesIsAnsweredByTheReadUnderWay) {
    struct Case {
        const char *name;
        std::vector<std::string> steps;
        int reads;
        std::vector<const char *> pasted;
    };
    const Case cases[] = {
        {"twenty presses in a row", std::vector<std::string>(20, "V"), 1, {"A1"}},
        {"presses with the paste keys released and Control pressed again between",
         {"V", "v up", "ctrl up", "ctrl", "V", "shift", "V"},
         1,
         {"A1"}},
        {"a pointer move or a wheel turn between", {"V", "move", "V", "wheel", "V"}, 1, {"A1"}},
        {"an arrow between: each paste lands at its own cell, however slow the holder",
         {"V", "Down", "V", "Down", "V"},
         3,
         {"A1", "A2", "A3"}},
        {"presses after the arrow join the second paste", {"V", "V", "Down", "V", "V", "V"}, 2, {"A1", "A2"}},
        {"a click between", {"V", "click C1", "V"}, 2, {"A1", "C1"}},
        {"a read over before the next press", {"V", "answer", "V"}, 2, {"A1"}},
        {"Control+A between (a key press of its own)", {"V", "ctrl a", "V"}, 2, {"A1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LateBench b;
        b.select("A1", "A1");
        for (const std::string &step : c.steps) {
            if (step == "V") {
                b.paste();
            } else if (step == "v up") {
                b.send(Key::character("v", std::nullopt, false), Modifiers::ctrl());
            } else if (step == "ctrl up") {
                b.send(Key::named(NamedKey::Control, false));
            } else if (step == "ctrl") {
                b.send(Key::named(NamedKey::Control), Modifiers::ctrl());
            } else if (step == "shift") {
                b.send(Key::named(NamedKey::Shift), Modifiers{true, true, false, false});
            } else if (step == "move") {
                b.move(300, 300);
            } else if (step == "wheel") {
                b.send(Wheel{LineDelta{0, -1}});
            } else if (step == "Down") {
                b.key(NamedKey::ArrowDown);
            } else if (step == "click C1") {
                b.click_cell("C1");
            } else if (step == "ctrl a") {
                b.ctrl("a");
                b.select("A1", "A1");
            } else if (step == "answer") {
                b.answer("w");
            }
        }
        while (b.unanswered() > 0)
            b.answer("w");
        EXPECT_EQ(b.clipboard->begun(), c.reads);
        for (const char *cell : c.pasted)
            EXPECT_EQ(b.raw(cell), "w") << cell;
        int cells = 0;
        for (const char *cell : {"A1", "A2", "A3", "A4", "B1", "C1"})
            cells += b.raw(cell) == "w";
        EXPECT_EQ(cells, static_cast<int>(c.pasted.size()));
    }
}

TEST(PendingPaste, AGridPasteLandsAtTheCellsSelectedAtThePress) {
    LateBench b;
    b.select("A5", "A5");
    b.paste();
    EXPECT_EQ(b.raw("A5"), "") << "nothing lands before the holder answers";
    // The user goes on meanwhile: to C1, typing there.
    b.click_cell("C1");
    b.send(Key::typed("o"));
    b.send(Key::typed("k"));
    b.key(NamedKey::Enter);
    EXPECT_EQ(b.raw("C1"), "ok");
    b.answer("late");
    EXPECT_EQ(b.raw("A5"), "late");
    EXPECT_EQ(b.raw("C1"), "ok");
    EXPECT_EQ(b.app.status.status, "Pasted into A5");
    // The selection stays where the user took it.
    EXPECT_EQ(b.app.grid.selection_reference(), "C2");

    // Unmoved, the pasted cells are selected as by a paste answered at once.
    b.select("B2", "B2");
    b.paste();
    b.answer("a\tb");
    EXPECT_EQ(b.app.grid.selection_reference(), "B2:C2");
}

TEST(PendingPaste, APasteAimedAtASheetThatIsGoneLandsNowhere) {
    LateBench b;
    add_sheet(b.app, b.doc());
    ASSERT_EQ(b.app.view.active_sheet, 1u);
    b.select("B2", "B2");
    b.paste();
    ASSERT_TRUE(doc::delete_sheet(b.doc(), 1));
    refresh_from_document(b.app, b.doc());
    b.answer("x");
    EXPECT_EQ(b.app.status.status, kPasteSheetGone);
    EXPECT_EQ(b.raw("B2", 0), "");

    // A sheet still there but no longer shown gets its paste; the shown one is left alone.
    add_sheet(b.app, b.doc());
    b.select("C3", "C3");
    b.paste();
    activate_sheet(b.app, b.doc(), 0);
    b.select("A1", "A1");
    b.answer("there");
    EXPECT_EQ(b.raw("C3", 1), "there");
    EXPECT_EQ(b.raw("C3", 0), "");
    EXPECT_EQ(b.app.status.status, "Pasted into C3");
    EXPECT_EQ(b.app.grid.selection_reference(), "A1");
}

TEST(PendingPaste, APasteAimedAtACellEditLandsOnlyInThatEdit) {
    LateBench b;
    b.select("A1", "A1");
    b.send(Key::typed("a"));
    ASSERT_TRUE(b.app.grid.editor);
    b.paste();
    b.key(NamedKey::Enter);
    EXPECT_EQ(b.raw("A1"), "a");
    // Another edit opened meanwhile is not the one the paste was meant for.
    b.send(Key::typed("b"));
    ASSERT_TRUE(b.app.grid.editor);
    b.answer("x");
    EXPECT_EQ(b.app.status.status, kPasteEditClosed);
    EXPECT_EQ(b.app.grid.editor_text(), "b");

    // The edit still open gets it, where its caret is then.
    b.paste();
    b.send(Key::typed("c"));
    b.answer("x");
    EXPECT_EQ(b.app.grid.editor_text(), "bcx");
}

TEST(PendingPaste, EscapeOrACopyCancelsTheReadUnderWay) {
    LateBench b;
    b.select("A1", "A1");
    b.paste();
    b.paste();
    EXPECT_TRUE(b.send(Key::named(NamedKey::Escape)));
    EXPECT_EQ(b.app.status.status, kPasteCancelled);
    EXPECT_FALSE(b.app.pastes.any());
    // The next press reads anew.
    b.paste();
    EXPECT_EQ(b.clipboard->begun(), 2);
    b.ctrl("c");
    EXPECT_FALSE(b.app.pastes.any());
    EXPECT_EQ(b.app.status.status, "Copied A1");
    EXPECT_EQ(b.raw("A1"), "");
}

TEST(PendingPaste, TheStatusSaysTheClipboardIsBeingReadAfterAMoment) {
    LateBench b;
    b.paste();
    collect_pastes(b.app, b.doc(), b.app.pastes.reads.started() + std::chrono::milliseconds(100));
    EXPECT_NE(b.app.status.status, kReadingClipboard);
    collect_pastes(b.app, b.doc(), b.app.pastes.reads.started() + kReadingNoticeAfter);
    EXPECT_EQ(b.app.status.status, kReadingClipboard);
    b.answer("x");
    EXPECT_EQ(b.app.status.status, "Pasted into A1");

    // A paste into an edit says nothing of itself: the notice goes, the status before it is back.
    b.send(Key::typed("e"));
    b.app.status.status = "before";
    b.paste();
    collect_pastes(b.app, b.doc(), b.app.pastes.reads.started() + kReadingNoticeAfter);
    EXPECT_EQ(b.app.status.status, kReadingClipboard);
    b.answer("x");
    EXPECT_EQ(b.app.grid.editor_text(), "ex");
    EXPECT_EQ(b.app.status.status, "before");
}

TEST(PendingPaste, APasteAimedAtAFieldLandsOnlyInThatOpeningOfIt) {
    LateBench b;
    open_name_box(b.app);
    b.ctrl("a");
    b.paste();
    // Closed and opened again: another opening, not the one the paste was meant for.
    b.click_cell("D4");
    EXPECT_FALSE(b.app.popups.name_box);
    open_name_box(b.app);
    b.answer("B7");
    EXPECT_EQ(b.app.status.status, kPasteFieldClosed);
    EXPECT_EQ(b.app.popups.name_box->text(), "A1");

    b.ctrl("a");
    b.paste();
    b.answer("C9");
    EXPECT_EQ(b.app.popups.name_box->text(), "C9");
    b.key(NamedKey::Escape);

    // The palette's query gets it while that palette stays open.
    open_command_palette(b.app, b.doc());
    b.paste();
    b.answer("sheet");
    EXPECT_EQ(b.app.popups.palette.query(), "sheet");
}

// An argument prompt opened from a card is another opening than the one before it, though no
// Control+K came between.
TEST(PendingPaste, APasteAimedAtAnArgumentPromptLandsNotInTheNextPromptOpenedFromACard) {
    LateBench b;
    const std::string sheet = b.app.view.sheet_records[0].identity;
    ASSERT_TRUE(
        dispatch_action(b.app, b.doc(), actions::new_chart_action(0, sheet, "Spend", false, 1, 1, 3, 5)));
    ASSERT_TRUE(
        dispatch_action(b.app, b.doc(), actions::new_comment_action(0, sheet, 2, 3, 2, 3, "You", "Check")));
    refresh_from_document(b.app, b.doc());
    run_annotation_command(b.app, b.doc(), PromptChartEdit{b.app.view.charts[0].id});
    ASSERT_TRUE(b.app.popups.palette.is_prompting());
    b.paste();
    b.app.popups.palette.close();
    run_annotation_command(b.app, b.doc(), PromptCommentEdit{b.app.view.comments[0].id});
    ASSERT_TRUE(b.app.popups.palette.is_prompting());
    b.answer("pasted");
    EXPECT_EQ(b.app.status.status, kPasteFieldClosed);
    EXPECT_EQ(b.app.popups.palette.prompt_view()->text, "Check");
}

// A holder that answers within a moment has its paste land before the next key acts, as if the
// answer had been at hand: the keys mean what they meant, however fast they come.
TEST(PendingPaste, AQuickAnswerLandsBeforeTheNextKey) {
    LateBench b;
    b.select("A1", "A1");
    b.now = orvu_ui::clock::now();
    b.paste();
    std::thread holder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        b.clipboard->answer("quick");
    });
    b.key(NamedKey::ArrowDown);
    holder.join();
    EXPECT_EQ(b.raw("A1"), "quick");
    EXPECT_EQ(b.app.grid.selection_reference(), "A2");
}

} // namespace
} // namespace plenko::app
