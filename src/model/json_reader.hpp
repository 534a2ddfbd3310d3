#pragma once
// A strict, typed reader of JSON texts and values for the program's own records.
//
// A text is read in one pass: the reader lexes and checks it token by token as the records take
// them (one JSON value, white space around it and nothing else, nesting at most 128 deep,
// well-formed UTF-8), and `finish` checks whatever the records did not reach. A syntax error
// anywhere in the text is the result, before any error about the shape of the records. A JSON
// value already in memory is read from its list of tokens. Records are read by declaration: each
// record type lists its fields (name, member, required or optional) and each enumeration its
// texts, and one rule per kind of type does the rest.
//
// Records are read from an object (keys in any order, unknown keys skipped with their whole
// value, a repeated field refused, the first missing required field refused) or from an array of
// the field values in declaration order. Integers must fit their width ("-0" is no integer);
// texts, booleans and lists take only their own JSON type. Errors are texts; nothing here throws
// but an allocation failure.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace plenko::model::json {

inline constexpr std::size_t MAX_DEPTH = 128;

enum class TokenKind : std::uint8_t {
    Null,
    Bool,
    Negative, // an integer below zero
    Unsigned, // an integer from 0 to 2^64 - 1
    Float,    // a number with a fraction or exponent, or an integer beyond 64 bits
    String,
    Key,
    BeginObject,
    EndObject,
    BeginArray,
    EndArray,
};

struct Token {
    Token() = default;
    Token(TokenKind k) : kind(k) {}

    TokenKind kind = TokenKind::Null;
    bool boolean = false;
    std::int64_t negative = 0;
    std::uint64_t unsigned_value = 0;
    std::string text; // String and Key: the text; Float: the number as written
};

using Error = std::string;
template <class T> using Result = std::expected<T, Error>;

// The tokens of a JSON text; an error for anything but one well-formed value.
Result<std::vector<Token>> tokenize(std::string_view text);
// The tokens of a JSON value already in memory.
std::vector<Token> tokenize_value(const nlohmann::json &value);
std::vector<Token> tokenize_value(const nlohmann::ordered_json &value);

class TextLexer;

// Walks a token list, or a JSON text as it is lexed. Texts are moved out as they are read; a
// token handed out by take() stays valid until the next peek or take.
class Reader {
  public:
    explicit Reader(std::vector<Token> tokens);
    // Reads the text itself, checking its syntax token by token.
    explicit Reader(std::string_view text);
    ~Reader();
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // Past the end of the value (or, in a text, past a syntax error).
    bool at_end();
    // The next token; an EndArray past the end keeps readers from running off.
    const Token &peek();
    Token &take();
    // Skips one whole value, however deep.
    void skip_value();
    // Skips the rest of the open array or object and returns how many elements or entries it held.
    std::size_t skip_rest_of_container();
    // A text's first syntax error, looking through the rest of the text and past the value for
    // anything but white space; none for a well-formed text (and for a token list).
    std::optional<Error> finish();

  private:
    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
    std::unique_ptr<TextLexer> lexer_;
    Token end_{TokenKind::EndArray};
};

// "string \"abc\"", "integer `5`", "map", ...: the found value as error texts name it. Quoted
// input is cut short so that messages stay small.
std::string describe(const Token &token);
// The input text quoted for a message, cut short and made well-formed.
std::string quote_input(std::string_view text);

Error invalid_type(const Token &found, std::string_view expected);
Error invalid_length(std::size_t length, std::string_view expected);
Error unknown_variant(std::string_view name, std::span<const std::string_view> expected);
Error missing_field(std::string_view name);
Error duplicate_field(std::string_view name);

// ---- declarations ----

template <class Record, class Member> struct Field {
    std::string_view name;
    Member Record::*member;
};
template <class Record, class Member>
constexpr Field<Record, Member> field(std::string_view name, Member Record::*m) {
    return {name, m};
}

// Specialize with `static constexpr std::string_view expecting` (e.g. "struct CellWrite") and
// `static constexpr auto fields` (a tuple of Field).
template <class T> struct RecordTraits;
// Specialize with `static constexpr std::array<std::string_view, N> names` and
// `static constexpr std::array<T, N> values`.
template <class T> struct EnumTraits;

template <class T, class = void> struct is_record : std::false_type {};
template <class T> struct is_record<T, std::void_t<decltype(RecordTraits<T>::fields)>> : std::true_type {};
template <class T, class = void> struct is_enum_value : std::false_type {};
template <class T> struct is_enum_value<T, std::void_t<decltype(EnumTraits<T>::names)>> : std::true_type {};
template <class T> struct is_optional : std::false_type {};
template <class T> struct is_optional<std::optional<T>> : std::true_type {};
template <class T> struct is_vector : std::false_type {};
template <class T> struct is_vector<std::vector<T>> : std::true_type {};

Result<void> read_u32(Reader &r, std::uint32_t &out);
Result<void> read_u64(Reader &r, std::uint64_t &out);
Result<void> read_bool(Reader &r, bool &out);
Result<void> read_string(Reader &r, std::string &out);
// An enumeration value: its text, or an object with the text as its only key and null as value.
Result<std::size_t> read_enum_index(Reader &r, std::span<const std::string_view> names);

