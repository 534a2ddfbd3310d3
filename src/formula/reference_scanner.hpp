#pragma once
// The one scanner of formula text behind reference rewriting and reference spans, so that the
// tokens a row or column edit rewrites are exactly the tokens the editor and painter colour.
//
// It works on the text alone, never on a parse tree: string literals are skipped, and a token is
// a maximal run of "$", ASCII letters and ASCII digits that starts with "$" or a letter. A token is
// a candidate reference only when the character before it is neither an ASCII digit nor "." (so
// the "E5" of "1E5" and the parts of "1.5E3" are never references) and the next character after
// it, skipping Unicode white space, is not "(" (so function names such as "LOG10(" are never
// references). Whether a candidate really is a reference is for the caller to decide.

#include <cstddef>
#include <string_view>
#include <vector>

namespace plenko::formula {

struct RefToken {
    std::string_view text;      // the run itself, a view into the scanned text
    std::size_t byte_begin = 0; // byte offsets into the scanned text, end exclusive
    std::size_t byte_end = 0;
    std::size_t char_begin = 0; // the same span in Unicode scalar values
    std::size_t char_end = 0;
};

// Every candidate token of the text, in order. Ill-formed UTF-8 bytes count one character each.
std::vector<RefToken> scan_ref_tokens(std::string_view text);

} // namespace plenko::formula
