#include "src/model/json_reader.hpp"

#include <charconv>
#include <limits>

#include <nlohmann/json.hpp>

#include "src/model/text.hpp"

namespace plenko::model::json {

namespace {

// Messages quote at most this many bytes of input.
constexpr std::size_t QUOTE_LIMIT = 64;
constexpr std::size_t MESSAGE_LIMIT = 256;

std::string cut(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return sanitize_utf8(text);
    std::size_t end = limit;
    // Back off to a character boundary so the cut does not leave half a character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return sanitize_utf8(text.substr(0, end)) + "\u2026";
}

class TokenSink {
  public:
    using number_integer_t = nlohmann::json::number_integer_t;
    using number_unsigned_t = nlohmann::json::number_unsigned_t;
    using number_float_t = nlohmann::json::number_float_t;
    using string_t = nlohmann::json::string_t;
    using binary_t = nlohmann::json::binary_t;

    std::vector<Token> tokens;
    std::optional<Error> error;

    bool null() { return push({TokenKind::Null}); }
    bool boolean(bool v) {
        Token t{TokenKind::Bool};
        t.boolean = v;
        return push(std::move(t));
    }
    bool number_integer(number_integer_t v) {
        if (v >= 0) return number_unsigned(static_cast<number_unsigned_t>(v));
        Token t{TokenKind::Negative};
        t.negative = v;
        return push(std::move(t));
    }
    bool number_unsigned(number_unsigned_t v) {
        Token t{TokenKind::Unsigned};
        t.unsigned_value = v;
        return push(std::move(t));
    }
    bool number_float(number_float_t, const string_t &lexeme) {
        Token t{TokenKind::Float};
        t.text = lexeme;
        return push(std::move(t));
    }
    bool string(string_t &s) { return push_text(TokenKind::String, s); }
    bool key(string_t &s) { return push_text(TokenKind::Key, s); }
    bool binary(binary_t &) { return fail("binary values are not JSON"); }
    bool start_object(std::size_t) { return open(TokenKind::BeginObject); }
    bool end_object() { return close(TokenKind::EndObject); }
    bool start_array(std::size_t) { return open(TokenKind::BeginArray); }
    bool end_array() { return close(TokenKind::EndArray); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &e) {
        std::string_view what = e.what();
        // Drop the library's "[json.exception.parse_error.101] " tag.
        if (auto close = what.find("] "); what.starts_with("[json.exception.") && close != what.npos)
            what.remove_prefix(close + 2);
        return fail(cut(what, MESSAGE_LIMIT));
    }

  private:
    std::size_t depth_ = 0;

    bool push(Token t) {
        tokens.push_back(std::move(t));
        return true;
    }
    bool push_text(TokenKind kind, string_t &s) {
        Token t{kind};
        t.text = std::move(s);
        return push(std::move(t));
    }
    bool open(TokenKind kind) {
        if (++depth_ > MAX_DEPTH) return fail("recursion limit exceeded");
        return push({kind});
    }
    bool close(TokenKind kind) {
        --depth_;
        return push({kind});
    }
    bool fail(Error message) {
        if (!error) error = std::move(message);
        return false;
    }
};

template <class Json> void walk(const Json &root, std::vector<Token> &out) {
    // An explicit stack: a value of any depth is walked without recursion.
    struct Frame {
        const Json *value;
        typename Json::const_iterator next;
    };
    auto emit_scalar = [&](const Json &v) {
        Token t;
        switch (v.type()) {
        case nlohmann::json::value_t::boolean:
            t.kind = TokenKind::Bool;
            t.boolean = v.template get<bool>();
            break;
        case nlohmann::json::value_t::number_unsigned:
            t.kind = TokenKind::Unsigned;
            t.unsigned_value = v.template get<std::uint64_t>();
            break;
        case nlohmann::json::value_t::number_integer: {
            auto i = v.template get<std::int64_t>();
            if (i >= 0) {
                t.kind = TokenKind::Unsigned;
                t.unsigned_value = static_cast<std::uint64_t>(i);
            } else {
                t.kind = TokenKind::Negative;
                t.negative = i;
            }
            break;
        }
        case nlohmann::json::value_t::number_float: {
            t.kind = TokenKind::Float;
            char buf[64];
            auto res = std::to_chars(buf, buf + sizeof buf, v.template get<double>());
            t.text.assign(buf, res.ptr);
            break;
        }
        case nlohmann::json::value_t::string:
            t.kind = TokenKind::String;
            t.text = v.template get_ref<const std::string &>();
            break;
        default:
            t.kind = TokenKind::Null;
            break;
        }
        out.push_back(std::move(t));
    };
    std::vector<Frame> stack;
    auto enter = [&](const Json &v) {
        if (v.is_object() || v.is_array()) {
            out.push_back({v.is_object() ? TokenKind::BeginObject : TokenKind::BeginArray});
            stack.push_back({&v, v.cbegin()});
        } else {
            emit_scalar(v);
        }
    };
    enter(root);
    while (!stack.empty()) {
        Frame &f = stack.back();
        if (f.next == f.value->cend()) {
            out.push_back({f.value->is_object() ? TokenKind::EndObject : TokenKind::EndArray});
            stack.pop_back();
            continue;
        }
        auto it = f.next++;
        if (f.value->is_object()) {
            Token k{TokenKind::Key};
            k.text = it.key();
            out.push_back(std::move(k));
        }
        enter(*it); // may grow the stack; `f` is not used after this
    }
}

} // namespace

Result<std::vector<Token>> tokenize(std::string_view text) {
    // The library skips a byte-order mark; a JSON text has none.
    if (text.starts_with("\xEF\xBB\xBF"))
        return std::unexpected(
            "parse error at line 1, column 1: syntax error while parsing value - invalid literal");
    TokenSink sink;
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(text.begin(), text.end(), &sink, nlohmann::json::input_format_t::json,
                                       true);
    } catch (const std::exception &e) {
        return std::unexpected(cut(e.what(), MESSAGE_LIMIT));
    }
    if (!ok || sink.error) return std::unexpected(sink.error.value_or("malformed JSON"));
    return std::move(sink.tokens);
}

