/*
 * Checks json::tokenize against nlohmann::json as the reference reader. json::tokenize is a
 * one-pass lexer that turns a JSON text into a flat token list or an error string. A fuzz test
 * mutates action-like seed texts and requires both readers to accept the same texts and, where
 * they accept, to yield the same value. A second test pins exact error messages with their line
 * and column. rebuild folds the flat tokens back into a tree so the two results can be compared
 * with ==.
 */
#include "src/model/json_reader.hpp"

#include <gtest/gtest.h>

#include <random>

#include <nlohmann/json.hpp>

namespace {

namespace json = plenko::model::json;
using json::TokenKind;

// The value the tokens of a JSON text describe, rebuilt as a general JSON reader would hold it (a
// repeated key keeps its first place and its last value).
nlohmann::ordered_json rebuild(const std::vector<json::Token> &tokens) {
    // stack holds the containers still open, innermost last. keys holds object keys waiting for
    // their values, and they nest the same way as stack.
    std::vector<nlohmann::ordered_json> stack;
    std::vector<std::string> keys;
    nlohmann::ordered_json done;
    // place puts each finished value where it belongs: as the whole result when no container is
    // open, under the newest pending key of an object, or at the end of an array. Assigning with
    // [] keeps the first position of a repeated key but its last value.
    auto place = [&](nlohmann::ordered_json v) {
        if (stack.empty()) {
            done = std::move(v);
        } else if (stack.back().is_object()) {
            stack.back()[keys.back()] = std::move(v);
            keys.pop_back();
        } else {
            stack.back().push_back(std::move(v));
        }
    };
    for (const json::Token &t : tokens) {
        switch (t.kind) {
        case TokenKind::Null:
            place(nullptr);
            break;
        case TokenKind::Bool:
            place(t.boolean);
            break;
        case TokenKind::Negative:
            place(t.negative);
            break;
        case TokenKind::Unsigned:
            place(t.unsigned_value);
            break;
        case TokenKind::Float:
            // Float tokens carry their source text, and nlohmann reads it again, so both sides
            // turn the same digits into a double the same way.
            place(nlohmann::ordered_json::parse(t.text));
            break;
        case TokenKind::String:
            place(t.text);
            break;
        // A key only records its name; the value that follows uses it up in place.
        case TokenKind::Key:
            keys.push_back(t.text);
            break;
        case TokenKind::BeginObject:
            stack.push_back(nlohmann::ordered_json::object());
            break;
        case TokenKind::BeginArray:
            stack.push_back(nlohmann::ordered_json::array());
            break;
        case TokenKind::EndObject:
        // Closing either kind pops the innermost container and places it in its parent, which
        // relies on begin and end tokens being balanced.
        case TokenKind::EndArray: {
            nlohmann::ordered_json v = std::move(stack.back());
            stack.pop_back();
            place(std::move(v));
            break;
        }
        }
    }
    return done;
}

// The one-pass lexer accepts exactly the texts a general strict JSON reader accepts, and reads
// the same values from them, over mutations of action-like texts.
TEST(JsonText, AgreesWithAGeneralReaderOnMutatedTexts) {
    // The seeds cover u32 and u64 edges, one past u64 max, i64 min, escapes with a surrogate pair,
    // raw multibyte UTF-8, white space around a bare string, and signed zeros and exponents.
    const std::vector<std::string> seeds = {
        R"({"SetCell":{"sheet":0,"sheet_id":"s","col":4294967295,"row":4,"raw":"=A1","fmt":null}})",
        R"({"a":[1,-2,3.5e-3,18446744073709551615,18446744073709551616,-9223372036854775808,true,false]})",
        R"(["\u00e9\ud83d\ude00\n\t\"\\\/\b\f\r","é€😀", {"k" : { } , "l":[ ]}])",
        " \r\n\t\"text\" \n",
        R"([0, -0, 0.0, 1E5, 1e+5, 2E-5, -1.25])",
    };
    // Pieces are inserted whole, or their first byte written over a text byte, to make near-miss
    // texts. They include punctuation, escape starts, number parts, literal fragments, control and
    // raw non-ASCII bytes, and a byte-order mark.
    const std::vector<std::string> pieces = {"{",
                                             "}",
                                             "[",
                                             "]",
                                             ",",
                                             ":",
                                             "\"",
                                             "\\",
                                             "u",
                                             "0",
                                             "1",
                                             "-",
                                             ".",
                                             "e",
                                             "+",
                                             " ",
                                             "\n",
                                             "\x01",
                                             "\x7f",
                                             "\xc3",
                                             "\xa9",
                                             "\xed\xa0\x80",
                                             "\xf4\x90\x80\x80",
                                             "\xe0\x80",
                                             "\xc0\xaf",
                                             "t",
                                             "n",
                                             "nul",
                                             "true",
                                             "D800",
                                             "\\uDC00",
                                             "\\ud800",
                                             "1e400",
                                             "\xef\xbb\xbf"};
    // A constant seed keeps the 20,000 rounds reproducible, so a failure can be replayed from its
    // printed text.
    std::mt19937_64 rng(31);
    auto below = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text = seeds[below(seeds.size())];
        // Each round applies one to three mutations. A position may equal the text's size, so
        // insertion can also append.
        for (std::size_t m = 0, n = 1 + below(3); m < n; ++m) {
            const std::size_t at = below(text.size() + 1);
            switch (below(3)) {
            case 0:
                text.insert(at, pieces[below(pieces.size())]);
                break;
            case 1:
                // Erasing and overwriting need a byte at the position, so they do nothing at the
                // end of the text.
                if (at < text.size()) text.erase(at, 1 + below(3));
                break;
            default:
                if (at < text.size()) text[at] = pieces[below(pieces.size())][0];
            }
        }
        // The general reader skips a byte-order mark; a JSON text has none.
        const bool general = nlohmann::json::accept(text) && !text.starts_with("\xEF\xBB\xBF");
        auto ours = json::tokenize(text);
        // Acceptance must match exactly. On a mismatch the message shows the text and the lexer's
        // error.
        ASSERT_EQ(ours.has_value(), general) << text << "\n  ours: " << (ours ? "accepted" : ours.error());
        if (!ours) {
            // Every refusal begins with the prefix that the error test below spells out in full.
            EXPECT_TRUE(ours.error().starts_with("parse error at line ")) << ours.error();
            continue;
        }
        ++accepted;
        // Both sides are ordered_json, so rebuild's handling of repeated keys and key order must
        // match what parse produces.
        ASSERT_EQ(rebuild(*ours), nlohmann::ordered_json::parse(text)) << text;
    }
    // More than 1000 accepted texts make sure the value comparison ran on many inputs, not only on
    // refusals.
    EXPECT_GT(accepted, 1000);
}

