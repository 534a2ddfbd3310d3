/*
 * Applies workbook actions to documents from the shared fixture and reads the results back through
 * the doc readers. The cases pin how formats are kept or cleared, and how sheets are placed by
 * anchor identities rather than stale indexes. They also cover how comment threads are replaced,
 * and check that a refused action leaves the document's heads unchanged.
 */
#include "src/actions/apply.hpp"

#include <gtest/gtest.h>

#include "src/actions/json.hpp"
#include "src/doc/annotations.hpp"
#include "src/doc/doc_settings.hpp"
#include "src/doc/values.hpp"
#include "tests/actions/workbook_fixture.hpp"

namespace {

using namespace plenko::actions;
using namespace plenko::actions::testing;
using plenko::model::CellCoord;
using plenko::model::NumberFormat;
namespace doc = plenko::doc;

// Gives an empty string on success, the message of a Refused error, and a fixed marker for any
// other error, so a case can compare one string.
template <class T> std::string refusal(const std::expected<T, orvu_actions::action::ActionError> &result) {
    if (result) return "";
    const orvu_actions::action::ActionError &error = result.error();
    const auto *refused = error.get_if<orvu_actions::action::ActionError::Refused>();
    return refused ? refused->message : "not a refusal";
}

// Parses a format spec text into the NumberFormat that views hold, for comparison.
NumberFormat fmt(std::string_view spec) {
    return plenko::model::parse_format_spec_usd(spec);
}

// An absent format keeps the stored one, general removes it, and empty text with no format clears
// the cell. The edit lands on ID_B at index 1, while sheet 0 stays empty.
TEST(Apply, SetCellKeepsOrReplacesTheFormat) {
    crdt::Document d = three_sheets();
    apply_ok(d, SetCell{0, ID_B, 1, 2, "5", "currency:EUR"});
    apply_ok(d, SetCell{0, ID_B, 1, 2, "6", {}});
    auto view = view_of(d, 1);
    EXPECT_EQ(view.raw.at({1, 2}), "6");
    EXPECT_EQ(view.formats.at({1, 2}), fmt("currency:EUR"));

    apply_ok(d, SetCell{0, ID_B, 1, 2, "7", "general"});
    view = view_of(d, 1);
    EXPECT_EQ(view.raw.at({1, 2}), "7");
    EXPECT_FALSE(view.formats.contains({1, 2}));

    apply_ok(d, SetCell{0, ID_B, 1, 2, "", {}});
    EXPECT_TRUE(view_of(d, 1).raw.empty());
    EXPECT_TRUE(view_of(d, 0).raw.empty());
}

// Writes in a batch apply in list order. Cell 0,0 first gets percent from SetCells, then general
// removes it, so only 1,0 and 2,2 keep formats.
TEST(Apply, BatchesWriteInOrder) {
    crdt::Document d = three_sheets();
    apply_ok(d, SetCells{0, ID_C, {{0, 0, "a", "percent"}, {1, 0, "=A1", {}}}});
    apply_ok(d, SetFormats{0, ID_C, {{1, 0, "number"}, {0, 0, "general"}}});
    apply_ok(d, SetFormat{0, ID_C, 2, 2, "date:US"});
    const auto view = view_of(d, 2);
    EXPECT_EQ(view.raw, (std::map<CellCoord, std::string>{{{0, 0}, "a"}, {{1, 0}, "=A1"}}));
    EXPECT_EQ(view.formats,
              (std::map<CellCoord, NumberFormat>{{{1, 0}, fmt("number")}, {{2, 2}, fmt("date:US")}}));

    // A write without a format keeps the stored one; an empty text clears the content, and an entry
    // left with neither goes.
    apply_ok(d,
             SetCells{0, ID_C, {{1, 0, "=A2", {}}, {0, 0, "", {}}, {2, 2, "", "general"}, {3, 3, "", {}}}});
    const auto after = view_of(d, 2);
    EXPECT_EQ(after.raw, (std::map<CellCoord, std::string>{{{1, 0}, "=A2"}}));
    EXPECT_EQ(after.formats, (std::map<CellCoord, NumberFormat>{{{1, 0}, fmt("number")}}));
    // The view hides entries with neither text nor format, so the stored cells map is read
    // directly; the write of nothing to the unused 3,3 adds no key.
    const auto cells = *doc::map_at(d, *doc::sheet_map_at(d, 2), "cells");
    EXPECT_EQ(doc::keys_of(d, cells), (std::vector<std::string>{"0,0", "1,0", "2,2"}));
}

// Moves and inserts name the sheet to go before and the sheet to go after, so this move puts C
// between A and B.
TEST(Apply, SheetsArePlacedByTheirAnchors) {
    crdt::Document d = three_sheets();
    // The index fields are stale on purpose: only identities count.
    apply_ok(d, MoveSheet{7, ID_C, 9, ID_B, ID_A});
    EXPECT_EQ(sheet_ids(d), (std::vector<std::string>{ID_A, ID_C, ID_B}));
    // With C as the sheet being placed, the anchors B and A sit next to each other and give slot
    // index 1.
    EXPECT_EQ(*insertion_index(d, ID_B, ID_A, std::string_view(ID_C)), 1u);

    d = three_sheets();
    apply_ok(d, InsertSheet{0, {}, ID_B, "N", ID_NEW});
    EXPECT_EQ(sheet_ids(d), (std::vector<std::string>{ID_A, ID_B, ID_NEW, ID_C}));
    // With only C as the after anchor, A goes to the end; with only B as the before anchor, A
    // returns to the front.
    apply_ok(d, MoveSheet{0, ID_A, 0, {}, ID_C});
    EXPECT_EQ(sheet_ids(d), (std::vector<std::string>{ID_B, ID_NEW, ID_C, ID_A}));
    apply_ok(d, MoveSheet{0, ID_A, 0, ID_B, {}});
    EXPECT_EQ(sheet_ids(d), (std::vector<std::string>{ID_A, ID_B, ID_NEW, ID_C}));

    // In a document with no sheets, an insert with no anchors becomes the only sheet, whatever
    // index it names.
    crdt::Document empty = doc_with_actor(3);
    apply_ok(empty, InsertSheet{4, {}, {}, "First", ID_NEW});
    EXPECT_EQ(sheet_ids(empty), std::vector<std::string>{ID_NEW});
}

// Edits find the sheet by id. Names are stored untrimmed, and a color given as none removes the
// stored color.
TEST(Apply, SheetEditsFollowTheIdentity) {
    crdt::Document d = three_sheets();
    apply_ok(d, AddSheet{"  spaced  ", ID_NEW});
    EXPECT_EQ(doc::read_sheet_names(d).back(), "  spaced  ");
    apply_ok(d, RenameSheet{0, ID_C, "Renamed"});
    apply_ok(d, SetSheetColor{0, ID_C, 5});
    EXPECT_EQ(doc::read_sheet_names(d)[2], "Renamed");
    EXPECT_EQ(doc::read_sheet_color(d, 2), 5u);
    apply_ok(d, SetSheetColor{0, ID_C, {}});
    EXPECT_EQ(doc::read_sheet_color(d, 2), std::nullopt);

    apply_ok(d, SetCell{0, ID_A, 0, 0, "kept", {}});
    // The stale index 2 is ignored: the copy goes right after its source A and carries its cells.
    apply_ok(d, DuplicateSheet{2, ID_A, ID_OTHER});
    EXPECT_EQ(sheet_ids(d), (std::vector<std::string>{ID_A, ID_OTHER, ID_B, ID_C, ID_NEW}));
    EXPECT_EQ(doc::read_sheet_names(d)[1], "A copy");
    EXPECT_EQ(view_of(d, 1).raw.at({0, 0}), "kept");

    apply_ok(d, DeleteSheet{0, ID_B});
    EXPECT_EQ(sheet_ids(d), (std::vector<std::string>{ID_A, ID_OTHER, ID_C, ID_NEW}));
}

// Imported sheets go after the existing ones in payload order, each with its own id, name and cell
// writes.
TEST(Apply, ImportAppendsSheetsInPayloadOrder) {
    crdt::Document d = three_sheets();
    const std::string id1 = "11111111-1111-4111-8111-111111111111";
    const std::string id2 = "22222222-2222-4222-8222-222222222222";
    apply_ok(d, ImportSheets{{{"One", id1, {{0, 0, "1", "number"}, {0, 1, "=A1*2", {}}}}, {"Two", id2, {}}}});
    EXPECT_EQ(sheet_ids(d), (std::vector<std::string>{ID_A, ID_B, ID_C, id1, id2}));
    EXPECT_EQ(doc::read_sheet_names(d)[3], "One");
    const auto view = view_of(d, 3);
    EXPECT_EQ(view.raw.at({0, 1}), "=A1*2");
    EXPECT_EQ(view.formats.at({0, 0}), fmt("number"));
}

TEST(Apply, SettingsReplaceAllThreeOverrides) {
    crdt::Document d = doc_with_actor(4);
    apply_ok(d, SetDocSettings{plenko::model::Currency::EUR, plenko::model::DateStyle::Long, {}});
    EXPECT_EQ(doc::read_doc_settings(d),
              (doc::DocSettings{plenko::model::Currency::EUR, plenko::model::DateStyle::Long, {}}));
    // A default-built settings action resets every override, not only the ones it sets.
    apply_ok(d, SetDocSettings{});
    EXPECT_EQ(doc::read_doc_settings(d), doc::DocSettings{});
}

TEST(Apply, ChartsAndComments) {
    crdt::Document d = three_sheets();
    apply_ok(d, PutChart{0, ID_B, ID_NEW, " Sales ", "line", 0, 0, 1, 9});
    EXPECT_EQ(doc::read_charts(d, 1),
              (std::vector<doc::SheetChart>{{ID_NEW, " Sales ", doc::ChartKind::Line, 0, 0, 1, 9}}));
    // Deleting a chart that is not there succeeds and changes nothing.
    apply_ok(d, DeleteChart{0, ID_B, ID_OTHER}); // not there: no error
    apply_ok(d, DeleteChart{0, ID_B, ID_NEW});
    EXPECT_TRUE(doc::read_charts(d, 1).empty());

    const std::string reply = "33333333-3333-4333-8333-333333333333";
    apply_ok(d, PutComment{0, ID_B, ID_NEW, 1, 1, 2, 2, "Ann", "First"});
    apply_ok(d, ReplyComment{0, ID_B, ID_NEW, reply, "Bo", "Reply"});
    apply_ok(d, SetCommentResolved{0, ID_B, ID_NEW, true});
    // A second PutComment with the same id replaces the range, author and body and clears the
    // resolved flag, but the replies stay.
    apply_ok(d, PutComment{0, ID_B, ID_NEW, 3, 3, 4, 4, "Cy", "Replaced"});
    auto threads = doc::read_comments(d, 1);
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0].author, "Cy");
    EXPECT_EQ(threads[0].body, "Replaced");
    EXPECT_EQ((std::array{threads[0].c0, threads[0].r0, threads[0].c1, threads[0].r1}),
              (std::array{3u, 3u, 4u, 4u}));
    EXPECT_FALSE(threads[0].resolved);
    EXPECT_EQ(threads[0].replies, (std::vector<doc::CommentReply>{{reply, "Bo", "Reply"}}));

    apply_ok(d, EditComment{0, ID_B, ID_NEW, "Edited"});
    EXPECT_EQ(doc::read_comments(d, 1)[0].body, "Edited");
    apply_ok(d, DeleteComment{0, ID_B, ID_NEW});
    EXPECT_TRUE(doc::read_comments(d, 1).empty());
}

