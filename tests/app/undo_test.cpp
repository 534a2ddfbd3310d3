// Undo and redo of every action the program dispatches, through the shell's history, on the
// sample workbook: the whole workbook read after an undo equals the read before the action, and
// after a redo the read after it; the status names the step; the active sheet stays valid.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <tuple>

#include "platform/orvu_actions/executor.hpp"
#include "platform/orvu_actions/registry.hpp"
#include "platform/orvu_ui/history.hpp"
#include "src/actions/action_summary.hpp"
#include "src/actions/constructors.hpp"
#include "src/actions/dispatch.hpp"
#include "src/actions/encoding.hpp"
#include "src/actions/uuid.hpp"
#include "src/app/commits.hpp"
#include "src/app/history_view.hpp"
#include "src/doc/annotations.hpp"
#include "src/doc/doc_settings.hpp"
#include "src/doc/workbook.hpp"
#include "tests/app/command_fixture.hpp"

namespace plenko::app {
namespace {

using namespace actions;
using orvu_ui::history::Command;
using orvu_ui::history::History;

struct WorkbookRead {
    std::vector<std::string> names;
    std::vector<std::optional<std::uint32_t>> colors;
    std::vector<std::optional<std::string>> identities;
    std::vector<doc::SheetView> sheets;
    std::vector<std::vector<doc::SheetChart>> charts;
    std::vector<std::vector<doc::CommentThread>> comments;
    doc::DocSettings settings;
    friend bool operator==(const WorkbookRead &, const WorkbookRead &) = default;
};

WorkbookRead read_all(crdt::Document &d) {
    WorkbookRead r;
    r.names = doc::read_sheet_names(d);
    r.colors = doc::read_sheet_colors(d);
    for (std::size_t i = 0; i < r.names.size(); ++i) {
        r.identities.push_back(doc::sheet_identity(d, i));
        r.sheets.push_back(doc::read_sheet(d, i, model::Currency::USD));
        r.charts.push_back(doc::read_charts(d, i));
        r.comments.push_back(doc::read_comments(d, i));
    }
    r.settings = doc::read_doc_settings(d);
    return r;
}

std::string id(testing::SampleWorkbook &w, std::size_t sheet) {
    return *doc::sheet_identity(w.doc(), sheet);
}

// Each case makes its action from the workbook as it is (sheet identities are fresh per workbook);
// a setup may run before it as a step of its own.
struct Case {
    std::function<PlenkoAction(testing::SampleWorkbook &)> make;
    std::function<void(testing::SampleWorkbook &)> setup = {};
};

const std::string chart_id = "11111111-1111-4111-8111-111111111111";
const std::string comment_id = "22222222-2222-4222-8222-222222222222";

void add_chart(testing::SampleWorkbook &w) {
    ASSERT_TRUE(dispatch_action(w.app, w.doc(), PutChart{0, id(w, 0), chart_id, "T", "column", 0, 0, 1, 3}));
}
void add_comment(testing::SampleWorkbook &w) {
    ASSERT_TRUE(
        dispatch_action(w.app, w.doc(), PutComment{0, id(w, 0), comment_id, 1, 1, 1, 1, "Ann", "Note"}));
}

TEST(Undo, EveryActionKindRoundTrips) {
    const std::vector<Case> cases = {
        {[](auto &) {
            return ImportSheets{{{"Imported", new_uuid(), {{0, 0, "1", {}}, {1, 2, "=A1*2", "percent"}}}}};
        }},
        {[](auto &w) { return SetCell{0, id(w, 0), 0, 0, "changed", "currency:EUR"}; }},
        {[](auto &w) { return SetCell{1, id(w, 1), 7, 9, "new", {}}; }},
        {[](auto &w) {
            return SetFormat{0, id(w, 0), 1, 1, "percent"};
        }},
        {[](auto &w) {
            return SetCells{0, id(w, 0), {{0, 0, "", {}}, {3, 3, "x", {}}, {1, 1, "=1+1", "general"}}};
        }},
        {[](auto &w) {
            return SetFormats{0, id(w, 0), {{0, 1, "percent"}, {2, 2, "currency:EUR"}}};
        }},
        {[](auto &) { return add_sheet_action("Added"); }},
        {[](auto &w) { return insert_sheet_action(1, id(w, 1), id(w, 0), "Between"); }},
        {[](auto &w) {
            return DeleteSheet{0, id(w, 0)};
        }},
        {[](auto &w) {
            return DeleteSheet{1, id(w, 1)};
        }},
        {[](auto &w) { return rename_sheet_action(0, id(w, 0), "Renamed"); }},
        {[](auto &w) {
            return MoveSheet{0, id(w, 0), 1, std::nullopt, id(w, 1)};
        }},
        {[](auto &w) { return duplicate_sheet_action(0, id(w, 0)); }},
        {[](auto &w) {
            return SetSheetColor{0, id(w, 0), 3u};
        }},
        {[](auto &w) {
            return InsertRow{0, id(w, 0), 1};
        }},
        {[](auto &w) {
            return DeleteRow{0, id(w, 0), 0};
        }},
        {[](auto &w) {
            return InsertColumn{0, id(w, 0), 0};
        }},
        {[](auto &w) {
            return DeleteColumn{0, id(w, 0), 1};
        }},
        {[](auto &) {
            return SetDocSettings{model::Currency::EUR, model::DateStyle::Long, model::TimeClock::H12};
        }},
        {[](auto &w) { return PutChart{0, id(w, 0), chart_id, "Chart", "line", 0, 0, 2, 4}; }},
        {[](auto &w) {
             return DeleteChart{0, id(w, 0), chart_id};
         },
         add_chart},
        {[](auto &w) { return PutComment{0, id(w, 0), comment_id, 2, 9, 2, 9, "Ann", "Hello"}; }},
        {[](auto &w) { return ReplyComment{0, id(w, 0), comment_id, new_uuid(), "Bo", "Reply"}; },
         add_comment},
        {[](auto &w) {
             return EditComment{0, id(w, 0), comment_id, "Edited"};
         },
         add_comment},
        {[](auto &w) {
             return DeleteComment{0, id(w, 0), comment_id};
         },
         add_comment},
        {[](auto &w) {
             return SetCommentResolved{0, id(w, 0), comment_id, true};
         },
         add_comment},
    };
    for (const auto &c : cases) {
        testing::SampleWorkbook w;
        History h;
        if (c.setup) {
            c.setup(w);
            h.take_step(w.app, w.doc());
        }
        const PlenkoAction action = c.make(w);
        SCOPED_TRACE(std::string(action_name(action)));
        const std::string label = action_summary(action).label;
        const WorkbookRead before = read_all(w.doc());
        w.app.view.active_sheet = doc::sheet_count(w.doc()) - 1;
        ASSERT_TRUE(dispatch_action(w.app, w.doc(), action));
        h.take_step(w.app, w.doc());
        const WorkbookRead after = read_all(w.doc());
        ASSERT_NE(before, after);

        EXPECT_EQ(h.run(w.app, w.doc(), Command::Undo), "Undid " + label);
        EXPECT_EQ(read_all(w.doc()), before);
        // The view follows: the active sheet stays within the sheets that are left.
        refresh_from_document(w.app, w.doc());
        EXPECT_LT(w.app.view.active_sheet, doc::sheet_count(w.doc()));
        EXPECT_EQ(w.app.view.sheet_names, before.names);

        EXPECT_EQ(h.run(w.app, w.doc(), Command::Redo), "Redid " + label);
        EXPECT_EQ(read_all(w.doc()), after);
        EXPECT_EQ(h.run(w.app, w.doc(), Command::Undo), "Undid " + label);
        EXPECT_EQ(read_all(w.doc()), before);
    }
}

TEST(Undo, StepsFollowTheFramesAndTheirFirstLabel) {
    testing::SampleWorkbook w;
    History h;
    const WorkbookRead start = read_all(w.doc());
    // Two actions before the shell takes the heads are one step, named after the first.
    ASSERT_TRUE(dispatch_action(w.app, w.doc(), rename_sheet_action(0, id(w, 0), "First")));
    ASSERT_TRUE(dispatch_action(w.app, w.doc(), SetCell{0, id(w, 0), 0, 0, "x", {}}));
    h.take_step(w.app, w.doc());
    ASSERT_TRUE(dispatch_action(w.app, w.doc(), SetCell{0, id(w, 0), 0, 1, "y", {}}));
    // The key comes before the frame ends: the pending action is a step of its own first.
    EXPECT_EQ(h.run(w.app, w.doc(), Command::Undo), "Undid Edit cell");
    EXPECT_EQ(h.run(w.app, w.doc(), Command::Undo), "Undid Rename sheet");
    EXPECT_EQ(read_all(w.doc()), start);
    EXPECT_EQ(h.run(w.app, w.doc(), Command::Undo), "Nothing to undo");
}

TEST(Undo, ACommandTheShellDispatchesIsAStepToo) {
    // A palette command reaches the document through the registry, not through the widget, so
    // the widget keeps no heads for it: the step still starts before it and bears its label.
    testing::SampleWorkbook w;
    History h;
    orvu_actions::registry::ActionRegistry registry;
    register_action_namespace(registry);
    const WorkbookRead start = read_all(w.doc());
    const auto encoded = encode_typed_action("plenko.action", DeleteSheet{1, id(w, 1)});
    ASSERT_TRUE(encoded);
    orvu_actions::context::ActionContext context;
    context.label = "Delete sheet";
    orvu_actions::executor::LocalTransport transport;
    auto report = orvu_actions::executor::dispatch_encoded(w.doc(), registry, *encoded, transport, {}, context);
    ASSERT_TRUE(report);
    // The shell keeps what the dispatch returned in its state, as the palette's runner does.
    w.state.note_dispatch(report->heads_before, report->label);
    h.take_step(w.app, w.state);
    ASSERT_NE(read_all(w.doc()), start);
    EXPECT_EQ(h.run(w.doc(), Command::Undo), "Undid Delete sheet");
    EXPECT_EQ(read_all(w.doc()), start);
}

TEST(Undo, AConcurrentEditMergedBeforeTheUndoIsKept) {
    testing::SampleWorkbook w;
    History h;
    ASSERT_TRUE(dispatch_action(
        w.app, w.doc(), SetCells{0, id(w, 0), {{10, 0, "a", {}}, {10, 1, "b", {}}, {10, 2, "c", {}}}}));
    h.take_step(w.app, w.doc());
    // Another writer, from the same history, changes one of those cells and another cell.
    crdt::Document other = w.doc().fork();
    doc::write_cell_raw(other, 0, 10, 1, "theirs");
    doc::write_cell_raw(other, 0, 12, 12, "also theirs");
    ASSERT_TRUE(w.doc().merge(other));

    EXPECT_EQ(h.run(w.app, w.doc(), Command::Undo), "Undid Edit range; 1 cell changed elsewhere was kept");
    EXPECT_EQ(w.raw("K1"), "");
    EXPECT_EQ(w.raw("K2"), "theirs");
    EXPECT_EQ(w.raw("K3"), "");
    EXPECT_EQ(w.raw("M13"), "also theirs");
}

} // namespace
} // namespace plenko::app

