#include "src/formula/reference_spans.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "src/formula/reference_scanner.hpp"
#include "src/model/cell_coord.hpp"
#include "src/model/text.hpp"

namespace plenko::formula {

namespace {

// True when the bytes between two tokens are white space, one ":", white space.
bool only_colon_between(std::string_view gap) {
    gap = model::trim_white_space(gap);
    return gap == ":";
}

} // namespace

std::vector<RefSpan> tokenize_formula_refs(std::string_view text) {
    std::vector<RefSpan> out;
    std::vector<RefToken> tokens = scan_ref_tokens(text);
    // At most one span a token: an edited formula of thousands of references is scanned on every
    // paint, and growing by doubling would move every span several times.
    out.reserve(tokens.size());
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const RefToken &first = tokens[i];
        auto a = model::parse_a1(first.text);
        if (!a) continue;
        if (i + 1 < tokens.size()) {
            const RefToken &second = tokens[i + 1];
            auto gap = text.substr(first.byte_end, second.byte_begin - first.byte_end);
            if (only_colon_between(gap)) {
                if (auto b = model::parse_a1(second.text)) {
                    RefSpan s;
                    s.c1 = std::min(a->col, b->col);
                    s.r1 = std::min(a->row, b->row);
                    s.c2 = std::max(a->col, b->col);
                    s.r2 = std::max(a->row, b->row);
                    s.label = model::format_a1(s.c1, s.r1) + ":" + model::format_a1(s.c2, s.r2);
                    s.start = first.char_begin;
                    s.end = second.char_end;
                    out.push_back(std::move(s));
                    ++i; // the second end is consumed by the range
                    continue;
                }
            }
        }
        out.push_back(
            {model::format_a1(*a), first.char_begin, first.char_end, a->col, a->row, a->col, a->row});
    }
    return out;
}

std::vector<std::uint32_t> reference_colour_slots(const std::vector<RefSpan> &spans) {
    std::vector<std::uint32_t> slots;
    slots.reserve(spans.size());
    std::unordered_map<std::string, std::uint32_t> seen;
    for (const RefSpan &s : spans) {
        auto [it, inserted] = seen.try_emplace(s.label, static_cast<std::uint32_t>(seen.size()));
        slots.push_back(it->second);
    }
    return slots;
}

} // namespace plenko::formula
