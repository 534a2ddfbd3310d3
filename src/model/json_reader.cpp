/*
 * Turns JSON into a flat sequence of Tokens and reads typed values from it. Tokens come either
 * from a text, lexed one at a time by TextLexer inside a Reader, or from an already parsed
 * nlohmann value flattened by walk; Reader offers both through peek, take, skip_value and
 * skip_rest_of_container. read_u32, read_u64, read_bool and read_string check the front token and
 * take it only when it fits, building messages from describe and quote_input. A lexing error makes
 * a text Reader look ended until finish reports it, so finish must follow the reads.
 */
#include "src/model/json_reader.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include <nlohmann/json.hpp>

#include "src/model/text.hpp"

namespace plenko::model::json {

namespace {

// Messages quote at most this many bytes of input.
constexpr std::size_t QUOTE_LIMIT = 64;

// Text within the limit is kept whole; longer text is cut to at most `limit` bytes and ends with
// an ellipsis.
std::string cut(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return sanitize_utf8(text);
    std::size_t end = limit;
    // Back off to a character boundary so the cut does not leave half a character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    // If byte `limit` is a continuation byte, the end backs off to the lead byte of its character,
    // which substr then leaves out.
    return sanitize_utf8(text.substr(0, end)) + "\u2026";
}

// Flattens a parsed value into the token sequence the text lexer would yield, in document order:
// each container gives its Begin token, its contents (a Key before each object member) and its End
// token.
template <class Json> void walk(const Json &root, std::vector<Token> &out) {
    // An explicit stack: a value of any depth is walked without recursion.
    struct Frame {
        // The container being walked and the iterator to its next child.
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
        // A non-negative signed integer becomes Unsigned, as the text lexer makes it, so readers
        // see one kind for each non-negative integer.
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
            // The float is written in the shortest form that reads back to the same double, not as
            // any source text was written.
            char buf[64];
            auto res = std::to_chars(buf, buf + sizeof buf, v.template get<double>());
            t.text.assign(buf, res.ptr);
            break;
        }
        case nlohmann::json::value_t::string:
            t.kind = TokenKind::String;
            t.text = v.template get_ref<const std::string &>();
            break;
        // Any other type, null included, becomes a Null token.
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
        // An exhausted container gives its End token and is popped, so the walk resumes in its
        // parent.
        if (f.next == f.value->cend()) {
            out.push_back({f.value->is_object() ? TokenKind::EndObject : TokenKind::EndArray});
            stack.pop_back();
            continue;
        }
        // The iterator is advanced before enter because enter may reallocate the stack and leave f
        // dangling.
        auto it = f.next++;
        if (f.value->is_object()) {
            // An object member yields a Key token, then the tokens of its value.
            Token k{TokenKind::Key};
            k.text = it.key();
            out.push_back(std::move(k));
        }
        enter(*it); // may grow the stack; `f` is not used after this
    }
}

} // namespace

// ---- the text lexer ----

// Lexes a JSON text token by token, checking the grammar as it goes: the containers open at the
// moment (at most MAX_DEPTH), what may come next, strings (escapes, well-formed UTF-8, no raw
// control characters) and numbers. The first error ends the text.
class TextLexer {
  public:
    explicit TextLexer(std::string_view text) : text_(text) {
        // A JSON text has no byte-order mark.
        if (text.starts_with("\xEF\xBB\xBF"))
            fail_at(0, "syntax error while parsing value - invalid literal");
    }

    const std::optional<Error> &error() const { return error_; }
    // True after the top-level value is complete or after the first error; next then returns
    // false.
    bool done() const { return error_ || state_ == State::Done; }

