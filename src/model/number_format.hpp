#pragma once
// Number formats: a kind and, for currency, date and time, an option. Stored in the document
// and carried in action payloads as a "spec text" such as "currency:EUR" or "date:US".

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plenko::model {

enum class Currency : std::uint8_t { USD, EUR, GBP, JPY, CHF, CAD, AUD, CNY, INR };
inline constexpr std::array<Currency, 9> ALL_CURRENCIES = {
    Currency::USD, Currency::EUR, Currency::GBP, Currency::JPY, Currency::CHF,
    Currency::CAD, Currency::AUD, Currency::CNY, Currency::INR};

enum class DateStyle : std::uint8_t { Iso, Us, Eu, Long };
inline constexpr std::array<DateStyle, 4> ALL_DATE_STYLES = {DateStyle::Iso, DateStyle::Us, DateStyle::Eu,
                                                             DateStyle::Long};

enum class TimeClock : std::uint8_t { H24, H12 };
inline constexpr std::array<TimeClock, 2> ALL_TIME_CLOCKS = {TimeClock::H24, TimeClock::H12};

enum class FormatKind : std::uint8_t { General, Number, Currency, Percent, Date, Time, Boolean, Text };

// A small plain value. Only the option that belongs to the kind takes part in comparisons.
struct NumberFormat {
    FormatKind kind = FormatKind::General;
    Currency currency = Currency::USD;
    DateStyle date_style = DateStyle::Iso;
    TimeClock clock = TimeClock::H24;

    static constexpr NumberFormat general() { return {}; }
    static constexpr NumberFormat number() { return {FormatKind::Number}; }
    static constexpr NumberFormat percent() { return {FormatKind::Percent}; }
    static constexpr NumberFormat boolean() { return {FormatKind::Boolean}; }
    static constexpr NumberFormat text() { return {FormatKind::Text}; }
    static constexpr NumberFormat of_currency(Currency c) { return {FormatKind::Currency, c}; }
    static constexpr NumberFormat date(DateStyle s) {
        return {FormatKind::Date, Currency::USD, s};
    }
    static constexpr NumberFormat time(TimeClock c) {
        return {FormatKind::Time, Currency::USD, DateStyle::Iso, c};
    }

    bool is_general() const { return kind == FormatKind::General; }

    friend constexpr bool operator==(const NumberFormat& a, const NumberFormat& b) {
        if (a.kind != b.kind) return false;
        switch (a.kind) {
            case FormatKind::Currency: return a.currency == b.currency;
            case FormatKind::Date: return a.date_style == b.date_style;
            case FormatKind::Time: return a.clock == b.clock;
            default: return true;
        }
    }
};

std::string format_spec_text(const NumberFormat& format);
NumberFormat parse_format_spec(std::string_view text, Currency default_currency);
inline NumberFormat parse_format_spec_usd(std::string_view text) {
    return parse_format_spec(text, Currency::USD);
}
// True when writing the parse of `text` gives `text` back.
bool is_canonical_format_spec(std::string_view text);
std::string format_label(const NumberFormat& format);

std::string_view currency_code(Currency c);
std::string_view currency_symbol(Currency c);
std::optional<Currency> parse_currency_code(std::string_view text);
std::optional<Currency> parse_currency_symbol(std::string_view text);

// Texts of the date conventions and clocks as the document stores them ("ISO", "US", "EU",
// "Long"; "H24", "H12").
std::string_view date_style_text(DateStyle s);
std::optional<DateStyle> parse_date_style(std::string_view text);
std::string_view time_clock_text(TimeClock c);
std::optional<TimeClock> parse_time_clock(std::string_view text);

// Diagnostic texts: a currency prints its code, a date style "Iso"/"Us"/"Eu"/"Long", a clock
// "H24"/"H12".
std::string_view debug_text(Currency c);
std::string_view debug_text(DateStyle s);
std::string_view debug_text(TimeClock c);

}  // namespace plenko::model
