/*
 * Maps the number-format enums to the texts the document stores and shows, and back. Currencies go
 * through a table indexed by the enum's value, while date styles and clocks go through switches.
 * parse_format_spec reads a spec text into a NumberFormat, format_spec_text writes one, and
 * is_canonical_format_spec checks that a text survives that round trip unchanged. Parsing is
 * lenient: unknown kinds become general and unknown options take a default, so every text reads as
 * some format.
 */
#include "src/model/number_format.hpp"

namespace plenko::model {

namespace {

struct CurrencyRow {
    std::string_view code;
    std::string_view symbol;
};

// Row i belongs to the Currency whose underlying value is i, so the rows keep the enum's order;
// several codes share a symbol ("$" for USD, CAD and AUD; "¥" for JPY and CNY).
constexpr std::array<CurrencyRow, 9> CURRENCY_TABLE = {{
    {"USD", "$"},
    {"EUR", "\u20ac"},
    {"GBP", "\u00a3"},
    {"JPY", "\u00a5"},
    {"CHF", "CHF"},
    {"CAD", "$"},
    {"AUD", "$"},
    {"CNY", "\u00a5"},
    {"INR", "\u20b9"},
}};

}  // namespace

// The index is not checked, so the argument must be one of the nine enumerators.
std::string_view currency_code(Currency c) { return CURRENCY_TABLE[static_cast<std::size_t>(c)].code; }
std::string_view currency_symbol(Currency c) { return CURRENCY_TABLE[static_cast<std::size_t>(c)].symbol; }

std::optional<Currency> parse_currency_code(std::string_view text) {
    // Only three-byte texts can match; the copy is uppercased in ASCII, so "eur" reads as EUR.
    if (text.size() != 3) return std::nullopt;
    std::string up(text);
    for (char& ch : up)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    for (Currency c : ALL_CURRENCIES)
        if (currency_code(c) == up) return c;
    return std::nullopt;
}

// A shared symbol reads as one currency only: "$" as USD and "¥" as JPY, so CAD, AUD and CNY never
// come from here; the codes "EUR" and "CHF" are accepted too.
std::optional<Currency> parse_currency_symbol(std::string_view text) {
    if (text == "$") return Currency::USD;
    if (text == "\u20ac" || text == "EUR") return Currency::EUR;
    if (text == "\u00a3") return Currency::GBP;
    if (text == "\u00a5") return Currency::JPY;
    if (text == "CHF") return Currency::CHF;
    if (text == "\u20b9") return Currency::INR;
    return std::nullopt;
}

std::string_view date_style_text(DateStyle s) {
    switch (s) {
        case DateStyle::Iso: return "ISO";
        case DateStyle::Us: return "US";
        case DateStyle::Eu: return "EU";
        case DateStyle::Long: return "Long";
    }
    // Reached only for a value outside the four enumerators.
    return "ISO";
}

// Exact, case-sensitive match: "US" reads, "us" does not.
std::optional<DateStyle> parse_date_style(std::string_view text) {
    for (DateStyle s : ALL_DATE_STYLES)
        if (date_style_text(s) == text) return s;
    return std::nullopt;
}

// Every value other than H12 prints "H24".
std::string_view time_clock_text(TimeClock c) { return c == TimeClock::H12 ? "H12" : "H24"; }

std::optional<TimeClock> parse_time_clock(std::string_view text) {
    if (text == "H24") return TimeClock::H24;
    if (text == "H12") return TimeClock::H12;
    return std::nullopt;
}

std::string_view debug_text(Currency c) { return currency_code(c); }
std::string_view debug_text(DateStyle s) {
    switch (s) {
        case DateStyle::Iso: return "Iso";
        case DateStyle::Us: return "Us";
        case DateStyle::Eu: return "Eu";
        case DateStyle::Long: return "Long";
    }
    return "Iso";
}
std::string_view debug_text(TimeClock c) { return time_clock_text(c); }

std::string format_spec_text(const NumberFormat& f) {
    switch (f.kind) {
        case FormatKind::General: return "general";
        case FormatKind::Number: return "number";
        case FormatKind::Currency: return "currency:" + std::string(currency_code(f.currency));
        case FormatKind::Percent: return "percent";
        case FormatKind::Date: return "date:" + std::string(date_style_text(f.date_style));
        case FormatKind::Time: return "time:" + std::string(time_clock_text(f.clock));
        case FormatKind::Boolean: return "boolean";
        case FormatKind::Text: return "text";
    }
    return "general";
}

// The kind is the text before the first ":" and the option is all after it. A missing or
// unreadable option takes a default (default_currency, the ISO style, the 24-hour clock), so
// "date:us" gives the ISO style because date styles are read case-sensitively. Options on kinds
// that take none are ignored, and any unknown kind, including the empty text, is general.
NumberFormat parse_format_spec(std::string_view text, Currency default_currency) {
    std::size_t colon = text.find(':');
    std::string_view head = text.substr(0, colon);
    std::optional<std::string_view> option;
    if (colon != std::string_view::npos) option = text.substr(colon + 1);

    if (head == "number") return NumberFormat::number();
    if (head == "currency") {
        std::optional<Currency> c;
        if (option) c = parse_currency_code(*option);
        return NumberFormat::of_currency(c.value_or(default_currency));
    }
    if (head == "percent") return NumberFormat::percent();
    if (head == "date") {
        std::optional<DateStyle> s;
        if (option) s = parse_date_style(*option);
        return NumberFormat::date(s.value_or(DateStyle::Iso));
    }
    if (head == "time") {
        std::optional<TimeClock> c;
        if (option) c = parse_time_clock(*option);
        return NumberFormat::time(c.value_or(TimeClock::H24));
    }
    if (head == "boolean") return NumberFormat::boolean();
    if (head == "text") return NumberFormat::text();
    return NumberFormat::general();
}

bool is_canonical_format_spec(std::string_view text) {
    // Rereads with USD as the default and compares the rewritten text: "currency:eur" and bare
    // "currency" are not canonical, since they are written "currency:EUR" and "currency:USD".
    return format_spec_text(parse_format_spec_usd(text)) == text;
}

std::string format_label(const NumberFormat& f) {
    switch (f.kind) {
        case FormatKind::General: return "General";
        case FormatKind::Number: return "Number";
        case FormatKind::Currency: return "Currency (" + std::string(currency_code(f.currency)) + ")";
        case FormatKind::Percent: return "Percent";
        case FormatKind::Date: return "Date";
        case FormatKind::Time: return "Time";
        case FormatKind::Boolean: return "Boolean";
        case FormatKind::Text: return "Text";
    }
    return "General";
}

}  // namespace plenko::model
