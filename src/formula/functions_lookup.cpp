// The lookup group (VLOOKUP, HLOOKUP, INDEX, MATCH, CHOOSE) and the criteria functions that the
// aggregate group names (SUMIF, COUNTIF, AVERAGEIF, COUNTIFS, SUMIFS, AVERAGEIFS).
//
// Both walk only the populated cells of their ranges. The empty cells a range spans all have the
// same value (Empty), so whether they match a key or a criterion is decided once, and they are
// accounted for by position and count instead of one by one.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "src/formula/criteria.hpp"
#include "src/formula/function_groups.hpp"
#include "src/formula/unicode_text.hpp"
#include "src/model/number.hpp"

namespace plenko::formula {

namespace {

using u128 = unsigned __int128;

std::optional<std::int64_t> integer_of(const CellValue &v) {
    auto n = value_to_number(v);
    if (!n) return std::nullopt;
    return model::saturating_cast<std::int64_t>(*n);
}

std::optional<std::int64_t> integer_arg(EvalContext &ctx, FunctionArgs args, std::size_t i) {
    if (i >= args.size()) return std::nullopt;
    return integer_of(eval_arg(ctx, args, i));
}

// ---- Lookups -------------------------------------------------------------------------------

// One line of cells (part of a column or of a row), scanned from its first cell on.
struct Line {
    RangeBounds cells; // one column wide or one row high
    bool along_row = false;
    std::uint64_t length() const {
        return along_row ? static_cast<std::uint64_t>(cells.c2) - cells.c1 + 1
                         : static_cast<std::uint64_t>(cells.r2) - cells.r1 + 1;
    }
};

Line column_line(const RangeBounds &b) {
    return {{b.c1, b.r1, b.c1, b.r2}, false};
}
Line row_line(const RangeBounds &b) {
    return {{b.c1, b.r1, b.c2, b.r1}, true};
}

// The position of the first cell of the line for which `matches` holds; none when none does.
template <typename Pred>
std::optional<std::uint64_t> first_match(EvalContext &ctx, const Line &line, Pred &&matches) {
    bool empty_matches = matches(CellValue{});
    std::optional<std::uint64_t> found;
    std::uint64_t next = 0; // the first position not walked yet
    walk_range(ctx, line.cells, [&](std::uint32_t col, std::uint32_t row, const CellValue &v) {
        std::uint64_t p = line.along_row ? col - line.cells.c1 : row - line.cells.r1;
        if (empty_matches && p > next) {
            found = next;
            return false;
        }
        if (matches(v)) {
            found = p;
            return false;
        }
        next = p + 1;
        return true;
    });
    if (!found && empty_matches && next < line.length()) found = next;
    return found;
}

// The position of the last cell of the run of cells, from the first on, for which `in_order`
// holds: the scan of an approximate lookup stops at the first cell past the key.
template <typename Pred>
std::optional<std::uint64_t> last_in_order(EvalContext &ctx, const Line &line, Pred &&in_order) {
    bool empty_in_order = in_order(CellValue{});
    std::optional<std::uint64_t> candidate;
    std::uint64_t next = 0;
    bool stopped = false;
    walk_range(ctx, line.cells, [&](std::uint32_t col, std::uint32_t row, const CellValue &v) {
        std::uint64_t p = line.along_row ? col - line.cells.c1 : row - line.cells.r1;
        if (p > next) { // empty cells before this one
            if (!empty_in_order) {
                stopped = true;
                return false;
            }
            candidate = p - 1;
        }
        if (!in_order(v)) {
            stopped = true;
            return false;
        }
        candidate = p;
        next = p + 1;
        return true;
    });
    if (!stopped && next < line.length() && empty_in_order) candidate = line.length() - 1;
    return candidate;
}

// The text side of lookup_le compares lower-cased texts; the key's is computed once.
struct OrderKey {
    const CellValue &value;
    std::optional<double> number;
    std::string lowered;
    explicit OrderKey(const CellValue &v) : value(v), number(value_to_number(v)) {
        lowered = lower_full(value_to_text(v));
    }
};

bool key_le(const CellValue &cell, const OrderKey &key, bool cell_first) {
    auto n = value_to_number(cell);
    if (n && key.number) return cell_first ? *n <= *key.number : *key.number <= *n;
    std::string c = lower_full(value_to_text(cell));
    return cell_first ? c <= key.lowered : key.lowered <= c;
}

CellValue lookup_in_table(EvalContext &ctx, FunctionArgs args, bool horizontal) {
    if (args.size() < 3) return CellError::Error;
    CellValue key = eval_arg(ctx, args, 0);
    if (auto e = as_error(key)) return *e;
    auto table = ref_bounds(args[1]);
    if (!table) return CellError::Ref;
    auto n = integer_arg(ctx, args, 2);
    if (!n || *n < 1) return CellError::Value;
    std::uint64_t first = horizontal ? table->r1 : table->c1;
    std::uint64_t last = horizontal ? table->r2 : table->c2;
    if (static_cast<std::uint64_t>(*n - 1) > last - first) return CellError::Ref;
    auto result_line = static_cast<std::uint32_t>(first + static_cast<std::uint64_t>(*n - 1));
    bool exact = false;
    if (args.size() > 3) {
        auto mode = value_to_number(eval_arg(ctx, args, 3));
        exact = mode && *mode == 0;
    }
    Line line = horizontal ? row_line(*table) : column_line(*table);
    std::optional<std::uint64_t> match;
    if (exact) {
        match = first_match(ctx, line, [&](const CellValue &v) { return values_equal(v, key); });
    } else {
        OrderKey k(key);
        match = last_in_order(ctx, line, [&](const CellValue &v) { return key_le(v, k, true); });
    }
    if (!match) return CellError::NotAvailable;
    auto at = static_cast<std::uint32_t>(*match);
    return horizontal ? eval_cell(ctx, table->c1 + at, result_line)
                      : eval_cell(ctx, result_line, table->r1 + at);
}

CellValue eval_index(EvalContext &ctx, FunctionArgs args) {
    if (args.empty()) return CellError::Ref;
    auto area = ref_bounds(args[0]);
    if (!area) return CellError::Ref;
    std::int64_t n = integer_arg(ctx, args, 1).value_or(0);
    std::int64_t row_offset, col_offset;
    if (auto m = integer_arg(ctx, args, 2)) {
        row_offset = n, col_offset = *m;
    } else if (area->r1 == area->r2) {
        row_offset = 1, col_offset = n;
    } else {
        row_offset = n, col_offset = 1;
    }
    if (row_offset < 1 || col_offset < 1) return CellError::Value;
    auto col = static_cast<std::uint64_t>(area->c1) + static_cast<std::uint64_t>(col_offset - 1);
    auto row = static_cast<std::uint64_t>(area->r1) + static_cast<std::uint64_t>(row_offset - 1);
    if (col > area->c2 || row > area->r2) return CellError::Ref;
    return eval_cell(ctx, static_cast<std::uint32_t>(col), static_cast<std::uint32_t>(row));
}

CellValue eval_match(EvalContext &ctx, FunctionArgs args) {
    if (args.size() < 2) return CellError::Error;
    CellValue key = eval_arg(ctx, args, 0); // an error key is looked for like any value
    auto area = ref_bounds(args[1]);
    if (!area) return CellError::NotAvailable;
    std::int64_t type = integer_arg(ctx, args, 2).value_or(1);
    Line line = area->r1 == area->r2 ? row_line(*area) : column_line(*area);
    std::optional<std::uint64_t> match;
    if (type == 0) {
        match = first_match(ctx, line, [&](const CellValue &v) { return values_equal(v, key); });
    } else {
        OrderKey k(key);
        bool ascending = type > 0;
        match = last_in_order(ctx, line, [&](const CellValue &v) { return key_le(v, k, ascending); });
    }
    if (!match) return CellError::NotAvailable;
    return static_cast<double>(*match + 1);
}

CellValue choose(EvalContext &ctx, FunctionArgs args) {
    if (args.empty()) return CellError::Value;
    auto n = integer_arg(ctx, args, 0);
    if (!n || *n < 1 || static_cast<std::uint64_t>(*n) >= args.size()) return CellError::Value;
    return eval_arg(ctx, args, static_cast<std::size_t>(*n));
}

// ---- Criteria ------------------------------------------------------------------------------

// The values one argument gives, by position: a Range its cells (rows outer, columns inner), any
// other node its one value.
struct ValueList {
    std::optional<RangeBounds> range;
    CellValue single;

