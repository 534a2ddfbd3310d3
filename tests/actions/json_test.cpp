/*
 * Exercises the JSON form of workbook actions and navigation operations. serialize_action writes
 * compact, externally tagged text with every optional field present as null, and
 * deserialize_action reads it back or refuses it with an exact message. action_to_json_value gives
 * the same content as a JSON value. Table-driven cases pin exact texts and refusals, and a seeded
 * random generator round-trips thousands of actions. Oversized malformed inputs check that
 * refusals stay short, and separate cases fix the reader's depth limit, parse-error positions and
 * tolerance of extra keys.
 */
#include "src/actions/json.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <random>

namespace {

using namespace plenko::actions;
using plenko::model::Currency;
using plenko::model::DateStyle;
using plenko::model::TimeClock;

// A fixed identifier lets the expected texts be built by concatenation.
const std::string ID = "0f8fad5b-d9cb-469f-a165-70867728950e";

// Records a failure when the writer refuses, and returns "" so that the comparison that follows
// also fails instead of reading an empty optional.
std::string write(const PlenkoAction &a) {
    auto text = serialize_action(a);
    EXPECT_TRUE(text.has_value());
    return text.value_or("");
}

// Each case pins the written text and then reads that text back, so both directions must agree on
// the same string.
TEST(ActionJson, WritesCompactExternallyTaggedWithEveryOptionalField) {
    struct Case {
        PlenkoAction action;
        std::string json;
    };
    // The cases include the u32 and u64 maxima, 4294967295 and 18446744073709551615, to show that
    // integers are written in full, and both null and present values for the optional fields.
    const Case cases[] = {
        {SetCell{0, ID, 1, 4, "12", std::nullopt},
         R"({"SetCell":{"sheet":0,"sheet_id":")" + ID + R"(","col":1,"row":4,"raw":"12","fmt":null}})"},
        {SetCell{3, "s", 4294967295u, 0, "=A1", "currency:EUR"},
         R"({"SetCell":{"sheet":3,"sheet_id":"s","col":4294967295,"row":0,"raw":"=A1","fmt":"currency:EUR"}})"},
        {DeleteRow{0, "s", 4}, R"({"DeleteRow":{"sheet":0,"sheet_id":"s","at":4}})"},
        {SetSheetColor{2, "s", std::nullopt}, R"({"SetSheetColor":{"idx":2,"sheet_id":"s","color":null}})"},
        {SetSheetColor{2, "s", 5u}, R"({"SetSheetColor":{"idx":2,"sheet_id":"s","color":5}})"},
        {SetCommentResolved{0, "s", "c", true},
         R"({"SetCommentResolved":{"sheet":0,"sheet_id":"s","comment_id":"c","resolved":true}})"},
        {SetCommentResolved{0, "s", "c", false},
         R"({"SetCommentResolved":{"sheet":0,"sheet_id":"s","comment_id":"c","resolved":false}})"},
        {SetDocSettings{Currency::EUR, std::nullopt, TimeClock::H12},
         R"({"SetDocSettings":{"currency":"EUR","date_format":null,"time_format":"H12"}})"},
        {SetDocSettings{std::nullopt, DateStyle::Long, std::nullopt},
         R"({"SetDocSettings":{"currency":null,"date_format":"Long","time_format":null}})"},
        {ImportSheets{{ImportedSheet{"Data", "s", {CellWrite{0, 1, "x", std::nullopt}}}}},
         R"({"ImportSheets":{"sheets":[{"name":"Data","sheet_id":"s","cells":[{"col":0,"row":1,"raw":"x","fmt":null}]}]}})"},
        {SetFormats{1, "s", {FormatWrite{2, 3, "general"}, FormatWrite{0, 0, "date:US"}}},
         R"({"SetFormats":{"sheet":1,"sheet_id":"s","cells":[{"col":2,"row":3,"fmt":"general"},{"col":0,"row":0,"fmt":"date:US"}]}})"},
        {InsertSheet{18446744073709551615u, std::nullopt, "a", "N", "n"},
         R"({"InsertSheet":{"at":18446744073709551615,"before_sheet_id":null,"after_sheet_id":"a","name":"N","new_sheet_id":"n"}})"},
        {MoveSheet{1, "s", 0, "b", std::nullopt},
         R"({"MoveSheet":{"from":1,"sheet_id":"s","to":0,"before_sheet_id":"b","after_sheet_id":null}})"},
        // Only the quotation mark, the backslash and control characters are escaped.
        {AddSheet{"a\"b\\c\n\t\x01\x1f\x7f é€😀/", "n"}, R"({"AddSheet":{"name":"a\"b\\c\n\t\u0001\u001f)"
                                                        "\x7f"
                                                        R"( é€😀/","new_sheet_id":"n"}})"},
        {PutChart{0, "s", "c", "T", "line", 0, 1, 2, 3},
         R"({"PutChart":{"sheet":0,"sheet_id":"s","chart_id":"c","title":"T","kind":"line","c0":0,"r0":1,"c1":2,"r1":3}})"},
    };
    // Writing and reading are checked against one text, so a change to field order or escaping on
    // either side fails here.
    for (const auto &c : cases) {
        EXPECT_EQ(write(c.action), c.json);
        // Comparing the decoded action with the original shows that no field is lost or altered in
        // the round trip.
        auto back = deserialize_action(c.json);
        ASSERT_TRUE(back.has_value()) << c.json << ": " << back.error();
        EXPECT_EQ(*back, c.action) << c.json;
    }
}

