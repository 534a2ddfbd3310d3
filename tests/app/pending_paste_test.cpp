// Pastes whose clipboard answers late: where they land, and which presses a read answers.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "platform/orvu_ui/text_selection.hpp"
#include "src/actions/constructors.hpp"
#include "src/app/bound_nodes.hpp"
#include "src/app/clipboard.hpp"
#include "src/app/commits.hpp"
#include "src/app/frame_update.hpp"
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

} // namespace
} // namespace plenko::app