    u128 length() const { return range ? range->area() : 1; }
};

ValueList read_list(EvalContext &ctx, const Expr &arg) {
    if (std::holds_alternative<ExprRange>(arg.node)) return {ref_bounds(arg), {}};
    return {std::nullopt, eval_expr(ctx, arg)};
}

// Calls f(position, value) for each populated position below `limit`, in position order.
template <typename F> void walk_list(EvalContext &ctx, const ValueList &list, u128 limit, F &&f) {
    if (!list.range) {
        if (limit > 0) f(u128{0}, list.single);
        return;
    }
    const RangeBounds &b = *list.range;
    std::uint64_t width = static_cast<std::uint64_t>(b.c2) - b.c1 + 1;
    walk_range(ctx, b, [&](std::uint32_t col, std::uint32_t row, const CellValue &v) {
        u128 p = static_cast<u128>(row - b.r1) * width + (col - b.c1);
        if (p >= limit) return false;
        f(p, v);
        return true;
    });
}

struct PairMatches {
    bool empty_matches = false;
    std::vector<std::pair<u128, bool>> populated; // position, matches; ascending
};

struct ConditionalTotals {
    double sum = 0;    // of the selected values that have a number
    u128 added = 0;    // how many values went into the sum
    u128 selected = 0; // positions where every criterion holds
};

// The mask of several (range, criterion) pairs over `length` positions, combined with the values
// to sum (none for a count), position by position. Positions no list populates hold Empty in
// every list and are counted in bulk.
ConditionalTotals conditional_totals(EvalContext &ctx, const std::vector<PairMatches> &pairs,
                                     const ValueList *values, u128 length) {
    ConditionalTotals t;
    std::vector<std::pair<u128, std::optional<double>>> sum_values;
    if (values)
        walk_list(ctx, *values, length,
                  [&](u128 p, const CellValue &v) { sum_values.emplace_back(p, value_to_number(v)); });

    std::vector<u128> positions;
    for (const auto &pair : pairs)
        for (const auto &[p, m] : pair.populated)
            positions.push_back(p);
    for (const auto &[p, n] : sum_values)
        positions.push_back(p);
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());

