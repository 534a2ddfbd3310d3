/*
 * Tests lookup functions and criteria matching by evaluating formulas against small sheets built
 * with sheet(). table() lays out ascending numbers in A1:A3, their labels in B1:B3, descending
 * numbers in C1:C3, a horizontal table in E1:G2 and a division error in D5. matches_criterion is
 * also called directly on value and criterion pairs. A randomized test compares COUNTIF, SUMIF,
 * COUNTIFS and AVERAGEIFS over sparse sheets against a loop that applies Criterion to each cell of
 * the same ranges.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "src/formula/criteria.hpp"
#include "tests/formula/sheet_fixture.hpp"

namespace plenko::formula {
namespace {

using testing::eval_text;
using testing::sheet;

struct Case {
    const char *formula;
    const char *want;
};

// Every formula is evaluated against the same cells, and a failing expectation names its formula.
void expect_all(std::initializer_list<Case> cases, const CellMap &cells) {
    for (const auto &[formula, want] : cases)
        EXPECT_EQ(eval_text(formula, cells), want) << formula;
}

CellMap table() {
    return sheet({{"A1", "10"},
                  {"A2", "20"},
                  {"A3", "30"},
                  {"B1", "x"},
                  {"B2", "y"},
                  {"B3", "z"},
                  {"C1", "30"},
                  {"C2", "20"},
                  {"C3", "10"},
                  {"E1", "10"},
                  {"F1", "20"},
                  {"G1", "30"},
                  {"E2", "a"},
                  {"F2", "b"},
                  {"G2", "c"},
                  {"D5", "=1/0"}});
}

// Approximate mode returns the row of the last key not above the search key: 25 stops at 20 and
// gives y, 99 runs on to z, and 5 is below the first key, giving #N/A. A column index past the
// table width is #REF!, while 0 or text there is #VALUE!. A single number in place of the table is
// #REF!.
TEST(Lookup, VlookupAndHlookup) {
    expect_all(
        {
            {"=VLOOKUP(20, A1:B3, 2, 0)", "y"},
            {"=VLOOKUP(25, A1:B3, 2)", "y"},
            {"=VLOOKUP(99, A1:B3, 2)", "z"},
            {"=VLOOKUP(5, A1:B3, 2)", "#N/A"},
            {"=VLOOKUP(20, A1:B3, 3)", "#REF!"},
            {"=VLOOKUP(20, A1:B3, 0)", "#VALUE!"},
            {"=VLOOKUP(20, A1:B3, \"x\")", "#VALUE!"},
            {"=VLOOKUP(20, 5, 2)", "#REF!"},
            {"=VLOOKUP(20, A1:B3)", "#ERROR!"},
            {"=VLOOKUP(20, A1:B3, 2, \"x\")", "y"}, // a non-numeric mode is approximate
            {"=VLOOKUP(25, A1:B3, 2, 0)", "#N/A"},
            {"=VLOOKUP(\"X\", B1:B3, 1, 0)", "x"}, // exact text keys ignore ASCII case
            {"=VLOOKUP(1/0, A1:B3, 2)", "#DIV/0!"},
            {"=VLOOKUP(20, B3:A1, 2, 0)", "y"}, // corners are normalised
            {"=VLOOKUP(20, A1, 1, 0)", "#N/A"},
            {"=VLOOKUP(10, A1, 1, 0)", "10"},
            {"=VLOOKUP(0, A4:B9, 2, 0)", ""}, // an empty cell equals 0
            {"=VLOOKUP(0, A1:A9, 1, 0)", ""}, // the first empty row below the table
            {"=VLOOKUP(25, C1:C3, 1)",
             "#N/A"}, // an unsorted column is read up to its first entry above the key
            {"=HLOOKUP(20, E1:G2, 2, 0)", "b"},
            {"=HLOOKUP(25, E1:G2, 2)", "b"},
            {"=HLOOKUP(20, E1:G2, 3)", "#REF!"},
            {"=HLOOKUP(5, E1:G2, 1)", "#N/A"},
            {"=VLOOKUP(\"y\", B1:B3, 1)", "y"}, // approximate text order, lower-cased
            {"=VLOOKUP(\"Y\", B1:B3, 1)", "y"},
        },
        table());
}

// Traced: with A1 = 1, A2 empty and A3 = 3, VLOOKUP(2, ...) reads 1, then the empty A2 as 0, then
// stops at 3, so it returns B2's two. MATCH over a million rows whose cells past A3 are all empty
// ends on the last row. An exact search for 0 finds the first empty cell, A2.
TEST(Lookup, ApproximateScansCountEmptyCells) {
    // Empty cells count as 0 (or as the empty text): below a positive key they are candidates.
    CellMap cells =
        sheet({{"A1", "1"}, {"A3", "3"}, {"B1", "one"}, {"B2", "two"}, {"B3", "three"}, {"B9", "nine"}});
    expect_all(
        {
            {"=VLOOKUP(2, A1:B3, 2)", "two"},
            {"=VLOOKUP(5, A1:B9, 2)", "nine"},
            {"=VLOOKUP(-1, A2:B9, 2)", "#N/A"},
            {"=MATCH(5, A1:A1000000)", "1000000"},
            {"=MATCH(-1, A1:A9, -1)", "9"},
            {"=MATCH(0, A2:A9, 0)", "1"},
            {"=MATCH(0, A1:A9, 0)", "2"},
        },
        cells);
}

// With one index, INDEX picks a row of a column or multi-column range (row 2 of A1:C3 is A2) and a
// position along a single row. Rows past the range give #REF!, a zero row gives #VALUE!, and a
// text column index yields A2, as column 1 would. INDEX passes on the error stored in D5 and
// returns empty text for the empty D4. In descending MATCH (-1), 15 against 30, 20, 10 ends at 20,
// position 2. CHOOSE cuts 1.9 to 1 and does not return the unchosen 1/0.
TEST(Lookup, IndexMatchChoose) {
    expect_all(
        {
            {"=INDEX(E1:G1, 2)", "20"},
            {"=INDEX(A1:A3, 2)", "20"},
            {"=INDEX(A1:C3, 2)", "20"},
            {"=INDEX(A1:C3, 2, 3)", "20"},
            {"=INDEX(A1:C3, 3, 2)", "z"},
            {"=INDEX(A1:C3, 4, 1)", "#REF!"},
            {"=INDEX(A1:C3, 0, 1)", "#VALUE!"},
            {"=INDEX(A1:C3)", "#VALUE!"},
            {"=INDEX(5, 1)", "#REF!"},
            {"=INDEX()", "#REF!"},
            {"=INDEX(A1:C3, 2, \"x\")", "20"},
            {"=INDEX(D1:D9, 5)", "#DIV/0!"},
            {"=INDEX(D1:D9, 4)", ""},
            {"=MATCH(20, A1:A3, 0)", "2"},
            {"=MATCH(25, A1:A3)", "2"},
            {"=MATCH(5, A1:A3)", "#N/A"},
            {"=MATCH(20, 7)", "#N/A"},
            {"=MATCH(15, C1:C3, -1)", "2"},
            {"=MATCH(20, E1:G1, 0)", "2"},
            {"=MATCH(\"B\", E2:G2, 0)", "2"},
            {"=MATCH(20)", "#ERROR!"},
            {"=MATCH(1/0, D5, 0)", "1"}, // an error key is looked for like any value
            {"=CHOOSE(2, \"a\", \"b\")", "b"},
            {"=CHOOSE(3, \"a\", \"b\")", "#VALUE!"},
            {"=CHOOSE(0, \"a\")", "#VALUE!"},
            {"=CHOOSE()", "#VALUE!"},
            {"=CHOOSE(1/0, 1)", "#VALUE!"},
            {"=CHOOSE(1.9, \"a\", 1/0)", "a"},
        },
        table());
}

// Criteria with an operator are trimmed around it (" >= 20 ", "= x "), while a bare criterion must
// equal the text exactly, case included, so x does not match X. Empty cells act as 0 in
// comparisons (<5 holds, >0 does not) and match the empty criterion. Number text and numbers match
// each other in both directions. An error matches the same error or its text, and it satisfies <>x
// but not <>1.
TEST(Criteria, MatchesCriterion) {
    struct CriterionCase {
        CellValue value;
        CellValue criterion;
        bool want;
    } cases[] = {
        {20.0, std::string(">15"), true},
        {20.0, std::string(" >= 20 "), true},
        {20.0, std::string("<>20"), false},
        {std::string("20"), 20.0, true},
        {20.0, std::string("20"), true},
        {std::string("x"), std::string("X"), false},
        {std::string("x"), std::string("=x"), true},
        {std::string("x"), std::string("= x "), true},
        {std::string("x"), std::string("<>x"), false},
        {std::string("x"), std::string("<y"), false},
        {Empty{}, std::string("<5"), true},
        {Empty{}, std::string(">0"), false},
        {Empty{}, std::string(""), true},
        {std::string(""), std::string(""), true},
        {std::string(" "), std::string(""), false},
        {std::string("a"), std::string(" a"), false}, // no operator: the untrimmed text
        {true, std::string(">0"), true},
        {true, std::string("TRUE"), true},
        {std::string("abc"), std::string("<5"), false},
        {CellError::DivZero, CellError::DivZero, true},
        {CellError::DivZero, std::string("#DIV/0!"), true},
        {CellError::DivZero, std::string("<>1"), false},
        {CellError::DivZero, std::string("<>x"), true},
        {std::string("nan"), std::string("<>1"), true},
        {5.0, std::string("<inf"), true},
    };
    // The failure message shows both sides as value_to_text renders them.
    for (const auto &c : cases)
        EXPECT_EQ(matches_criterion(c.value, c.criterion), c.want)
            << value_to_text(c.value) << " vs " << value_to_text(c.criterion);
}

// A4 and A5 are empty, so over A1:A5 they count as 0 for <5 and as blanks for the empty criterion.
// AVERAGEIF(A1:A5, "<15") is therefore (10 + 0 + 0) / 3. Over the whole of column A, 1048576 rows
// less the three filled ones match "". SUMIF pairs the criteria range with the sum range by
// position: in B1:B3 against E1:G1, z is third and G1 holds 30. An error criterion counts matching
// errors in COUNTIF and SUMIF but becomes the result of COUNTIFS. In the whole-column SUMIFS, only
// row 1 adds a number; empty rows pass both criteria but add 0.
TEST(Criteria, ConditionalAggregates) {
    CellMap cells = table();
    expect_all(
        {
            {"=COUNTIF(A1:A3, \">15\")", "2"},
            {"=COUNTIF(A1:A3, \"<>20\")", "2"},
            {"=COUNTIF(A1:A3, 20)", "1"},
            {"=COUNTIF(A1:A3, \"20\")", "1"},
            {"=COUNTIF(B1:B3, \"X\")", "0"},
            {"=COUNTIF(B1:B3, \"=x\")", "1"},
            {"=COUNTIF(B1:B3, \"<y\")", "0"},
            {"=COUNTIF(A1:A5, \"<5\")", "2"},
            {"=COUNTIF(A1:A5, \">0\")", "3"},
            {"=COUNTIF(A1:A5, \"\")", "2"},
            {"=COUNTIF(A1:A1048576, \"\")", "1048573"},
            {"=COUNTIF(D1:D9, 1/0)", "1"},
            {"=COUNTIF(A1:A3)", "#ERROR!"},
            {"=COUNTIF(20, 20)", "1"},
            {"=SUMIF(A1:A3, \">15\")", "50"},
            {"=SUMIF(B1:B3, \"y\", A1:A3)", "20"},
            {"=SUMIF(B1:B3, \"y\", A1:A2)", "20"},
            {"=SUMIF(B1:B3, \"z\", A1:A2)", "0"},  // only positions present in both count
            {"=SUMIF(B1:B3, \"z\", E1:G1)", "30"}, // pairing by position, whatever the shapes
            {"=SUMIF(B1:B3, \"x\", E1:G1)", "10"},
            {"=SUMIF(B1:B3, \"y\", E1:G1)", "20"},
            {"=SUMIF(A1:A3, \"<>20\", C1:C3)", "40"},
            {"=SUMIF(A1)", "#ERROR!"},
            {"=SUMIF(D5:D6, 1/0, A1:A2)", "10"},
            {"=SUMIF(A1:A3, \">0\", B1:B3)", "0"},
            {"=AVERAGEIF(A1:A3, \">100\")", "#DIV/0!"},
            {"=AVERAGEIF(A1:A3, \">10\")", "25"},
            {"=AVERAGEIF(A1:A5, \"<15\")", "3.3333333333"}, // empty cells count as 0, and are added
            {"=AVERAGEIF(B1:B3, \"<>y\", A1:A3)", "20"},
            {"=SUMIFS(A1:A3, B1:B3, \"<>y\", A1:A3, \">5\")", "40"},
            {"=COUNTIFS(A1:A3, \">5\", B1:B2, \"x\")", "1"},
            {"=SUMIFS(A1:A3)", "0"},
            {"=SUMIFS()", "#ERROR!"},
            {"=COUNTIFS(A1:A3, 1/0)", "#DIV/0!"},
            {"=COUNTIFS()", "0"},
            {"=COUNTIFS(A1:A3, \">5\", B1:B3)", "3"}, // an odd last argument is ignored
            {"=AVERAGEIFS(A1:A3, B1:B3, \"<>y\")", "20"},
            {"=AVERAGEIFS(A1:A3, B1:B3, \"q\")", "#DIV/0!"},
            {"=COUNTIFS(A1:A1048576, \"\", B1:B1048576, \"\")", "1048573"},
            {"=SUMIFS(A1:A1048576, A1:A1048576, \"<>20\", B1:B1048576, \"<>z\")", "10"},
        },
        cells);
}

// Criteria over populated cells agree with the same criteria over every cell spelled out.
TEST(Criteria, SparseWalkAgreesWithCellByCell) {
    // The seed fixes which 40 sheets are generated.
    std::mt19937 rng(7);
    // The inputs cover numbers, text, an empty entry, a boolean and an error formula.
    const char *inputs[] = {"1", "2", "-3", "x", "", "TRUE", "=1/0", "0", "2.5", "y"};
    // Each criterion is formula source, quoted where it is text, so it is evaluated the same way
    // inside the aggregates and in crit_cell below.
    const char *criteria[] = {"\">1\"", "\"<=0\"", "\"<>x\"", "\"\"", "2", "\"=y\"", "\"<>\""};
    for (int round = 0; round < 40; ++round) {
        CellMap cells;
        for (int i = 0; i < 12; ++i) {
            // Cells land in columns A to D, rows 1 to 6. A repeated coordinate overwrites the
            // earlier entry, so a sheet may hold fewer than 12 cells.
            model::CellCoord c{static_cast<std::uint32_t>(rng() % 4), static_cast<std::uint32_t>(rng() % 6)};
            cells[c] = inputs[rng() % std::size(inputs)];
        }
        // Reference values come from evaluating the sheet without the probe formulas.
        auto values = evaluate_sheet(cells);
        // Cells absent from the evaluated map read as a default-constructed CellValue.
        auto value_at = [&](std::uint32_t col, std::uint32_t row) -> CellValue {
            auto it = values.find({col, row});
            return it == values.end() ? CellValue{} : it->second;
        };
        for (const char *crit : criteria) {
            std::string c = crit;
            // Columns A:B against C:D, rows 1 to 6, cell by cell.
            CellMap probe = cells;
            probe[{10, 0}] = "=COUNTIF(A1:B6," + c + ")";
            probe[{10, 1}] = "=SUMIF(A1:B6," + c + ",C1:D6)";
            probe[{10, 2}] = "=COUNTIFS(A1:B6," + c + ",C1:D6,\">=0\")";
            probe[{10, 3}] = "=AVERAGEIFS(C1:D6,A1:B6," + c + ")";
            auto got = evaluate_sheet(probe);
            // Evaluating the criterion source in a separate one-cell sheet gives the same value
            // the functions receive, such as the text >1 or the number 2.
            CellMap crit_cell;
            crit_cell[{0, 0}] = "=" + c;
            Criterion k(evaluate_sheet(crit_cell).at({0, 0}));
            // This is the second condition of the COUNTIFS probe, applied to the paired cell in
            // C:D.
            Criterion nonneg(std::string(">=0"));
            double count = 0, sum = 0, count2 = 0, added = 0;
            for (std::uint32_t row = 0; row < 6; ++row)
                for (std::uint32_t col = 0; col < 2; ++col) {
                    // Column col + 2 pairs A with C and B with D, the same offsets as A1:B6
                    // against C1:D6.
                    CellValue v = value_at(col, row), s = value_at(col + 2, row);
                    if (!k.matches(v)) continue;
                    ++count;
                    // Only cells that value_to_number converts are summed, and added counts them
                    // for the average.
                    if (auto n = value_to_number(s)) sum += *n, ++added;
                    if (nonneg.matches(s)) ++count2;
                }
            EXPECT_EQ(value_to_text(got.at({10, 0})), value_to_text(count)) << c;
            EXPECT_EQ(value_to_text(got.at({10, 1})), value_to_text(sum)) << c;
            EXPECT_EQ(value_to_text(got.at({10, 2})), value_to_text(count2)) << c;
            // When nothing numeric is matched, AVERAGEIFS is expected to give #DIV/0!.
            CellValue avg = added == 0 ? CellValue{CellError::DivZero} : CellValue{sum / added};
            EXPECT_EQ(value_to_text(got.at({10, 3})), value_to_text(avg)) << c;
        }
    }
}

} // namespace
} // namespace plenko::formula
