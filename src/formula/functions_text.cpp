// The text group: LEN, UPPER, LOWER, TRIM, PROPER, LEFT, RIGHT, MID, CONCAT, CONCATENATE,
// SUBSTITUTE, REPLACE, FIND, SEARCH, REPT, VALUE, EXACT, CHAR, CODE, TEXTJOIN, TEXT.
//
// Most of these take an argument's text without checking it for errors, so an error enters them
// as its text ("#DIV/0!" is seven characters); UPPER, LOWER, TRIM, PROPER, CONCAT, CONCATENATE,
// TEXTJOIN and TEXT pass errors on (TEXTJOIN's delimiter and TEXT's code included). Positions and
// lengths count characters (Unicode scalar values), never bytes.
#include <algorithm>
#include <cstdint>

#include "src/formula/function_groups.hpp"
#include "src/formula/text_format_code.hpp"
#include "src/formula/unicode_text.hpp"
#include "src/model/number.hpp"
#include "src/model/text.hpp"

namespace plenko::formula {

namespace {

// Any text built by repetition longer than this many bytes holds more than MAX_TEXT_CHARS
// characters, so it is refused before it is built.
constexpr std::size_t kMaxTextBytes = 4 * MAX_TEXT_CHARS;

std::string text_arg(EvalContext &ctx, FunctionArgs args, std::size_t i) {
    return i < args.size() ? value_to_text(eval_arg(ctx, args, i)) : std::string();
}

// The integer of a value: truncated toward zero, saturating, NaN as 0; none without a number.
std::optional<std::int64_t> integer_of(const CellValue &v) {
    auto n = value_to_number(v);
    if (!n) return std::nullopt;
    return model::saturating_cast<std::int64_t>(*n);
}

std::optional<std::int64_t> integer_arg(EvalContext &ctx, FunctionArgs args, std::size_t i) {
    if (i >= args.size()) return std::nullopt;
    return integer_of(eval_arg(ctx, args, i));
}

// `count` characters from character `first` (fewer when the text ends first).
std::string_view slice_chars(std::string_view text, std::size_t first, std::size_t count) {
    std::string_view tail = text.substr(model::byte_offset_of_scalar(text, first));
    return tail.substr(0, model::byte_offset_of_scalar(tail, count));
}

// UPPER, LOWER, TRIM, PROPER: an error argument is passed on.
template <typename Map> CellValue map_text(EvalContext &ctx, FunctionArgs args, Map &&map) {
    if (args.empty()) return CellError::Error;
    CellValue v = eval_arg(ctx, args, 0);
    if (auto e = as_error(v)) return *e;
    return text_result(map(value_to_text(v)));
}

CellValue len(EvalContext &ctx, FunctionArgs args) {
    return static_cast<double>(model::scalar_count(text_arg(ctx, args, 0)));
}

CellValue left_right(EvalContext &ctx, FunctionArgs args, bool from_left) {
    if (args.empty()) return CellError::Error;
    std::string text = text_arg(ctx, args, 0);
    std::int64_t n = args.size() > 1 ? integer_arg(ctx, args, 1).value_or(1) : 1;
    std::size_t len = model::scalar_count(text);
    std::size_t take =
        n < 0 ? 0 : std::min(len, static_cast<std::size_t>(std::min<std::int64_t>(n, INT64_MAX)));
    return text_result(std::string(slice_chars(text, from_left ? 0 : len - take, take)));
}

// The zero-based first index of MID and REPLACE: a start beyond the end addresses the last
// character, and anything below 1 (NaN included) the first.
std::size_t start_index(EvalContext &ctx, FunctionArgs args, std::size_t i, std::size_t len) {
    std::int64_t s = 1;
    if (auto n = value_to_number(eval_arg(ctx, args, i))) {
        double x = std::isnan(*n) || *n < 1 ? 1.0 : *n;
        s = model::saturating_cast<std::int64_t>(x);
    }
    std::size_t clamped = std::min(static_cast<std::size_t>(s), len);
    return clamped == 0 ? 0 : clamped - 1;
}

std::size_t count_arg(EvalContext &ctx, FunctionArgs args, std::size_t i, std::size_t len) {
    std::int64_t c = integer_arg(ctx, args, i).value_or(0);
    return c < 0 ? 0 : std::min(static_cast<std::size_t>(c), len);
}

CellValue mid(EvalContext &ctx, FunctionArgs args) {
    if (args.size() < 3) return CellError::Error;
    std::string text = text_arg(ctx, args, 0);
    std::size_t len = model::scalar_count(text);
    std::size_t i = start_index(ctx, args, 1, len);
    std::size_t c = count_arg(ctx, args, 2, len);
    return text_result(std::string(slice_chars(text, i, c)));
}

CellValue replace(EvalContext &ctx, FunctionArgs args) {
    if (args.size() < 4) return CellError::Error;
    std::string text = text_arg(ctx, args, 0);
    std::size_t len = model::scalar_count(text);
    std::size_t i = start_index(ctx, args, 1, len);
    std::size_t c = count_arg(ctx, args, 2, len);
    std::string replacement = text_arg(ctx, args, 3);
    std::size_t head = model::byte_offset_of_scalar(text, i);
    std::size_t tail = model::byte_offset_of_scalar(text, std::min(i + c, len));
    std::string out = text.substr(0, head);
    out += replacement;
    out.append(text, tail);
    return text_result(std::move(out));
}

// CONCAT and CONCATENATE: every value of every argument joined; the first error is the result.
CellValue concat(EvalContext &ctx, FunctionArgs args) {
    std::string out;
    std::optional<CellError> error;
    for (const Expr &arg : args) {
        for_each_arg_value(ctx, arg, [&](const CellValue &v) {
            if (auto e = as_error(v)) {
                error = *e;
                return false;
            }
            // Past the limit only the search for an error goes on.
            if (out.size() <= kMaxTextBytes) out += value_to_text(v);
            return true;
        });
        if (error) return *error;
    }
    if (out.size() > kMaxTextBytes) return CellError::Value;
    return text_result(std::move(out));
}

CellValue substitute(EvalContext &ctx, FunctionArgs args) {
    if (args.size() < 3) return CellError::Error;
    std::string text = text_arg(ctx, args, 0);
    std::string old_text = text_arg(ctx, args, 1);
    std::string new_text = text_arg(ctx, args, 2);
    if (old_text.empty()) return text_result(std::move(text));
    std::optional<std::int64_t> instance = integer_arg(ctx, args, 3);
    if (instance && *instance <= 0) return text_result(std::move(text));
    // UTF-8 is self-synchronising, so byte matches of valid texts fall on character boundaries.
    std::string out;
    std::size_t pos = 0;
    std::int64_t seen = 0;
    for (std::size_t at; (at = text.find(old_text, pos)) != std::string::npos; pos = at + old_text.size()) {
        ++seen;
        if (instance && seen != *instance) continue;
        if (instance) {
            // Only the n-th occurrence changes; everything around it stays.
            out.assign(text, 0, at);
            out += new_text;
            out.append(text, at + old_text.size());
            return text_result(std::move(out));
        }
        out.append(text, pos, at - pos);
        out += new_text;
        if (out.size() > kMaxTextBytes) return CellError::Value;
    }
    if (instance) return text_result(std::move(text)); // fewer than n occurrences
    out.append(text, pos);
    return text_result(std::move(out));
}

CellValue find_or_search(EvalContext &ctx, FunctionArgs args, bool ignore_case) {
    if (args.size() < 2) return CellError::Error;
    std::u32string needle = to_chars(text_arg(ctx, args, 0));
    std::u32string haystack = to_chars(text_arg(ctx, args, 1));
    std::size_t i0 = 0;
    if (auto n = integer_arg(ctx, args, 2)) i0 = static_cast<std::size_t>(std::max<std::int64_t>(*n, 1) - 1);
    if (i0 > haystack.size()) return CellError::Value;
    auto at =
        ignore_case ? search_chars_ignoring_case(needle, haystack, i0) : find_chars(needle, haystack, i0);
    if (!at) return CellError::Value;
    return static_cast<double>(*at + 1);
}

CellValue rept(EvalContext &ctx, FunctionArgs args) {
    std::string text = text_arg(ctx, args, 0);
    std::int64_t count = std::clamp<std::int64_t>(integer_arg(ctx, args, 1).value_or(0), 0, 10000);
    auto n = static_cast<std::size_t>(count);
    if (!text.empty() && model::scalar_count(text) * n > MAX_TEXT_CHARS) return CellError::Value;
    std::string out;
    out.reserve(text.size() * n);
    for (std::size_t i = 0; i < n; ++i)
        out += text;
    return text_result(std::move(out));
}

CellValue value(EvalContext &ctx, FunctionArgs args) {
    std::string text = text_arg(ctx, args, 0);
    std::string kept;
    for (char c : text)
        if (c != ' ' && c != '$' && c != ',') kept.push_back(c);
    std::string_view rest = kept;
    bool percent = !rest.empty() && rest.back() == '%';
    while (!rest.empty() && rest.back() == '%')
        rest.remove_suffix(1);
    auto x = model::parse_decimal(rest, true);
    if (!x) return CellError::Value;
    return percent ? *x / 100.0 : *x;
}

CellValue exact(EvalContext &ctx, FunctionArgs args) {
    if (args.size() < 2) return CellError::Error;
    std::string a = text_arg(ctx, args, 0);
    return a == text_arg(ctx, args, 1);
}

CellValue char_of(EvalContext &ctx, FunctionArgs args) {
    std::int64_t code = integer_arg(ctx, args, 0).value_or(0);
    if (code < 0 || code > 4294967295) code = 0;
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return CellError::Value;
    std::string out;
    model::append_utf8(out, static_cast<char32_t>(code));
    return text_result(std::move(out));
}

CellValue code_of(EvalContext &ctx, FunctionArgs args) {
    std::string text = text_arg(ctx, args, 0);
    if (text.empty()) return CellError::Value;
    std::size_t pos = 0;
    return static_cast<double>(model::decode_utf8(text, pos));
}

// TEXTJOIN: without the flag, every empty cell a range spans takes part (as an empty text between
// two delimiters), so the gaps between the populated cells are counted, not walked.
CellValue textjoin(EvalContext &ctx, FunctionArgs args) {
    if (args.size() < 3) return CellError::Error;
    // An error as the delimiter is the result, as an error among the values is: its text would
    // otherwise sit between the values like data. An error flag counts as false.
    CellValue delimiter_value = eval_arg(ctx, args, 0);
    if (auto e = as_error(delimiter_value)) return *e;
    std::string delimiter = value_to_text(delimiter_value);
    bool skip_empty = is_truthy(eval_arg(ctx, args, 1));
    std::string out;
    bool first = true;
    bool too_long = false;
    auto append = [&](std::string_view piece) {
        if (too_long) return;
        if (!first) out += delimiter;
        first = false;
        out += piece;
        too_long = out.size() > kMaxTextBytes;
    };
    // n empty texts in a row add only delimiters: n of them after something, n - 1 at the start.
    auto append_empties = [&](unsigned __int128 n) {
        if (n == 0 || too_long) return;
        unsigned __int128 delimiters = first ? n - 1 : n;
        first = false;
        if (delimiter.empty()) return;
        if (delimiters > kMaxTextBytes / delimiter.size()) {
            too_long = true;
            return;
        }
        for (unsigned __int128 i = 0; i < delimiters; ++i)
            out += delimiter;
        too_long = out.size() > kMaxTextBytes;
    };
    std::optional<CellError> error;
    for (const Expr &arg : args.subspan(2)) {
        auto keep = [&](const CellValue &v) {
            if (auto e = as_error(v)) {
                error = *e;
                return false;
            }
            if (!(skip_empty && is_empty(v))) append(value_to_text(v));
            return true;
        };
        if (!std::holds_alternative<ExprRange>(arg.node) || skip_empty) {
            for_each_arg_value(ctx, arg, keep);
        } else {
            RangeBounds b = *ref_bounds(arg);
            std::uint64_t width = static_cast<std::uint64_t>(b.c2) - b.c1 + 1;
            auto index = [&](std::uint32_t col, std::uint32_t row) {
                return static_cast<unsigned __int128>(row - b.r1) * width + (col - b.c1);
            };
            unsigned __int128 next = 0; // the index after the last cell joined
            walk_range(ctx, b, [&](std::uint32_t col, std::uint32_t row, const CellValue &v) {
                if (auto e = as_error(v)) {
                    error = *e;
                    return false;
                }
                unsigned __int128 i = index(col, row);
                append_empties(i - next);
                append(value_to_text(v));
                next = i + 1;
                return true;
            });
            if (!error) append_empties(b.area() - next);
        }
        if (error) return *error;
    }
    if (too_long) return CellError::Value;
    return text_result(std::move(out));
}

// TEXT: an error in either argument is the result; an error's own text is never read as a code.
// A number the code cannot show (an elapsed count beyond any clock) is "#NUM!".
CellValue text(EvalContext &ctx, FunctionArgs args) {
    if (args.size() < 2) return CellError::Error;
    CellValue v = eval_arg(ctx, args, 0);
    if (auto e = as_error(v)) return *e;
    CellValue code = eval_arg(ctx, args, 1);
    if (auto e = as_error(code)) return *e;
    auto x = value_to_number(v);
    if (!x) return text_result(value_to_text(v));
    auto shown = text_format_code(*x, value_to_text(code));
    if (!shown) return CellError::Num;
    return text_result(std::move(*shown));
}

using Impl = CellValue (*)(EvalContext &, FunctionArgs);

struct Entry {
    std::string_view name;
    Impl impl;
};

constexpr Entry TABLE[] = {
    {"LEN", len},
    {"UPPER", [](EvalContext &ctx, FunctionArgs args) { return map_text(ctx, args, upper_full); }},
    {"LOWER", [](EvalContext &ctx, FunctionArgs args) { return map_text(ctx, args, lower_full); }},
    {"TRIM",
     [](EvalContext &ctx, FunctionArgs args) {
         return map_text(ctx, args,
                         [](std::string_view t) { return std::string(model::trim_white_space(t)); });
     }},
    {"PROPER", [](EvalContext &ctx, FunctionArgs args) { return map_text(ctx, args, proper_case); }},
    {"LEFT", [](EvalContext &ctx, FunctionArgs args) { return left_right(ctx, args, true); }},
    {"RIGHT", [](EvalContext &ctx, FunctionArgs args) { return left_right(ctx, args, false); }},
    {"MID", mid},
    {"CONCAT", concat},
    {"CONCATENATE", concat},
    {"SUBSTITUTE", substitute},
    {"REPLACE", replace},
    {"FIND", [](EvalContext &ctx, FunctionArgs args) { return find_or_search(ctx, args, false); }},
    {"SEARCH", [](EvalContext &ctx, FunctionArgs args) { return find_or_search(ctx, args, true); }},
    {"REPT", rept},
    {"VALUE", value},
    {"EXACT", exact},
    {"CHAR", char_of},
    {"CODE", code_of},
    {"TEXTJOIN", textjoin},
    {"TEXT", text},
};

} // namespace

GroupResult call_text(EvalContext &ctx, std::string_view name, FunctionArgs args) {
    for (const Entry &e : TABLE)
        if (e.name == name) return e.impl(ctx, args);
    return std::nullopt;
}

} // namespace plenko::formula