namespace plenko::app {
namespace {

// A model of the history: every position holds the workbook as it was when the user was last
// there. Random sequences of the program's own actions, undos and redos; after every step the
// whole workbook must equal the snapshot of the position reached. With `other`, a second writer
// writes cells of its own (column U of the first sheet, never touched by the actions used then)
// that are merged in between: they stay through every undo and redo and nothing is counted.
struct HistoryModel {
    testing::SampleWorkbook w;
    History h;
    std::mt19937 rng;
    bool other;
    std::vector<WorkbookRead> snaps;
    std::size_t pos = 0;
    std::map<std::string, std::size_t> done; // successful actions by kind
    std::map<std::uint32_t, std::string> theirs;
    std::string context;

    HistoryModel(unsigned seed, bool with_other) : rng(seed), other(with_other) { snaps.push_back(plain()); }

    std::uint32_t pick(std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(rng); }

    // The workbook without the second writer's cells.
    WorkbookRead plain() {
        WorkbookRead r = read_all(w.doc());
        for (auto &s : r.sheets) {
            std::erase_if(s.raw, [](const auto &kv) { return kv.first.col == 20; });
            std::erase_if(s.formats, [](const auto &kv) { return kv.first.col == 20; });
        }
        return r;
    }

    std::optional<std::pair<std::string, PlenkoAction>> random_action() {
        auto &d = w.doc();
        const std::size_t n = doc::sheet_count(d);
        const std::uint32_t s = pick(static_cast<std::uint32_t>(n));
        const std::string sid = *doc::sheet_identity(d, s);
        const std::uint32_t c = pick(4), r = pick(4);
        static const std::vector<std::string> texts = {"", "y", "z", "q", "7", "=A1+1", "hello"};
        static const std::vector<std::string> formats = {"percent", "currency:EUR", "general", "date:US"};
        const std::string text = texts[pick(static_cast<std::uint32_t>(texts.size()))];
        const std::string fmt = formats[pick(static_cast<std::uint32_t>(formats.size()))];
        // The actions that shift or make anew whole sheets are left out with a second writer.
        const std::uint32_t kinds = other ? 11 : 19;
        switch (pick(kinds)) {
        case 0:
        case 1:
            // The same few cells again and again.
            return {{"edit", SetCell{s, sid, c % 2, r % 2, text, {}}}};
        case 2:
            return {{"clear", SetCells{s, sid, {{c, r, "", {}}, {c, (r + 1) % 4, "", {}}}}}};
        case 3:
            return {{"format", SetFormats{s, sid, {{c, r, fmt}, {(c + 1) % 4, r, fmt}}}}};
        case 4: {
            // A fill or a paste: a block of values.
            SetCells block{s, sid, {}};
            for (std::uint32_t i = 0; i < 2; ++i)
                for (std::uint32_t j = 0; j < 2; ++j)
                    block.cells.push_back({c + i, r + j, text.empty() ? "p" : text, pick(2) ? std::optional(fmt) : std::nullopt});
            return {{"paste", block}};
        }
        case 5:
            return {{"add sheet", add_sheet_action("S" + std::to_string(pick(1000)))}};
        case 6:
            return {{"rename", rename_sheet_action(s, sid, "R" + std::to_string(pick(1000)))}};
        case 7:
            return {{"color", SetSheetColor{s, sid, pick(3) ? std::optional(pick(8)) : std::nullopt}}};
        case 8: {
            auto charts = doc::read_charts(d, s);
            if (!charts.empty() && pick(2)) return {{"delete chart", DeleteChart{s, sid, charts.front().id}}};
            return {{"add chart", PutChart{s, sid, new_uuid(), "C", "line", 0, 0, c, r}}};
        }
        case 9: {
            auto comments = doc::read_comments(d, s);
            if (!comments.empty() && pick(2)) return {{"delete comment", DeleteComment{s, sid, comments.front().id}}};
            return {{"add comment", PutComment{s, sid, new_uuid(), c, r, c, r, "Ann", "Note"}}};
        }
        case 10:
            return {{"edit", SetCell{s, sid, c, r, text, pick(2) ? std::optional(fmt) : std::nullopt}}};
        case 11:
            return {{"insert row", InsertRow{s, sid, r}}};
        case 12:
            return {{"delete row", DeleteRow{s, sid, r}}};
        case 13:
            return {{"insert column", InsertColumn{s, sid, c}}};
        case 14:
            return {{"delete column", DeleteColumn{s, sid, c}}};
        case 15: {
            if (n < 2) return std::nullopt;
            std::uint32_t to = pick(static_cast<std::uint32_t>(n));
            if (to == s) return std::nullopt;
            std::string at = *doc::sheet_identity(d, to);
            return {{"move sheet", MoveSheet{s, sid, to, to < s ? std::optional(at) : std::nullopt,
                                             to > s ? std::optional(at) : std::nullopt}}};
        }
        case 16:
            if (n < 2) return std::nullopt;
            return {{"delete sheet", DeleteSheet{s, sid}}};
        case 17:
            return {{"duplicate sheet", duplicate_sheet_action(s, sid)}};
        default:
            return {{"insert sheet", insert_sheet_action(s, sid, s > 0 ? std::optional(*doc::sheet_identity(d, s - 1)) : std::nullopt, "I" + std::to_string(pick(1000)))}};
        }
    }

