#include "src/formula/reference_rewrite.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace plenko::formula;

namespace {

struct EditCase {
    const char *raw;
    RowColEdit edit;
    std::uint32_t p;
    const char *want;
};

constexpr auto DR = RowColEdit::DeleteRow;
constexpr auto IR = RowColEdit::InsertRow;
constexpr auto DC = RowColEdit::DeleteColumn;
constexpr auto IC = RowColEdit::InsertColumn;

} // namespace

TEST(RewriteFormulaRefs, RowAndColumnEdits) {
    const EditCase cases[] = {
        {"=A1+A2+A3", DR, 1, "=A1+#REF!+A2"},
        {"=SUM(A1:A3)", DR, 1, "=SUM(A1:A2)"},
        {"=SUM(A2:A3)", DR, 1, "=SUM(#REF!:A2)"},
        {"=SUM(A1:B5)", DR, 4, "=SUM(A1:#REF!)"},
        {"=A1+A2", IR, 1, "=A1+A3"},
        {"=$B$2", IR, 1, "=$B$3"},
        {"=$A$5", DR, 1, "=$A$4"}, // anchors do not protect against structural edits
        {"=$A$2", DR, 1, "=#REF!"},
        {"=A1&C1", DC, 1, "=A1&B1"},
        {"=B1", DC, 1, "=#REF!"},
        {"=A1", IC, 0, "=B1"},
        {"=Z1", IC, 25, "=AA1"},
        {"=a05", DR, 8, "=A5"}, // every reference that passes through comes back canonical
        {"=A1 : b2", IR, 0, "=A2 : B3"},
        // Not formulas, literals, function names and number parts are left alone.
        {"A2", IR, 0, "A2"},
        {" =A2", IR, 0, " =A2"},
        {"", IR, 0, ""},
        {"=\"A2\"&A2", IR, 0, "=\"A2\"&A3"},
        {"=\"A2&A2", IR, 0, "=\"A2&A2"}, // an unterminated literal runs to the end
        {"=LOG10(A2)", IR, 0, "=LOG10(A3)"},
        {"=LOG10 (A2)", IR, 0, "=LOG10 (A3)"},
        {"=1E5+A2", IR, 0, "=1E5+A3"},
        {"=1.5E3+A2", IR, 0, "=1.5E3+A3"},
        {"=1.E5+A2", IR, 0, "=1.E5+A3"}, // "1.E5" is one number to the tokenizer
        {"=TRUE", IR, 0, "=TRUE"},
        {"=SUM", IR, 0, "=SUM"},
        {"=A0+A99999999999+A1B2+$$A1", IR, 0, "=A0+A99999999999+A1B2+$$A1"},
        {"=A4294967295", IR, 0, "=A4294967295"}, // the last row saturates instead of wrapping
        {"=é&A1", IR, 0, "=é&A2"},               // character-wise walk over non-ASCII text
        {"=A1\u00a0(", IR, 0, "=A1\u00a0("},     // Unicode white space before "(" still marks a call
    };
    for (const auto &c : cases)
        EXPECT_EQ(rewrite_formula_refs(c.raw, c.edit, c.p), c.want) << c.raw << " p=" << c.p;
}

TEST(RewriteRefToken, NotAReference) {
    for (const char *t : {"SUM", "A", "1", "A0", "A1B", "$$A1", "A$$1", "A4294967296", "MWLQKWV1", "TRUE"})
        EXPECT_FALSE(rewrite_ref_token(t, IR, 0).has_value()) << t;
    EXPECT_EQ(rewrite_ref_token("$c$3", DC, 0), "$B$3");
    EXPECT_EQ(rewrite_ref_token("MWLQKWU1", IC, 0), "MWLQKWV1"); // column saturates at the u32 end
}