// The value form, printed with dump(), must equal the writer's text byte for byte, and its single
// top-level key is the variant name.
TEST(ActionJson, ValueFormMatchesTheText) {
    PlenkoAction a = SetCell{0, ID, 1, 4, "12", std::nullopt};
    auto value = action_to_json_value(a);
    EXPECT_EQ(value.dump(), write(a));
    EXPECT_EQ(value.begin().key(), "SetCell");
}

// Byte 0xFF never occurs in UTF-8, so the writer returns no text rather than an invalid string.
TEST(ActionJson, WriterRefusesTextThatIsNotUtf8) {
    auto text = serialize_action(AddSheet{"bad \xff", "n"});
    EXPECT_FALSE(text.has_value());
}

// Fields may arrive in any order, and an unknown key is skipped whatever its nested value.
TEST(ActionJson, ReaderToleratesKeyOrderUnknownKeysAndAbsentOptionals) {
    const std::string text = R"({"SetCell":{"sheet_id":")" + ID +
                             R"(","sheet":0,"row":4,"col":1,"raw":"12","extra":[1,{"x":2}]}})";
    auto a = deserialize_action(text);
    ASSERT_TRUE(a.has_value()) << a.error();
    EXPECT_EQ(*a, PlenkoAction(SetCell{0, ID, 1, 4, "12", std::nullopt}));

    // The array form lists fields by position in declaration order, here sheet, sheet_id, col,
    // row, raw, fmt.
    auto arr = deserialize_action(R"({"SetCell":[0,"s",1,4,"12",null]})");
    ASSERT_TRUE(arr.has_value()) << arr.error();
    EXPECT_EQ(*arr, PlenkoAction(SetCell{0, "s", 1, 4, "12", std::nullopt}));

    // An absent time_format key reads as nullopt, the same as an explicit null.
    auto settings = deserialize_action(R"({"SetDocSettings":{"currency":"EUR","date_format":null}})");
    ASSERT_TRUE(settings.has_value()) << settings.error();
    EXPECT_EQ(*settings, PlenkoAction(SetDocSettings{Currency::EUR, std::nullopt, std::nullopt}));

    // White space around and between tokens; the largest u32.
    auto spaced = deserialize_action(
        " \n{ \"DeleteRow\" : { \"sheet\":0 ,\"sheet_id\":\"s\", \"at\":4294967295 } }\t\r\n");
    ASSERT_TRUE(spaced.has_value()) << spaced.error();
    EXPECT_EQ(*spaced, PlenkoAction(DeleteRow{0, "s", 4294967295u}));

    // An enumeration value may also be an object with its text as the only key.
    auto tagged = deserialize_action(
        R"({"SetDocSettings":{"currency":{"GBP":null},"date_format":"US","time_format":null}})");
    ASSERT_TRUE(tagged.has_value()) << tagged.error();
    EXPECT_EQ(*tagged, PlenkoAction(SetDocSettings{Currency::GBP, DateStyle::Us, std::nullopt}));
}

