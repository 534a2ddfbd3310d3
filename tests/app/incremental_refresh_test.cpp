// After the interface's own cell edits the refresh updates only what the edited cells can change;
// its results must be exactly those of rebuilding the sheet from the document.
#include <gtest/gtest.h>

#include <random>

#include "platform/orvu_ui/state.hpp"
#include "src/app/commits.hpp"
#include "src/app/opening.hpp"
#include "src/app/plenko_app.hpp"
#include "src/app/refresh.hpp"
#include "src/doc/sheet_ops.hpp"
#include "src/model/cell_coord.hpp"

namespace plenko::app {
namespace {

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

void expect_same_view(PlenkoApp &followed, crdt::Document &doc, std::size_t sheet,
                      const std::string &context) {
    PlenkoApp rebuilt;
    rebuilt.life.workbook_open = true;
    rebuilt.view.active_sheet = sheet;
    rebuilt.view.locale = followed.view.locale;
    refresh_from_document(rebuilt, doc);
    const auto &a = *followed.view.sheet_cache;
    const auto &b = *rebuilt.view.sheet_cache;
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
    std::mt19937 rng(20261214);
    PlenkoApp app;
    orvu_ui::state::State state;
    auto &doc = state.document();
    doc::append_sheet_named(doc, "First");
    doc::append_sheet_named(doc, "Second");
    build_sample_workbook(app, doc, std::nullopt);
    refresh_from_document(app, doc);
    for (int step = 0; step < 300; ++step) {
        if (step % 50 == 49) activate_sheet(app, doc, (step / 50) % 2);
        std::vector<grid::PendingWrite> pending;
        int writes = 1 + static_cast<int>(rng() % 3);
        for (int i = 0; i < writes; ++i)
            pending.push_back({random_input(rng), static_cast<std::uint32_t>(rng() % 6),
                               static_cast<std::uint32_t>(rng() % 12)});
        auto context = "step " + std::to_string(step) + ": " + pending.front().text;
        commit_cell_writes(app, doc, pending);
        expect_same_view(app, doc, app.view.active_sheet, context);
        if (HasFailure()) return;
    }
}

TEST(IncrementalRefresh, AWholeSheetFormulaFallsBackToAFullPass) {
    PlenkoApp app;
    orvu_ui::state::State state;
    auto &doc = state.document();
    build_sample_workbook(app, doc, std::nullopt);
    refresh_from_document(app, doc);
    std::vector<grid::PendingWrite> pending{{"=SUM(B1:XFD1048576)", 0, 0}, {"5", 1, 1}};
    commit_cell_writes(app, doc, pending);
    pending = {{"7", 2, 2}};
    commit_cell_writes(app, doc, pending);
    expect_same_view(app, doc, 0, "whole-sheet sum");
    EXPECT_EQ(app.grid.cell_value(0, 0), formula::CellValue(12.0));
}

} // namespace
} // namespace plenko::app