std::vector<Token> tokenize_value(const nlohmann::json &value) {
    std::vector<Token> out;
    walk(value, out);
    return out;
}

std::vector<Token> tokenize_value(const nlohmann::ordered_json &value) {
    std::vector<Token> out;
    walk(value, out);
    return out;
}

void Reader::skip_value() {
    std::size_t depth = 0;
    do {
        if (at_end()) return;
        switch (tokens_[pos_++].kind) {
        case TokenKind::BeginObject:
        case TokenKind::BeginArray:
            ++depth;
            break;
        case TokenKind::EndObject:
        case TokenKind::EndArray:
            --depth;
            break;
        default:
            break;
        }
    } while (depth > 0);
}

std::size_t Reader::skip_rest_of_container() {
    std::size_t count = 0;
    while (!at_end()) {
        TokenKind k = peek().kind;
        if (k == TokenKind::EndArray || k == TokenKind::EndObject) {
            ++pos_;
            break;
        }
        if (k == TokenKind::Key) ++pos_;
        skip_value();
        ++count;
    }
    return count;
}

std::string quote_input(std::string_view text) {
    return cut(text, QUOTE_LIMIT);
}

std::string describe(const Token &t) {
    switch (t.kind) {
    case TokenKind::Null:
        return "null";
    case TokenKind::Bool:
        return t.boolean ? "boolean `true`" : "boolean `false`";
    case TokenKind::Negative:
        return "integer `" + std::to_string(t.negative) + "`";
    case TokenKind::Unsigned:
        return "integer `" + std::to_string(t.unsigned_value) + "`";
    case TokenKind::Float:
        return "floating point `" + quote_input(t.text) + "`";
    case TokenKind::String:
        return "string \"" + quote_input(t.text) + "\"";
    case TokenKind::Key:
        return "map key \"" + quote_input(t.text) + "\"";
    case TokenKind::BeginObject:
        return "map";
    case TokenKind::BeginArray:
        return "sequence";
    case TokenKind::EndObject:
    case TokenKind::EndArray:
        return "end of container";
    }
    return "value";
}

Error invalid_type(const Token &found, std::string_view expected) {
    return "invalid type: " + describe(found) + ", expected " + std::string(expected);
}

Error invalid_length(std::size_t length, std::string_view expected) {
    return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

Error unknown_variant(std::string_view name, std::span<const std::string_view> expected) {
    std::string message = "unknown variant `" + quote_input(name) + "`, expected one of ";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (i > 0) message += ", ";
        message += '`';
        message += expected[i];
        message += '`';
    }
    return message;
}

Error missing_field(std::string_view name) {
    return "missing field `" + std::string(name) + "`";
}
Error duplicate_field(std::string_view name) {
    return "duplicate field `" + std::string(name) + "`";
}

std::string with_elements(std::string_view expecting, std::size_t count) {
    return std::string(expecting) + " with " + std::to_string(count) +
           (count == 1 ? " element" : " elements");
}

namespace {

template <class Int> Result<void> read_unsigned(Reader &r, Int &out, std::string_view name) {
    const Token &t = r.peek();
    if (t.kind == TokenKind::Unsigned) {
        if (t.unsigned_value > std::numeric_limits<Int>::max())
            return std::unexpected("invalid value: " + describe(t) + ", expected " + std::string(name));
        out = static_cast<Int>(t.unsigned_value);
        r.take();
        return {};
    }
    if (t.kind == TokenKind::Negative)
        return std::unexpected("invalid value: " + describe(t) + ", expected " + std::string(name));
    return std::unexpected(invalid_type(t, name));
}

} // namespace

Result<void> read_u32(Reader &r, std::uint32_t &out) {
    return read_unsigned(r, out, "u32");
}
Result<void> read_u64(Reader &r, std::uint64_t &out) {
    return read_unsigned(r, out, "u64");
}

Result<void> read_bool(Reader &r, bool &out) {
    const Token &t = r.peek();
    if (t.kind != TokenKind::Bool) return std::unexpected(invalid_type(t, "a boolean"));
    out = t.boolean;
    r.take();
    return {};
}

Result<void> read_string(Reader &r, std::string &out) {
    if (r.peek().kind != TokenKind::String) return std::unexpected(invalid_type(r.peek(), "a string"));
    out = std::move(r.take().text);
    return {};
}

Result<std::size_t> read_enum_index(Reader &r, std::span<const std::string_view> names) {
    auto lookup = [&](const std::string &text) -> Result<std::size_t> {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == text) return i;
        return std::unexpected(unknown_variant(text, names));
    };
    const Token &t = r.peek();
    if (t.kind == TokenKind::String) return lookup(r.take().text);
    if (t.kind != TokenKind::BeginObject) return std::unexpected(invalid_type(t, "string or map"));
    r.take();
    if (r.peek().kind != TokenKind::Key) {
        r.take();
        return std::unexpected(invalid_length(0, "map with a single key"));
    }
    auto index = lookup(r.take().text);
    if (!index) return index;
    if (r.peek().kind != TokenKind::Null) return std::unexpected(invalid_type(r.peek(), "unit variant"));
    r.take();
    if (r.peek().kind != TokenKind::EndObject)
        return std::unexpected(invalid_length(1 + r.skip_rest_of_container(), "map with a single key"));
    r.take();
    return index;
}

} // namespace plenko::model::json