// Every malformed input must be refused with exactly the listed message, or with one that starts
// with the listed prefix.
TEST(ActionJson, ReaderRefusals) {
    struct Case {
        std::string json;
        std::string message; // the whole message, or its start when it ends in "*"
    };
    // All 24 variant names in declaration order, which is also the order the random generator
    // below draws from; an unknown-variant message lists them all.
    const std::string names =
        "`ImportSheets`, `SetCell`, `SetFormat`, `SetCells`, `SetFormats`, `AddSheet`, `InsertSheet`, "
        "`DeleteSheet`, `RenameSheet`, `MoveSheet`, `DuplicateSheet`, `SetSheetColor`, `InsertRow`, "
        "`DeleteRow`, `InsertColumn`, `DeleteColumn`, `SetDocSettings`, `PutChart`, `DeleteChart`, "
        "`PutComment`, `ReplyComment`, `EditComment`, `DeleteComment`, `SetCommentResolved`";
    // Array forms need the exact length even when the last field is optional, so 5 elements for
    // SetCell are refused. Numbers must be integers within the field's range, and -0, 1.5 and 1e2
    // count as floating point. Strings and booleans are never coerced, and variant names match
    // case-sensitively. In the trailing-text cases the valid action is 47 characters long, so
    // column 49 is the x after the space and column 48 is the second opening brace.
    const Case cases[] = {
        {R"({"SetCell":{"sheet_id":"s","col":1,"row":4,"raw":"12"}})", "missing field `sheet`"},
        {R"({"SetCell":{"sheet":0,"sheet_id":"s","col":1,"row":4}})", "missing field `raw`"},
        {R"({"SetCell":{"sheet":0,"sheet":0,"sheet_id":"s","col":1,"row":4,"raw":""}})",
         "duplicate field `sheet`"},
        {R"({"SetCell":{"sheet":0,"sheet_id":"s","col":1,"row":4,"raw":"","fmt":null,"fmt":"general"}})",
         "duplicate field `fmt`"},
        {R"({"SetCell":[0,"s",1,4,"12"]})",
         "invalid length 5, expected struct variant PlenkoAction::SetCell with 6 elements"},
        {R"({"ImportSheets":[]})",
         "invalid length 0, expected struct variant PlenkoAction::ImportSheets with 1 element"},
        {R"({"ImportSheets":[[{"name":"n","sheet_id":"s"}]]})", "missing field `cells`"},
        {R"({"ImportSheets":[[["n","s"]]]})",
         "invalid length 2, expected struct ImportedSheet with 3 elements"},
        {R"({"SetCells":[0,"s",[[1,2,"x"]]]})",
         "invalid length 3, expected struct CellWrite with 4 elements"},
        {R"({"SetFormats":[0,"s",[[1,2]]]})",
         "invalid length 2, expected struct FormatWrite with 3 elements"},
        {R"({"SetCell":[0,"s",1,4,"12",null,7]})", "invalid length 7, expected fewer elements in array"},
        {R"("SetCell")", "invalid type: unit variant, expected struct variant PlenkoAction::SetCell"},
        {R"({"SetCell":{"sheet":0,"sheet_id":"s","col":1,"row":4,"raw":"12"},"SetFormat":{}})",
         "invalid length 2, expected map with a single key"},
        {"{}", "invalid length 0, expected map with a single key"},
        {"[]", "invalid type: sequence, expected string or map"},
        {"5", "invalid type: integer `5`, expected string or map"},
        {R"({"setCell":{}})", "unknown variant `setCell`, expected one of " + names},
        {R"("Nope")", "unknown variant `Nope`, expected one of " + names},
        {R"({"DeleteRow":{"sheet":0,"sheet_id":"s","at":-1}})", "invalid value: integer `-1`, expected u32"},
        {R"({"DeleteRow":{"sheet":0,"sheet_id":"s","at":1.5}})",
         "invalid type: floating point `1.5`, expected u32"},
        {R"({"DeleteRow":{"sheet":0,"sheet_id":"s","at":1e2}})",
         "invalid type: floating point `1e2`, expected u32"},
        {R"({"DeleteRow":{"sheet":0,"sheet_id":"s","at":-0}})",
         "invalid type: floating point `-0`, expected u32"},
        {R"({"DeleteRow":{"sheet":0,"sheet_id":"s","at":4294967296}})",
         "invalid value: integer `4294967296`, expected u32"},
        {R"({"DeleteRow":{"sheet":18446744073709551616,"sheet_id":"s","at":0}})",
         "invalid type: floating point `18446744073709551616`, expected u64"},
        {R"({"DeleteRow":{"sheet":"0","sheet_id":"s","at":0}})", "invalid type: string \"0\", expected u64"},
        {R"({"DeleteRow":{"sheet":true,"sheet_id":"s","at":0}})",
         "invalid type: boolean `true`, expected u64"},
        {R"({"DeleteRow":{"sheet":0,"sheet_id":5,"at":0}})", "invalid type: integer `5`, expected a string"},
        {R"({"DeleteRow":{"sheet":0,"sheet_id":null,"at":0}})", "invalid type: null, expected a string"},
        {R"({"DeleteRow":"x"})",
         "invalid type: string \"x\", expected struct variant PlenkoAction::DeleteRow"},
        {R"({"SetCells":{"sheet":0,"sheet_id":"s","cells":{}}})", "invalid type: map, expected a sequence"},
        {R"({"SetCommentResolved":{"sheet":0,"sheet_id":"s","comment_id":"c","resolved":1}})",
         "invalid type: integer `1`, expected a boolean"},
        {R"({"SetDocSettings":{"currency":"eur","date_format":null,"time_format":null}})",
         "unknown variant `eur`, expected one of `USD`, `EUR`, `GBP`, `JPY`, `CHF`, `CAD`, `AUD`, `CNY`, "
         "`INR`"},
        {R"({"SetDocSettings":{"currency":null,"date_format":"iso","time_format":null}})",
         "unknown variant `iso`, expected one of `ISO`, `US`, `EU`, `Long`"},
        {R"({"SetDocSettings":{"currency":null,"date_format":null,"time_format":24}})",
         "invalid type: integer `24`, expected string or map"},
        {R"({"SetDocSettings":{"currency":{"USD":null,"EUR":null},"date_format":null,"time_format":null}})",
         "invalid length 2, expected map with a single key"},
        {R"({"DeleteRow":{"sheet":0,"sheet_id":"s","at":0}} x)", "parse error at line 1, column 49: *"},
        {R"({"DeleteRow":{"sheet":0,"sheet_id":"s","at":0}}{})", "parse error at line 1, column 48: *"},
        {"", "parse error at line 1, column 1: *"},
        // A syntax error anywhere outranks what the first part of the text already showed.
        {R"({"setCell":{"x":[1,}})", "parse error at line 1, column 20: *"},
        {"{\"SetCell\":{\"sheet\":\"0\"}}\n\n  x", "parse error at line 3, column 3: *"},
        {"\xEF\xBB\xBF\"AddSheet\"", "parse error at line 1, column 1: *"},
        {"{\"AddSheet\":{\"name\":\"\xff\",\"new_sheet_id\":\"n\"}}", "parse error at *"},
        {"{\"AddSheet\":{\"name\":\"\xed\xa0\x80\",\"new_sheet_id\":\"n\"}}", "parse error at *"},
        {R"({"AddSheet":{"name":"\ud800","new_sheet_id":"n"}})", "parse error at *"},
        {"{\"AddSheet\":{\"name\":\"a\nb\",\"new_sheet_id\":\"n\"}}", "parse error at *"},
        {R"({"AddSheet":{"name":"a",})", "parse error at *"},
        {std::string(129, '[') + std::string(129, ']'), "recursion limit exceeded"},
    };
    // A message ending in "*" is compared by prefix only, since the text after the position is not
    // pinned.
    for (const auto &c : cases) {
        auto result = deserialize_action(c.json);
        ASSERT_FALSE(result.has_value()) << c.json;
        if (c.message.ends_with('*'))
            EXPECT_TRUE(result.error().starts_with(c.message.substr(0, c.message.size() - 1)))
                << c.json << "\n  gave: " << result.error();
        else
            EXPECT_EQ(result.error(), c.message) << c.json;
    }
}

