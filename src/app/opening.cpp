/*
 * Gives the workbook its first sheets on open. build_sample_workbook keeps a document that already
 * has sheets and only restores its stored active sheet. An empty document gets a single "Sheet1",
 * or in shot mode the two-sheet sample that write_budget and write_sales seed through CellSeeder.
 * It then records the opened heads for persistence and marks the workbook open. The status is
 * adjusted so that load messages and file warnings survive.
 */
#include "src/app/opening.hpp"

#include <array>
#include <string>

#include "src/doc/cells.hpp"
#include "src/doc/sheet_ops.hpp"
#include "src/doc/workbook.hpp"

namespace plenko::app {
namespace {

using model::FormatKind;

// Builds an A1 reference from one column letter and a 1-based row: ('C', 4) gives "C4". Only
// single-letter columns can be named.
std::string at(char column, int row) {
    return std::string(1, column) + std::to_string(row);
}

void write_budget(crdt::Document &doc, std::size_t sheet) {
    doc::CellSeeder seed(doc, sheet);
    const std::array<const char *, 7> header{"Category", "Jan",     "Feb",    "Mar",
                                             "Q1 Total", "Average", "Updated"};
    // The header fills row 1, columns A to G.
    for (int c = 0; c < 7; ++c)
        seed.seed_cell_text(at(static_cast<char>('A' + c), 1), header[c]);
    struct Line {
        const char *name;
        int amounts[3];
    };
    const std::array<Line, 5> lines{{{"Rent", {1200, 1200, 1200}},
                                     {"Groceries", {420, 460, 510}},
                                     {"Utilities", {180, 165, 200}},
                                     {"Transport", {90, 110, 95}},
                                     {"Entertainment", {150, 200, 175}}}};
    // Line i goes to row i + 2, below the header: Rent lands on row 2 and Entertainment on row 6,
    // which is why the totals in row 7 cover rows 2 to 6.
    for (int i = 0; i < 5; ++i) {
        int row = i + 2;
        std::string r = std::to_string(row);
        seed.seed_cell_text(at('A', row), lines[i].name);
        for (int m = 0; m < 3; ++m)
            seed.seed_cell_text(at(static_cast<char>('B' + m), row), std::to_string(lines[i].amounts[m]));
        // Each row's total and average cover its three months in B to D: row 3 gets =SUM(B3:D3).
        seed.seed_cell_text(at('E', row), "=SUM(B" + r + ":D" + r + ")");
        seed.seed_cell_text(at('F', row), "=AVERAGE(B" + r + ":D" + r + ")");
    }
    seed.seed_cell_text("A7", "Total");
    seed.seed_cell_text("B7", "=SUM(B2:B6)");
    seed.seed_cell_text("C7", "=SUM(C2:C6)");
    seed.seed_cell_text("D7", "=SUM(D2:D6)");
    seed.seed_cell_text("E7", "=SUM(E2:E6)");
    seed.seed_cell_text("F7", "=AVERAGE(B7:D7)");
    seed.seed_cell_text("A9", "Monthly budget");
    seed.seed_cell_text("B9", "2600");
    seed.seed_cell_text("A10", "Over budget?");
    // Compares the total in B7 with the budget in B9.
    seed.seed_cell_text("B10", "=IF(B7>B9,\"OVER\",\"OK\")");
    seed.seed_cell_text("A11", "Headroom");
    seed.seed_cell_text("B11", "=B9-B7");
    seed.seed_cell_text("A12", "Tax set-aside");
    seed.seed_cell_text("B12", "0.18");
    seed.seed_cell_text("G2", "2024-01-15");

    seed.seed_cell_format("B12", FormatKind::Percent);
    // Rows 2 to 7 include the total row: B to E are shown as currency, and the averages in F as
    // plain numbers.
    for (int row = 2; row <= 7; ++row) {
        for (char c : {'B', 'C', 'D', 'E'})
            seed.seed_cell_format(at(c, row), FormatKind::Currency);
        seed.seed_cell_format(at('F', row), FormatKind::Number);
    }
    seed.seed_cell_format("B9", FormatKind::Currency);
    seed.seed_cell_format("B11", FormatKind::Currency);
    seed.seed_cell_format("G2", FormatKind::Date);
}

void write_sales(crdt::Document &doc, std::size_t sheet) {
    doc::CellSeeder seed(doc, sheet);
    const std::array<const char *, 7> header{"Region", "Q1", "Q2", "Q3", "Q4", "Year", "Growth"};
    for (int c = 0; c < 7; ++c)
        seed.seed_cell_text(at(static_cast<char>('A' + c), 1), header[c]);
    struct Line {
        const char *name;
        int amounts[4];
    };
    const std::array<Line, 4> lines{{{"North", {12000, 13500, 14200, 15800}},
                                     {"South", {9800, 10200, 9900, 11500}},
                                     {"East", {15200, 16100, 17400, 18900}},
                                     {"West", {8400, 9100, 9700, 10800}}}};
    // Regions fill rows 2 to 5. F sums the four quarters, and G is the growth from Q1 to Q4 as a
    // fraction of Q1: for North, (15800-12000)/12000, about 0.32.
    for (int i = 0; i < 4; ++i) {
        int row = i + 2;
        std::string r = std::to_string(row);
        seed.seed_cell_text(at('A', row), lines[i].name);
        for (int q = 0; q < 4; ++q)
            seed.seed_cell_text(at(static_cast<char>('B' + q), row), std::to_string(lines[i].amounts[q]));
        seed.seed_cell_text(at('F', row), "=SUM(B" + r + ":E" + r + ")");
        seed.seed_cell_text(at('G', row), "=(E" + r + "-B" + r + ")/B" + r);
    }
    seed.seed_cell_text("A6", "Total");
    // Row 6 totals columns B to F over rows 2 to 5, the yearly sums included.
    for (char c : {'B', 'C', 'D', 'E', 'F'})
        seed.seed_cell_text(at(c, 6), std::string("=SUM(") + c + "2:" + c + "5)");

    // The sales figures take the euro form of currency, and growth is shown as a percent.
    for (int row = 2; row <= 6; ++row) {
        for (char c : {'B', 'C', 'D', 'E', 'F'})
            seed.seed_euro_cell_format(at(c, row), FormatKind::Currency);
        seed.seed_euro_cell_format(at('G', row), FormatKind::Percent);
    }
}

} // namespace

void write_sample_workbook(crdt::Document &doc) {
    // Each writer gets the index that append_sheet_named returns, so its cells land on the sheet
    // just added.
    write_budget(doc, doc::append_sheet_named(doc, "Budget"));
    write_sales(doc, doc::append_sheet_named(doc, "Sales"));
}

void build_sample_workbook(PlenkoApp &app, crdt::Document &doc,
                           const std::optional<std::vector<crdt::ChangeHash>> &loaded_heads) {
    // A document that already has sheets keeps them; only its stored active sheet is restored.
    if (!doc::has_no_sheets(doc)) {
        app.view.active_sheet = doc::read_active_sheet(doc);
        app.grid.set_cursor(0, 0);
    } else if (!app.life.shot_mode) {
        doc::append_sheet_named(doc, "Sheet1");
        app.view.active_sheet = 0;
        app.grid.set_cursor(0, 0);
    } else {
        write_sample_workbook(doc);
        app.view.active_sheet = 0;
        app.grid.set_cursor(4, 1);
    }
    // The current heads are taken after any sheet added above.
    persist::record_opened_heads(app.persistence, loaded_heads, doc.heads());
    app.life.workbook_open = true;
    // Loading is over; a message the load left (a kept-aside file, say) stays.
    if (app.status.status == persist::kLoadingStatus) app.status.status = "Ready";
    // A first sheet added here is no edit of the user's: a warning shown at load stays.
    if (app.status.file_warning) app.status.heads_at_warning = doc.heads();
}

} // namespace plenko::app