    bool all_empty_match =
        std::all_of(pairs.begin(), pairs.end(), [](const auto &p) { return p.empty_matches; });
    std::vector<std::size_t> cursor(pairs.size(), 0);
    std::size_t value_cursor = 0;
    // Empty positions between populated ones are summed in order too: each adds 0.
    for (u128 p : positions) {
        bool selected = true;
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            const auto &pop = pairs[k].populated;
            while (cursor[k] < pop.size() && pop[cursor[k]].first < p)
                ++cursor[k];
            bool here = cursor[k] < pop.size() && pop[cursor[k]].first == p;
            selected = selected && (here ? pop[cursor[k]].second : pairs[k].empty_matches);
        }
        std::optional<double> number = 0.0; // an empty cell's number
        while (value_cursor < sum_values.size() && sum_values[value_cursor].first < p)
            ++value_cursor;
        if (value_cursor < sum_values.size() && sum_values[value_cursor].first == p)
            number = sum_values[value_cursor].second;
        if (!selected) continue;
        ++t.selected;
        if (number) {
            t.sum += *number;
            ++t.added;
        }
    }
    if (all_empty_match) {
        u128 rest = length - static_cast<u128>(positions.size());
        t.selected += rest;
        if (values) t.added += rest; // each an empty value with the number 0
    }
    return t;
}

PairMatches match_pair(EvalContext &ctx, const ValueList &range, const Criterion &criterion, u128 limit) {
    PairMatches m;
    m.empty_matches = criterion.matches(CellValue{});
    walk_list(ctx, range, limit,
              [&](u128 p, const CellValue &v) { m.populated.emplace_back(p, criterion.matches(v)); });
    return m;
}