// Depth counts the two enclosing objects as well: 126 brackets plus 2 gives 128, which is read,
// while 127 plus 2 gives 129, which is refused. This matches the top-level case of 129 brackets
// above, which fails on depth rather than with the type error that "[]" gets.
TEST(ActionJson, NestingUpTo128LevelsInsideSkippedFieldsIsRead) {
    std::string deep = std::string(126, '[') + std::string(126, ']');
    auto ok = deserialize_action(R"({"DeleteRow":{"sheet":0,"sheet_id":"s","at":0,"x":)" + deep + "}}");
    EXPECT_TRUE(ok.has_value()) << ok.error();
    std::string deeper = std::string(127, '[') + std::string(127, ']');
    auto refused =
        deserialize_action(R"({"DeleteRow":{"sheet":0,"sheet_id":"s","at":0,"x":)" + deeper + "}}");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "recursion limit exceeded");
}

// Unit variants are written as bare strings and field variants as single-key objects; the GoToCell
// case shows that spaces around a reference are kept.
TEST(OperationJson, UnitAndFieldVariants) {
    struct Case {
        PlenkoOperation op;
        std::string json;
    };
    const Case cases[] = {
        {ImportCsv{std::nullopt}, R"({"ImportCsv":{"path":null}})"},
        {ExportOds{"/tmp/a b.ods"}, R"({"ExportOds":{"path":"/tmp/a b.ods"}})"},
        {OpenCommandPalette{}, R"("OpenCommandPalette")"},
        {ToggleFormulaView{}, R"("ToggleFormulaView")"},
        {GoToCell{" B3 "}, R"({"GoToCell":{"reference":" B3 "}})"},
        {RevealSheet{"s"}, R"({"RevealSheet":{"sheet_id":"s"}})"},
        {RevealCell{"s", 2, 7}, R"({"RevealCell":{"sheet_id":"s","col":2,"row":7}})"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(serialize_operation(c.op).value_or(""), c.json);
        auto back = deserialize_operation(c.json);
        ASSERT_TRUE(back.has_value()) << back.error();
        EXPECT_EQ(*back, c.op);
    }
    // A unit variant is also accepted as a key with a null value, but not with an empty object.
    auto tagged = deserialize_operation(R"({"ToggleFormulaView":null})");
    ASSERT_TRUE(tagged.has_value());
    EXPECT_EQ(*tagged, PlenkoOperation(ToggleFormulaView{}));

    EXPECT_EQ(deserialize_operation(R"({"ToggleFormulaView":{}})").error(),
              "invalid type: map, expected unit variant PlenkoOperation::ToggleFormulaView");
    EXPECT_EQ(deserialize_operation(R"({"RevealCell":["s",1]})").error(),
              "invalid length 2, expected struct variant PlenkoOperation::RevealCell with 3 elements");
    EXPECT_EQ(deserialize_operation(R"({"GoToCell":[]})").error(),
              "invalid length 0, expected struct variant PlenkoOperation::GoToCell with 1 element");
    EXPECT_EQ(deserialize_operation("[]").error(), "invalid type: sequence, expected string or map");
    // The operation reader treats action variant names as unknown.
    EXPECT_TRUE(deserialize_operation(R"("SetCell")").error().starts_with("unknown variant `SetCell`"));
}

// ---- random round trips ----

struct Random {
    // The fixed seed makes every run draw the same sequence, so a failing round trip can be
    // reproduced.
    std::mt19937_64 rng;
    explicit Random(std::uint64_t seed) : rng(seed) {}

    // Uniform over 0..n-1; n must be at least 1, since n - 1 would otherwise wrap to the full
    // 64-bit range.
    std::uint64_t below(std::uint64_t n) {
        return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng);
    }
    bool coin() { return below(2) == 0; }
    // Picks a small value, the maximum 4294967295 or an arbitrary value, each with probability one
    // third, so both boundaries and ordinary numbers reach the writer.
    std::uint32_t u32() {
        switch (below(3)) {
        case 0:
            return static_cast<std::uint32_t>(below(10));
        case 1:
            return 4294967295u;
        default:
            return static_cast<std::uint32_t>(rng());
        }
    }
    // Half the time a value below 5, otherwise any 64-bit value.
    std::uint64_t u64() { return coin() ? below(5) : rng(); }
    // Joins zero to five pieces that mix characters needing escapes (quote, backslash, control
    // characters), multi-byte UTF-8, U+2028 and JSON punctuation, so escaping is stressed while
    // the text stays valid UTF-8.
    std::string text() {
        static const char *pieces[] = {"a", "Z", " ",           "\"", "\\",     "\n", "\x01", "\x7f", "é",
                                       "€", "😀", "=SUM(A1:B2)", "/",  "\u2028", "\t", "{",    "]",    ","};
        std::string s;
        for (std::size_t i = 0, n = below(6); i < n; ++i)
            s += pieces[below(std::size(pieces))];
        return s;
    }
    std::optional<std::string> opt_text() {
        if (coin()) return std::nullopt;
        return text();
    }
    CellWrite cell() { return {u32(), u32(), text(), opt_text()}; }
    std::vector<CellWrite> cells() {
        // Zero to three cells; the vector is sized first and then each slot is filled.
        std::vector<CellWrite> v(below(4));
        for (auto &c : v)
            c = cell();
        return v;
    }
    // Half the time absent, otherwise a uniformly chosen member of the given list.
    template <class E, std::size_t N> std::optional<E> opt_enum(const std::array<E, N> &all) {
        if (coin()) return std::nullopt;
        return all[below(N)];
    }

    // Each of the 24 variants is equally likely; the case numbers follow the variant order listed
    // in ReaderRefusals, and the default branch takes the last one.
    PlenkoAction action() {
        switch (below(24)) {
        case 0: {
            ImportSheets a;
            // Zero to two sheets, each holding zero to three cells.
            for (std::size_t i = 0, n = below(3); i < n; ++i)
                a.sheets.push_back({text(), text(), cells()});
            return a;
        }
        case 1:
            return SetCell{u64(), text(), u32(), u32(), text(), opt_text()};
        case 2:
            return SetFormat{u64(), text(), u32(), u32(), text()};
        case 3:
            return SetCells{u64(), text(), cells()};
        case 4: {
            SetFormats a{u64(), text(), {}};
            for (std::size_t i = 0, n = below(3); i < n; ++i)
                a.cells.push_back({u32(), u32(), text()});
            return a;
        }
        case 5:
            return AddSheet{text(), text()};
        case 6:
            return InsertSheet{u64(), opt_text(), opt_text(), text(), text()};
        case 7:
            return DeleteSheet{u64(), text()};
        case 8:
            return RenameSheet{u64(), text(), text()};
        case 9:
            return MoveSheet{u64(), text(), u64(), opt_text(), opt_text()};
        case 10:
            return DuplicateSheet{u64(), text(), text()};
        case 11:
            // The colour is absent half the time, otherwise any u32.
            return SetSheetColor{u64(), text(), coin() ? std::nullopt : std::optional(u32())};
        case 12:
            return InsertRow{u64(), text(), u32()};
        case 13:
            return DeleteRow{u64(), text(), u32()};
        case 14:
            return InsertColumn{u64(), text(), u32()};
        case 15:
            return DeleteColumn{u64(), text(), u32()};
        case 16:
            return SetDocSettings{opt_enum(plenko::model::ALL_CURRENCIES),
                                  opt_enum(plenko::model::ALL_DATE_STYLES),
                                  opt_enum(plenko::model::ALL_TIME_CLOCKS)};
        case 17:
            return PutChart{u64(), text(), text(), text(), text(), u32(), u32(), u32(), u32()};
        case 18:
            return DeleteChart{u64(), text(), text()};
        case 19:
            return PutComment{u64(), text(), text(), u32(), u32(), u32(), u32(), text(), text()};
        case 20:
            return ReplyComment{u64(), text(), text(), text(), text(), text()};
        case 21:
            return EditComment{u64(), text(), text(), text()};
        case 22:
            return DeleteComment{u64(), text(), text()};
        default:
            return SetCommentResolved{u64(), text(), text(), coin()};
        }
    }
};

