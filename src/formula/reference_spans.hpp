#pragma once
// The cell references and ranges of a formula text with their character spans, for code that
// shows or exports formula text (reference colours in the grid and editor, ODS export), and the
// colour slots that give equal references the same colour within one formula.
//
// The references are the candidates of the shared scanner (reference_scanner.hpp) that read as
// A1 references, so they are exactly the tokens that row and column edits rewrite. Two of them
// separated by ":" (white space allowed around it) form a range. Scanning never fails.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plenko::formula {

struct RefSpan {
    std::string label;     // "A1" or "A1:B2": no anchors, upper case, top-left corner first
    std::size_t start = 0; // character span in the scanned text, end exclusive; a range's span
    std::size_t end = 0;   // covers both ends and what lies between them
    std::uint32_t c1 = 0;  // first column, first row, last column, last row (0-based)
    std::uint32_t r1 = 0;
    std::uint32_t c2 = 0;
    std::uint32_t r2 = 0;

    friend bool operator==(const RefSpan &, const RefSpan &) = default;
};

// The references of the text in order of appearance. The text may hold its leading "=" or not;
// positions count in the text as given. No grid bound applies ("XFE1" is found).
std::vector<RefSpan> tokenize_formula_refs(std::string_view text);

// One slot per span: distinct labels are numbered in order of first appearance, and a repeated
// label reuses its slot ("A1" and "$A$1" share one; "A1" and "A1:A1" do not).
std::vector<std::uint32_t> reference_colour_slots(const std::vector<RefSpan> &spans);

} // namespace plenko::formula
