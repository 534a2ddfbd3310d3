/*
 * Maps Excel number-format codes and built-in format ids to the program's NumberFormat kinds.
 * split_code reduces the first section of a code to its lower-cased format characters and keeps
 * its literal text apart. classify_excel_format_code then tests that bare part in a fixed order:
 * text, General, dates, times, percentages, currency, then grouping. currency_in looks for a
 * currency first in the literals and then in the bare part. builtin_excel_format is a plain table
 * for the ids that a file may use without spelling out a code.
 */
#include "src/interchange/xlsx_formats.hpp"

#include <string>

#include "src/model/text.hpp"

namespace plenko::interchange {

namespace {

using model::FormatKind;
using model::NumberFormat;

struct CodeParts {
    std::string bare;     // the code lower-cased, without quoted text, escapes and [..] sections
    std::string literals; // quoted and escaped text, and currency sections' symbols
};

// Each branch that consumes more than one byte leaves i on the last byte it used, so the loop's
// ++i moves past it. For example, 0.00 "kr";-0 gives bare "0.00 " and literals "kr".
CodeParts split_code(std::string_view code) {
    CodeParts p;
    for (std::size_t i = 0; i < code.size(); ++i) {
        char c = code[i];
        if (c == ';') break; // the first section decides
        if (c == '"') {
            std::size_t j = code.find('"', i + 1);
            // An unclosed quote takes the rest of the code as literal text, and setting i to the
            // size ends the loop.
            if (j == std::string_view::npos) j = code.size();
            p.literals.append(code.substr(i + 1, j - i - 1));
            i = j;
        } else if (c == '\\' && i + 1 < code.size()) {
            // An escaped character is literal text; keep multi-byte characters whole.
            std::size_t pos = i + 1;
            std::size_t start = pos;
            // decode_utf8 moves pos past one whole character. i is set to pos - 1 so that the
            // loop's ++i lands on the next byte.
            model::decode_utf8(code, pos);
            p.literals.append(code.substr(start, pos - start));
            i = pos - 1;
        } else if (c == '[') {
            std::size_t j = code.find(']', i + 1);
            if (j == std::string_view::npos) j = code.size();
            std::string_view inside = code.substr(i + 1, j - i - 1);
            if (inside.starts_with("$")) {
                // [$€-407]: a currency symbol or code before the locale part.
                inside.remove_prefix(1);
                // [$USD-409] keeps "USD", and [$CHF] with no dash keeps "CHF", because find
                // returns npos and substr then takes all of it.
                p.literals.append(inside.substr(0, inside.find('-')));
            } else {
                // Other bracketed parts, such as colours and conditions, are dropped. Only a run
                // made of h, m and s letters survives, so [h]:mm still reads as a time.
                std::string lower = model::ascii_lower(inside);
                // Elapsed time: [h], [mm], [ss].
                if (!lower.empty() && lower.find_first_not_of("hms") == std::string::npos) p.bare += lower;
            }
            i = j;
        } else if (c == '_' || c == '*') {
            // If the padding sign is the last byte, ++i goes past the end and the loop stops.
            ++i; // padding: the next character is only a width
        } else {
            // Only ASCII letters are lower-cased. Other bytes, including multi-byte characters,
            // pass through as they are.
            p.bare.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
        }
    }
    return p;
}

bool has(std::string_view s, std::string_view what) {
    return s.find(what) != std::string_view::npos;
}

} // namespace

// Fixed symbols are tried first and then every code in ALL_CURRENCIES. A lone "$" is tried last
// and gives USD only when nothing before it matched.
std::optional<model::Currency> currency_in_text(std::string_view text, bool decimals) {
    using model::Currency;
    if (has(text, "\xE2\x82\xAC")) return Currency::EUR;
    if (has(text, "\xC2\xA3")) return Currency::GBP;
    if (has(text, "\xE2\x82\xB9")) return Currency::INR;
    // Either of these byte sequences gives CNY when the format shows decimals and JPY when it does
    // not.
    if (has(text, "\xC2\xA5") || has(text, "\xEF\xBF\xA5")) return decimals ? Currency::CNY : Currency::JPY;
    for (auto c : model::ALL_CURRENCIES)
        if (has(text, model::currency_code(c))) return c;
    if (has(text, "$")) return Currency::USD;
    return std::nullopt;
}

namespace {

// The literals are searched first, so a quoted or bracketed currency wins over a sign left in the
// bare part. decimals is true when ".0" appears: "#,##0.00" gives true and "#,##0" gives false.
std::optional<model::Currency> currency_in(std::string_view literals, std::string_view bare) {
    if (auto c = currency_in_text(literals, has(bare, ".0"))) return c;
    return currency_in_text(bare, has(bare, ".0"));
}

} // namespace

std::optional<NumberFormat> classify_excel_format_code(std::string_view code) {
    CodeParts p = split_code(code);
    std::string_view bare = p.bare;
    // Only a first section that is exactly "@" after trimming counts as text.
    if (model::trim_white_space(bare) == "@") return NumberFormat::text();
    if (bare == "general") return std::nullopt;
    // A "y" or "d" anywhere is checked before the time test, so "dd hh:mm" classifies as a date. A
    // lone "m" with no colon, as in "mmm", is neither a date nor a time.
    bool ampm = has(bare, "am/pm") || has(bare, "a/p");
    if (has(bare, "y") || has(bare, "d")) return NumberFormat::date(model::DateStyle::Iso);
    if (has(bare, "h") || has(bare, "s") || (has(bare, "m") && has(bare, ":")))
        return NumberFormat::time(ampm ? model::TimeClock::H12 : model::TimeClock::H24);
    if (has(bare, "%")) return NumberFormat::percent();
    if (auto c = currency_in(p.literals, bare)) return NumberFormat::of_currency(*c);
    // Grouping is the only mark of a plain number. "0.00" and "0.00e+00" fall through to none.
    if (has(bare, "#,#") || has(bare, "0,0")) return NumberFormat::number();
    return std::nullopt;
}

// Any id not listed and outside the two ranges below, such as 0 or 2, gives none.
std::optional<NumberFormat> builtin_excel_format(std::uint32_t id) {
    switch (id) {
    case 3:
    case 4:
    case 37:
    case 38:
    case 39:
    case 40:
        return NumberFormat::number();
    case 9:
    case 10:
        return NumberFormat::percent();
    case 14:
    case 15:
    case 16:
    case 17:
    case 22:
        return NumberFormat::date(model::DateStyle::Iso);
    case 18:
    case 19:
        return NumberFormat::time(model::TimeClock::H12);
    case 20:
    case 21:
    case 45:
    case 46:
    case 47:
        return NumberFormat::time(model::TimeClock::H24);
    case 49:
        return NumberFormat::text();
    default:
        break;
    }
    // East Asian date ids.
    if ((id >= 27 && id <= 36) || (id >= 50 && id <= 58)) return NumberFormat::date(model::DateStyle::Iso);
    return std::nullopt;
}

} // namespace plenko::interchange
