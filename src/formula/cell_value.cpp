/*
 * Holds the cell value rules that the formula engine shares: error codes to text, raw input to a
 * typed value, and coercions to text, number and truth, plus equality. literal_value and
 * stored_value turn typed input into a CellValue, with stored_value letting a Text format skip all
 * parsing. The other functions convert values already evaluated. value_to_number and value_to_text
 * underpin values_equal, which tries numbers first and falls back to texts.
 */
#include "src/formula/cell_value.hpp"

#include <unicode/uchar.h>

#include "src/model/number.hpp"
#include "src/model/number_display.hpp"
#include "src/model/text.hpp"

namespace plenko::formula {

namespace {

// True when the text, upper-cased character by character with Unicode's simple mapping, is
// exactly `upper` (an ASCII word). "falſe" reads as FALSE, as full upper-casing would have it.
bool unicode_upper_equals(std::string_view text, std::string_view upper) {
    // `k` counts decoded characters against the bytes of `upper`, one ASCII letter each; any
    // character left over, or missing, makes the match fail.
    std::size_t pos = 0, k = 0;
    while (pos < text.size()) {
        char32_t c = model::decode_utf8(text, pos);
        UChar32 u = u_toupper(static_cast<UChar32>(c));
        if (k >= upper.size() || u != static_cast<unsigned char>(upper[k])) return false;
        ++k;
    }
    return k == upper.size();
}

} // namespace

std::string_view error_text(CellError error) {
    switch (error) {
    case CellError::DivZero:
        return "#DIV/0!";
    case CellError::Name:
        return "#NAME?";
    case CellError::Ref:
        return "#REF!";
    case CellError::Value:
        return "#VALUE!";
    case CellError::NotAvailable:
        return "#N/A";
    case CellError::Num:
        return "#NUM!";
    case CellError::Cycle:
        return "#CYCLE!";
    case CellError::Error:
        return "#ERROR!";
    }
    // Reached only for a value outside the listed enumerators.
    return "#ERROR!";
}

CellValue text_result(std::string text) {
    // Bytes bound characters from above, so most texts need no count.
    if (text.size() > MAX_TEXT_CHARS && model::scalar_count(text) > MAX_TEXT_CHARS) return CellError::Value;
    return CellValue(std::in_place_type<std::string>, std::move(text));
}

std::string value_to_text(const CellValue &value) {
    switch (value.index()) {
    case 0:
        return {};
    case 1:
        return model::format_general(std::get<double>(value));
    case 2:
        return std::get<std::string>(value);
    case 3:
        return std::get<bool>(value) ? "TRUE" : "FALSE";
    default:
        return std::string(error_text(std::get<CellError>(value)));
    }
}

std::optional<double> text_to_number(std::string_view text) {
    // Passing true admits the word forms that literal_value's call refuses.
    return model::parse_decimal(model::trim_white_space(text), true);
}

std::optional<double> value_to_number(const CellValue &value) {
    switch (value.index()) {
    case 0:
        return 0.0;
    case 1:
        return std::get<double>(value);
    case 2:
        return text_to_number(std::get<std::string>(value));
    case 3:
        return std::get<bool>(value) ? 1.0 : 0.0;
    default:
        return std::nullopt;
    }
}

CellValue literal_value(std::string_view raw) {
    std::string_view t = model::trim_white_space(raw);
    if (t.empty()) return Empty{};
    // Numbers are tried first, so "1e3" is 1000 rather than text.
    if (auto x = model::parse_decimal(t, false)) return *x;
    // A trailing percent divides by 100, with white space allowed before the sign: "50 %" is 0.5.
    if (t.back() == '%') {
        if (auto x = model::parse_decimal(model::trim_white_space(t.substr(0, t.size() - 1)), false))
            return *x / 100.0;
    }
    if (unicode_upper_equals(t, "TRUE")) return true;
    if (unicode_upper_equals(t, "FALSE")) return false;
    // The result is the untrimmed raw text, so the spaces around a cell's input survive in its
    // text value.
    return CellValue(std::in_place_type<std::string>, raw);
}

CellValue stored_value(std::string_view raw, bool text_format) {
    if (raw.empty()) return Empty{};
    // A Text format skips all parsing, so "TRUE" or "1" stays text.
    if (text_format) return CellValue(std::in_place_type<std::string>, raw);
    return literal_value(raw);
}

bool is_truthy(const CellValue &value) {
    switch (value.index()) {
    case 0:
        return false;
    case 1:
        return std::get<double>(value) != 0.0;
    case 2: {
        const std::string &s = std::get<std::string>(value);
        // Only the exact words count: " FALSE " is a non-empty text and therefore true.
        if (model::ascii_iequals(s, "TRUE")) return true;
        if (model::ascii_iequals(s, "FALSE")) return false;
        return !s.empty();
    }
    case 3:
        return std::get<bool>(value);
    default:
        return false;
    }
}

bool values_equal(const CellValue &a, const CellValue &b) {
    auto x = value_to_number(a);
    auto y = value_to_number(b);
    // Numbers are compared first: the text "1" equals the number 1, and Empty equals both 0 and
    // FALSE.
    if (x && y) return *x == *y;
    // Otherwise the texts are compared: the error #N/A equals the text "#n/a".
    return model::ascii_iequals(value_to_text(a), value_to_text(b));
}

} // namespace plenko::formula
