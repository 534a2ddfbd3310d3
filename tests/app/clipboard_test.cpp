#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/orvu_ui/text_selection.hpp"
#include "src/actions/constructors.hpp"
#include "src/actions/validation.hpp"
#include "src/app/clipboard.hpp"
#include "src/app/clipboard_text.hpp"
#include "src/app/commits.hpp"
#include "src/app/selection_commands.hpp"
#include "src/doc/sheet_ops.hpp"
#include "tests/app/app_bench.hpp"

namespace plenko::app {
namespace {

using orvu_ui::text_selection::clipboard_copy;
using orvu_ui::text_selection::clipboard_paste;
using testing::Bench;

TEST(Clipboard, CopyPutsTabSeparatedDisplayText) {
    Bench b;
    b.put({{"A1", "1"}, {"B1", "2"}, {"A2", "3"}, {"B2", "=A2+1"}, {"C3", "x"}});
    b.select("A1", "B2");
    copy_selection(b.app, b.doc(), false);
    EXPECT_EQ(clipboard_paste(), "1\t2\n3\t4");
    EXPECT_EQ(b.app.status.status, "Copied A1:B2");
    ASSERT_TRUE(b.app.clip);
    EXPECT_EQ(b.app.clip->rows[1][1].raw, "=A2+1");

    // Empty cells keep their place; ragged content gives empty fields.
    b.select("B2", "C3");
    copy_selection(b.app, b.doc(), true);
    EXPECT_EQ(clipboard_paste(), "4\t\n\tx");
    EXPECT_EQ(b.app.status.status, "Cut B2:C3");

    b.app.grid.select_range(0, 0, 0, 0);
    b.app.grid.add_selection_range(2, 2, 2, 3);
    copy_selection(b.app, b.doc(), false);
    EXPECT_EQ(b.app.status.status, "Copied bounding range A1:C4");
}

// A value holding a tab, a line break or a quote is written as a quoted field, and such fields
// paste back as the one value they are.
TEST(Clipboard, ValuesWithLineBreaksTabsOrQuotesTravelQuoted) {
    EXPECT_EQ(clipboard_field("a\nb\r\nc\td"), "\"a\nb\r\nc\td\"");
    EXPECT_EQ(clipboard_field("5\" tall"), "\"5\"\" tall\"");
    EXPECT_EQ(clipboard_field("plain text"), "plain text");
    Bench b;
    b.put({{"A1", "=\"x\"&CHAR(10)&\"y\""},
           {"B1", "=\"say \"&CHAR(34)&\"hi\"&CHAR(34)"},
           {"A2", "1"},
           {"B2", "2"}});
    b.select("A1", "B2");
    copy_selection(b.app, b.doc(), false);
    const std::string copied = "\"x\ny\"\t\"say \"\"hi\"\"\"\n1\t2";
    EXPECT_EQ(clipboard_paste(), copied);

    // Pasted as text from elsewhere: each quoted field is one cell again.
    b.app.clip.reset();
    b.select("D1", "D1");
    paste_clipboard(b.app, b.doc());
    EXPECT_EQ(b.raw("D1"), "x\ny");
    EXPECT_EQ(b.raw("E1"), "say \"hi\"");
    EXPECT_EQ(b.raw("D2"), "1");
    EXPECT_EQ(b.raw("E2"), "2");
    EXPECT_EQ(b.app.grid.selection_reference(), "D1:E2");
}

TEST(Clipboard, TextOfOtherProgramsSplitsIntoRowsAndFields) {
    using Rows = std::vector<std::vector<std::string>>;
    const std::pair<const char *, Rows> cases[] = {
        {"1\t2\n3\t4", {{"1", "2"}, {"3", "4"}}},
        {"1\t2\r\n3\t4\r\n", {{"1", "2"}, {"3", "4"}}},
        {"a\t", {{"a", ""}}},
        {"a\n\n", {{"a"}, {""}}},
        {"\"two\nlines\"\tx", {{"two\nlines", "x"}}},
        {"\"a\tb\"\n\"c\"\"d\"", {{"a\tb"}, {"c\"d"}}},
        {"\"\"", {{""}}},
        {"\"open\tx", {{"\"open", "x"}}}, // never closed: an ordinary quote
        {"5\"\t6", {{"5\"", "6"}}},       // a quote inside a field is kept
        {"\"q\"tail", {{"qtail"}}},
        {"\"keeps\r\nCR\"", {{"keeps\r\nCR"}}}, // inside quotes everything is the value's
        {"\"lone\rCR\"\t\"a\"\"\tb\"\rc", {{"lone\rCR", "a\"\tb"}, {"c"}}},
        {"", {{""}}},
        // A lone carriage return ends a row like a line feed; "\r\n" is one row end.
        {"a\rb", {{"a"}, {"b"}}},
        {"a\tb\rc\td\r", {{"a", "b"}, {"c", "d"}}},
        {"a\r\rb", {{"a"}, {""}, {"b"}}},
        {"a\n\rb", {{"a"}, {""}, {"b"}}},
        {"a\r\n\r\nb\r\n", {{"a"}, {""}, {"b"}}},
        {"\r", {{""}}},
        {"\t\r\n\t", {{"", ""}, {"", ""}}},
    };
    for (const auto &[text, rows] : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(text)));
        EXPECT_EQ(clipboard_rows(text), rows);
        // The count agrees with what is built, without building it.
        const ClipboardShape shape = clipboard_shape(text);
        std::uint64_t fields = 0;
        bool blank = true;
        for (const auto &row : rows)
            for (const auto &field : row) {
                ++fields;
                blank = blank && field.empty();
            }
        EXPECT_EQ(shape.rows, rows.size());
        EXPECT_EQ(shape.fields, fields);
        EXPECT_EQ(shape.blank, blank);
    }
}

