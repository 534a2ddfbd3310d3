/*
 * Runs menu commands, each a code with an option, against a sample workbook fixture and checks the
 * stored format of cells, the status line, the document heads and flags such as redraw and formula
 * view. Format codes set or clear cell formats; other codes add a sheet, open settings, toggle
 * formulas, start file pickers or insert a sum. Several tests capture the heads first to show that
 * a refused command, or one that only opens a picker, writes nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/app/menu_commands.hpp"
#include "tests/app/command_fixture.hpp"

namespace plenko::app {
namespace {

using testing::SampleWorkbook;

TEST(MenuCommands, SetFormatCodesApplyToEverySelectedCell) {
    // Codes 0 through 7 each resolve to a format through menu_command_format; a fresh workbook per
    // code keeps one code's format from masking the next.
    for (std::uint8_t code = 0; code <= 7; ++code) {
        SampleWorkbook wb;
        wb.select("H2", "I3"); // empty cells get the format too
        const MenuCommand command{code, 1};
        const model::NumberFormat format = menu_command_format(command);
        run_menu_command(wb.app, wb.doc(), command);
        EXPECT_EQ(wb.app.status.status, "Applied " + model::format_label(format) + " to H2:I3");
        for (const char *cell : {"H2", "I2", "H3", "I3"})
            EXPECT_EQ(wb.stored_format(cell), format) << int(code) << " " << cell;
        EXPECT_TRUE(wb.app.input.redraw);
    }
    // The option picks a variant: 1 under code 2 is EUR, 3 under code 4 a long date, 1 under code
    // 5 the 12-hour clock, and an option out of range such as 200 gives USD.
    EXPECT_EQ(menu_command_format({2, 1}), model::NumberFormat::of_currency(model::Currency::EUR));
    EXPECT_EQ(menu_command_format({4, 3}), model::NumberFormat::date(model::DateStyle::Long));
    EXPECT_EQ(menu_command_format({5, 1}), model::NumberFormat::time(model::TimeClock::H12));
    EXPECT_EQ(menu_command_format({2, 200}), model::NumberFormat::of_currency(model::Currency::USD));
}

TEST(MenuCommands, SetFormatCommitsTheOpenEditFirstClearFormatDoesNot) {
    SampleWorkbook wb;
    wb.cursor("H2");
    wb.app.grid.begin_cell_edit(std::string("0.5"));
    // Code 3 sets percent, and the open edit 0.5 is committed into H2 first.
    run_menu_command(wb.app, wb.doc(), {3, 0});
    EXPECT_EQ(wb.raw("H2"), "0.5");
    EXPECT_EQ(wb.stored_format("H2"), model::NumberFormat::percent());

    wb.cursor("H3");
    wb.app.grid.begin_cell_edit(std::string("7"));
    // Code 16 clears the format and drops the open edit, so H3 stays empty.
    run_menu_command(wb.app, wb.doc(), {16, 0});
    EXPECT_EQ(wb.raw("H3"), "");
    EXPECT_EQ(wb.app.status.status, "Cleared format on H3");
}

TEST(MenuCommands, ClearFormatWalksOnlyWhatIsThere) {
    SampleWorkbook wb;
    wb.select("B2", "C3");
    // Only B2:C3 is cleared; D2, outside the selection, keeps its USD format.
    run_menu_command(wb.app, wb.doc(), {16, 0});
    EXPECT_EQ(wb.app.status.status, "Cleared format on B2:C3");
    EXPECT_EQ(wb.stored_format("B2"), model::NumberFormat::general());
    EXPECT_EQ(wb.stored_format("D2"), model::NumberFormat::of_currency(model::Currency::USD));

    // The whole grid selected: only the sheet's own cells are written, a formatted empty one too.
    doc::write_cell_format(wb.doc(), 0, 7, 4, model::NumberFormat::percent());
    refresh_from_document(wb.app, wb.doc());
    ASSERT_EQ(wb.stored_format("H5"), model::NumberFormat::percent());
    wb.app.grid.select_range(0, 0, model::MAX_COLS - 1, model::MAX_ROWS - 1);
    run_menu_command(wb.app, wb.doc(), {16, 0});
    EXPECT_EQ(wb.app.status.status, "Cleared format on A1:XFD1048576");
    EXPECT_EQ(wb.stored_format("G2"), model::NumberFormat::general());
    EXPECT_EQ(wb.stored_format("B12"), model::NumberFormat::general());
    EXPECT_EQ(wb.stored_format("H5"), model::NumberFormat::general());

    // Setting a format there would write every cell: refused before anything is built.
    const auto heads = wb.doc().heads();
    run_menu_command(wb.app, wb.doc(), {3, 0});
    EXPECT_EQ(wb.app.status.status, "Too many cells in one action");
    EXPECT_EQ(wb.doc().heads(), heads);
}

TEST(MenuCommands, NewSheetSettingsAndFormulaView) {
    SampleWorkbook wb;
    // Code 8 adds Sheet3 after Budget and Sales and makes it active.
    run_menu_command(wb.app, wb.doc(), {8, 0});
    EXPECT_EQ(wb.app.status.status, "Added sheet");
    EXPECT_EQ(wb.app.view.sheet_names, (std::vector<std::string>{"Budget", "Sales", "Sheet3"}));
    EXPECT_EQ(wb.app.view.active_sheet, 2u);

    // Opening settings with code 17 also closes the open More menu.
    wb.app.popups.open_menu = kMoreMenu;
    run_menu_command(wb.app, wb.doc(), {17, 0});
    EXPECT_TRUE(wb.app.popups.settings_panel_open);
    EXPECT_EQ(wb.app.popups.open_menu, kNoMenu);

    run_menu_command(wb.app, wb.doc(), {18, 0});
    EXPECT_TRUE(wb.app.grid.formula_view);
    EXPECT_EQ(wb.app.status.status, "Showing formulas");
}

TEST(MenuCommands, FileCodesStartTheirPickers) {
    struct Case {
        std::uint8_t code;
        bool save;
    };
    for (const Case &c :
         std::vector<Case>{{9, false}, {10, true}, {11, false}, {12, true}, {13, false}, {14, true}}) {
        SampleWorkbook wb;
        std::vector<orvu_ui::portal::PickRequest> asked;
        std::vector<orvu_ui::channel::Sender<orvu_ui::portal::PickReply>> replies;
        // The stub records each request, returns the receiving end of a fresh channel and keeps
        // the sender in replies without ever answering, so the first picker is still pending when
        // the code runs again.
        wb.app.interchange.send_picker = [&](orvu_ui::portal::PickRequest request) {
            asked.push_back(request);
            auto [tx, rx] = orvu_ui::channel::bounded<orvu_ui::portal::PickReply>();
            replies.push_back(std::move(tx));
            return std::move(rx);
        };
        const auto heads = wb.doc().heads();
        run_menu_command(wb.app, wb.doc(), {c.code, 0});
        ASSERT_EQ(asked.size(), 1u) << int(c.code);
        EXPECT_EQ(asked[0].is_save(), c.save) << int(c.code);
        EXPECT_EQ(wb.doc().heads(), heads);
        // A second chooser is refused while the first is open.
        run_menu_command(wb.app, wb.doc(), {c.code, 0});
        EXPECT_EQ(asked.size(), 1u);
    }
}

TEST(MenuCommands, AutoSumItsThreeOutcomes) {
    SampleWorkbook wb;
    // The run reaches up to the header and includes B7's formula, so B8 gets =SUM(B2:B7).
    wb.cursor("B8"); // B2:B6 numbers, B7 a formula, B1 the header
    run_menu_command(wb.app, wb.doc(), {19, 0});
    EXPECT_EQ(wb.app.status.status, "Inserted =SUM(B2:B7)");
    EXPECT_EQ(wb.raw("B8"), "=SUM(B2:B7)");

    wb.cursor("C1");
    // C1 has no row above it.
    run_menu_command(wb.app, wb.doc(), {19, 0});
    EXPECT_EQ(wb.app.status.status, "Nothing above to sum");

    wb.cursor("A8"); // A7 holds "Total"
    run_menu_command(wb.app, wb.doc(), {19, 0});
    EXPECT_EQ(wb.app.status.status, "No numeric run above");
    EXPECT_EQ(wb.raw("A8"), "");

    // A run reaching the first row includes it; spaces around a number are fine; 1,000 is not one.
    wb.write("H1", " 5 ");
    wb.cursor("H2");
    run_menu_command(wb.app, wb.doc(), {19, 0});
    EXPECT_EQ(wb.raw("H2"), "=SUM(H1:H1)");
    wb.write("I1", "1,000");
    wb.cursor("I2");
    run_menu_command(wb.app, wb.doc(), {19, 0});
    EXPECT_EQ(wb.app.status.status, "No numeric run above");
}

} // namespace
} // namespace plenko::app