    void their_write() {
        auto fork = w.doc().fork();
        const std::uint32_t row = pick(6);
        const std::string value = "t" + std::to_string(pick(100000));
        doc::write_cell_raw(fork, 0, 20, row, value);
        fork.commit();
        ASSERT_TRUE(w.doc().merge(fork));
        theirs[row] = value;
    }

    void check(const std::string &status, const char *verb) {
        SCOPED_TRACE(context);
        EXPECT_EQ(plain(), snaps[pos]) << status;
        EXPECT_TRUE(status.starts_with(verb)) << status;
        EXPECT_EQ(status.find("kept"), std::string::npos) << status;
        for (const auto &[row, value] : theirs)
            EXPECT_EQ(doc::read_cell_raw(w.doc(), 0, 20, row), value) << status;
    }

    void step() {
        const std::uint32_t roll = pick(100);
        if (other && roll < 10) {
            their_write();
            context += " theirs";
            return;
        }
        if (roll < 30) {
            context += " undo";
            auto status = h.run(w.app, w.doc(), Command::Undo);
            if (pos == 0) {
                EXPECT_EQ(status, "Nothing to undo") << context;
                return;
            }
            --pos;
            check(status, "Undid ");
            return;
        }
        if (roll < 45) {
            context += " redo";
            auto status = h.run(w.app, w.doc(), Command::Redo);
            if (pos + 1 >= snaps.size()) {
                EXPECT_EQ(status, "Nothing to redo") << context;
                return;
            }
            ++pos;
            check(status, "Redid ");
            return;
        }
        auto action = random_action();
        if (!action) return;
        const std::size_t before = h.undo_count();
        if (!dispatch_action(w.app, w.doc(), action->second)) return;
        h.take_step(w.app, w.doc());
        if (h.undo_count() == before) return; // nothing changed: no step
        context += " " + action->first;
        ++done[action->first];
        snaps.resize(pos + 1);
        snaps.push_back(plain());
        ++pos;
    }
};

// Undo and redo show where they acted: the sheet of the first value written comes on screen with
// the written cells selected, and the status names it when it was not on screen; a step whose
// every value changed elsewhere is consumed with a status that says so.
TEST(Undo, ShowsWhereItActedAndSaysWhenNothingWasLeft) {
    testing::SampleWorkbook w;
    History h;
    ASSERT_EQ(w.app.view.active_sheet, 0u);
    ASSERT_TRUE(dispatch_action(w.app, w.doc(), SetCells{1, id(w, 1), {{2, 3, "x", {}}, {4, 5, "y", {}}}}));
    h.take_step(w.app, w.doc());
    ASSERT_EQ(w.app.view.active_sheet, 0u);
    w.app.show_history_outcome(h.outcome(w.doc(), Command::Undo));
    carry_out_history_reveal(w.app, w.doc());
    EXPECT_EQ(w.app.view.active_sheet, 1u);
    EXPECT_EQ(w.app.status.status, "Undid Edit range on " + doc::read_sheet_names(w.doc())[1]);
    const auto box = w.app.grid.selection_range();
    EXPECT_EQ(std::tie(box.c0, box.r0, box.c1, box.r1), std::make_tuple(2u, 3u, 4u, 5u));
    // On screen already: the status names no sheet.
    w.app.show_history_outcome(h.outcome(w.doc(), Command::Redo));
    carry_out_history_reveal(w.app, w.doc());
    EXPECT_EQ(w.app.status.status, "Redid Edit range");

    // Another writer overwrites both cells: nothing is left for the undo, which is still consumed.
    crdt::Document other = w.doc().fork();
    doc::write_cell_raw(other, 1, 2, 3, "theirs");
    doc::write_cell_raw(other, 1, 4, 5, "theirs too");
    other.commit();
    ASSERT_TRUE(w.doc().merge(other));
    EXPECT_EQ(h.run(w.doc(), Command::Undo), "Nothing left to undo for Edit range: it was changed elsewhere");
    EXPECT_EQ(w.raw("C4", 1), "theirs");
    EXPECT_EQ(h.undo_count(), 0u);
    EXPECT_EQ(h.run(w.doc(), Command::Redo), "Nothing left to redo for Edit range: it was changed elsewhere");
}

TEST(Undo, EveryHistoryPositionIsTheWorkbookTheUserSawThere) {
    std::map<std::string, std::size_t> done;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        HistoryModel m(seed, false);
        for (int i = 0; i < 60 && !::testing::Test::HasFailure(); ++i)
            m.step();
        ASSERT_FALSE(::testing::Test::HasFailure()) << "seed " << seed << ":" << m.context;
        for (const auto &[k, n] : m.done)
            done[k] += n;
    }
    // Every kind of action took part.
    for (const char *kind : {"edit", "clear", "format", "paste", "add sheet", "rename", "color", "add chart",
                             "delete chart", "add comment", "delete comment", "insert row", "delete row",
                             "insert column", "delete column", "move sheet", "delete sheet", "duplicate sheet",
                             "insert sheet"})
        EXPECT_GT(done[kind], 0u) << kind;
}

TEST(Undo, AnotherWritersMergedCellsStayThroughEveryUndoAndRedo) {
    for (unsigned seed = 100; seed < 120; ++seed) {
        HistoryModel m(seed, true);
        for (int i = 0; i < 60 && !::testing::Test::HasFailure(); ++i)
            m.step();
        ASSERT_FALSE(::testing::Test::HasFailure()) << "seed " << seed << ":" << m.context;
        EXPECT_FALSE(m.theirs.empty());
    }
}

} // namespace
} // namespace plenko::app
