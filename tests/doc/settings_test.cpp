/*
 * Tests for reading a locale from settings JSON, given as text or as a file, and for the
 * workbook's own settings overrides kept in the document. The locale is all-or-nothing: any
 * missing, miscased, mistyped or wrongly counted field, and any text that is not a single JSON
 * object, yields the default locale. Workbook overrides are read field by field and written as
 * text codes, with unset fields removed. They are then resolved field by field against the locale.
 */
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

#include "src/doc/doc_settings.hpp"
#include "src/doc/locale.hpp"
#include "src/doc/workbook.hpp"
#include "tests/doc/doc_test_util.hpp"

namespace plenko::doc {
namespace {

using model::Currency;
using model::DateStyle;
using model::Locale;
using model::MeasurementSystem;
using model::TimeClock;

// The first check below pins the default as USD, ISO dates, a 24-hour clock and metric. kEur
// differs from it in all four fields, so a locale read only in part matches neither.
const Locale kDefault{};
const Locale kEur{Currency::EUR, DateStyle::Us, TimeClock::H12, MeasurementSystem::Imperial};

TEST(Locale, SettingsTextGivesAWholeLocaleOrTheDefault) {
    EXPECT_EQ(kDefault, (Locale{Currency::USD, DateStyle::Iso, TimeClock::H24, MeasurementSystem::Metric}));
    struct Case {
        const char *text;
        Locale want;
    };
    // The passing cases use the object form, with keys in any order and extra keys ignored, and
    // the four-element array form, whose elements may also be single-key objects with a null
    // value. The failing cases are a missing key, miscased codes, a non-text value, three or five
    // elements, null, a non-object top level, empty or invalid text, and text after the object.
    const Case cases[] = {
        {R"({"locale":{"currency":"EUR","date_format":"US","time_format":"H12","measurement":"Imperial"}})",
         kEur},
        {R"({"theme":1,"locale":{"measurement":"Imperial","time_format":"H12","date_format":"US","currency":"EUR","x":[]}})",
         kEur},
        {R"({"locale":["EUR","US","H12","Imperial"]})", kEur},
        {R"({"locale":[{"EUR":null},"US",{"H12":null},"Imperial"]})", kEur},
        {R"({"locale":{"currency":"EUR","date_format":"US","time_format":"H12"}})", kDefault},
        {R"({"locale":{"currency":"eur","date_format":"US","time_format":"H12","measurement":"Imperial"}})",
         kDefault},
        {R"({"locale":{"currency":"EUR","date_format":"Us","time_format":"H12","measurement":"Imperial"}})",
         kDefault},
        {R"({"locale":{"currency":{"EUR":1},"date_format":"US","time_format":"H12","measurement":"Imperial"}})",
         kDefault},
        {R"({"locale":["EUR","US","H12"]})", kDefault},
        {R"({"locale":["EUR","US","H12","Imperial",null]})", kDefault},
        {R"({"locale":null})", kDefault},
        {R"({"other":{}})", kDefault},
        {R"([1,2])", kDefault},
        {"", kDefault},
        {"not json", kDefault},
        {R"({"locale":["EUR","US","H12","Imperial"]} trailing)", kDefault},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parse_settings_locale(c.text), c.want) << c.text;
}

TEST(Locale, FilesAreReadWholeAndAnythingUnreadableGivesTheDefault) {
    // The process id keeps concurrent runs from sharing or deleting each other's directory.
    auto dir = std::filesystem::temp_directory_path() / ("plenko-locale-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto write = [&](const char *name, const std::string &text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return dir / name;
    };
    EXPECT_EQ(load_locale_file(write("ok.json", R"({"locale":["EUR","US","H12","Imperial"]})")), kEur);
    EXPECT_EQ(load_locale_file(write("empty.json", "")), kDefault);
    EXPECT_EQ(load_locale_file(dir / "missing.json"), kDefault);
    // The directory itself is a path that exists but cannot be read as a file.
    EXPECT_EQ(load_locale_file(dir), kDefault);
    // Extra keys alone are tolerated, as the object-form cases show, so the default here comes
    // from the lone 0xE9 byte, which is not valid UTF-8.
    EXPECT_EQ(load_locale_file(
                  write("latin1.json", "{\"locale\":[\"EUR\",\"US\",\"H12\",\"Imperial\"],\"n\":\"\xe9\"}")),
              kDefault);
    std::filesystem::remove_all(dir);
}

TEST(DocSettings, ReadOnAFreshDocumentCreatesAnEmptySettingsMap) {
    crdt::Document doc = testing::doc_with_actor(1);
    // Reading is not passive: it creates wb.settings as an empty map, leaving that as the
    // workbook's only key.
    EXPECT_EQ(read_doc_settings(doc), DocSettings{});
    crdt::ObjId wb = testing::wb_of(doc);
    EXPECT_EQ(*doc.keys(wb), std::vector<std::string>{"settings"});
    EXPECT_EQ(length_of(doc, *map_at(doc, wb, "settings")), 0u);
}

TEST(DocSettings, ReadsTextsByTheirRules) {
    crdt::Document doc = testing::doc_with_actor(1);
    crdt::ObjId s = get_or_create_settings(doc);
    // Lowercase currency text is still accepted here, unlike in the locale parser, while lowercase
    // date text and a numeric clock give no override.
    testing::put(doc, s, "currency", crdt::Scalar::str("eur"));
    testing::put(doc, s, "date_format", crdt::Scalar::str("iso"));
    testing::put(doc, s, "time_format", crdt::Scalar::integer(24));
    EXPECT_EQ(read_doc_settings(doc), (DocSettings{Currency::EUR, std::nullopt, std::nullopt}));
    // An unknown code drops only that field, so the other two overrides still read.
    testing::put(doc, s, "currency", crdt::Scalar::str("XYZ"));
    testing::put(doc, s, "date_format", crdt::Scalar::str("Long"));
    testing::put(doc, s, "time_format", crdt::Scalar::str("H12"));
    EXPECT_EQ(read_doc_settings(doc), (DocSettings{std::nullopt, DateStyle::Long, TimeClock::H12}));

    // A value of another kind at `settings` is replaced on first reach.
    testing::put(doc, testing::wb_of(doc), "settings", crdt::Scalar::str("x"));
    // The string at settings reads as no overrides and is replaced by a map, as the next check
    // confirms.
    EXPECT_EQ(read_doc_settings(doc), DocSettings{});
    EXPECT_TRUE(map_at(doc, testing::wb_of(doc), "settings"));
}

TEST(DocSettings, WritingReplacesAllThreeOverrides) {
    crdt::Document doc = testing::doc_with_actor(1);
    DocSettings all{Currency::GBP, DateStyle::Eu, TimeClock::H12};
    write_doc_settings(doc, all);
    crdt::ObjId s = get_or_create_settings(doc);
    EXPECT_EQ(text_at(doc, s, "currency"), "GBP");
    EXPECT_EQ(text_at(doc, s, "date_format"), "EU");
    EXPECT_EQ(text_at(doc, s, "time_format"), "H12");
    EXPECT_EQ(read_doc_settings(doc), all);
    // Unset fields are removed from the map rather than kept, so only date_format remains.
    write_doc_settings(doc, {std::nullopt, DateStyle::Long, std::nullopt});
    EXPECT_EQ(*doc.keys(s), std::vector<std::string>{"date_format"});
    write_doc_settings(doc, {});
    EXPECT_EQ(length_of(doc, s), 0u);
}

// Each field takes the workbook override when present and the locale value otherwise; the
// measurement system is not part of the effective settings.
TEST(DocSettings, EffectiveSettingsTakeTheWorkbookOverrideElseTheLocale) {
    Locale locale{Currency::EUR, DateStyle::Us, TimeClock::H12, MeasurementSystem::Metric};
    EXPECT_EQ(resolve_doc_settings(locale, {Currency::GBP, std::nullopt, TimeClock::H24}),
              (EffectiveSettings{Currency::GBP, DateStyle::Us, TimeClock::H24}));
    EXPECT_EQ(resolve_doc_settings(locale, {}),
              (EffectiveSettings{Currency::EUR, DateStyle::Us, TimeClock::H12}));
}

} // namespace
} // namespace plenko::doc
