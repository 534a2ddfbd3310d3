/*
 * Tests locale_from_value, which builds a Locale from a parsed nlohmann value of either the plain
 * or the ordered kind. A Locale may come as an object with four named fields in any order, with
 * extra fields ignored. It may also come as a four-element array in the order currency, date
 * format, time format, measurement. Each enum is a name string or a map whose single key is that
 * name, and failures return an error string in a set wording.
 */
#include "src/model/locale.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using plenko::model::Currency;
using plenko::model::DateStyle;
using plenko::model::Locale;
using plenko::model::locale_from_value;
using plenko::model::MeasurementSystem;
using plenko::model::TimeClock;

TEST(Locale, ReadsObjectsAndArrays) {
    const Locale expected{Currency::EUR, DateStyle::Us, TimeClock::H12, MeasurementSystem::Imperial};
    const char *accepted[] = {
        R"({"currency":"EUR","date_format":"US","time_format":"H12","measurement":"Imperial"})",
        R"({"measurement":"Imperial","time_format":"H12","date_format":"US","currency":"EUR","extra":[{}]})",
        R"(["EUR","US","H12","Imperial"])",
        R"({"currency":{"EUR":null},"date_format":"US","time_format":"H12","measurement":{"Imperial":null}})",
    };
    for (const char *text : accepted) {
        auto locale = locale_from_value(nlohmann::json::parse(text));
        ASSERT_TRUE(locale.has_value()) << text << ": " << locale.error();
        EXPECT_EQ(*locale, expected);
    }
    // The same text also goes through ordered_json, which is a second value type the reader must
    // accept.
    auto ordered = locale_from_value(nlohmann::ordered_json::parse(accepted[0]));
    ASSERT_TRUE(ordered.has_value());
    EXPECT_EQ(*ordered, expected);
}

TEST(Locale, Refusals) {
    struct Case {
        const char *json;
        const char *message;
    };
    // A missing field is reported by the first absent one in field order, so with only date_format
    // present, currency is named. Enum names are case-sensitive, and the message lists every
    // allowed name. The map form needs exactly one key, and a number or null in the wrong place
    // reports the type it found.
    const Case cases[] = {
        {R"({"currency":"EUR","date_format":"US","time_format":"H12"})", "missing field `measurement`"},
        {R"({"date_format":"US"})", "missing field `currency`"},
        {R"(["EUR","US","H12"])", "invalid length 3, expected struct Locale with 4 elements"},
        {R"(["EUR","US","H12","Metric",1])", "invalid length 5, expected fewer elements in array"},
        {R"({"currency":"usd","date_format":"US","time_format":"H12","measurement":"Metric"})",
         "unknown variant `usd`, expected one of `USD`, `EUR`, `GBP`, `JPY`, `CHF`, `CAD`, `AUD`, `CNY`, "
         "`INR`"},
        {R"({"currency":"USD","date_format":"US","time_format":"H12","measurement":"metric"})",
         "unknown variant `metric`, expected one of `Metric`, `Imperial`"},
        {R"({"currency":{"USD":null,"EUR":null},"date_format":"US","time_format":"H12","measurement":"Metric"})",
         "invalid length 2, expected map with a single key"},
        {R"({"currency":{},"date_format":"US","time_format":"H12","measurement":"Metric"})",
         "invalid length 0, expected map with a single key"},
        {R"({"currency":7,"date_format":"US","time_format":"H12","measurement":"Metric"})",
         "invalid type: integer `7`, expected string or map"},
        {"null", "invalid type: null, expected struct Locale"},
        {R"("USD")", "invalid type: string \"USD\", expected struct Locale"},
    };
    for (const auto &c : cases) {
        auto locale = locale_from_value(nlohmann::json::parse(c.json));
        ASSERT_FALSE(locale.has_value()) << c.json;
        EXPECT_EQ(locale.error(), c.message) << c.json;
    }
}

} // namespace
