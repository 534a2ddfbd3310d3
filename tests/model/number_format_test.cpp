/*
 * Tests the round trip between NumberFormat and its text spec. parse_format_spec reads a
 * kind:option spec, format_spec_text writes the canonical spec, and is_canonical_format_spec says
 * whether a text is exactly that form. Parsing is lenient: an unknown kind gives general, and an
 * unknown or missing option gives the kind's default. Kind names must be lower case, and options
 * keep their exact case except currency codes. format_label gives the display name, and the
 * currency helpers map codes and symbols to Currency.
 */
#include "src/model/number_format.hpp"

#include <gtest/gtest.h>

using namespace plenko::model;

// default_currency only matters when the currency option is missing or unknown. A second colon
// spoils the option, so currency:USD:x falls back to CHF. A leading space makes the kind unknown
// and gives general.
TEST(ParseFormatSpec, Table) {
    struct Case {
        const char* text;
        Currency default_currency;
        NumberFormat want;
    } cases[] = {
        {"general", Currency::USD, NumberFormat::general()},
        {"", Currency::USD, NumberFormat::general()},
        {"general:x", Currency::USD, NumberFormat::general()},
        {"number", Currency::USD, NumberFormat::number()},
        {"number:anything", Currency::USD, NumberFormat::number()},
        {"NUMBER", Currency::USD, NumberFormat::general()},
        {" number", Currency::USD, NumberFormat::general()},
        {"Currency:USD", Currency::EUR, NumberFormat::general()},
        {"currency:JPY", Currency::EUR, NumberFormat::of_currency(Currency::JPY)},
        {"currency", Currency::CAD, NumberFormat::of_currency(Currency::CAD)},
        {"currency:", Currency::GBP, NumberFormat::of_currency(Currency::GBP)},
        {"currency:XYZ", Currency::INR, NumberFormat::of_currency(Currency::INR)},
        {"currency:eur", Currency::USD, NumberFormat::of_currency(Currency::EUR)},
        {"currency:USD:x", Currency::CHF, NumberFormat::of_currency(Currency::CHF)},
        {"percent", Currency::USD, NumberFormat::percent()},
        {"date", Currency::USD, NumberFormat::date(DateStyle::Iso)},
        {"date:long", Currency::USD, NumberFormat::date(DateStyle::Iso)},
        {"date:Long", Currency::USD, NumberFormat::date(DateStyle::Long)},
        {"date:US", Currency::USD, NumberFormat::date(DateStyle::Us)},
        {"date:EU", Currency::USD, NumberFormat::date(DateStyle::Eu)},
        {"time", Currency::USD, NumberFormat::time(TimeClock::H24)},
        {"time:h12", Currency::USD, NumberFormat::time(TimeClock::H24)},
        {"time:H12", Currency::USD, NumberFormat::time(TimeClock::H12)},
        {"boolean", Currency::USD, NumberFormat::boolean()},
        {"text", Currency::USD, NumberFormat::text()},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_format_spec(c.text, c.default_currency), c.want) << c.text;
}

// Every format must parse back from its written spec under every default currency. So the spec
// always names its option explicitly, as in currency:CNY and never bare currency.
TEST(FormatSpecText, EveryFormatIsCanonicalUnderEveryDefault) {
    std::vector<NumberFormat> all = {NumberFormat::general(), NumberFormat::number(), NumberFormat::percent(),
                                     NumberFormat::boolean(), NumberFormat::text()};
    for (Currency c : ALL_CURRENCIES) all.push_back(NumberFormat::of_currency(c));
    for (DateStyle s : ALL_DATE_STYLES) all.push_back(NumberFormat::date(s));
    for (TimeClock k : ALL_TIME_CLOCKS) all.push_back(NumberFormat::time(k));
    for (const auto& f : all) {
        std::string text = format_spec_text(f);
        EXPECT_TRUE(is_canonical_format_spec(text)) << text;
        for (Currency d : ALL_CURRENCIES) EXPECT_EQ(parse_format_spec(text, d), f) << text;
    }
    EXPECT_EQ(format_spec_text(NumberFormat::of_currency(Currency::CNY)), "currency:CNY");
    EXPECT_EQ(format_spec_text(NumberFormat::time(TimeClock::H12)), "time:H12");
    EXPECT_EQ(format_spec_text(NumberFormat::date(DateStyle::Eu)), "date:EU");
    EXPECT_EQ(format_spec_text(NumberFormat::general()), "general");
    // These all parse, but bare currency, a capitalised kind, a lower-case option and a trailing
    // option on general are not canonical.
    for (const char* text : {"currency", "Number", "date:iso", "general:x", "currency:eur"})
        EXPECT_FALSE(is_canonical_format_spec(text)) << text;
}

// Only currency formats add their option to the label; date and time styles do not show.
TEST(FormatLabel, NamesOnlyTheCurrency) {
    EXPECT_EQ(format_label(NumberFormat::of_currency(Currency::GBP)), "Currency (GBP)");
    EXPECT_EQ(format_label(NumberFormat::date(DateStyle::Long)), "Date");
    EXPECT_EQ(format_label(NumberFormat::time(TimeClock::H12)), "Time");
    EXPECT_EQ(format_label(NumberFormat::general()), "General");
}

// Equality compares only the options a kind uses. A number format with a stray currency still
// equals a plain one, while two currency formats differ by their currency.
TEST(NumberFormat, EqualityIgnoresForeignOptions) {
    NumberFormat a = NumberFormat::number(), b = NumberFormat::number();
    b.currency = Currency::EUR;
    EXPECT_EQ(a, b);
    EXPECT_NE(NumberFormat::of_currency(Currency::USD), NumberFormat::of_currency(Currency::CAD));
    EXPECT_NE(NumberFormat::date(DateStyle::Iso), NumberFormat::time(TimeClock::H24));
}

// Codes parse in any case but need exactly three letters with no spaces. Symbols match exactly,
// and the texts EUR and CHF are also taken, while other codes are refused as symbols.
TEST(Currencies, CodesAndSymbols) {
    EXPECT_EQ(parse_currency_code("usd"), Currency::USD);
    EXPECT_EQ(parse_currency_code("Usd"), Currency::USD);
    EXPECT_EQ(parse_currency_code(" USD"), std::nullopt);
    EXPECT_EQ(parse_currency_code("US"), std::nullopt);
    EXPECT_EQ(parse_currency_symbol("$"), Currency::USD);
    EXPECT_EQ(parse_currency_symbol("EUR"), Currency::EUR);
    EXPECT_EQ(parse_currency_symbol("\u20ac"), Currency::EUR);
    EXPECT_EQ(parse_currency_symbol("\u00a5"), Currency::JPY);
    EXPECT_EQ(parse_currency_symbol("\u20b9"), Currency::INR);
    EXPECT_EQ(parse_currency_symbol("CHF"), Currency::CHF);
    for (const char* t : {"eur", "JPY", "CAD", "INR", "", "$$"}) EXPECT_EQ(parse_currency_symbol(t), std::nullopt) << t;
    // CAD and USD share $, and $ parses as USD, so a CAD symbol reads back as USD.
    EXPECT_EQ(currency_symbol(Currency::CAD), "$");
    EXPECT_EQ(currency_symbol(Currency::GBP), "\u00a3");
    EXPECT_EQ(currency_code(Currency::INR), "INR");
    EXPECT_EQ(debug_text(DateStyle::Iso), "Iso");
    EXPECT_EQ(debug_text(TimeClock::H12), "H12");
}
