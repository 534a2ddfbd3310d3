// Rewriting references for a row or column edit and moving the cells with it changes no value: a
// random sheet evaluates to the same values before and after, cell for cell under the new keys.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "src/formula/eval.hpp"
#include "src/formula/reference_rewrite.hpp"

namespace plenko::formula {
namespace {

constexpr std::uint32_t kDataCols = 6, kDataRows = 12;

struct Generator {
    std::mt19937 rng;
    RowColEdit edit;
    std::uint32_t p;

    int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

    // A data coordinate that a deletion leaves in place (not on the deleted row or column).
    model::CellCoord data_coord() {
        for (;;) {
            model::CellCoord c{static_cast<std::uint32_t>(pick(kDataCols)),
                               static_cast<std::uint32_t>(pick(kDataRows))};
            if (edit == RowColEdit::DeleteRow && c.row == p) continue;
            if (edit == RowColEdit::DeleteColumn && c.col == p) continue;
            return c;
        }
    }

    std::string ref_text(model::CellCoord c) {
        std::string s;
        if (pick(3) == 0) s += '$';
        std::string letters = model::column_letters(c.col);
        if (pick(3) == 0) letters[0] = static_cast<char>(letters[0] - 'A' + 'a');
        s += letters;
        if (pick(3) == 0) s += '$';
        if (pick(5) == 0) s += '0'; // leading zeros are fine
        s += std::to_string(c.row + 1);
        return s;
    }

    std::string operand(const std::vector<model::CellCoord> &earlier) {
        switch (pick(7)) {
        case 0:
            return std::to_string(pick(100));
        case 1:
            return "\"A1\""; // a string literal that must not move
        case 2:
            if (!earlier.empty())
                return ref_text(earlier[static_cast<std::size_t>(pick(static_cast<int>(earlier.size())))]);
            [[fallthrough]];
        default:
            return ref_text(data_coord());
        }
    }

    std::string range() {
        return ref_text(data_coord()) + (pick(4) == 0 ? " : " : ":") + ref_text(data_coord());
    }

    // Functions here depend on the values in a range, not on where the empty cells lie in it.
    std::string formula(const std::vector<model::CellCoord> &earlier) {
        static const char *aggregates[] = {"SUM",    "MIN",     "MAX", "COUNT", "COUNTA",
                                           "CONCAT", "PRODUCT", "AND", "OR"};
        std::string f = "=";
        int parts = 1 + pick(4);
        for (int i = 0; i < parts; ++i) {
            if (i) f += "+-*&"[pick(4)];
            switch (pick(5)) {
            case 0:
                f += std::string(aggregates[pick(9)]) + "(" + range() + ", " + operand(earlier) + ")";
                break;
            case 1:
                f += "IF(" + operand(earlier) + " > 10, " + operand(earlier) + ", LOG10(100))";
                break;
            case 2:
                f += "COUNTIF(" + range() + ", \">5\")";
                break;
            default:
                f += operand(earlier);
                break;
            }
        }
        return f;
    }
};

// Where a cell moves: written out here on its own, so the rewriter is checked against it.
std::optional<model::CellCoord> rekey(RowColEdit edit, std::uint32_t p, model::CellCoord c) {
    switch (edit) {
    case RowColEdit::InsertRow:
        return model::CellCoord{c.col, c.row < p ? c.row : c.row + 1};
    case RowColEdit::InsertColumn:
        return model::CellCoord{c.col < p ? c.col : c.col + 1, c.row};
    case RowColEdit::DeleteRow:
        if (c.row == p) return std::nullopt;
        return model::CellCoord{c.col, c.row < p ? c.row : c.row - 1};
    case RowColEdit::DeleteColumn:
        if (c.col == p) return std::nullopt;
        return model::CellCoord{c.col < p ? c.col : c.col - 1, c.row};
    }
    return std::nullopt;
}

std::string describe(const CellValue &v) {
    return std::to_string(v.index()) + ":" + value_to_text(v);
}

void check_edit(RowColEdit edit, std::uint32_t seed) {
    std::mt19937 rng(seed);
    // Rows anywhere in and below the data; columns anywhere for an insertion, but a deletion only
    // among the data columns and the empty one after them, so no formula cell is deleted.
    std::uint32_t limit = edit == RowColEdit::DeleteRow || edit == RowColEdit::InsertRow ? kDataRows + 3
                          : edit == RowColEdit::DeleteColumn                             ? kDataCols + 1
                                                                                         : 2 * kDataCols + 2;
    Generator g{std::mt19937(seed), edit, static_cast<std::uint32_t>(rng() % limit)};
    CellMap cells;
    const char *literals[] = {"1", "2.5", "-7", "x", "TRUE", "", "12", "abc", "0", "=1/0"};
    for (std::uint32_t col = 0; col < kDataCols; ++col)
        for (std::uint32_t row = 0; row < kDataRows; ++row)
            if (g.pick(3)) cells[{col, row}] = literals[g.pick(10)];
    // Formula cells to the right of the data; each names data cells and earlier formula cells.
    std::vector<model::CellCoord> formulas;
    for (int i = 0; i < 30; ++i) {
        model::CellCoord at = g.data_coord();
        at.col += kDataCols + 1;
        if (edit == RowColEdit::DeleteRow && at.row == g.p) continue;
        if (cells.count(at)) continue;
        cells[at] = g.formula(formulas);
        formulas.push_back(at);
    }
    // What a deletion removes holds nothing, so only references move.
    for (auto it = cells.begin(); it != cells.end();) {
        bool gone = (edit == RowColEdit::DeleteRow && it->first.row == g.p) ||
                    (edit == RowColEdit::DeleteColumn && it->first.col == g.p);
        it = gone ? cells.erase(it) : std::next(it);
    }

    ValueMap before = evaluate_sheet(cells);
    CellMap moved;
    std::vector<std::pair<model::CellCoord, model::CellCoord>> keys;
    for (const auto &[at, raw] : cells) {
        auto to = rekey(edit, g.p, at);
        ASSERT_TRUE(to.has_value());
        moved[*to] = rewrite_formula_refs(raw, edit, g.p);
        keys.emplace_back(at, *to);
    }
    ValueMap after = evaluate_sheet(moved);
    for (const auto &[from, to] : keys)
        EXPECT_EQ(describe(after.at(to)), describe(before.at(from)))
            << "edit " << static_cast<int>(edit) << " at " << g.p << ": " << cells.at(from) << " -> "
            << moved.at(to);
}

TEST(RewriteInvariance, EditsAndRekeyingKeepEveryValue) {
    for (std::uint32_t seed = 1; seed <= 60; ++seed)
        for (RowColEdit edit : {RowColEdit::InsertRow, RowColEdit::DeleteRow, RowColEdit::InsertColumn,
                                RowColEdit::DeleteColumn})
            check_edit(edit, seed);
}

} // namespace
} // namespace plenko::formula