// The count stops just past its limit, so a text of millions of fields is never walked whole.
TEST(Clipboard, CountStopsPastTheLimit) {
    const std::string tabs(1'000'000, '\t');
    EXPECT_EQ(clipboard_shape(tabs).fields, 1'000'001u);
    const ClipboardShape limited = clipboard_shape(tabs, 10);
    EXPECT_EQ(limited.fields, 11u);
    EXPECT_EQ(limited.rows, 0u);
    const ClipboardShape lines = clipboard_shape("1\n2\r3\r\n4\n5", 3);
    EXPECT_EQ(lines.fields, 4u);
    EXPECT_EQ(lines.rows, 4u);
    EXPECT_EQ(clipboard_shape("1\n2", 2).fields, 2u) << "exactly the limit is counted whole";
}

TEST(Clipboard, OwnCopyPastesFormulasShiftedWithFormats) {
    Bench b;
    b.put({{"A1", "=B1"}, {"B1", "12%"}});
    copy_selection(b.app, b.doc(), false);
    b.select("C3", "C3");
    paste_clipboard(b.app, b.doc());
    EXPECT_EQ(b.raw("C3"), "=D3");
    EXPECT_EQ(b.app.status.status, "Pasted into C3");
    ASSERT_TRUE(b.app.clip) << "a copy can be pasted again";

    // Another program replaced the text: it is typed input now.
    clipboard_copy("=B1");
    b.select("E5", "E5");
    paste_clipboard(b.app, b.doc());
    EXPECT_EQ(b.raw("E5"), "=B1");
}

TEST(Clipboard, TilingOnlyByExactMultiples) {
    Bench b;
    b.put({{"A1", "1"}, {"B1", "2"}});
    b.select("A1", "B1");
    copy_selection(b.app, b.doc(), false);
    b.select("A3", "D3");
    paste_clipboard(b.app, b.doc());
    EXPECT_EQ(b.raw("C3"), "1");
    EXPECT_EQ(b.raw("D3"), "2");
    EXPECT_EQ(b.app.grid.selection_reference(), "A3:D3");
    b.select("A5", "C6");
    paste_clipboard(b.app, b.doc());
    // Three columns are no multiple of two: once across; two rows are two blocks down.
    EXPECT_EQ(b.raw("B5"), "2");
    EXPECT_EQ(b.raw("C5"), "");
    EXPECT_EQ(b.raw("B6"), "2");
    EXPECT_EQ(b.raw("C6"), "");
    b.select("A8", "B11");
    paste_clipboard(b.app, b.doc());
    EXPECT_EQ(b.raw("B11"), "2");
    EXPECT_EQ(b.app.grid.selection_reference(), "A8:B11");
}

TEST(Clipboard, CutMovesOnceInOneAction) {
    Bench b;
    b.put({{"A1", "=C1"}, {"A2", "7"}});
    b.select("A1", "A2");
    copy_selection(b.app, b.doc(), true);
    EXPECT_EQ(b.raw("A1"), "=C1") << "a cut removes nothing until pasted";
    b.select("B1", "B1");
    paste_clipboard(b.app, b.doc());
    EXPECT_EQ(b.raw("A1"), "");
    EXPECT_EQ(b.raw("A2"), "");
    EXPECT_EQ(b.raw("B1"), "=C1") << "a cut is not shifted";
    EXPECT_EQ(b.raw("B2"), "7");
    EXPECT_FALSE(b.app.clip);
    EXPECT_EQ(b.app.status.status, "Pasted into B1:B2");
}