    // The next token into `out`; false past the end of the value or at an error. Strings are
    // checked but not kept when `keep` is false.
    bool next(Token &out, bool keep) {
        if (done()) return false;
        skip_white_space();
        switch (state_) {
        case State::Value:
            return value(out, keep);
        case State::FirstKey:
            // Only straight after '{' may '}' come without a key; after a comma a key is required,
            // so a trailing comma in an object fails.
            if (at('}')) return close(out);
            return key(out, keep);
        case State::Key:
            return key(out, keep);
        case State::FirstElement:
            if (at(']')) return close(out);
            return value(out, keep);
        case State::AfterValue:
            // After a comma an object needs a key and an array a value, so "[1,]" fails at ']' as
            // an invalid literal.
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
                skip_white_space();
                if (in_object()) return key(out, keep);
                return value(out, keep);
            }
            // Only the closer of the innermost container is accepted, so close never pairs '['
            // with '}'.
            if (at(in_object() ? '}' : ']')) return close(out);
            return unexpected(in_object() ? "object - " : "array - ",
                              in_object() ? "expected '}'" : "expected ']'");
        case State::Done:
            break;
        }
        return false;
    }

    // Looks through the rest of the text: every token, then nothing but white space.
    void finish() {
        // Strings are checked but not copied, since these tokens are thrown away.
        Token scratch;
        while (next(scratch, false)) {
        }
        if (error_) return;
        skip_white_space();
        // Anything but white space after the complete value is an error, as in "1 2".
        if (pos_ < text_.size()) unexpected("value - ", "expected end of input");
    }

  private:
    enum class State : std::uint8_t { Value, FirstKey, Key, FirstElement, AfterValue, Done };

    std::string_view text_;
    std::size_t pos_ = 0;
    State state_ = State::Value;
    std::size_t depth_ = 0;
    // Indexed by nesting level: object_[depth_ - 1] describes the innermost open container.
    std::array<bool, MAX_DEPTH> object_{}; // per open container: an object, else an array
    std::optional<Error> error_;

    // Called only with depth_ at least 1; at depth 0, after_value has already moved to Done.
    bool in_object() const { return object_[depth_ - 1]; }
    bool at(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

    void skip_white_space() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            // Only the four JSON white-space characters are skipped.
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t') break;
            ++pos_;
        }
    }

    // "parse error at line L, column C: " with the 1-based line and the column of the byte at
    // `at` (one past the last byte at the end of the text).
    bool fail_at(std::size_t at, std::string_view what) {
        // Only the first error is kept; later failures leave it in place and just return false.
        if (error_) return false;
        std::size_t line = 1, line_start = 0;
        for (std::size_t i = 0; i < at && i < text_.size(); ++i) {
            if (text_[i] == '\n') {
                ++line;
                line_start = i + 1;
            }
        }
        error_ = "parse error at line " + std::to_string(line) + ", column " +
                 std::to_string(at - line_start + 1) + ": " + std::string(what);
        state_ = State::Done;
        return false;
    }

    // What stands at the current position, for a message.
    std::string found() const {
        if (pos_ >= text_.size()) return "end of input";
        const auto c = static_cast<unsigned char>(text_[pos_]);
        // Printable ASCII is quoted and any other byte is shown in hex, so the message stays
        // ASCII.
        if (c >= 0x20 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
        static constexpr char hex[] = "0123456789ABCDEF";
        return std::string("byte 0x") + hex[c >> 4] + hex[c & 0xF];
    }

    bool unexpected(std::string_view parsing, std::string_view expected) {
        return fail_at(pos_, "syntax error while parsing " + std::string(parsing) + "unexpected " + found() +
                                 "; " + std::string(expected));
    }

    // Completing the outermost value ends the text; any inner one leads to a comma or a closer.
    void after_value() { state_ = depth_ == 0 ? State::Done : State::AfterValue; }

    bool open(Token &out, bool object) {
        // Nesting past MAX_DEPTH ends lexing with a message that carries no position.
        if (depth_ == MAX_DEPTH) {
            error_ = "recursion limit exceeded";
            state_ = State::Done;
            return false;
        }
        ++pos_;
        // The kind is stored before depth_ grows, so close and in_object find it at depth_ - 1.
        object_[depth_++] = object;
        out.kind = object ? TokenKind::BeginObject : TokenKind::BeginArray;
        state_ = object ? State::FirstKey : State::FirstElement;
        return true;
    }

    bool close(Token &out) {
        ++pos_;
        // Decrementing first reads the kind stored by the matching open.
        out.kind = object_[--depth_] ? TokenKind::EndObject : TokenKind::EndArray;
        after_value();
        return true;
    }

    bool key(Token &out, bool keep) {
        if (!at('"')) return unexpected("object key - ", "expected string literal");
        // The key text goes into out.text. The colon is consumed in the same call and the state
        // becomes Value, so the next call reads the member's value.
        if (!string(out.text, keep)) return false;
        out.kind = TokenKind::Key;
        skip_white_space();
        if (!at(':')) return unexpected("object separator - ", "expected ':'");
        ++pos_;
        state_ = State::Value;
        return true;
    }

    bool value(Token &out, bool keep) {
        if (pos_ >= text_.size()) return unexpected("value - ", "expected '[', '{', or a literal");
        switch (text_[pos_]) {
        case '{':
            return open(out, true);
        case '[':
            return open(out, false);
        case '"':
            if (!string(out.text, keep)) return false;
            out.kind = TokenKind::String;
            break;
        case 't':
            if (!literal("true")) return false;
            out.kind = TokenKind::Bool;
            out.boolean = true;
            break;
        case 'f':
            if (!literal("false")) return false;
            out.kind = TokenKind::Bool;
            out.boolean = false;
            break;
        case 'n':
            if (!literal("null")) return false;
            out.kind = TokenKind::Null;
            break;
        default:
            // Anything else, such as '+', '.' or a stray ']', cannot start a value.
            if (text_[pos_] != '-' && (text_[pos_] < '0' || text_[pos_] > '9'))
                return fail_at(pos_, "syntax error while parsing value - invalid literal");
            if (!number(out)) return false;
        }
        // A scalar completes a value here; a container's value is completed by close.
        after_value();
        return true;
    }

    bool literal(std::string_view word) {
        // The error points at the first byte that differs or is missing: "tru" at the end of the
        // text fails one past its 'u'.
        for (std::size_t i = 0; i < word.size(); ++i)
            if (pos_ + i >= text_.size() || text_[pos_ + i] != word[i])
                return fail_at(pos_ + i, "syntax error while parsing value - invalid literal");
        pos_ += word.size();
        return true;
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?. An integer is Unsigned or Negative when it
    // fits 64 bits; "-0", fractions, exponents and wider integers are Float, kept as written.
    bool number(Token &out) {
        const std::size_t start = pos_;
        const bool negative = text_[pos_] == '-';
        if (negative) ++pos_;
        if (pos_ >= text_.size() || !digit(text_[pos_]))
            return fail_at(pos_,
                           "syntax error while parsing value - invalid number; expected digit after '-'");
        const std::size_t int_start = pos_;
        // A leading zero stands alone. In "01" the number ends after the '0', and the '1' is then
        // rejected where a comma, a closer or the end of input is expected.
        if (text_[pos_] == '0') {
            ++pos_;
        } else {
            while (pos_ < text_.size() && digit(text_[pos_]))
                ++pos_;
        }
        const std::size_t int_end = pos_;
        bool integer = true;
        if (at('.')) {
            integer = false;
            ++pos_;
            if (pos_ >= text_.size() || !digit(text_[pos_]))
                return fail_at(pos_,
                               "syntax error while parsing value - invalid number; expected digit after '.'");
            while (pos_ < text_.size() && digit(text_[pos_]))
                ++pos_;
        }
        if (at('e') || at('E')) {
            integer = false;
            ++pos_;
            if (at('+') || at('-')) ++pos_;
            if (pos_ >= text_.size() || !digit(text_[pos_]))
                return fail_at(
                    pos_,
                    "syntax error while parsing value - invalid number; expected digit after exponent sign");
            while (pos_ < text_.size() && digit(text_[pos_]))
                ++pos_;
        }
        const std::string_view lexeme = text_.substr(start, pos_ - start);
        if (integer) {
            std::uint64_t magnitude = 0;
            const char *first = text_.data() + int_start;
            // from_chars fails on a magnitude above 2^64 - 1, and the number then falls through to
            // Float.
            const auto [end, ec] = std::from_chars(first, text_.data() + int_end, magnitude);
            if (ec == std::errc{} && end == text_.data() + int_end) {
                if (!negative) {
                    out.kind = TokenKind::Unsigned;
                    out.unsigned_value = magnitude;
                    return true;
                }
                constexpr auto limit =
                    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
                // "-0" (magnitude 0) stays Float, with its text keeping the sign. 2^63 is handled
                // apart because negating it in int64 overflows: "-9223372036854775808" is
                // INT64_MIN, and one more is Float.
                if (magnitude != 0 && magnitude <= limit) {
                    out.kind = TokenKind::Negative;
                    out.negative = magnitude == limit ? std::numeric_limits<std::int64_t>::min()
                                                      : -static_cast<std::int64_t>(magnitude);
                    return true;
                }
            }
        } else if (overflows_double(lexeme)) {
            return fail_at(start, "number overflow parsing '" + quote_input(lexeme) + "'");
        }
        out.kind = TokenKind::Float;
        out.text.assign(lexeme);
        return true;
    }

    // A fraction or exponent too large for a double (tiny values round to zero and are fine).
    static bool overflows_double(std::string_view lexeme) {
        double value = 0;
        const char *first = lexeme.data() + (lexeme.front() == '-' ? 1 : 0);
        const auto res = std::from_chars(first, lexeme.data() + lexeme.size(), value);
        // A value in range, or any other parse result, is not an overflow.
        if (res.ec != std::errc::result_out_of_range) return false;
        // Out of range either way: the value overflows when its decimal exponent is positive.
        std::int64_t exponent = 0; // of the first significant digit, as in 0.d x 10^exponent
        bool seen_point = false, significant = false;
        std::size_t i = first - lexeme.data();
        // Zeros before the first significant digit lower the exponent only after the point, and
        // digits before the point raise it. "0.001e-400" gives -2 here and -402 in all; "1e400"
        // gives 1 + 400 = 401 and overflows.
        for (; i < lexeme.size() && lexeme[i] != 'e' && lexeme[i] != 'E'; ++i) {
            const char c = lexeme[i];
            if (c == '.') {
                seen_point = true;
            } else if (!significant && c == '0') {
                if (seen_point) --exponent;
            } else {
                significant = true;
                if (!seen_point) ++exponent;
            }
        }
        // With no nonzero digit the value is zero, which never overflows.
        if (!significant) return false;
        if (i < lexeme.size()) {
            ++i;
            bool minus = false;
            if (lexeme[i] == '+' || lexeme[i] == '-') minus = lexeme[i++] == '-';
            std::int64_t e = 0;
            // Capping at 2^40 keeps a very long exponent from overflowing the 64-bit sum.
            for (; i < lexeme.size(); ++i)
                e = std::min<std::int64_t>(e * 10 + (lexeme[i] - '0'), std::int64_t{1} << 40);
            exponent += minus ? -e : e;
        }
        return exponent > 0;
    }

    static int hex_digit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Four hexadecimal digits after "\u" at pos_.
    std::optional<char32_t> hex4() {
        // pos_ moves past each digit read, so an error points at the first byte that is not a hex
        // digit.
        char32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = pos_ < text_.size() ? hex_digit(text_[pos_]) : -1;
            if (d < 0) {
                fail_at(pos_,
                        "syntax error while parsing value - invalid string: '\\u' must be followed by 4 hex "
                        "digits");
                return std::nullopt;
            }
            v = v * 16 + static_cast<char32_t>(d);
            ++pos_;
        }
        return v;
    }

    // The length of the well-formed UTF-8 sequence starting with a byte of 0x80 or more; 0 when
    // ill-formed.
    std::size_t utf8_sequence(std::size_t at) const {
        // Past the end byte() gives 0, which fails every continuation check, so a truncated
        // sequence counts as ill-formed.
        const auto byte = [&](std::size_t i) {
            return at + i < text_.size() ? static_cast<unsigned char>(text_[at + i]) : 0u;
        };
        const unsigned b0 = byte(0);
        const auto cont = [&](std::size_t i, unsigned lo = 0x80, unsigned hi = 0xBF) {
            const unsigned b = byte(i);
            return b >= lo && b <= hi;
        };
        // Only shortest forms of scalar values pass: E0 needs A0..BF next (no overlong forms), ED
        // needs 80..9F (no surrogates), F0 needs 90..BF and F4 needs 80..8F (nothing past
        // U+10FFFF). C0, C1, F5 and up, and lone continuation bytes give 0.
        if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
        if (b0 == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
        if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) return cont(1) && cont(2) ? 3 : 0;
        if (b0 == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
        if (b0 == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
        if (b0 >= 0xF1 && b0 <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
        if (b0 == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
        return 0;
    }

    // A string starting at the quotation mark at pos_; its text into `out` when `keep`.
    bool string(std::string &out, bool keep) {
        ++pos_;
        if (keep) out.clear();
        // Unescaped bytes, multi-byte characters included, are copied in whole runs at the next
        // escape or at the closing quote.
        std::size_t run = pos_; // start of the bytes not yet copied
        while (true) {
            // Plain ASCII is the common case: find the end of the run in one sweep.
            while (pos_ < text_.size()) {
                const auto c = static_cast<unsigned char>(text_[pos_]);
                if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
                ++pos_;
            }
            if (pos_ >= text_.size())
                return fail_at(pos_,
                               "syntax error while parsing value - invalid string: missing closing quote");
            const auto c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"') {
                if (keep) out.append(text_.data() + run, pos_ - run);
                ++pos_;
                return true;
            }
            if (c >= 0x80) {
                const std::size_t n = utf8_sequence(pos_);
                if (n == 0)
                    return fail_at(
                        pos_, "syntax error while parsing value - invalid string: ill-formed UTF-8 byte");
                // A well-formed multi-byte character stays in the current run and is copied
                // unchanged.
                pos_ += n;
                continue;
            }
            if (c < 0x20)
                return fail_at(pos_,
                               "syntax error while parsing value - invalid string: control character must be "
                               "escaped");
            // A backslash.
            if (keep) out.append(text_.data() + run, pos_ - run);
            ++pos_;
            if (pos_ >= text_.size())
                return fail_at(pos_,
                               "syntax error while parsing value - invalid string: missing closing quote");
            const char e = text_[pos_++];
            char plain = 0;
            switch (e) {
            case '"':
            case '\\':
            case '/':
                plain = e;
                break;
            case 'b':
                plain = '\b';
                break;
            case 'f':
                plain = '\f';
                break;
            case 'n':
                plain = '\n';
                break;
            case 'r':
                plain = '\r';
                break;
            case 't':
                plain = '\t';
                break;
            case 'u': {
                auto unit = hex4();
                if (!unit) return false;
                char32_t scalar = *unit;
                // A low surrogate on its own is rejected.
                if (scalar >= 0xDC00 && scalar <= 0xDFFF)
                    return fail_at(
                        pos_, "syntax error while parsing value - invalid string: surrogate U+DC00..U+DFFF "
                              "must follow U+D800..U+DBFF");
                if (scalar >= 0xD800 && scalar <= 0xDBFF) {
                    if (pos_ + 1 >= text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u')
                        return fail_at(pos_, "syntax error while parsing value - invalid string: surrogate "
                                             "U+D800..U+DBFF must be followed by U+DC00..U+DFFF");
                    pos_ += 2;
                    auto low = hex4();
                    if (!low) return false;
                    if (*low < 0xDC00 || *low > 0xDFFF)
                        return fail_at(pos_, "syntax error while parsing value - invalid string: surrogate "
                                             "U+D800..U+DBFF must be followed by U+DC00..U+DFFF");
                    scalar = 0x10000 + ((scalar - 0xD800) << 10) + (*low - 0xDC00);
                }
                if (keep) append_utf8(out, scalar);
                break;
            }
            default:
                // pos_ - 1 points at the character after the backslash.
                return fail_at(
                    pos_ - 1,
                    "syntax error while parsing value - invalid string: forbidden character after backslash");
            }
            if (plain && keep) out += plain;
            // The next unescaped run starts after the escape.
            run = pos_;
        }
    }
};

// Lexes the whole text into tokens. The loop stops at the end of the value or at the first error,
// since both make the Reader look ended; finish then reports that error or any text after the
// value.
Result<std::vector<Token>> tokenize(std::string_view text) {
    Reader reader(text);
    std::vector<Token> tokens;
    // take returns the single lookahead slot, which the next lex overwrites, so the token is moved
    // out.
    while (!reader.at_end())
        tokens.push_back(std::move(reader.take()));
    if (auto error = reader.finish()) return std::unexpected(std::move(*error));
    return tokens;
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

// ---- the reader ----

Reader::Reader(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

// A single slot holds the lookahead token; pos_ 1 means it holds nothing still to be taken.
Reader::Reader(std::string_view text) : pos_(1), lexer_(std::make_unique<TextLexer>(text)) {
    tokens_.emplace_back();
}

Reader::~Reader() = default;

// In a text, tokens_ holds the one token looked ahead, and pos_ is 1 until it has been lexed.
bool Reader::at_end() {
    if (!lexer_) return pos_ >= tokens_.size();
    // peek lexes a token when none is waiting. end_ comes back at the end of the value or at a
    // lexing error and is recognised by its address.
    return &peek() == &end_;
}

const Token &Reader::peek() {
    if (!lexer_) return pos_ >= tokens_.size() ? end_ : tokens_[pos_];
    // pos_ 0 means the slot holds a token already peeked and not yet taken.
    if (pos_ == 0) return tokens_[0];
    // On failure pos_ stays 1, so later calls ask the lexer again, and it keeps returning false.
    if (!lexer_->next(tokens_[0], true)) return end_;
    pos_ = 0;
    return tokens_[0];
}

Token &Reader::take() {
    // Past the end, end_ is returned instead of an element.
    if (!lexer_) return pos_ >= tokens_.size() ? end_ : tokens_[pos_++];
    // A peeked token is handed out without lexing; otherwise the next one is lexed into the slot.
    // The reference stays valid only until the slot is filled again.
    if (pos_ != 0 && !lexer_->next(tokens_[0], true)) return end_;
    pos_ = 1;
    return tokens_[0];
}

void Reader::skip_value() {
    // A scalar leaves depth at 0 and ends the loop after one token; a container ends at its
    // matching End, so [ 1 ] gives depths 1, 1, 0.
    std::size_t depth = 0;
    do {
        const Token *t = nullptr;
        if (!lexer_) {
            if (at_end()) return;
            t = &tokens_[pos_++];
        } else if (pos_ == 0) {
            t = &tokens_[0]; // the token looked ahead
            pos_ = 1;
        } else {
            // Skipped strings are checked but not kept.
            if (!lexer_->next(tokens_[0], false)) return;
            t = &tokens_[0];
        }
        switch (t->kind) {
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

// Consumes the rest of the current container through its closer and returns how many members or
// elements it passed over.
std::size_t Reader::skip_rest_of_container() {
    std::size_t count = 0;
    while (!at_end()) {
        TokenKind k = peek().kind;
        if (k == TokenKind::EndArray || k == TokenKind::EndObject) {
            take();
            break;
        }
        // A member's key is taken first, since skip_value on a Key token would stop after the key
        // alone.
        if (k == TokenKind::Key) take();
        skip_value();
        ++count;
    }
    return count;
}

std::optional<Error> Reader::finish() {
    // Tokens from a parsed value carry no lexing error.
    if (!lexer_) return std::nullopt;
    // Lexes the rest of the text, so an error after the last value read is still reported.
    lexer_->finish();
    return lexer_->error();
}

std::string quote_input(std::string_view text) {
    return cut(text, QUOTE_LIMIT);
}

// Kinds are named as in "map" or "sequence"; float, string and key text goes through quote_input,
// capped at 64 bytes.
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
    // Only the unknown name is cut; the expected names are written as given.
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

// with_elements("an array", 1) gives "an array with 1 element"; a count of 2 gives "an array with
// 2 elements".
std::string with_elements(std::string_view expecting, std::size_t count) {
    return std::string(expecting) + " with " + std::to_string(count) +
           (count == 1 ? " element" : " elements");
}

namespace {

template <class Int> Result<void> read_unsigned(Reader &r, Int &out, std::string_view name) {
    // peek does not consume, so on failure both out and the reader are left unchanged.
    const Token &t = r.peek();
    if (t.kind == TokenKind::Unsigned) {
        // Reading 4294967296 as u32 gives "invalid value: integer `4294967296`, expected u32".
        if (t.unsigned_value > std::numeric_limits<Int>::max())
            return std::unexpected("invalid value: " + describe(t) + ", expected " + std::string(name));
        out = static_cast<Int>(t.unsigned_value);
        r.take();
        return {};
    }
    // A negative integer is a wrong value, not a wrong type; every other kind gives an invalid
    // type.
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
    // The token's text is moved out instead of copied, leaving it empty in the slot.
    out = std::move(r.take().text);
    return {};
}

// Accepts a unit variant written as a string "Name" or as a one-key map {"Name": null} and returns
// the name's index in names; names must match exactly, case included.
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
    // An empty map: its closing token is consumed and the reported length is 0.
    if (r.peek().kind != TokenKind::Key) {
        r.take();
        return std::unexpected(invalid_length(0, "map with a single key"));
    }
    auto index = lookup(r.take().text);
    if (!index) return index;
    // A member value other than null fails here without being consumed.
    if (r.peek().kind != TokenKind::Null) return std::unexpected(invalid_type(r.peek(), "unit variant"));
    r.take();
    // Further keys are counted while the rest of the map is consumed, so {"A": null, "B": null}
    // reports length 2.
    if (r.peek().kind != TokenKind::EndObject)
        return std::unexpected(invalid_length(1 + r.skip_rest_of_container(), "map with a single key"));
    r.take();
    return index;
}

} // namespace plenko::model::json
