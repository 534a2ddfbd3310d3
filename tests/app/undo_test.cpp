// Undo and redo of every action the program dispatches, through the shell's history, on the
// sample workbook: the whole workbook read after an undo equals the read before the action, and
// after a redo the read after it; the status names the step; the active sheet stays valid.
#include <gtest/gtest.h>

#include <functional>

#include "platform/orvu_actions/dispatch_labels.hpp"
#include "platform/orvu_ui/history.hpp"
#include "src/actions/action_summary.hpp"
#include "src/actions/constructors.hpp"
#include "src/actions/uuid.hpp"
#include "src/app/commits.hpp"
#include "src/doc/annotations.hpp"
#include "src/doc/doc_settings.hpp"
#include "src/doc/sheet_ops.hpp"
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

// The palette's resource actions reach the document without the widget; the shell hands over the
// heads from before them, and they become a step like any other, joined to what the widget did
// earlier in the same frame.
TEST(Undo, WhatTheShellDispatchedBesideTheWidgetIsAStep) {
    testing::SampleWorkbook w;
    History h;
    const WorkbookRead start = read_all(w.doc());
    auto before = w.doc().heads();
    orvu_actions::dispatch_labels::note_dispatch(w.doc(), "Rename sheet");
    doc::rename_sheet(w.doc(), 0, "Renamed");
    w.doc().commit();
    h.take_step(w.app, w.doc(), before);
    const WorkbookRead renamed = read_all(w.doc());
    ASSERT_NE(renamed, start);

    ASSERT_TRUE(dispatch_action(w.app, w.doc(), SetCell{0, id(w, 0), 0, 0, "x", {}}));
    before = w.doc().heads();
    doc::rename_sheet(w.doc(), 0, "Again");
    w.doc().commit();
    h.take_step(w.app, w.doc(), before);
    EXPECT_EQ(h.undo_count(), 2u);
    EXPECT_EQ(h.run(w.app, w.doc(), Command::Undo), "Undid Edit cell");
    EXPECT_EQ(read_all(w.doc()), renamed);
    EXPECT_EQ(h.run(w.app, w.doc(), Command::Undo), "Undid Rename sheet");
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