TEST(Clipboard, CutOverlappingItsSourceKeepsWhatItWrites) {
    Bench b;
    b.put({{"A1", "1"}, {"A2", "2"}, {"A3", "3"}});
    b.select("A1", "A3");
    copy_selection(b.app, b.doc(), true);
    b.select("A2", "A2");
    paste_clipboard(b.app, b.doc());
    EXPECT_EQ(b.raw("A1"), "");
    EXPECT_EQ(b.raw("A2"), "1");
    EXPECT_EQ(b.raw("A3"), "2");
    EXPECT_EQ(b.raw("A4"), "3");
    EXPECT_EQ(b.app.status.status, "Pasted into A2:A4");
}

TEST(Clipboard, CutPastedOnAnotherSheetClearsItsOwnSheet) {
    Bench b;
    b.put({{"C3", "moved"}, {"D4", "stays"}});
    b.select("C3", "C3");
    copy_selection(b.app, b.doc(), true);
    add_sheet(b.app, b.doc());
    b.put({{"C3", "other"}});
    b.select("A1", "A1");
    paste_clipboard(b.app, b.doc());
    EXPECT_EQ(b.raw("A1", 1), "moved");
    EXPECT_EQ(b.raw("C3", 1), "other");
    EXPECT_EQ(b.raw("C3", 0), "");
    EXPECT_EQ(b.raw("D4", 0), "stays");
}