// Each action names a thread that is not on its sheet: the reply targets B while the thread is on
// A, and resolve targets C. All are refused with one message, and the heads do not move, so a
// refusal commits nothing.
TEST(Apply, ThreadActionsNeedAnExistingThread) {
    crdt::Document d = three_sheets();
    apply_ok(d, PutComment{0, ID_A, ID_NEW, 0, 0, 0, 0, "Ann", "On A"});
    const auto heads = d.heads();
    const std::vector<PlenkoAction> actions = {
        ReplyComment{0, ID_B, ID_NEW, ID_OTHER, "Bo", "Wrong sheet"},
        EditComment{0, ID_A, ID_OTHER, "Nothing"},
        DeleteComment{0, ID_A, ID_OTHER},
        SetCommentResolved{0, ID_C, ID_NEW, true},
    };
    for (const PlenkoAction &a : actions) {
        EXPECT_EQ(refusal(apply_action(a, d)), "comment thread no longer exists") << describe_action(a);
        EXPECT_EQ(d.heads(), heads);
    }
}

// resolve_sheet maps an id to its current index or refuses. insertion_index refuses when the
// before and after anchors are not neighbours, as C and A are not with B between them.
TEST(Apply, UnvalidatedLookupsRefuseCleanly) {
    crdt::Document d = three_sheets();
    EXPECT_EQ(refusal(resolve_sheet(d, ID_NEW)), "sheet target no longer exists");
    EXPECT_EQ(*resolve_sheet(d, ID_C), 2u);
    EXPECT_EQ(refusal(insertion_index(d, ID_C, ID_A, std::nullopt)),
              "sheet insertion anchor no longer matches");
}

} // namespace
