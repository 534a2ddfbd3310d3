/*
 * Reads a criterion value once, in the constructor, into a comparison kind, a numeric bound and a
 * text, so that matches only switches on the kind for each value. A non-text criterion stays
 * Equal; a text one is checked for a leading operator.
 */
#include "src/formula/criteria.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "src/model/text.hpp"

namespace plenko::formula {

Criterion::Criterion(CellValue criterion) : criterion_(std::move(criterion)) {
    criterion_number_ = value_to_number(criterion_);
    criterion_text_ = value_to_text(criterion_);
    const std::string *text = as_text(criterion_);
    if (!text) return;
    std::string_view t = model::trim_white_space(*text);
    // Two-character operators come before their one-character prefixes, so "<=5" is read as Le
    // with bound 5, not Lt with the rest "=5".
    static constexpr std::array<std::pair<std::string_view, Kind>, 6> kOperators = {{
        {"<=", Kind::Le},
        {">=", Kind::Ge},
        {"<>", Kind::Ne},
        {"<", Kind::Lt},
        {">", Kind::Gt},
        {"=", Kind::Eq},
    }};
    for (const auto &[op, kind] : kOperators) {
        if (!t.starts_with(op)) continue;
        std::string_view rest = model::trim_white_space(t.substr(op.size()));
        if (auto r = text_to_number(rest)) {
            kind_ = kind;
            bound_ = *r;
        } else {
            // With a rest that has no number, "=abc" becomes TextEqual and "<>abc" becomes
            // TextDiffers against "abc", while "<abc" matches nothing.
            kind_ = kind == Kind::Eq ? Kind::TextEqual : kind == Kind::Ne ? Kind::TextDiffers : Kind::Never;
            criterion_text_ = std::string(rest);
        }
        return;
    }
}

bool Criterion::matches(const CellValue &value) const {
    switch (kind_) {
    case Kind::Equal: {
        if (criterion_number_)
            if (auto v = value_to_number(value)) return *v == *criterion_number_;
        return value_to_text(value) == criterion_text_;
    }
    case Kind::TextEqual:
        return value_to_text(value) == criterion_text_;
    case Kind::TextDiffers:
        return value_to_text(value) != criterion_text_;
    case Kind::Never:
        return false;
    default:
        break;
    }
    // Only the numeric kinds reach here, so a value with no number fails every comparison, Ne
    // included.
    auto v = value_to_number(value);
    if (!v) return false;
    switch (kind_) {
    case Kind::Le:
        return *v <= bound_;
    case Kind::Ge:
        return *v >= bound_;
    case Kind::Ne:
        return *v != bound_;
    case Kind::Lt:
        return *v < bound_;
    case Kind::Gt:
        return *v > bound_;
    default:
        return *v == bound_;
    }
}

bool matches_criterion(const CellValue &value, const CellValue &criterion) {
    // The criterion is read again on every call; a caller testing many values builds one Criterion
    // instead.
    return Criterion(criterion).matches(value);
}

} // namespace plenko::formula
