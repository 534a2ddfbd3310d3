#pragma once
// The tokenizer of formula text (the text after the leading "=").

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "src/formula/cell_value.hpp"

namespace plenko::formula {

enum class TokenKind : std::uint8_t { Number, Text, Ident, Op, Lt, Gt, Le, Ge, Eq, Ne };

struct Token {
    TokenKind kind = TokenKind::Op;
    double number = 0;     // Number
    std::string_view text; // Text (without quotes) and Ident (as written): a view into the tokenized text
    char op = 0;           // Op: one of % & ( ) * + , - / : ^

    friend bool operator==(const Token &, const Token &) = default;
};

// True for ASCII letters and digits, "$", "." and "_".
bool is_ident_char(char32_t c);

// Cuts the text into tokens (which view into `text`, so it must outlive them), skipping Unicode white space.
// Fails with "#ERROR!" on a character that starts no token, a number text that does not convert ("." or
// "1.2.3"), an unterminated string, or when there are no tokens at all. A string has no escapes: a doubled
// quote ends one literal and starts another.
std::expected<std::vector<Token>, CellError> tokenize(std::string_view text);

} // namespace plenko::formula