TEST(Clipboard, TextPasteEdgeCases) {
    struct Case {
        const char *text;
        std::vector<std::pair<const char *, const char *>> cells;
        const char *selection;
    } cases[] = {
        {"a\tb\r\n", {{"A1", "a"}, {"B1", "b"}, {"A2", ""}}, "A1:B1"},
        {"1\t2\n3\t4", {{"A1", "1"}, {"B1", "2"}, {"A2", "3"}, {"B2", "4"}}, "A1:B2"},
        {"x\n\n", {{"A1", "x"}, {"A2", ""}}, "A1:A2"},
        {"a\tb\tc\nd", {{"C1", "c"}, {"A2", "d"}, {"B2", ""}}, "A1:A2"},
        {"line\rone", {{"A1", "line"}, {"A2", "one"}}, "A1:A2"},
        {"a\r\n\"b\rc\"\r", {{"A1", "a"}, {"A2", "b\rc"}, {"A3", ""}}, "A1:A2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Bench b;
        clipboard_copy(c.text);
        paste_clipboard(b.app, b.doc());
        for (auto [cell, raw] : c.cells)
            EXPECT_EQ(b.raw(cell), raw) << cell;
        EXPECT_EQ(b.app.grid.selection_reference(), c.selection);
    }
}

TEST(Clipboard, TextPasteWritesDetectedFormatsAlsoGeneral) {
    Bench b;
    // Typing a plain number keeps a cell's format; pasting one writes General over it.
    b.put({{"A1", "5%"}, {"A2", "5%"}, {"C1", "old"}});
    b.put({{"A2", "42"}});
    EXPECT_EQ(b.format_text("A2"), "percent");
    clipboard_copy("42\t12%\t\n");
    paste_clipboard(b.app, b.doc());
    EXPECT_EQ(b.raw("A1"), "42");
    EXPECT_EQ(b.format_text("A1"), std::nullopt);
    EXPECT_EQ(b.format_text("B1"), "percent");
    EXPECT_EQ(b.raw("C1"), "") << "an empty field clears its cell";
}

TEST(Clipboard, NothingToPaste) {
    for (const char *text : {"", "\r\n", "\n"}) {
        Bench b;
        clipboard_copy(text);
        paste_clipboard(b.app, b.doc());
        EXPECT_EQ(b.app.status.status, "Clipboard is empty");
    }
}

TEST(Clipboard, OversizedSelectionsAreRefusedBeforeAnyWork) {
    // The refusal shown is validation's own.
    std::vector<actions::TypedCellWrite> writes(actions::MAX_BATCH_WRITES + 1);
    for (std::size_t i = 0; i < writes.size(); ++i)
        writes[i].coord = {static_cast<std::uint32_t>(i % 100), static_cast<std::uint32_t>(i / 100)};
    Bench b;
    auto checked = actions::validate_action(
        actions::set_cells_action(0, active_sheet_identity(b.app, b.doc()), writes), b.doc());
    ASSERT_FALSE(checked);
    EXPECT_EQ(refusal_status(checked.error()), kTooManyCells);

    // 65,536 cells, straight into the grid: select all, then copy.
    grid::InputMap inputs;
    for (std::uint32_t r = 0; r < 256; ++r)
        for (std::uint32_t c = 0; c < 256; ++c)
            inputs.emplace(model::CellCoord{c, r}, "1");
    b.app.grid.resize_grid(std::move(inputs), {}, {});
    b.ctrl("a");
    clipboard_copy("unchanged");
    b.ctrl("c");
    EXPECT_EQ(b.app.status.status, kTooManyCells);
    EXPECT_EQ(clipboard_paste(), "unchanged");
    EXPECT_FALSE(b.app.clip);

    // Exactly the limit is accepted: 128 x 128 cells.
    b.select("A1", "DX128");
    b.ctrl("c");
    EXPECT_EQ(b.app.status.status, "Copied A1:DX128");
}

TEST(Clipboard, OversizedPastesAreRefusedAndKeepTheRecord) {
    Bench b;
    b.put({{"A1", "1"}, {"B1", "2"}});
    b.select("A1", "B1");
    copy_selection(b.app, b.doc(), true);
    // Tiling a cut never happens, but a copy tiled past the limit is refused whole.
    b.app.clip->cut = false;
    b.select("A2", "B16385");
    paste_clipboard(b.app, b.doc());
    EXPECT_EQ(b.app.status.status, kTooManyCells);
    EXPECT_TRUE(b.app.clip);
    EXPECT_EQ(b.app.grid.selection_reference(), "A2:B16385");
    EXPECT_EQ(b.raw("A2"), "");

    // Text from elsewhere: one field past the limit, however the rows end, is refused whole and
    // writes nothing; the limit itself is pasted.
    b.app.clip.reset();
    for (const char *row_end : {"\n", "\r", "\r\n", "\t"}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(row_end)));
        std::string text;
        for (std::size_t i = 0; i < actions::MAX_BATCH_WRITES; ++i)
            text += std::string("1") + row_end;
        text += "\"two\nlines\"";
        b.select("A2", "A2");
        clipboard_copy(text);
        paste_clipboard(b.app, b.doc());
        EXPECT_EQ(b.app.status.status, kTooManyCells);
        EXPECT_EQ(b.raw("A2"), "");
        EXPECT_EQ(b.app.grid.selection_reference(), "A2");
    }
    std::string text;
    for (std::size_t i = 0; i < actions::MAX_BATCH_WRITES; ++i)
        text += "1\r";
    clipboard_copy(text);
    paste_clipboard(b.app, b.doc());
    EXPECT_EQ(b.raw("A16385"), "1");
    EXPECT_EQ(b.app.status.status, "Pasted into A2:A16385");
    b.select("A2", "A2");

    // A clipboard over the byte limit is refused before it is read.
    clipboard_copy(std::string(orvu_ui::text_selection::kMaxClipboardBytes + 1, 'x'));
    EXPECT_TRUE(orvu_ui::text_selection::clipboard_read().too_large);
    EXPECT_EQ(clipboard_paste(), std::nullopt);
    paste_clipboard(b.app, b.doc());
    EXPECT_EQ(b.app.status.status, kClipboardTooLarge);
    EXPECT_EQ(b.app.grid.selection_reference(), "A2");

    // A clipboard that another program holds but did not hand over: the reason, and neither its
    // text nor our own last copy is pasted.
    struct Unreadable final : orvu_ui::text_selection::ClipboardBackend {
        void set_text(std::string_view) override {}
        orvu_ui::text_selection::ClipboardText text(std::size_t) override {
            return {std::nullopt, false, "the program holding it did not answer within 2 seconds"};
        }
    };
    b.select("A1", "A1");
    copy_selection(b.app, b.doc(), false);
    ASSERT_TRUE(b.app.clip.has_value());
    orvu_ui::text_selection::install_clipboard_backend(std::make_shared<Unreadable>());
    b.select("C3", "C3");
    paste_clipboard(b.app, b.doc());
    orvu_ui::text_selection::install_clipboard_backend(nullptr);
    EXPECT_EQ(
        b.app.status.status,
        "The clipboard's text could not be read: the program holding it did not answer within 2 seconds");
    EXPECT_EQ(b.raw("C3"), "");
}

