/*
 * Splits formula text into tokens in one left-to-right pass. Each loop turn either skips one
 * white-space character or reads one token, whose kind the first byte chooses: a digit or "."
 * starts a number, a quote starts a text, a letter, "$" or "_" starts an identifier, and the rest
 * must be an operator. Text and identifier tokens are views into the input, and numbers are
 * converted as they are read. A byte that starts nothing ends the whole tokenization with
 * CellError::Error.
 */
#include "src/formula/token.hpp"

#include <algorithm>

#include "src/model/number.hpp"
#include "src/model/text.hpp"

namespace plenko::formula {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The scanners below work on bytes: every character they take is ASCII, and the bytes of a
// multi-byte UTF-8 sequence are never ASCII, so byte and character boundaries agree.
struct Cursor {
    std::string_view text;
    std::size_t pos = 0;

    bool at_end() const { return pos >= text.size(); }
    // No bounds check of its own: every caller tests at_end first.
    char peek() const { return text[pos]; }
};

void scan_number_chars(Cursor &c) {
    while (!c.at_end() && (is_digit(c.peek()) || c.peek() == '.'))
        ++c.pos;
}

void scan_digits(Cursor &c) {
    while (!c.at_end() && is_digit(c.peek()))
        ++c.pos;
}

void scan_ident_chars(Cursor &c) {
    // Bytes of a multi-byte sequence are at least 0x80 and never count, so "abé" yields "ab", and
    // the "é" then fails in the operator switch.
    while (!c.at_end() && is_ident_char(static_cast<unsigned char>(c.peek())))
        ++c.pos;
}

// Up to, not past, the next double quote.
void scan_string_body(Cursor &c) {
    while (!c.at_end() && c.peek() != '"')
        ++c.pos;
}

std::string_view chars_to_string(const Cursor &c, std::size_t start) {
    return c.text.substr(start, c.pos - start);
}

// Skips one Unicode white-space character at the cursor; false when there is none.
bool skip_whitespace(Cursor &c) {
    unsigned char b = static_cast<unsigned char>(c.peek());
    if (b < 0x80) {
        // ASCII's white space is tab to carriage return and the space.
        if (b == ' ' || (b >= '\t' && b <= '\r')) {
            ++c.pos;
            return true;
        }
        return false;
    }
    // The cursor moves only when the decoded character is white space; otherwise the byte is left
    // for the token scanners.
    std::size_t p = c.pos;
    char32_t ch = model::decode_utf8(c.text, p);
    if (!model::is_white_space(ch)) return false;
    c.pos = p;
    return true;
}

Token op_token(TokenKind kind, char op = 0) {
    Token t;
    t.kind = kind;
    t.op = op;
    return t;
}

} // namespace

bool is_ident_char(char32_t c) {
    // The cast to char happens only under c < 0x80, so a high code point is never truncated into
    // an ASCII letter or digit.
    return (c < 0x80 && (is_letter(static_cast<char>(c)) || is_digit(static_cast<char>(c)))) || c == '$' ||
           c == '.' || c == '_';
}

std::expected<std::vector<Token>, CellError> tokenize(std::string_view text) {
    std::vector<Token> tokens;
    tokens.reserve(std::min<std::size_t>(text.size(), 32));
    Cursor c{text};
    while (!c.at_end()) {
        char ch = c.peek();
        if (skip_whitespace(c)) continue;
        // Digits and dots are taken greedily, so "1.2.3" is one run that parse_decimal then
        // rejects, and "1A" is the number 1 followed by the identifier "A".
        if (is_digit(ch) || ch == '.') {
            std::size_t start = c.pos;
            scan_number_chars(c);
            // An exponent is taken only when a digit follows "e", an optional sign included.
            // "2E+x" rewinds to the mark and gives the number 2, the identifier "E", the operator
            // "+" and the identifier "x".
            if (!c.at_end() && (c.peek() == 'e' || c.peek() == 'E')) {
                std::size_t mark = c.pos;
                ++c.pos;
                if (!c.at_end() && (c.peek() == '+' || c.peek() == '-')) ++c.pos;
                if (!c.at_end() && is_digit(c.peek()))
                    scan_digits(c);
                else
                    c.pos = mark; // the "e" starts an identifier
            }
            auto value = model::parse_decimal(text.substr(start, c.pos - start), false);
            if (!value) return std::unexpected(CellError::Error);
            Token t;
            t.kind = TokenKind::Number;
            t.number = *value;
            tokens.push_back(std::move(t));
            continue;
        }
        if (ch == '"') {
            ++c.pos;
            std::size_t start = c.pos;
            scan_string_body(c);
            // The scan reached the end without a closing quote.
            if (c.at_end()) return std::unexpected(CellError::Error);
            Token t;
            t.kind = TokenKind::Text;
            t.text = chars_to_string(c, start);
            // Steps past the closing quote, so the text token never includes it.
            ++c.pos;
            tokens.push_back(std::move(t));
            continue;
        }
        // The first character is checked more strictly than the rest, so "$A$1" and "_x.y" are
        // single identifiers but "." alone starts a number.
        if (ch == '$' || ch == '_' || is_letter(ch)) {
            std::size_t start = c.pos;
            scan_ident_chars(c);
            Token t;
            t.kind = TokenKind::Ident;
            t.text = chars_to_string(c, start);
            tokens.push_back(std::move(t));
            continue;
        }
        switch (ch) {
        case '%':
        case '&':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case '-':
        case '/':
        case ':':
        case '^':
            tokens.push_back(op_token(TokenKind::Op, ch));
            ++c.pos;
            continue;
        // Longer operators come first through one byte of lookahead: "<=" and "<>" give Le and Ne,
        // and a lone "<" gives Lt. There is no "==": each "=" is its own Eq.
        case '<':
            ++c.pos;
            if (!c.at_end() && c.peek() == '=') {
                tokens.push_back(op_token(TokenKind::Le));
                ++c.pos;
            } else if (!c.at_end() && c.peek() == '>') {
                tokens.push_back(op_token(TokenKind::Ne));
                ++c.pos;
            } else {
                tokens.push_back(op_token(TokenKind::Lt));
            }
            continue;
        case '>':
            ++c.pos;
            if (!c.at_end() && c.peek() == '=') {
                tokens.push_back(op_token(TokenKind::Ge));
                ++c.pos;
            } else {
                tokens.push_back(op_token(TokenKind::Gt));
            }
            continue;
        case '=':
            tokens.push_back(op_token(TokenKind::Eq));
            ++c.pos;
            continue;
        default:
            return std::unexpected(CellError::Error);
        }
    }
    // Empty or all-white-space text is an error, not an empty list.
    if (tokens.empty()) return std::unexpected(CellError::Error);
    return tokens;
}

} // namespace plenko::formula
