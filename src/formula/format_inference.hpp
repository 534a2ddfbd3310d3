#pragma once
// The format a formula cell without a number format of its own is shown with, inferred from its
// formula and the explicit formats of the cells it names, without evaluating anything:
// "=A1+A2" over two currency cells shows as that currency, "=DATE(2025,1,1)" as a date,
// "=SUM(B2:B6)" over percentages as a percentage.
//
// Only the explicit formats are looked at: a range's hint comes from the formats inside it, never
// from every coordinate it spans, so a range over the whole grid costs what its formats cost.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>

#include "src/formula/eval_context.hpp"
#include "src/formula/expr.hpp"
#include "src/model/cell_coord.hpp"
#include "src/model/number_format.hpp"

namespace plenko::formula {

// The cells' own formats by (column, row), ascending by column then row; a cell without an entry
// has none.
using FormatMap = std::map<model::CellCoord, model::NumberFormat>;

// The cells of the map formatted as Text, whose contents formulas read as text.
TextCells text_cells_of(const FormatMap &formats);

// What an expression says about its result's format. The option is the Currency, DateStyle or
// TimeClock code for those tags and 0 otherwise; it takes part in equality only for them.
struct FormatHint {
    enum class Tag : std::uint8_t { None, Currency, Percent, Date, Time, Mixed };
    Tag tag = Tag::None;
    std::uint8_t option = 0;

    static constexpr FormatHint none() { return {}; }
    static constexpr FormatHint mixed() { return {Tag::Mixed, 0}; }
    static constexpr FormatHint percent() { return {Tag::Percent, 0}; }
    static constexpr FormatHint currency(model::Currency c) {
        return {Tag::Currency, static_cast<std::uint8_t>(c)};
    }
    static constexpr FormatHint date(model::DateStyle s) { return {Tag::Date, static_cast<std::uint8_t>(s)}; }
    static constexpr FormatHint time(model::TimeClock c) { return {Tag::Time, static_cast<std::uint8_t>(c)}; }

    friend constexpr bool operator==(const FormatHint &a, const FormatHint &b) {
        if (a.tag != b.tag) return false;
        bool has_option = a.tag == Tag::Currency || a.tag == Tag::Date || a.tag == Tag::Time;
        return !has_option || a.option == b.option;
    }
};

// The inferred format of a formula given without its "=": a currency, a percentage, a date or a
// time; none when the formula does not parse, names nothing formatted, or mixes formats.
std::optional<model::NumberFormat> infer_formula_format(std::string_view formula, const FormatMap &formats);

FormatHint expr_format_hint(const Expr &expr, const FormatMap &formats);
FormatHint call_format_hint(std::string_view name, std::span<const Expr> args, const FormatMap &formats);

// The common hint (see CommonHint) of what an argument contributes: for a range, the hints of its
// cells' formats (a cell without one contributing None), found by walking the formats inside it;
// for anything else, its expression's hint. A range is never expanded cell by cell.
FormatHint arg_format_hint(const Expr &arg, const FormatMap &formats);

// Currency, Percent, Date and Time formats give their hints; every other kind gives None.
FormatHint format_hint_of(const model::NumberFormat &format);

// How an operator combines its operands' hints: sums keep a shared format (a date minus a date is
// a plain day count), products and quotients keep the one format of a single formatted operand
// (a quotient of like formats is a plain number), texts and comparisons have none.
FormatHint combine_format_hints(BinaryOp op, FormatHint a, FormatHint b);

// The common hint of a sequence: None entries are passed over, equal ones agree, and any two
// different hints make Mixed.
class CommonHint {
  public:
    void take(FormatHint h);
    FormatHint result() const { return set_ ? value_ : FormatHint::none(); }
    bool is_mixed() const { return set_ && value_.tag == FormatHint::Tag::Mixed; }

  private:
    bool set_ = false;
    FormatHint value_;
};

} // namespace plenko::formula
