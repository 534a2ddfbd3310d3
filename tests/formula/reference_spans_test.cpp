/*
 * Checks that tokenize_formula_refs finds each cell reference in a formula text as a labelled,
 * half-open span of character positions. It also checks that reference_colour_slots numbers those
 * spans by the first appearance of each label. The table test compares a one-line rendering of the
 * spans, and the corner test compares whole RefSpan values.
 */
#include "src/formula/reference_spans.hpp"

#include <gtest/gtest.h>

using namespace plenko::formula;

namespace {

// Renders the spans as space-separated label[start,end) pieces, so a whole result compares as one
// string; no spans give the empty text, which the table uses for "no references".
std::string describe(const std::vector<RefSpan> &spans) {
    std::string out;
    for (const auto &s : spans) {
        if (!out.empty()) out += ' ';
        out += s.label + "[" + std::to_string(s.start) + "," + std::to_string(s.end) + ")";
    }
    return out;
}

} // namespace

// In =A1+B2*A1 the first A1 is [1,3). A range becomes one span labelled smallest corner first,
// including any spaces around the colon, so B3:A1 is A1:B3. A colon followed by no cell, or by a
// call such as B2(, leaves the first reference alone. Exponent digits, quoted text, an unclosed
// string and row 0 give no reference.
TEST(TokenizeFormulaRefs, SpansAndLabels) {
    struct Case {
        const char *text;
        const char *want;
    } cases[] = {
        {"=A1+B2*A1", "A1[1,3) B2[4,6) A1[7,9)"},
        {"=SUM($b$2 : a1)", "A1:B2[5,14)"},
        {"=LOG10(A1)", "A1[7,9)"},
        {"=1E5+A1", "A1[5,7)"},
        {"=1.5E3+A1", "A1[7,9)"},
        {"=1.E5+A1", "A1[6,8)"},
        {"=\"A1\"&B1", "B1[6,8)"},
        {"=\"A1", ""},
        {"=A0+A", ""},
        {"=A1:foo", "A1[1,3)"},
        {"=A1:1", "A1[1,3)"},
        {"=A1:B2:C3", "A1:B2[1,6) C3[7,9)"},
        {"=A1:B2(", "A1[1,3)"}, // "B2(" is a call to the shared scanner, so no range end
        {"A1", "A1[0,2)"},      // the "=" is an ordinary character
        {"", ""},
        {"=é+ü&C3", "C3[5,7)"}, // positions count characters, not bytes
        {"=XFE1", "XFE1[1,5)"},
        {"=B3:A1", "A1:B3[1,6)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(describe(tokenize_formula_refs(c.text)), c.want) << c.text;
}

TEST(TokenizeFormulaRefs, Corners) {
    auto spans = tokenize_formula_refs("=SUM($b$2 : a1)+XFE1");
    ASSERT_EQ(spans.size(), 2u);
    // The four trailing values are 0, 0, 1, 1, the zero-based corners of A1 and B2; the span
    // [5,14) covers "$b$2 : a1".
    EXPECT_EQ(spans[0], (RefSpan{"A1:B2", 5, 14, 0, 0, 1, 1}));
    // XFE is column 16385 counting from one, so it is 16384 zero-based, and a single cell has the
    // same column at both ends.
    EXPECT_EQ(spans[1].c1, 16384u);
    EXPECT_EQ(spans[1].c2, 16384u);
}

TEST(ReferenceColourSlots, FirstAppearanceOrder) {
    using V = std::vector<std::uint32_t>;
    // In the second formula A1, $A$1 and A1 share slot 0, so dollar signs and letter case don't
    // split a label. A1:A1 and a1:a1 share a new slot, 1, because a range label differs from a
    // cell label.
    EXPECT_EQ(reference_colour_slots(tokenize_formula_refs("=A1+B2*A1")), (V{0, 1, 0}));
    EXPECT_EQ(reference_colour_slots(tokenize_formula_refs("=A1+$A$1+A1:A1+C3+a1:a1")), (V{0, 0, 1, 2, 1}));
    EXPECT_TRUE(reference_colour_slots({}).empty());
}