// 5000 actions from a fixed seed are written, read back and compared; each ASSERT stops at the
// first mismatch and prints the offending text.
TEST(ActionJson, RandomActionsRoundTrip) {
    Random r(0x5eed);
    for (int i = 0; i < 5000; ++i) {
        PlenkoAction a = r.action();
        auto text = serialize_action(a);
        ASSERT_TRUE(text.has_value());
        auto back = deserialize_action(*text);
        ASSERT_TRUE(back.has_value()) << *text << ": " << back.error();
        ASSERT_EQ(*back, a) << *text;
        // The value form and a general JSON reader agree with the text.
        ASSERT_EQ(nlohmann::ordered_json::parse(*text), action_to_json_value(a)) << *text;
    }
}

// The diagnostic form names each field, quotes strings, and shows optionals as Some(...) or None.
TEST(ActionJson, DiagnosticTextNamesTheVariantAndItsFields) {
    EXPECT_EQ(describe_action(DeleteRow{0, "s1", 4}), R"(DeleteRow { sheet: 0, sheet_id: "s1", at: 4 })");
    EXPECT_EQ(describe_action(SetDocSettings{Currency::EUR, std::nullopt, TimeClock::H12}),
              "SetDocSettings { currency: Some(EUR), date_format: None, time_format: Some(H12) }");
}