TEST(ShiftFormulaRefs, Cases) {
    struct Case {
        const char *raw;
        std::int64_t dc, dr;
        const char *want;
    } cases[] = {
        {"=A1+$B$2+C$3+$D4", 1, 2, "=B3+$B$2+D$3+$D6"},
        {"=B2", -5, -5, "=A1"},
        {"=A1", 0, 0, "=A1"},
        {"=a1", 0, 0, "=a1"}, // no move, no rebuild
        {"A1", 3, 3, "A1"},
        {"=a1", 1, 0, "=B1"},
        {"=A0", 0, 0, "=A0"},
        {"=A0", 1, 0, "=B1"},                 // row 0 is taken and clamped to row 1
        {"=XFD1048576", 1, 1, "=XFE1048577"}, // no grid bound
        {"=A1", INT64_MAX, INT64_MAX, "=MWLQKWV4294967295"},
        {"=$A$1", INT64_MIN, INT64_MIN, "=$A$1"},
        {"=A$99999999999", 1, 1, "=B$99999999999"}, // anchored row numbers stay, whatever their size
        {"=A99999999999999999999", 1, 1, "=A99999999999999999999"}, // past i64: not a reference
        {"=SUM(A1:B2)&\"A1\"", 1, 1, "=SUM(B2:C3)&\"A1\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shift_formula_refs(c.raw, c.dc, c.dr), c.want) << c.raw;
}

// A shared formula read by a cell left of or above the one holding it moves by a negative
// offset; what would leave the grid is no cell at all.
TEST(RewriteFormulaRefs, ShiftWithinTheGridMarksWhatLeavesIt) {
    const struct {
        const char *raw;
        std::int64_t dc, dr;
        const char *want;
    } cases[] = {
        {"=C5+$B$2+D$3+$E6", -2, -1, "=A4+$B$2+B$3+$E5"},
        {"=B2+A2", -1, 0, "=A2+#REF!"},
        {"=A2*2", 0, -1, "=A1*2"},
        {"=A2*2", 0, -2, "=#REF!*2"},
        {"=$A2+A$2", -1, -2, "=#REF!+#REF!"},
        {"=$A$1", -5, -5, "=$A$1"}, // anchored: stays
        {"=SUM(A1:C3)", -1, 0, "=SUM(#REF!:B3)"},
        {"=XFC1048575", 1, 1, "=XFD1048576"},
        {"=XFD1", 1, 0, "=#REF!"},
        {"=A1048576", 0, 1, "=#REF!"},
        {"=A1", INT64_MIN, INT64_MAX, "=#REF!"},
        {"=A$99999999999", 1, 1, "=B$99999999999"},
        {"=SUM(B2)&\"A1\"", -1, -1, "=SUM(A1)&\"A1\""},
        {"=B2", 0, 0, "=B2"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shift_formula_refs_in_grid(c.raw, c.dc, c.dr), c.want) << c.raw;
}

namespace {

// A random formula text over references (with random anchors and letter case), numbers with
// exponents, function calls, string literals and operators.
std::string random_formula(std::mt19937 &rng, std::uint32_t max_col, std::uint32_t max_row) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto ref = [&] {
        std::string s;
        if (pick(3) == 0) s += '$';
        std::string letters =
            plenko::model::column_letters(static_cast<std::uint32_t>(rng() % (max_col + 1)));
        if (pick(2) == 0)
            for (char &ch : letters)
                ch = static_cast<char>(ch - 'A' + 'a');
        s += letters;
        if (pick(3) == 0) s += '$';
        s += std::to_string(1 + rng() % (max_row + 1));
        return s;
    };
    std::string out = "=";
    int parts = 1 + pick(6);
    for (int i = 0; i < parts; ++i) {
        if (i) out += "+-*&"[pick(4)];
        switch (pick(6)) {
        case 0:
            out += ref();
            break;
        case 1:
            out += ref() + ":" + ref();
            break;
        case 2:
            out += "SUM(" + ref() + ", LOG10(" + ref() + "))";
            break;
        case 3:
            out += "\"" + ref() + "\"";
            break;
        case 4:
            out += "1E" + std::to_string(pick(9)) + "+" + ref();
            break;
        default:
            out += "IF(" + ref() + " > 2, " + ref() + ", 0)";
            break;
        }
    }
    return out;
}

} // namespace

TEST(ShiftFormulaRefs, ShiftAndBackIsIdentityWhenNothingClamps) {
    std::mt19937 rng(1234);
    for (int i = 0; i < 2000; ++i) {
        // References stay at columns >= 10 and rows >= 11 so shifts of at most 10 never clamp.
        std::string f = shift_formula_refs(random_formula(rng, 60, 300), 10, 10);
        auto a = static_cast<std::int64_t>(rng() % 21) - 10;
        auto b = static_cast<std::int64_t>(rng() % 21) - 10;
        std::string there = shift_formula_refs(f, a, b);
        std::string back = shift_formula_refs(there, -a, -b);
        if (a == 0 && b == 0) {
            EXPECT_EQ(back, f);
        } else {
            // Moving rebuilds references in canonical form; compare against the canonical text.
            EXPECT_EQ(back, shift_formula_refs(shift_formula_refs(f, 1, 1), -1, -1))
                << f << " by " << a << "," << b;
        }
    }
}

TEST(RewriteFormulaRefs, InsertThenDeleteRestoresTheCanonicalText) {
    std::mt19937 rng(99);
    const RowColEdit pairs[][2] = {{IR, DR}, {IC, DC}};
    for (int i = 0; i < 2000; ++i) {
        std::string f = random_formula(rng, 40, 40);
        auto p = static_cast<std::uint32_t>(rng() % 45);
        for (const auto &pr : pairs) {
            std::string canonical = rewrite_formula_refs(f, pr[0], 4000000000u); // touches nothing
            EXPECT_EQ(rewrite_formula_refs(rewrite_formula_refs(f, pr[0], p), pr[1], p), canonical)
                << f << " p=" << p;
        }
    }
}