// A clipboard that answers every read the same way, installed for one scope.
class FixedClipboard final : public orvu_ui::text_selection::ClipboardBackend {
  public:
    explicit FixedClipboard(orvu_ui::text_selection::ClipboardText read) : read_(std::move(read)) {}
    void set_text(std::string_view) override {}
    orvu_ui::text_selection::ClipboardText text(std::size_t) override { return read_; }

  private:
    orvu_ui::text_selection::ClipboardText read_;
};
struct Installed {
    explicit Installed(orvu_ui::text_selection::ClipboardText read) {
        orvu_ui::text_selection::install_clipboard_backend(std::make_shared<FixedClipboard>(std::move(read)));
    }
    ~Installed() { orvu_ui::text_selection::install_clipboard_backend(nullptr); }
};

TEST(Clipboard, AnEmptyTextHeldElsewherePastesNothingOfOurs) {
    Bench b;
    b.put({{"A1", "=1+1"}});
    b.select("A1", "A1");
    copy_selection(b.app, b.doc(), false);
    orvu_ui::text_selection::ClipboardText empty;
    empty.held_empty = true;
    Installed installed(empty);
    b.select("C3", "C3");
    paste_clipboard(b.app, b.doc());
    EXPECT_EQ(b.app.status.status, "Clipboard is empty");
    EXPECT_EQ(b.raw("C3"), "");
    // Our copy stays for when the clipboard is ours again.
    EXPECT_TRUE(b.app.clip.has_value());
}

constexpr std::string_view kNotText = "The clipboard holds no text (an image, perhaps); nothing was pasted";

// A clipboard that another program may take from us, and then leave with nobody holding it, as
// the system clipboard tells it.
class TakenClipboard final : public orvu_ui::text_selection::ClipboardBackend {
  public:
    void set_text(std::string_view text) override {
        ours_ = std::string(text);
        holder_ = Holder::Us;
    }
    orvu_ui::text_selection::ClipboardText text(std::size_t) override {
        orvu_ui::text_selection::ClipboardText read;
        switch (holder_) {
        case Holder::Us:
            read.text = ours_;
            break;
        case Holder::Other:
            read.text = theirs_;
            read.from_other_program = true;
            break;
        case Holder::Image:
            read.not_text = true;
            break;
        case Holder::Nobody:
            read.held_empty = true;
            break;
        }
        return read;
    }
    enum class Holder { Us, Other, Image, Nobody };
    void take(Holder holder, std::string text = {}) {
        holder_ = holder;
        theirs_ = std::move(text);
    }

  private:
    Holder holder_ = Holder::Nobody;
    std::string ours_, theirs_;
};

TEST(Clipboard, OurRecordStandsOnlyWhileTheClipboardIsOurs) {
    using Holder = TakenClipboard::Holder;
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut" : "copy");
        Bench b;
        auto clipboard = std::make_shared<TakenClipboard>();
        orvu_ui::text_selection::install_clipboard_backend(clipboard);
        b.put({{"A1", "=1+1"}});
        b.select("A1", "A1");
        copy_selection(b.app, b.doc(), cut);
        // Another program takes the clipboard with no text, then ends: nothing of ours is pasted,
        // and a cut is not carried out.
        for (const Holder holder : {Holder::Image, Holder::Nobody}) {
            clipboard->take(holder);
            b.select("C1", "C1");
            paste_clipboard(b.app, b.doc());
            EXPECT_EQ(b.app.status.status, holder == Holder::Nobody ? kClipboardEmpty : kNotText);
            EXPECT_EQ(b.raw("C1"), "");
            EXPECT_EQ(b.raw("A1"), "=1+1");
        }
        // A later text of another program is pasted as typed, the cut still not carried out.
        clipboard->take(Holder::Other, "later");
        b.select("C2", "C2");
        paste_clipboard(b.app, b.doc());
        EXPECT_EQ(b.raw("C2"), "later");
        EXPECT_EQ(b.raw("A1"), "=1+1");
        // Another program holding our text unchanged (a clipboard manager, or a program that
        // copied the same words): a copy still pastes as the copy, but a cut is carried out only
        // from our own clipboard; here the other program's text is pasted as typed.
        clipboard->take(Holder::Other, "2");
        b.select("C4", "C4");
        paste_clipboard(b.app, b.doc());
        EXPECT_EQ(b.raw("C4"), cut ? "2" : "=1+1");
        EXPECT_EQ(b.raw("A1"), "=1+1");
        // Our own copy again: the record is used.
        b.select("A1", "A1");
        copy_selection(b.app, b.doc(), cut);
        b.select("C3", "C3");
        paste_clipboard(b.app, b.doc());
        EXPECT_EQ(b.raw("C3"), "=1+1");
        EXPECT_EQ(b.raw("A1"), cut ? "" : "=1+1");
        orvu_ui::text_selection::install_clipboard_backend(nullptr);
    }
}