// ---- malformed payloads of any size are refused quickly ----

TEST(ActionJson, HugeMalformedPayloadsAreRefused) {
    // Each payload is either malformed JSON or a JSON value that is not an action, and some reach
    // 8 MiB (8 << 20 bytes).
    std::vector<std::string> payloads;
    payloads.push_back(std::string(100000, '[') + std::string(100000, ']'));
    payloads.push_back(std::string(100000, '['));
    payloads.push_back("{\"AddSheet\":" + std::string(100000, '{'));
    payloads.push_back("\"" + std::string(8 << 20, 'x')); // unterminated 8 MiB string
    payloads.push_back("{\"AddSheet\":{\"name\":\"" + std::string(8 << 20, 'x') + "\"}}"); // missing field
    payloads.push_back("{\"" + std::string(8 << 20, 'x') + "\":null}"); // 8 MiB unknown variant
    payloads.push_back("[\"" + std::string(8 << 20, '\x01') + "\"]");   // control characters
    std::mt19937_64 rng(7);
    // One MiB (1 << 20 bytes) drawn from a generator seeded with 7, so each run uses the same
    // noise.
    std::string noise(1 << 20, '\0');
    for (auto &c : noise)
        c = static_cast<char>(rng());
    payloads.push_back(noise);
    // The 2000-byte bound means a refusal cannot quote an 8 MiB name or string in full.
    for (const auto &p : payloads) {
        auto result = deserialize_action(p);
        ASSERT_FALSE(result.has_value());
        // Messages stay small whatever the input.
        EXPECT_LT(result.error().size(), 2000u) << result.error().substr(0, 200);
    }
}

} // namespace