TEST(JsonText, ErrorsNameWhereTheTextWentWrong) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"", "parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; "
             "expected '[', '{', or a literal"},
        {"[1,\n 2 x]", "parse error at line 2, column 4: syntax error while parsing array - unexpected 'x'; "
                       "expected ']'"},
        {"{\"a\" 1}", "parse error at line 1, column 6: syntax error while parsing object separator - "
                      "unexpected '1'; expected ':'"},
        {"1e400", "parse error at line 1, column 1: number overflow parsing '1e400'"},
        {"[\"\xff\"]", "parse error at line 1, column 3: syntax error while parsing value - invalid string: "
                       "ill-formed UTF-8 byte"},
        {"[] []", "parse error at line 1, column 4: syntax error while parsing value - unexpected '['; "
                  "expected end of input"},
        // Nothing ends the text early: a NUL byte after the value is something after it.
        {std::string("[]\0x", 4), "parse error at line 1, column 3: syntax error while parsing value - "
                                  "unexpected byte 0x00; expected end of input"},
    };
    for (const auto &c : cases) {
        auto result = json::tokenize(c.text);
        ASSERT_FALSE(result.has_value()) << c.text;
        EXPECT_EQ(result.error(), c.message) << c.text;
    }
    // Tiny magnitudes round to zero instead of failing.
    EXPECT_TRUE(json::tokenize("[1e-400, 0.0000001e-330, 0e999999999999]").has_value());
}

} // namespace