TEST(Clipboard, ANulInPastedTextBecomesTheReplacementCharacter) {
    const std::string replacement = "\xEF\xBF\xBD";
    Bench b;
    orvu_ui::text_selection::install_clipboard_backend(nullptr);
    clipboard_copy(std::string_view("a\0b\tc\0", 6));
    EXPECT_EQ(orvu_ui::text_selection::clipboard_read().text, "a" + replacement + "b\tc" + replacement);
    b.select("A1", "A1");
    paste_clipboard(b.app, b.doc());
    EXPECT_EQ(b.raw("A1"), "a" + replacement + "b");
    EXPECT_EQ(b.raw("B1"), "c" + replacement);
    // Into an open cell edit alike.
    b.app.grid.begin_cell_edit(std::string("x"));
    clipboard_copy(std::string_view("y\0z", 3));
    EXPECT_TRUE(b.ctrl("v"));
    EXPECT_EQ(b.app.grid.editor_text(), "xy" + replacement + "z");
}

TEST(Clipboard, TextFieldsSayWhyAPasteGaveNothing) {
    orvu_ui::text_selection::ClipboardText failed;
    failed.failure = "the program holding it broke off the transfer";
    orvu_ui::text_selection::ClipboardText large;
    large.too_large = true;
    orvu_ui::text_selection::ClipboardText empty;
    empty.held_empty = true;
    orvu_ui::text_selection::ClipboardText image;
    image.not_text = true;
    const std::string failed_status = "The clipboard's text could not be read: " + *failed.failure;
    struct Field {
        const char *name;
        std::function<void(Bench &)> open;
        std::function<std::string(Bench &)> text;
    };
    const std::vector<Field> fields = {
        {"name box", [](Bench &b) { open_name_box(b.app); },
         [](Bench &b) { return b.app.popups.name_box->text(); }},
        {"rename field",
         [](Bench &b) {
             b.app.popups.rename_label = RenameLabel{
                 0, orvu_ui::widget::editable_label::EditableLabel("Sheet1"), Rect{8, 670, 80, 698}};
             b.app.popups.rename_label->label.begin_edit();
         },
         [](Bench &b) { return b.app.popups.rename_label->label.text(); }},
        {"palette", [](Bench &b) { open_command_palette(b.app, b.doc()); },
         [](Bench &b) { return b.app.popups.palette.query(); }},
        {"cell edit", [](Bench &b) { b.app.grid.begin_cell_edit(std::string("a")); },
         [](Bench &b) { return b.app.grid.editor_text(); }},
    };
    for (const auto &[read, status] :
         {std::pair{failed, failed_status}, std::pair{large, std::string(kClipboardTooLarge)},
          std::pair{empty, std::string(kClipboardEmpty)}, std::pair{image, std::string(kNotText)}}) {
        for (const Field &field : fields) {
            SCOPED_TRACE(std::string(field.name) + ": " + status);
            Bench b;
            field.open(b);
            const std::string before = field.text(b);
            Installed installed(read);
            EXPECT_TRUE(b.ctrl("v"));
            EXPECT_EQ(b.app.status.status, status);
            EXPECT_EQ(field.text(b), before);
            EXPECT_TRUE(b.redraw());
        }
    }
}

TEST(Clipboard, RefusedPasteLeavesSelectionAndRecord) {
    Bench b;
    b.put({{"A1", "1"}});
    copy_selection(b.app, b.doc(), true);
    // The last row: a two-row block would reach past the grid.
    b.app.clip->rows.push_back({ClipCell{"2", {}}});
    b.app.grid.set_cursor(0, model::MAX_ROWS - 1);
    paste_clipboard(b.app, b.doc());
    EXPECT_EQ(b.app.status.status, "Cell coordinate is outside the workbook grid");
    EXPECT_TRUE(b.app.clip);
    EXPECT_EQ(b.raw("A1"), "1");
    EXPECT_EQ(b.app.grid.cursor, (model::CellCoord{0, model::MAX_ROWS - 1}));
}

} // namespace
} // namespace plenko::app