// SUMIF, COUNTIF, AVERAGEIF (range, criterion [, values]). The criterion is compared as a value
// even when it is an error.
CellValue single_criterion(EvalContext &ctx, FunctionArgs args, bool with_values, bool average) {
    if (args.size() < 2) return CellError::Error;
    ValueList range = read_list(ctx, args[0]);
    Criterion criterion(eval_arg(ctx, args, 1));
    if (!with_values) {
        PairMatches m = match_pair(ctx, range, criterion, range.length());
        return static_cast<double>(conditional_totals(ctx, {m}, nullptr, range.length()).selected);
    }
    ValueList values = args.size() > 2 ? read_list(ctx, args[2]) : range;
    u128 length = std::min(range.length(), values.length());
    PairMatches m = match_pair(ctx, range, criterion, length);
    ConditionalTotals t = conditional_totals(ctx, {m}, &values, length);
    if (!average) return t.sum;
    if (t.added == 0) return CellError::DivZero;
    return t.sum / static_cast<double>(t.added);
}

// The (range, criterion) pairs from `first` on; an odd last argument is ignored. An error
// criterion ends the call with that error.
std::expected<std::vector<std::pair<ValueList, Criterion>>, CellError>
read_pairs(EvalContext &ctx, FunctionArgs args, std::size_t first) {
    std::vector<std::pair<ValueList, Criterion>> pairs;
    for (std::size_t i = first; i + 1 < args.size(); i += 2) {
        ValueList range = read_list(ctx, args[i]);
        CellValue c = eval_arg(ctx, args, i + 1);
        if (auto e = as_error(c)) return std::unexpected(*e);
        pairs.emplace_back(std::move(range), Criterion(std::move(c)));
    }
    return pairs;
}

// COUNTIFS (pairs…), SUMIFS and AVERAGEIFS (values, pairs…): the mask is as long as the shortest
// range, and no pairs give an empty mask.
CellValue multiple_criteria(EvalContext &ctx, FunctionArgs args, bool with_values, bool average) {
    if (with_values && args.empty()) return CellError::Error;
    std::optional<ValueList> values;
    if (with_values) values = read_list(ctx, args[0]);
    auto pairs = read_pairs(ctx, args, with_values ? 1 : 0);
    if (!pairs) return pairs.error();
    u128 length = 0;
    if (!pairs->empty()) {
        length = pairs->front().first.length();
        for (const auto &[range, c] : *pairs)
            length = std::min(length, range.length());
    }
    if (values) length = std::min(length, values->length());
    std::vector<PairMatches> matches;
    for (const auto &[range, c] : *pairs)
        matches.push_back(match_pair(ctx, range, c, length));
    ConditionalTotals t = conditional_totals(ctx, matches, values ? &*values : nullptr, length);
    if (!with_values) return static_cast<double>(t.selected);
    if (!average) return t.sum;
    if (t.added == 0) return CellError::DivZero;
    return t.sum / static_cast<double>(t.added);
}

} // namespace

GroupResult call_lookup(EvalContext &ctx, std::string_view name, FunctionArgs args) {
    if (name == "VLOOKUP") return lookup_in_table(ctx, args, false);
    if (name == "HLOOKUP") return lookup_in_table(ctx, args, true);
    if (name == "INDEX") return eval_index(ctx, args);
    if (name == "MATCH") return eval_match(ctx, args);
    if (name == "CHOOSE") return choose(ctx, args);
    return std::nullopt;
}

GroupResult call_criteria(EvalContext &ctx, std::string_view name, FunctionArgs args) {
    if (name == "SUMIF") return single_criterion(ctx, args, true, false);
    if (name == "COUNTIF") return single_criterion(ctx, args, false, false);
    if (name == "AVERAGEIF") return single_criterion(ctx, args, true, true);
    if (name == "COUNTIFS") return multiple_criteria(ctx, args, false, false);
    if (name == "SUMIFS") return multiple_criteria(ctx, args, true, false);
    if (name == "AVERAGEIFS") return multiple_criteria(ctx, args, true, true);
    return std::nullopt;
}

} // namespace plenko::formula
