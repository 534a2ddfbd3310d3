// Pastes whose clipboard answers late: where they land, and which presses a read answers.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "platform/orvu_ui/app.hpp"
#include "platform/orvu_ui/history.hpp"
#include "platform/orvu_ui/invocation.hpp"
#include "platform/orvu_ui/text_selection.hpp"
#include "src/actions/constructors.hpp"
#include "src/actions/dispatch.hpp"
#include "src/app/bound_nodes.hpp"
#include "src/app/clipboard.hpp"
#include "src/app/commits.hpp"
#include "src/app/frame_update.hpp"
#include "src/app/late_grid_paste.hpp"
#include "src/app/paste_hold.hpp"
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
        ClipboardText read;
        read.text = std::move(text);
        answer(std::move(read));
    }
    // Answers the oldest read still waiting with `read` (a failure, say).
    void answer(ClipboardText read) {
        std::lock_guard lock(mutex_);
        while (!gates_.empty()) {
            auto gate = gates_.front();
            gates_.pop_front();
            std::lock_guard g(gate->mutex);
            if (gate->interrupted) continue;
            gate->reply = std::move(read);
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
        std::optional<ClipboardText> reply;
        bool interrupted = false;
    };
    class Read final : public PendingRead {
      public:
        explicit Read(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
        ClipboardText wait() override {
            std::unique_lock lock(gate_->mutex);
            gate_->cv.wait(lock, [&] { return gate_->reply || gate_->interrupted; });
            if (!gate_->interrupted) return *gate_->reply;
            ClipboardText read;
            read.failure = "broken off";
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
    // The holder answers the read under way; the frames go on until the paste has landed (and
    // the input held behind it has acted).
    void answer(std::string text) {
        ClipboardText read;
        read.text = std::move(text);
        answer(std::move(read));
    }
    void answer(ClipboardText read) {
        const std::size_t before = unanswered();
        ASSERT_GT(before, 0u);
        const int begun = clipboard->begun();
        clipboard->answer(std::move(read));
        // Landed: one paste fewer waits, or a paste pressed among the keys held behind it began.
        auto landed = [&] { return unanswered() < before || clipboard->begun() > begun; };
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!landed() && std::chrono::steady_clock::now() < give_up) {
            collect_pastes(app, doc(), now);
            release_held_events(app, doc());
            if (!landed()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(landed()) << "the answer never landed";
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
    // Closed by what the keys do not reach (a command the shell runs): the keys after the press
    // wait for the paste, which finds its edit gone.
    commit_open_edit(b.app, b.doc());
    EXPECT_EQ(b.raw("A1"), "a");
    b.send(Key::typed("b"));
    EXPECT_FALSE(b.app.grid.editor) << "the key waits behind the paste";
    b.answer("x");
    EXPECT_EQ(b.app.status.status, kPasteEditClosed);
    // Another edit, opened by the key once the paste was over, is not the one it was meant for.
    ASSERT_TRUE(b.app.grid.editor);
    EXPECT_EQ(b.app.grid.editor_text(), "b");

    // The edit still open gets it, before the key pressed after it.
    b.paste();
    b.send(Key::typed("c"));
    b.answer("x");
    EXPECT_EQ(b.app.grid.editor_text(), "bxc");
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
    // Closed (by the palette the shell opens) and opened again: another opening, not the one the
    // paste was meant for.
    open_command_palette(b.app, b.doc());
    EXPECT_FALSE(b.app.popups.name_box);
    b.app.popups.palette.close();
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

ClipboardText image() {
    ClipboardText read;
    read.not_text = true;
    return read;
}

// Runs steps of a paste's story on the bench: "V" (Control+V), "type TEXT", a named key
// ("Return", "Escape", "Left", "Down"), "undo" (Control+Z), "click A1", "answer TEXT" (the holder
// hands TEXT over to the read under way), "image" (it holds an image).
void run_steps(LateBench &b, const std::vector<std::string> &steps) {
    for (const std::string &step : steps) {
        const auto arg =
            step.find(' ') == std::string::npos ? std::string() : step.substr(step.find(' ') + 1);
        if (step == "V") {
            b.paste();
        } else if (step.starts_with("type ")) {
            for (char ch : arg)
                b.send(Key::typed(std::string(1, ch)));
        } else if (step == "Return") {
            b.key(NamedKey::Enter);
        } else if (step == "Escape") {
            b.key(NamedKey::Escape);
        } else if (step == "Left") {
            b.key(NamedKey::ArrowLeft);
        } else if (step == "Down") {
            b.key(NamedKey::ArrowDown);
        } else if (step == "undo") {
            b.ctrl("z");
        } else if (step.starts_with("click ")) {
            b.click_cell(arg);
        } else if (step.starts_with("answer ")) {
            b.answer(arg);
        } else if (step == "image") {
            b.answer(image());
        } else {
            ADD_FAILURE() << "unknown step " << step;
        }
    }
}

// The keys, text and clicks that come for a cell edit while its paste waits act after the paste
// lands, in the order they came, as if the holder had answered at once.
TEST(PendingPaste, KeysForACellEditWaitBehindItsPasteAndActInOrder) {
    struct Case {
        const char *name;
        std::vector<std::string> steps;
        std::vector<std::pair<const char *, const char *>> cells;
        int reads;
    };
    const Case cases[] = {
        {"text typed after the press comes after the pasted text",
         {"type ab", "V", "type cd", "Return", "answer X"},
         {{"A1", "abXcd"}, {"A2", ""}},
         1},
        {"Return at once commits the pasted text", {"type x", "V", "Return", "answer X"}, {{"A1", "xX"}}, 1},
        {"the caret keys move over the pasted text",
         {"type ab", "V", "Left", "Left", "type cd", "Return", "answer X"},
         {{"A1", "acdbX"}},
         1},
        {"presses in a row make one paste",
         {"type ab", "V", "V", "type cd", "Return", "answer X"},
         {{"A1", "abXcd"}},
         1},
        {"a press after a key is a paste of its own, in its turn",
         {"type ab", "V", "type cd", "V", "type ef", "Return", "answer 1", "answer 2"},
         {{"A1", "ab1cd2ef"}},
         2},
        {"a click on another cell ends the edit after the paste",
         {"type ab", "V", "click C1", "type zz", "Return", "answer X"},
         {{"A1", "abX"}, {"C1", "zz"}},
         1},
        {"the edit's undo takes the paste back",
         {"type ab", "V", "undo", "Return", "answer X"},
         {{"A1", "ab"}},
         1},
        {"a failed read lets the keys act without it",
         {"type ab", "V", "type cd", "Return", "image"},
         {{"A1", "abcd"}},
         1},
        {"Escape cancels the paste, then the edit", {"type ab", "V", "type cd", "Escape"}, {{"A1", ""}}, 1},
        {"Escape after Return: the cell is committed without the paste",
         {"type ab", "V", "Return", "Escape"},
         {{"A1", "ab"}},
         1},
        {"a grid paste holds nothing back; the edit's paste after it does",
         {"V", "Down", "type ab", "V", "type cd", "Return", "answer G", "answer E"},
         {{"A1", "G"}, {"A2", "abEcd"}},
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LateBench b;
        b.select("A1", "A1");
        run_steps(b, c.steps);
        EXPECT_FALSE(b.app.pastes.any());
        EXPECT_TRUE(b.app.held.events.empty());
        EXPECT_EQ(b.clipboard->begun(), c.reads);
        for (const auto &[cell, text] : c.cells)
            EXPECT_EQ(b.raw(cell), text) << cell;
    }
}

// Control+Z held behind the paste, pressed after Return closed the edit, is the workbook's undo:
// it goes to the shell in its turn, and what came after it waits until the shell has served it.
TEST(PendingPaste, AHeldUndoWhoseEditClosedGoesToTheShellInItsTurn) {
    LateBench b;
    run_steps(b, {"type x", "V", "Return", "undo", "type y"});
    b.answer("X");
    EXPECT_EQ(b.raw("A1"), "xX");
    EXPECT_FALSE(b.app.grid.editor) << "the key after the undo waits for the shell";
    const auto left = take_event_for_shell(b.app);
    ASSERT_TRUE(left);
    const auto *key = std::get_if<Key>(&left->event);
    ASSERT_TRUE(key && key->character_text());
    EXPECT_EQ(*key->character_text(), "z");
    EXPECT_EQ(left->modifiers, Modifiers::ctrl());
    release_held_events(b.app, b.doc());
    ASSERT_TRUE(b.app.grid.editor);
    EXPECT_EQ(b.app.grid.editor_text(), "y");
}

// The same for the one-line fields: the palette's query, the name box.
TEST(PendingPaste, KeysForAFieldWaitBehindItsPaste) {
    {
        LateBench b;
        open_command_palette(b.app, b.doc());
        b.paste();
        run_steps(b, {"type ab"});
        EXPECT_EQ(b.app.popups.palette.query(), "");
        b.answer("X");
        EXPECT_EQ(b.app.popups.palette.query(), "Xab");
    }
    {
        LateBench b;
        open_name_box(b.app);
        b.ctrl("a");
        b.paste();
        b.key(NamedKey::Enter);
        EXPECT_TRUE(b.app.popups.name_box) << "Return waits behind the paste";
        b.answer("B7");
        EXPECT_FALSE(b.app.popups.name_box);
        EXPECT_EQ(b.app.grid.selection_reference(), "B7");
        EXPECT_EQ(b.app.status.status, "Went to B7");
    }
}

// Escape while a paste into the palette or the name box waits cancels it and closes the field, as
// Escape does there: a click that follows goes to what lies under it, not to a palette row.
TEST(PendingPaste, EscapeCancelsAFieldsPasteAndClosesTheField) {
    for (const bool palette : {true, false}) {
        SCOPED_TRACE(palette ? "palette" : "name box");
        LateBench b;
        if (palette)
            open_command_palette(b.app, b.doc());
        else
            open_name_box(b.app);
        b.paste();
        EXPECT_TRUE(b.send(Key::named(NamedKey::Escape)));
        EXPECT_FALSE(b.app.pastes.any());
        EXPECT_FALSE(b.app.popups.palette.is_open());
        EXPECT_FALSE(b.app.popups.name_box);
        EXPECT_EQ(b.app.status.status, kPasteCancelled);
        b.click_cell("C3");
        EXPECT_EQ(b.app.grid.selection_reference(), "C3");
        EXPECT_EQ(b.app.status.status, kPasteCancelled);
    }
}

// A close lets the pastes still under way land before the edit is committed, the keys held behind
// them acting in their turn; a paste that cannot land is named for the quit's report.
TEST(PendingPaste, ACloseLetsThePasteLandFirstAndNamesOneThatCannot) {
    auto answer_soon = [](LateBench &b, ClipboardText read) {
        return std::thread([&b, read] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            b.clipboard->answer(read);
        });
    };
    ClipboardText text;
    text.text = "X";
    {
        LateBench b;
        run_steps(b, {"type ab", "V", "type cd"});
        auto holder = answer_soon(b, text);
        EXPECT_EQ(land_pastes_for_close(b.app, b.doc(), orvu_ui::clock::now() + std::chrono::seconds(10)),
                  std::nullopt);
        holder.join();
        EXPECT_EQ(b.app.grid.editor_text(), "abXcd");
    }
    {
        // Into the grid, with a paste of the edit's waiting behind it.
        LateBench b;
        run_steps(b, {"V", "Down", "type ab", "V", "Return"});
        auto holder = std::thread([&] {
            for (const char *answer : {"G", "E"}) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                // The edit's paste is read once the grid's has landed.
                while (b.clipboard->begun() < (*answer == 'G' ? 1 : 2))
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ClipboardText read;
                read.text = answer;
                b.clipboard->answer(read);
            }
        });
        EXPECT_EQ(land_pastes_for_close(b.app, b.doc(), orvu_ui::clock::now() + std::chrono::seconds(10)),
                  std::nullopt);
        holder.join();
        EXPECT_EQ(b.raw("A1"), "G");
        EXPECT_EQ(b.raw("A2"), "abE");
    }
    {
        LateBench b;
        b.select("B2", "C3");
        b.paste();
        auto holder = answer_soon(b, image());
        EXPECT_EQ(
            land_pastes_for_close(b.app, b.doc(), orvu_ui::clock::now() + std::chrono::seconds(10)),
            "The paste at B2:C3 on Sheet1 was not made before the quit: The clipboard holds no text (an "
            "image, perhaps); nothing was pasted");
        holder.join();
    }
    {
        // An undo held behind the paste, pressed once Return closed the edit, is the workbook's:
        // the closing window serves no undo any more, and the report says it was not made.
        LateBench b;
        run_steps(b, {"type ab", "V", "Return", "undo"});
        auto holder = answer_soon(b, text);
        EXPECT_EQ(land_pastes_for_close(b.app, b.doc(), orvu_ui::clock::now() + std::chrono::seconds(10)),
                  "The undo pressed while a paste waited was not made before the quit");
        holder.join();
        EXPECT_EQ(b.raw("A1"), "abX");
        EXPECT_FALSE(take_event_for_shell(b.app));
    }
    {
        // A holder that never answers: the close waits no longer than it is given, and the keys
        // held behind the paste act without it.
        LateBench b;
        run_steps(b, {"type ab", "V", "type cd"});
        EXPECT_EQ(
            land_pastes_for_close(b.app, b.doc(), orvu_ui::clock::now() + std::chrono::milliseconds(50)),
            "The paste into the edit of A1 was not made before the quit: the program holding the "
            "clipboard had not answered");
        EXPECT_FALSE(b.app.pastes.any());
        EXPECT_EQ(b.app.grid.editor_text(), "abcd");
    }
}

// A close lands the grid pastes still waiting one after another, each where its cells are now: the
// first landing ends none of the later pastes' record of the rows deleted since their presses.
TEST(PendingPaste, ACloseLandsAWaitingGridPasteWhereItsCellsMoved) {
    LateBench b;
    b.put({{"C1", "x1"}, {"C2", "x2"}, {"C3", "x3"}, {"C4", "x4"}, {"C5", "x5"}, {"C6", "x6"}});
    b.select("A1", "A1");
    b.paste();
    b.click_cell("C5");
    b.paste();
    ASSERT_EQ(b.unanswered(), 2u);
    ASSERT_TRUE(
        dispatch_action(b.app, b.doc(), actions::DeleteRow{0, b.app.view.sheet_records[0].identity, 1}));
    refresh_from_document(b.app, b.doc());
    auto holder = std::thread([&] {
        for (int n = 1; n <= 2; ++n) {
            while (b.clipboard->begun() < n)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            b.clipboard->answer(n == 1 ? "G" : "p");
        }
    });
    EXPECT_EQ(land_pastes_for_close(b.app, b.doc(), orvu_ui::clock::now() + std::chrono::seconds(10)),
              std::nullopt);
    holder.join();
    EXPECT_EQ(b.raw("A1"), "G");
    EXPECT_EQ(b.raw("C4"), "p");
    EXPECT_EQ(b.raw("C5"), "x6");
}

// Each refused paste says why, also the same refusal twice in a row: the status is told again to
// a screen reader and the pill shows it again.
TEST(PendingPaste, TheSameRefusalTwiceIsToldTwice) {
    struct Where {
        const char *name;
        std::vector<std::string> open;
    };
    for (const Where &where : {Where{"grid", {}}, Where{"cell edit", {"type ab"}}}) {
        SCOPED_TRACE(where.name);
        LateBench b;
        // The frames may save: into a folder of the test's own.
        const auto root =
            std::filesystem::temp_directory_path() / ("plenko_refused_paste_" + std::to_string(::getpid()));
        b.app.persistence.workbook_path = [root] {
            return std::optional<std::filesystem::path>(root / "workbook.automerge");
        };
        run_steps(b, where.open);
        auto t = orvu_ui::clock::now();
        update_frame(b.app, b.doc(), t);
        for (int i = 0; i < 2; ++i) {
            const auto told = b.app.status.messages_shown;
            run_steps(b, {"V", "image"});
            t += std::chrono::seconds(10);
            ASSERT_FALSE(b.app.status.status_bubble.is_visible(t)) << "the pill faded";
            update_frame(b.app, b.doc(), t);
            EXPECT_EQ(b.app.status.status,
                      "The clipboard holds no text (an image, perhaps); nothing was pasted");
            EXPECT_EQ(b.app.status.messages_shown, told + 1) << "press " << i;
            EXPECT_TRUE(b.app.status.status_bubble.is_visible(t)) << "press " << i;
        }
        std::filesystem::remove_all(root);
    }
}

// The window's loop around the application: each frame's dispatches become a step of the undo
// history, and an undo key the application leaves goes to that history.
struct ShellBench : LateBench {
    orvu_ui::history::History history;
    bool shell_ctrl(std::string ch, bool shift = false) {
        history.take_step(app, state);
        Modifiers m = Modifiers::ctrl();
        m.shift = shift;
        const Event event = Key::character(std::move(ch));
        const bool consumed = send(event, m);
        if (auto command = consumed ? std::nullopt : orvu_ui::history::command_for_key(event, m)) {
            app.show_history_outcome(history.outcome(app, state, *command));
            refresh_from_document(app, doc());
        }
        return consumed;
    }
    void land(std::string text) {
        history.take_step(app, state);
        answer(std::move(text));
        history.take_step(app, state);
    }
};

// Control+Z pressed while a paste aimed at the grid waits takes that paste back: nothing older is
// undone, the redo chain stays, and the holder's answer is no longer awaited.
TEST(PendingPaste, UndoWhileAGridPasteWaitsTakesThatPasteBack) {
    ShellBench b;
    b.put({{"C1", "u1"}});
    b.history.take_step(b.app, b.state);
    b.put({{"D1", "d1"}});
    ASSERT_FALSE(b.shell_ctrl("z")); // D1 undone: the redo chain holds one step
    ASSERT_EQ(b.raw("D1"), "");
    ASSERT_EQ(b.raw("C1"), "u1");
    b.history.take_step(b.app, b.state);
    ASSERT_EQ(b.history.undo_count(), 1u);
    ASSERT_EQ(b.history.redo_count(), 1u);

    b.select("C2", "C2");
    b.paste();
    EXPECT_TRUE(b.shell_ctrl("z"));
    EXPECT_EQ(b.app.status.status, kPasteUndone);
    EXPECT_FALSE(b.app.pastes.any());
    EXPECT_EQ(b.raw("C1"), "u1");
    EXPECT_EQ(b.raw("C2"), "");
    EXPECT_EQ(b.history.undo_count(), 1u);
    EXPECT_EQ(b.history.redo_count(), 1u);
    // With nothing waiting, the keys are the workbook's history's again: D1 comes back.
    EXPECT_FALSE(b.shell_ctrl("y"));
    EXPECT_EQ(b.raw("D1"), "d1");

    // Of two pastes waiting, the later goes; the earlier lands.
    b.select("A1", "A1");
    b.paste();
    b.key(NamedKey::ArrowDown);
    b.paste();
    EXPECT_TRUE(b.shell_ctrl("z"));
    b.land("w");
    EXPECT_FALSE(b.app.pastes.any());
    EXPECT_EQ(b.raw("A1"), "w");
    EXPECT_EQ(b.raw("A2"), "");
    EXPECT_EQ(b.clipboard->begun(), 2);

    // The read under way taken back: the paste after it reads next.
    b.select("E1", "E1");
    b.paste();
    b.key(NamedKey::ArrowDown);
    b.paste();
    b.key(NamedKey::ArrowDown);
    b.paste();
    EXPECT_TRUE(b.shell_ctrl("z"));
    EXPECT_TRUE(b.shell_ctrl("z"));
    b.land("e");
    EXPECT_FALSE(b.app.pastes.any());
    EXPECT_EQ(b.raw("E1"), "e");
    EXPECT_EQ(b.raw("E2"), "");
    EXPECT_EQ(b.raw("E3"), "");
}

// Control+Y (or Control+Shift+Z) while a grid paste waits redoes nothing: that paste ends the redo
// chain as it lands, as it would had the clipboard answered at once.
TEST(PendingPaste, RedoWhileAGridPasteWaitsRedoesNothing) {
    for (bool shift_z : {false, true}) {
        SCOPED_TRACE(shift_z ? "Control+Shift+Z" : "Control+Y");
        ShellBench b;
        b.put({{"D1", "d1"}});
        b.shell_ctrl("z");
        b.history.take_step(b.app, b.state);
        ASSERT_EQ(b.history.redo_count(), 1u);
        b.select("C2", "C2");
        b.paste();
        EXPECT_TRUE(shift_z ? b.shell_ctrl("z", true) : b.shell_ctrl("y"));
        EXPECT_EQ(b.app.status.status, kNothingToRedoBeforePaste);
        EXPECT_EQ(b.raw("D1"), "");
        EXPECT_TRUE(b.app.pastes.any());
        b.land("p");
        EXPECT_EQ(b.raw("C2"), "p");
        EXPECT_EQ(b.history.redo_count(), 0u);
        // Undone, the paste alone goes.
        EXPECT_FALSE(b.shell_ctrl("z"));
        EXPECT_EQ(b.raw("C2"), "");
        EXPECT_EQ(b.raw("D1"), "");
    }
}

// In an open cell edit the undo keys are the edit's, also while a grid paste waits.
TEST(PendingPaste, UndoInACellEditLeavesTheGridPasteWaiting) {
    ShellBench b;
    b.select("A1", "A1");
    b.paste();
    b.click_cell("B1");
    b.send(Key::typed("q"));
    ASSERT_TRUE(b.app.grid.editor);
    EXPECT_TRUE(b.shell_ctrl("z"));
    EXPECT_EQ(b.app.grid.editor_text(), "");
    EXPECT_TRUE(b.app.pastes.any());
    b.land("w");
    EXPECT_EQ(b.raw("A1"), "w");
}

// A late grid paste leaves each cell the user changed after the press as the user left it, and
// lands where its cells went when rows or columns were inserted or deleted meanwhile. Each case:
// the cells before, the selection at Control+V, what the user does before the holder answers, the
// answer; then the cells and the status.
TEST(PendingPaste, ALateGridPasteLandsAsItWouldHaveAtThePress) {
    struct Case {
        const char *name;
        std::vector<std::pair<std::string, std::string>> before;
        const char *target;
        std::function<void(LateBench &)> meanwhile;
        const char *answer;
        std::vector<std::pair<std::string, std::string>> after;
        std::string status;
    };
    auto typed = [](const char *cell, const char *text) {
        return [=](LateBench &b) {
            b.click_cell(cell);
            for (const char *c = text; *c; ++c)
                b.send(Key::typed(std::string(1, *c)));
            b.key(NamedKey::Enter);
        };
    };
    auto edit = [](auto action) {
        return [=](LateBench &b) {
            auto a = action;
            a.sheet_id = b.app.view.sheet_records[0].identity;
            ASSERT_TRUE(dispatch_action(b.app, b.doc(), a));
            refresh_from_document(b.app, b.doc());
        };
    };
    using actions::DeleteColumn, actions::DeleteRow, actions::InsertColumn, actions::InsertRow;
    const Case cases[] = {
        {"typed over", {}, "A5", typed("A5", "zz"), "p", {{"A5", "zz"}}, std::string(kPasteCellsChanged)},
        {"cleared",
         {{"A5", "old"}},
         "A5",
         [](LateBench &b) {
             b.click_cell("A5");
             b.key(NamedKey::Delete);
         },
         "p",
         {{"A5", ""}},
         std::string(kPasteCellsChanged)},
        {"one of a block typed over",
         {},
         "A5",
         typed("B6", "u"),
         "p\tq\nr\ts",
         {{"A5", "p"}, {"B5", "q"}, {"A6", "r"}, {"B6", "u"}},
         "Pasted into A5:B6; 1 cell changed meanwhile was kept"},
        {"a cell beside typed",
         {},
         "A5",
         typed("A6", "u"),
         "p",
         {{"A5", "p"}, {"A6", "u"}},
         "Pasted into A5"},
        {"a row inserted above",
         {{"A5", "x5"}},
         "A5",
         edit(InsertRow{0, {}, 1}),
         "p",
         {{"A5", ""}, {"A6", "p"}},
         "Pasted into A6"},
        {"a row deleted above",
         {{"C1", "x1"}, {"C2", "x2"}, {"C3", "x3"}, {"C4", "x4"}, {"C5", "x5"}, {"C6", "x6"}},
         "C5",
         edit(DeleteRow{0, {}, 1}),
         "p",
         {{"C1", "x1"}, {"C2", "x3"}, {"C3", "x4"}, {"C4", "p"}, {"C5", "x6"}, {"C6", ""}},
         "Pasted into C4"},
        {"the typed cell moved by a row deleted after the typing",
         {},
         "A5",
         [&](LateBench &b) {
             typed("A5", "zz")(b);
             edit(DeleteRow{0, {}, 0})(b);
         },
         "p\nq",
         {{"A4", "zz"}, {"A5", "q"}},
         "Pasted into A5; 1 cell changed meanwhile was kept"},
        {"its row deleted",
         {{"A6", "x6"}},
         "A5",
         edit(DeleteRow{0, {}, 4}),
         "p",
         {{"A5", "x6"}},
         std::string(kPasteCellsGone)},
        {"a middle row of a block deleted",
         {},
         "A5",
         edit(DeleteRow{0, {}, 5}),
         "p\nq\nr",
         {{"A5", "p"}, {"A6", "r"}, {"A7", ""}},
         "Pasted into A5:A6; 1 cell in a deleted row or column was left out"},
        {"a column inserted left",
         {},
         "B2",
         edit(InsertColumn{0, {}, 0}),
         "p",
         {{"B2", ""}, {"C2", "p"}},
         "Pasted into C2"},
        {"its column deleted",
         {},
         "B2",
         edit(DeleteColumn{0, {}, 1}),
         "p",
         {{"B2", ""}, {"A2", ""}},
         std::string(kPasteCellsGone)},
        {"a formula's references follow the rows",
         {},
         "B5",
         edit(InsertRow{0, {}, 0}),
         "=A5+A1",
         {{"B6", "=A6+A2"}},
         "Pasted into B6"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LateBench b;
        if (!c.before.empty()) b.put(c.before);
        b.select(c.target, c.target);
        b.paste();
        c.meanwhile(b);
        ASSERT_TRUE(b.app.pastes.any());
        b.answer(c.answer);
        for (const auto &[cell, text] : c.after)
            EXPECT_EQ(b.raw(cell), text) << cell;
        EXPECT_EQ(b.app.status.status, c.status);
    }
}

// Our own copy pasted late: its formulas are shifted to the target, then rewritten as the sheet's
// were; a cut whose paste lands nowhere leaves its source as it was.
TEST(PendingPaste, ALateCopyOfOurOwnFollowsTheRowsToo) {
    LateBench b;
    b.put({{"A1", "=B1"}, {"B1", "3"}});
    b.select("A1", "A1");
    b.ctrl("c");
    b.select("D5", "D5");
    b.paste();
    const std::string sheet = b.app.view.sheet_records[0].identity;
    ASSERT_TRUE(dispatch_action(b.app, b.doc(), actions::InsertRow{0, sheet, 0}));
    refresh_from_document(b.app, b.doc());
    b.answer(b.app.clip->clipboard_text);
    EXPECT_EQ(b.raw("D6"), "=E6");
    EXPECT_EQ(b.raw("D5"), "");

    b.select("A2", "A2");
    b.ctrl("x");
    b.select("F5", "F5");
    b.paste();
    ASSERT_TRUE(dispatch_action(b.app, b.doc(), actions::DeleteColumn{0, sheet, 5}));
    refresh_from_document(b.app, b.doc());
    b.answer(b.app.clip->clipboard_text);
    EXPECT_EQ(b.app.status.status, kPasteCellsGone);
    EXPECT_EQ(b.raw("A2"), "=B2");
    ASSERT_TRUE(b.app.clip);

    // The cut's source typed over meanwhile keeps the new text; the cut lands all the same.
    b.select("F5", "F5");
    b.paste();
    b.click_cell("A2");
    b.send(Key::typed("n"));
    b.key(NamedKey::Enter);
    b.answer(b.app.clip->clipboard_text);
    EXPECT_EQ(b.raw("F5"), "=B2");
    EXPECT_EQ(b.raw("A2"), "n");
    EXPECT_EQ(b.app.status.status, "Pasted into F5; 1 cell changed meanwhile was kept");
}

// A row deleted from the command palette (which the shell runs) moves the target as one deleted by
// the interface does; a command the workbook refused moves nothing.
TEST(PendingPaste, APaletteCommandRunMeanwhileMovesTheTarget) {
    LateBench b;
    b.put({{"C1", "x1"}, {"C2", "x2"}, {"C3", "x3"}, {"C4", "x4"}, {"C5", "x5"}, {"C6", "x6"}});
    orvu_ui::app::App framework;
    actions::register_action_namespace(orvu_ui::app::App::action_registry_mut(framework));
    auto run = [&](const char *cell, const char *command, std::string_view name) {
        settle_palette_command(b.app, b.doc()); // a frame after the Control+V
        b.click_cell(cell);
        open_command_palette(b.app, b.doc());
        for (const char *c = command; *c; ++c)
            b.send(Key::typed(std::string(1, *c)));
        auto &palette = b.app.popups.palette;
        const auto visible = palette.visible_entries();
        for (std::size_t i = 0; i < visible.size() && palette.entries()[visible[i]].name() != name; ++i)
            b.key(NamedKey::ArrowDown);
        b.key(NamedKey::Enter);
        auto invocation = b.app.take_palette_invocation();
        ASSERT_TRUE(invocation);
        ASSERT_EQ(invocation->action.name(), name);
        (void)orvu_ui::launch::run_invocation(b.app, framework, b.state, *invocation, "plenko");
        settle_palette_command(b.app, b.doc());
        refresh_from_document(b.app, b.doc());
    };
    b.select("C5", "C5");
    b.paste();
    run("C2", "delete row", "delete-row-active");
    ASSERT_EQ(b.raw("C4"), "x5");
    b.answer("p");
    EXPECT_EQ(b.raw("C3"), "x4");
    EXPECT_EQ(b.raw("C4"), "p");
    EXPECT_EQ(b.raw("C5"), "x6");

    // Insert row above refused at the sheet's last row: nothing moved.
    b.put({{"A1048576", "edge"}});
    b.select("A5", "A5");
    b.paste();
    run("B3", "insert row above", "insert-row-active");
    EXPECT_EQ(b.raw("A1048576"), "edge");
    b.answer("q");
    EXPECT_EQ(b.raw("A5"), "q");
}
} // namespace
} // namespace plenko::app
