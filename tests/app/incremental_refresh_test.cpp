// After the interface's own cell edits, and after undo, redo and merges that touch only the active
// sheet's cells, the refresh updates only what the changed cells can change; its results must be
// exactly those of rebuilding the sheet from the document.
#include <gtest/gtest.h>

#include <random>

#include "platform/orvu_ui/history.hpp"
#include "platform/orvu_ui/state.hpp"
#include "src/app/commits.hpp"
#include "src/app/opening.hpp"
#include "src/app/plenko_app.hpp"
#include "src/app/refresh.hpp"
#include "src/doc/cells.hpp"
#include "src/doc/sheet_ops.hpp"
#include "src/model/cell_coord.hpp"

namespace plenko::app {
namespace {

// Yields one random input of nine kinds: empty, a plain number, currency, percent, three formula
// shapes, a date or text. Formula references stay within the six columns and twelve rows the tests
// write, so formulas depend on edited cells.
std::string random_input(std::mt19937 &rng) {
    auto cell = [&] {
        return model::format_a1(
            {static_cast<std::uint32_t>(rng() % 6), static_cast<std::uint32_t>(rng() % 12)});
    };
    switch (rng() % 9) {
    case 0:
        return "";
    case 1:
        return std::to_string(rng() % 1000);
    case 2:
        return "$" + std::to_string(rng() % 100);
    case 3:
        return std::to_string(rng() % 100) + "%";
    case 4:
        return "=" + cell() + "+1";
    case 5:
        return "=SUM(" + cell() + ":" + cell() + ")";
    case 6:
        return "=" + cell() + "*" + cell();
    case 7:
        return "2024-01-" + std::to_string(10 + rng() % 18);
    default:
        return "text" + std::to_string(rng() % 10);
    }
}

// Rebuilds a fresh app from the document alone, on the same sheet and locale, and compares what
// the incremental refresh keeps: the sheet cache's heads, view, values and display formats, the
// sheet records, and the grid's inputs, values and formats; populated cells are compared by count
// only.
void expect_same_view(PlenkoApp &followed, crdt::Document &doc, std::size_t sheet,
                      const std::string &context) {
    PlenkoApp rebuilt;
    rebuilt.life.workbook_open = true;
    rebuilt.view.active_sheet = sheet;
    rebuilt.view.locale = followed.view.locale;
    refresh_from_document(rebuilt, doc);
    const auto &a = *followed.view.sheet_cache;
    const auto &b = *rebuilt.view.sheet_cache;
    // ASSERT on heads: a cache built from other heads would make the remaining comparisons
    // meaningless.
    ASSERT_EQ(a.heads, b.heads) << context;
    EXPECT_EQ(a.view, b.view) << context;
    EXPECT_EQ(a.values, b.values) << context;
    EXPECT_EQ(a.display_formats, b.display_formats) << context;
    EXPECT_EQ(followed.view.sheet_records, rebuilt.view.sheet_records) << context;
    EXPECT_EQ(followed.grid.inputs(), rebuilt.grid.inputs()) << context;
    EXPECT_EQ(followed.grid.values(), rebuilt.grid.values()) << context;
    EXPECT_EQ(followed.grid.formats(), rebuilt.grid.formats()) << context;
    EXPECT_EQ(followed.grid.populated().size(), rebuilt.grid.populated().size()) << context;
}

TEST(IncrementalRefresh, RandomEditsMatchAWholeRebuild) {
    // A fixed seed replays the same edits on every run, so a failing step named in the context can
    // be reproduced.
    std::mt19937 rng(20261214);
    PlenkoApp app;
    orvu_ui::state::State state;
    auto &doc = state.document();
    doc::append_sheet_named(doc, "First");
    doc::append_sheet_named(doc, "Second");
    build_sample_workbook(app, doc, std::nullopt);
    refresh_from_document(app, doc);
    for (int step = 0; step < 300; ++step) {
        // Every 50th step switches sheet, alternating: step 49 activates sheet 0, step 99 sheet 1,
        // step 149 sheet 0 again.
        if (step % 50 == 49) activate_sheet(app, doc, (step / 50) % 2);
        std::vector<grid::PendingWrite> pending;
        int writes = 1 + static_cast<int>(rng() % 3);
        for (int i = 0; i < writes; ++i)
            pending.push_back({random_input(rng), static_cast<std::uint32_t>(rng() % 6),
                               static_cast<std::uint32_t>(rng() % 12)});
        // The context names the step and the first write's text for the failure message.
        auto context = "step " + std::to_string(step) + ": " + pending.front().text;
        commit_cell_writes(app, doc, pending);
        expect_same_view(app, doc, app.view.active_sheet, context);
        // Stops at the first mismatched step so its message is not buried under those of later
        // steps.
        if (HasFailure()) return;
    }
}

// Edits, undo and redo of them, and merged edits of another writer (mostly cells of the active
// sheet, sometimes the other sheet or a sheet name, which need the whole rebuild).
TEST(IncrementalRefresh, RandomUndoRedoAndMergesMatchAWholeRebuild) {
    std::mt19937 rng(20261215);
    PlenkoApp app;
    orvu_ui::state::State state;
    orvu_ui::history::History history;
    auto &doc = state.document();
    doc::append_sheet_named(doc, "First");
    doc::append_sheet_named(doc, "Second");
    build_sample_workbook(app, doc, std::nullopt);
    refresh_from_document(app, doc);
    auto random_col = [&] { return static_cast<std::uint32_t>(rng() % 6); };
    auto random_row = [&] { return static_cast<std::uint32_t>(rng() % 12); };
    for (int step = 0; step < 400; ++step) {
        if (step % 100 == 99) activate_sheet(app, doc, (step / 100) % 2);
        std::string context = "step " + std::to_string(step) + ": ";
        // Of eight outcomes, three edit, two undo, one redoes and two merge another writer's
        // changes.
        switch (rng() % 8) {
        case 0:
        case 1:
        case 2: {
            // Heads taken before the commit let the history record the edit as one undoable step.
            auto before = doc.heads();
            std::vector<grid::PendingWrite> pending;
            int writes = 1 + static_cast<int>(rng() % 4);
            for (int i = 0; i < writes; ++i)
                pending.push_back({random_input(rng), random_col(), random_row()});
            context += "edit " + pending.front().text;
            commit_cell_writes(app, doc, pending);
            history.record(doc, before, "edit");
            break;
        }
        case 3:
        case 4:
            context += history.run(doc, orvu_ui::history::Command::Undo);
            break;
        case 5:
            context += history.run(doc, orvu_ui::history::Command::Redo);
            break;
        default: {
            auto other = doc.fork();
            // One merge in five writes the other of the two alternating sheets instead of the
            // active one.
            std::size_t sheet = rng() % 5 == 0 ? 1 - app.view.active_sheet : app.view.active_sheet;
            for (int i = 0, n = 1 + static_cast<int>(rng() % 3); i < n; ++i)
                doc::write_cell_raw(other, sheet, random_col(), random_row(), random_input(rng));
            // One merge in ten also renames that sheet.
            if (rng() % 10 == 0) doc::rename_sheet(other, sheet, "Renamed" + std::to_string(step));
            other.commit();
            // An edit of ours meanwhile, so that the merge leaves two heads.
            if (rng() % 2) doc::write_cell_raw(doc, app.view.active_sheet, random_col(), random_row(), "9");
            doc.commit();
            context += "merge into sheet " + std::to_string(sheet);
            ASSERT_TRUE(doc.merge(other)) << context;
        }
        }
        // Refresh runs after each step because undo, redo and merge change the document outside
        // commit_cell_writes.
        refresh_from_document(app, doc);
        expect_same_view(app, doc, app.view.active_sheet, context);
        if (HasFailure()) return;
    }
    // The changes above were followed cell by cell at least once.
    EXPECT_TRUE(app.view.entry_index && !app.view.entry_index->entries.empty());
}

TEST(IncrementalRefresh, AWholeSheetFormulaFallsBackToAFullPass) {
    PlenkoApp app;
    orvu_ui::state::State state;
    auto &doc = state.document();
    build_sample_workbook(app, doc, std::nullopt);
    refresh_from_document(app, doc);
    // B1:XFD1048576 spans every column but A; the sum follows B2's 5 and then C3's 7 written in a
    // later batch, 12 in all.
    std::vector<grid::PendingWrite> pending{{"=SUM(B1:XFD1048576)", 0, 0}, {"5", 1, 1}};
    commit_cell_writes(app, doc, pending);
    pending = {{"7", 2, 2}};
    commit_cell_writes(app, doc, pending);
    expect_same_view(app, doc, 0, "whole-sheet sum");
    EXPECT_EQ(app.grid.cell_value(0, 0), formula::CellValue(12.0));
}

} // namespace
} // namespace plenko::app
