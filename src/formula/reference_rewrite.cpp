/*
 * Rewrites the references in a formula's raw text. rewrite_tokens walks the shared scanner's
 * candidate tokens, copies the bytes between them verbatim and replaces each token its callback
 * rewrites. Each callback checks the token with split_ref, column_index and read_digits, and any
 * token that fails is kept as written. Three rewriters differ only in how a valid reference moves:
 * by a structural edit through shift_coord_for_edit, by a copy offset with clamping, or by a
 * shared-formula offset that turns positions off the grid into "#REF!".
 */
#include "src/formula/reference_rewrite.hpp"

#include <limits>

#include "src/formula/reference_scanner.hpp"

namespace plenko::formula {

namespace {

constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();

// The views point into the token's text and are valid only while that text lives.
struct RefParts {
    bool col_anchor = false;
    std::string_view letters;
    bool row_anchor = false;
    std::string_view digits;
};

bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// "$"? letters "$"? digits, and nothing else.
std::optional<RefParts> split_ref(std::string_view t) {
    RefParts p;
    std::size_t i = 0;
    if (i < t.size() && t[i] == '$') p.col_anchor = true, ++i;
    std::size_t ls = i;
    while (i < t.size() && is_letter(t[i]))
        ++i;
    if (i == ls) return std::nullopt;
    p.letters = t.substr(ls, i - ls);
    if (i < t.size() && t[i] == '$') p.row_anchor = true, ++i;
    std::size_t ds = i;
    while (i < t.size() && is_digit(t[i]))
        ++i;
    if (i == ds || i != t.size()) return std::nullopt;
    p.digits = t.substr(ds, i - ds);
    return p;
}

// The digits as a number no larger than `limit`; none past it.
std::optional<std::uint64_t> read_digits(std::string_view digits, std::uint64_t limit) {
    // The test `v > (limit - d) / 10` is exact integer arithmetic for v*10+d > limit. With limit
    // 4294967295, "4294967295" is read and "4294967296" is not. Leading zeros are accepted, so
    // "007" is 7.
    std::uint64_t v = 0;
    for (char c : digits) {
        auto d = static_cast<std::uint64_t>(c - '0');
        if (v > (limit - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

std::string build_ref(bool col_anchor, std::uint32_t col, bool row_anchor, std::uint64_t row_number) {
    std::string out;
    if (col_anchor) out += '$';
    out += model::column_letters(col);
    if (row_anchor) out += '$';
    out += std::to_string(row_number);
    return out;
}

// On overflow the result saturates at the end of the range in the direction of b's sign.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return r;
}

// With lo 1, as used for rows, row 0 or a negative row becomes 1; values above the u32 range
// become kU32Max.
std::uint32_t clamp_u32(std::int64_t v, std::int64_t lo) {
    if (v < lo) return static_cast<std::uint32_t>(lo);
    if (v > static_cast<std::int64_t>(kU32Max)) return kU32Max;
    return static_cast<std::uint32_t>(v);
}

template <typename TokenRewriter> std::string rewrite_tokens(std::string_view raw, TokenRewriter &&rewrite) {
    std::string out;
    out.reserve(raw.size());
    std::size_t pos = 0;
    for (const RefToken &t : scan_ref_tokens(raw)) {
        // Tokens arrive in order, so each gap, including any string literal, is copied verbatim.
        out.append(raw.substr(pos, t.byte_begin - pos));
        if (auto r = rewrite(t.text))
            out += *r;
        else
            out.append(t.text);
        pos = t.byte_end;
    }
    out.append(raw.substr(pos));
    return out;
}

bool is_formula(std::string_view raw) {
    return !raw.empty() && raw.front() == '=';
}

} // namespace

std::optional<model::CellCoord> shift_coord_for_edit(RowColEdit edit, std::uint32_t p, model::CellCoord c) {
    // bump saturates, so a coordinate already at kU32Max stays there on insertion.
    auto bump = [](std::uint32_t v) { return v == kU32Max ? v : v + 1; };
    switch (edit) {
    // `p` and `c` are 0-based. Deleting row 2 removes row 2, moves row 5 to 4 and leaves row 1
    // alone; inserting at row 2 moves rows 2 and up down by one.
    case RowColEdit::DeleteRow:
        if (c.row == p) return std::nullopt;
        if (c.row > p) --c.row;
        return c;
    case RowColEdit::InsertRow:
        if (c.row >= p) c.row = bump(c.row);
        return c;
    case RowColEdit::DeleteColumn:
        if (c.col == p) return std::nullopt;
        if (c.col > p) --c.col;
        return c;
    case RowColEdit::InsertColumn:
        if (c.col >= p) c.col = bump(c.col);
        return c;
    }
    // This is reached only for a value outside the four enumerators, which returns `c` unmoved.
    return c;
}

std::optional<std::string> rewrite_ref_token(std::string_view token, RowColEdit edit, std::uint32_t p) {
    auto parts = split_ref(token);
    if (!parts) return std::nullopt;
    auto col = model::column_index(parts->letters);
    auto row_number = read_digits(parts->digits, kU32Max);
    // Row number 0 is not a reference here, so "A0" is left as written. The row is then made
    // 0-based.
    if (!col || !row_number || *row_number == 0) return std::nullopt;
    auto moved = shift_coord_for_edit(edit, p, {*col, static_cast<std::uint32_t>(*row_number - 1)});
    if (!moved) return std::string("#REF!");
    // A row saturated at the last index is shown as that number rather than one past it. For
    // example, "$B$5" after deleting 0-based row 2 becomes "$B$4".
    std::uint64_t shown = moved->row == kU32Max ? kU32Max : std::uint64_t{moved->row} + 1;
    return build_ref(parts->col_anchor, moved->col, parts->row_anchor, shown);
}

std::string rewrite_formula_refs(std::string_view raw, RowColEdit edit, std::uint32_t p) {
    if (!is_formula(raw)) return std::string(raw);
    return rewrite_tokens(raw, [&](std::string_view t) { return rewrite_ref_token(t, edit, p); });
}

std::string shift_formula_refs(std::string_view raw, std::int64_t dc, std::int64_t dr) {
    if (!is_formula(raw) || (dc == 0 && dr == 0)) return std::string(raw);
    return rewrite_tokens(raw, [&](std::string_view t) -> std::optional<std::string> {
        auto parts = split_ref(t);
        if (!parts) return std::nullopt;
        auto col = model::column_index(parts->letters);
        auto row_number =
            read_digits(parts->digits, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
        if (!col || !row_number) return std::nullopt;
        // Columns clamp at index 0 and rows at number 1, so "B2" moved by (-5, -5) is "A1".
        std::uint32_t new_col =
            parts->col_anchor ? *col : clamp_u32(saturating_add(static_cast<std::int64_t>(*col), dc), 0);
        std::uint64_t new_row =
            parts->row_anchor ? *row_number
                              : clamp_u32(saturating_add(static_cast<std::int64_t>(*row_number), dr), 1);
        return build_ref(parts->col_anchor, new_col, parts->row_anchor, new_row);
    });
}

std::string shift_formula_refs_in_grid(std::string_view raw, std::int64_t dc, std::int64_t dr) {
    if (!is_formula(raw) || (dc == 0 && dr == 0)) return std::string(raw);
    return rewrite_tokens(raw, [&](std::string_view t) -> std::optional<std::string> {
        auto parts = split_ref(t);
        if (!parts) return std::nullopt;
        auto col = model::column_index(parts->letters);
        auto row_number =
            read_digits(parts->digits, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
        if (!col || !row_number) return std::nullopt;
        // An anchored part keeps its value and is not checked against the grid.
        std::int64_t new_col = parts->col_anchor ? *col : saturating_add(*col, dc);
        std::int64_t new_row = parts->row_anchor ? static_cast<std::int64_t>(*row_number)
                                                 : saturating_add(static_cast<std::int64_t>(*row_number), dr);
        bool col_off = !parts->col_anchor && (new_col < 0 || new_col >= model::MAX_COLS);
        // Rows are 1-based here, so "A1" moved by dr = -1 reaches row 0 and becomes "#REF!".
        bool row_off = !parts->row_anchor && (new_row < 1 || new_row > model::MAX_ROWS);
        if (col_off || row_off) return std::string("#REF!");
        return build_ref(parts->col_anchor, static_cast<std::uint32_t>(new_col), parts->row_anchor,
                         static_cast<std::uint64_t>(new_row));
    });
}

} // namespace plenko::formula