struct FieldInfo {
    std::string_view name;
    bool required;
};
// The shape of a record; `read_field(i)` reads the value of field i at the reader.
template <class ReadField>
Result<void> read_record_shape(Reader &r, std::string_view expecting, std::span<const FieldInfo> fields,
                               ReadField &&read_field);

template <class T> Result<void> read_value(Reader &r, T &out);

template <class T> Result<void> read_record(Reader &r, T &out) {
    constexpr auto &fields = RecordTraits<T>::fields;
    constexpr std::size_t n = std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>;
    static constexpr auto infos = [&]<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<FieldInfo, n>{FieldInfo{
            std::get<I>(fields).name,
            !is_optional<
                std::remove_cvref_t<decltype(std::declval<T &>().*(std::get<I>(fields).member))>>::value}...};
    }
    (std::make_index_sequence<n>{});
    return read_record_shape(r, RecordTraits<T>::expecting, infos, [&](std::size_t index) -> Result<void> {
        Result<void> result;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((index == I ? (void)(result = read_value(r, out.*(std::get<I>(fields).member))) : void()), ...);
        }
        (std::make_index_sequence<n>{});
        return result;
    });
}

template <class T> Result<void> read_value(Reader &r, T &out) {
    if constexpr (std::is_same_v<T, std::uint32_t>) {
        return read_u32(r, out);
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        return read_u64(r, out);
    } else if constexpr (std::is_same_v<T, bool>) {
        return read_bool(r, out);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return read_string(r, out);
    } else if constexpr (is_optional<T>::value) {
        if (r.peek().kind == TokenKind::Null) {
            r.take();
            out.reset();
            return {};
        }
        typename T::value_type value{};
        if (auto ok = read_value(r, value); !ok) return ok;
        out = std::move(value);
        return {};
    } else if constexpr (is_vector<T>::value) {
        const Token &t = r.peek();
        if (t.kind != TokenKind::BeginArray) return std::unexpected(invalid_type(t, "a sequence"));
        r.take();
        out.clear();
        while (r.peek().kind != TokenKind::EndArray) {
            out.emplace_back();
            if (auto ok = read_value(r, out.back()); !ok) return ok;
        }
        r.take();
        return {};
    } else if constexpr (is_enum_value<T>::value) {
        auto index = read_enum_index(r, EnumTraits<T>::names);
        if (!index) return std::unexpected(std::move(index.error()));
        out = EnumTraits<T>::values[*index];
        return {};
    } else {
        static_assert(is_record<T>::value, "no JSON reading rule for this type");
        return read_record(r, out);
    }
}

// ---- the record shape, shared by every record type ----

std::string with_elements(std::string_view expecting, std::size_t count);

template <class ReadField>
Result<void> read_record_shape(Reader &r, std::string_view expecting, std::span<const FieldInfo> fields,
                               ReadField &&read_field) {
    const Token &first = r.peek();
    if (first.kind == TokenKind::BeginArray) {
        r.take();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (r.peek().kind == TokenKind::EndArray)
                return std::unexpected(invalid_length(i, with_elements(expecting, fields.size())));
            if (auto ok = read_field(i); !ok) return ok;
        }
        if (r.peek().kind != TokenKind::EndArray) {
            std::size_t extra = r.skip_rest_of_container();
            return std::unexpected(invalid_length(fields.size() + extra, "fewer elements in array"));
        }
        r.take();
        return {};
    }
    if (first.kind != TokenKind::BeginObject) return std::unexpected(invalid_type(first, expecting));
    r.take();
    std::uint64_t seen = 0; // records have far fewer than 64 fields
    while (r.peek().kind == TokenKind::Key) {
        const std::string &key = r.take().text;
        std::size_t index = fields.size();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].name == key) {
                index = i;
                break;
            }
        }
        if (index == fields.size()) {
            r.skip_value();
            continue;
        }
        if (seen & (std::uint64_t{1} << index)) return std::unexpected(duplicate_field(fields[index].name));
        seen |= std::uint64_t{1} << index;
        if (auto ok = read_field(index); !ok) return ok;
    }
    r.take(); // EndObject
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].required && !(seen & (std::uint64_t{1} << i)))
            return std::unexpected(missing_field(fields[i].name));
    }
    return {};
}

} // namespace plenko::model::json

// ---- the model's enumerations, by their document texts ----

#include "src/model/number_format.hpp"

namespace plenko::model::json {

template <> struct EnumTraits<Currency> {
    static constexpr std::array<std::string_view, 9> names = {"USD", "EUR", "GBP", "JPY", "CHF",
                                                              "CAD", "AUD", "CNY", "INR"};
    static constexpr std::array<Currency, 9> values = ALL_CURRENCIES;
};
template <> struct EnumTraits<DateStyle> {
    static constexpr std::array<std::string_view, 4> names = {"ISO", "US", "EU", "Long"};
    static constexpr std::array<DateStyle, 4> values = ALL_DATE_STYLES;
};
template <> struct EnumTraits<TimeClock> {
    static constexpr std::array<std::string_view, 2> names = {"H24", "H12"};
    static constexpr std::array<TimeClock, 2> values = ALL_TIME_CLOCKS;
};

} // namespace plenko::model::json
