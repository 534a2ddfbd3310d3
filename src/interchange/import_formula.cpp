/*
 * Converts formula text read from XLSX or ODS files into the program's syntax in two passes.
 * convert_tokens walks the text once: it copies literals and errors, rewrites OpenFormula brackets
 * and separators, and drops function prefixes. It also replaces references beyond the own sheet
 * with "#REF!" while setting flags in a LostReferences. keep_file_precedence then lexes that
 * result and runs GroupingParser over it to find where unary signs and "^" group differently. It
 * prints the tokens back with added parentheses, and a lex or parse failure leaves the text
 * unchanged. convert_imported_formula picks the dialect from any namespace prefix, runs both
 * passes and merges the lost flags into the caller's set.
 */
#include "src/interchange/import_formula.hpp"

#include <optional>
#include <vector>

#include "src/model/text.hpp"

namespace plenko::interchange {

namespace {

bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
// Bytes of 0x80 and above count as name characters, so UTF-8 sheet and function names are read
// whole; "." is allowed inside a name but not at its start.
bool is_name_char(char c) {
    return is_ascii_letter(c) || is_digit(c) || c == '_' || c == '.' || c == '$' || c == '\\' ||
           static_cast<unsigned char>(c) >= 0x80;
}
bool is_name_start(char c) {
    return is_ascii_letter(c) || c == '_' || c == '$' || c == '\\' || static_cast<unsigned char>(c) >= 0x80;
}
// Covers the characters of error literals such as "#DIV/0!", "#N/A" and "#NAME?", so each is taken
// as one piece.
bool is_error_char(char c) {
    return is_ascii_letter(c) || is_digit(c) || c == '/' || c == '_' || c == '!' || c == '?';
}

// End of a literal delimited by `quote` starting at `i` (the opening quote), where a doubled
// quote stands for one; the text's end when it is not closed.
std::size_t literal_end(std::string_view t, std::size_t i, char quote) {
    // For 'It''s'!A1 with i at 0, the doubled quote at 3 and 4 is skipped, the closing quote is
    // found at 6, and 7 (the "!") is returned.
    std::size_t j = i + 1;
    while (j < t.size()) {
        if (t[j] == quote) {
            if (j + 1 < t.size() && t[j + 1] == quote) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    return t.size();
}

// Skips the opening quote at index 0, turns each doubled quote into one and stops at the first
// single quote: 'It''s' gives It's. An unclosed literal gives everything after the opening quote.
std::string unquote(std::string_view quoted, char quote) {
    std::string out;
    for (std::size_t i = 1; i < quoted.size(); ++i) {
        if (quoted[i] == quote) {
            if (i + 1 < quoted.size() && quoted[i + 1] == quote) {
                out.push_back(quote);
                ++i;
                continue;
            }
            break;
        }
        out.push_back(quoted[i]);
    }
    return out;
}

// Sheet names match without regard to ASCII case, so SHEET1 in a formula on Sheet1 is kept as its
// own sheet.
bool same_sheet(std::string_view a, std::string_view b) {
    return model::ascii_iequals(a, b);
}

// Strips the listed prefixes repeatedly and in any order, so "_xlfn._xlws.SORT" becomes "SORT";
// the strict size test leaves a name that is exactly a prefix untouched.
std::string_view strip_function_prefixes(std::string_view name) {
    static constexpr std::string_view prefixes[] = {"_xlfn.", "_xlws.", "COM.MICROSOFT."};
    for (bool again = true; again;) {
        again = false;
        for (auto p : prefixes) {
            if (name.size() > p.size() && model::ascii_iequals(name.substr(0, p.size()), p)) {
                name.remove_prefix(p.size());
                again = true;
            }
        }
    }
    return name;
}

// The contents of an OpenFormula reference "[...]" in our syntax: "A1", "A1:B3", or "#REF!"
// when a part names another sheet or another file (noted in `lost`).
std::string convert_odf_reference(std::string_view body, std::string_view own_sheet, LostReferences &lost) {
    // Splits the body on colons outside quoted sheet names: "'A:B'.A1:.B2" gives the pieces
    // "'A:B'.A1" and ".B2", because a quote makes i jump to the literal's closing quote.
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= body.size(); ++i) {
        if (i < body.size() && body[i] == '\'') {
            i = literal_end(body, i, '\'') - 1;
            continue;
        }
        if (i == body.size() || body[i] == ':') {
            pieces.push_back(body.substr(start, i - start));
            start = i + 1;
        }
    }
    std::string out;
    // Each piece loses a leading "$" and is split into sheet and cell. With own sheet Data,
    // ".A1:.B3" and "Data.A1:.B3" both give "A1:B3", an empty sheet counting as the own one.
    // "Other.A1" makes the whole reference "#REF!" with other_sheet set.
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        std::string_view p = model::trim_white_space(pieces[k]);
        std::string sheet;
        std::string_view cell;
        if (!p.empty() && p.front() == '$') p.remove_prefix(1);
        if (!p.empty() && p.front() == '\'') {
            std::size_t end = literal_end(p, 0, '\'');
            sheet = unquote(p.substr(0, end), '\'');
            std::string_view rest = p.substr(end);
            if (rest.empty() || rest.front() != '.') { // another file: 'url'#$Sheet.A1
                lost.other_workbook = true;
                return "#REF!";
            }
            cell = rest.substr(1);
        } else if (auto dot = p.rfind('.'); dot != std::string_view::npos) {
            sheet = std::string(p.substr(0, dot));
            cell = p.substr(dot + 1);
        } else {
            cell = p;
        }
        if (!sheet.empty() && !same_sheet(sheet, own_sheet)) {
            lost.other_sheet = true;
            return "#REF!";
        }
        if (k) out += ':';
        out += cell;
    }
    return out;
}

// The index just past the bracket group opening at `open`, nested groups included ("[[#This
// Row],[Amount]]"); a "'" escapes the next character, as in table column names. The end of the
// text when the group is never closed.
std::size_t bracket_group_end(std::string_view t, std::size_t open) {
    // Depth counts brackets from the opening one, and the group closes when it returns to zero:
    // for "[[#This Row],[Amount]]" it goes 1, 2, 1, 2, 1, 0. A "'" skips the next character, so an
    // escaped bracket leaves the depth unchanged.
    std::size_t depth = 0;
    for (std::size_t i = open; i < t.size(); ++i) {
        if (t[i] == '\'') {
            ++i;
        } else if (t[i] == '[') {
            ++depth;
        } else if (t[i] == ']' && --depth == 0) {
            return i + 1;
        }
    }
    return t.size();
}

std::string convert_tokens(std::string_view t, FormulaDialect dialect, std::string_view own_sheet,
                           LostReferences &lost) {
    // out starts as "="; each branch, chosen by the current character, appends its conversion and
    // moves i past what it consumed. Literals are tested first, so nothing inside a string is
    // rewritten.
    const bool odf = dialect == FormulaDialect::OpenFormula;
    std::string out = "=";
    std::size_t i = 0;
    auto ref_after_bang = [&](std::size_t bang) {
        // The reference part after "Sheet!": cells, anchors and a range colon, a defined name
        // ("Sheet2!Rate_2024", taken whole so that no column-like start of it passes for a
        // cell), or the error a deleted range left ("Sheet2!#REF!").
        std::size_t j = bang + 1;
        // "Sheet2!#REF!" ends just past "#REF!"; otherwise the scan runs over name characters and
        // colons, so "Sheet2!A1:B3" takes "A1:B3" whole.
        if (j < t.size() && t[j] == '#') {
            ++j;
            while (j < t.size() && is_error_char(t[j]))
                ++j;
            return j;
        }
        while (j < t.size() && (is_name_char(t[j]) || t[j] == ':'))
            ++j;
        return j;
    };
    // The reference after "Sheet!" when the sheet is the formula's own; else "#REF!".
    auto kept_or_lost = [&](bool own, std::string_view ref) {
        // With own sheet Sheet1, "Sheet1!A1" gives "A1", while "Sheet2!A1" gives "#REF!" and sets
        // other_sheet.
        if (own) return std::string(ref);
        lost.other_sheet = true;
        return std::string("#REF!");
    };
    while (i < t.size()) {
        char c = t[i];
        if (c == '"') {
            std::size_t end = literal_end(t, i, '"');
            out.append(t.substr(i, end - i));
            i = end;
        } else if (odf && c == '[') {
            // Scans to the first "]" that is not inside a quoted sheet name, so "[$'a]b'.A1]" is
            // read whole; "[.A1]" becomes "A1". An unclosed bracket takes the rest of the text.
            std::size_t j = i + 1;
            while (j < t.size() && t[j] != ']')
                j = t[j] == '\'' ? literal_end(t, j, '\'') : j + 1;
            out += convert_odf_reference(t.substr(i + 1, std::min(j, t.size()) - i - 1), own_sheet, lost);
            i = j < t.size() ? j + 1 : t.size();
        } else if (odf && c == ';') {
            // Only ";" outside string literals reaches here, so a ";" inside a string is kept.
            out += ',';
            ++i;
        } else if (c == '#') {
            // Error literals are copied whole, so the "/" of "#DIV/0!" or the "!" of "#REF!" is
            // never read as an operator or a sheet separator.
            std::size_t j = i + 1;
            while (j < t.size() && is_error_char(t[j]))
                ++j;
            out.append(t.substr(i, j - i));
            i = j;
        } else if (!odf && c == '\'') {
            // A quoted name is a sheet reference only when "!" follows it; otherwise the quoted
            // text is copied as it stands.
            std::size_t end = literal_end(t, i, '\'');
            if (end < t.size() && t[end] == '!') {
                std::size_t j = ref_after_bang(end);
                const std::string sheet = unquote(t.substr(i, end - i), '\'');
                // No sheet name holds a bracket or a slash: "'[1]My Sheet'!A1",
                // "'C:\d\[Book.xlsx]Data'!A1" and "'C:\d\Book.xlsx'!Total" (a name of that
                // workbook) refer to another workbook.
                if (sheet.find_first_of("[\\/") != std::string::npos) {
                    out += "#REF!";
                    lost.other_workbook = true;
                } else {
                    out += kept_or_lost(same_sheet(sheet, own_sheet), t.substr(end + 1, j - end - 1));
                }
                i = j;
            } else {
                out.append(t.substr(i, end - i));
                i = end;
            }
        } else if (!odf && c == '[') {
            // "[1]Sheet!A1" names another workbook; anything else in brackets is copied.
            std::size_t close = t.find(']', i);
            // For "[1]Sheet!A1", close is 2 and j is 3; k runs over "Sheet" to the "!" at 8,
            // giving "#REF!" with other_workbook set, and i moves past "A1". A colon counts only
            // after the first sheet character.
            std::size_t j = close == std::string_view::npos ? t.size() : close + 1;
            std::size_t k = j;
            if (k < t.size() && t[k] == '\'')
                k = literal_end(t, k, '\'');
            else
                // Its sheet, or its span of sheets ("[1]Jan:Mar!A1").
                while (k < t.size() && (is_name_char(t[k]) || (t[k] == ':' && k > j)))
                    ++k;
            if (k < t.size() && t[k] == '!') {
                out += "#REF!";
                lost.other_workbook = true;
                i = ref_after_bang(k);
            } else {
                // A table column of the formula's own table ("[@Amount]"): tables are not kept.
                out += "#REF!";
                lost.table = true;
                i = bracket_group_end(t, i);
            }
        } else if (is_name_start(c)) {
            // Reads a whole name, then decides by the next character: "[" makes a table reference,
            // "!" a sheet reference, and ":" followed by a name and "!" a span of sheets;
            // otherwise the name is copied.
            std::size_t j = i;
            while (j < t.size() && is_name_char(t[j]))
                ++j;
            std::string_view name = t.substr(i, j - i);
            if (!odf && j < t.size() && t[j] == '[') {
                // A structured reference to a table ("Sales[Amount]", "Sales[[#This Row],[Amount]]").
                out += "#REF!";
                lost.table = true;
                i = bracket_group_end(t, j);
                continue;
            }
            if (!odf && j < t.size() && t[j] == '!') {
                std::size_t end = ref_after_bang(j);
                out += kept_or_lost(same_sheet(name, own_sheet), t.substr(j + 1, end - j - 1));
                i = end;
                continue;
            }
            // Without a name and "!" after the colon, as in "A1:B2", the code falls through, "A1"
            // is copied, and the colon is then copied by the default branch.
            if (!odf && j < t.size() && t[j] == ':') {
                // "Sheet1:Sheet3!A1" spans sheets.
                std::size_t k = j + 1;
                while (k < t.size() && is_name_char(t[k]))
                    ++k;
                if (k < t.size() && t[k] == '!') {
                    out += "#REF!";
                    lost.other_sheet = true;
                    i = ref_after_bang(k);
                    continue;
                }
            }
            // White space is skipped only to look ahead; i is set to j further on, so the spaces
            // themselves are copied later.
            std::size_t k = j;
            while (k < t.size() && (t[k] == ' ' || t[k] == '\t' || t[k] == '\n' || t[k] == '\r'))
                ++k;
            // "TRUE()" becomes "TRUE", with the spaces before "()" and the parentheses dropped.
            if (odf && t.substr(k, 2) == "()" &&
                (model::ascii_iequals(name, "TRUE") || model::ascii_iequals(name, "FALSE"))) {
                // OpenFormula spells the logical constants as calls.
                out.append(name);
                i = k + 2;
                continue;
            }
            // Prefixes are stripped only from a name followed by "(", so a name used without a
            // call is copied unchanged.
            if (k < t.size() && t[k] == '(') name = strip_function_prefixes(name);
            out.append(name);
            i = j;
        } else {
            // Operators, digits, spaces, parentheses and commas are copied one character at a
            // time, so "1.5" arrives as three characters.
            out.push_back(c);
            ++i;
        }
    }
    return out;
}

// ---- grouping of unary signs and "^" ----

enum class Tok { Space, Number, String, Ident, Error, Op, Cmp };

// text is a view into the text being lexed and is valid only while that text lives.
struct Token {
    Tok kind;
    std::string_view text;
};

// Whitespace is kept as Space tokens, so print reproduces the text exactly. Any character outside
// the handled set, such as "{" or ";", fails the whole lex, and the formula comes back without
// added grouping.
std::optional<std::vector<Token>> lex(std::string_view t) {
    std::vector<Token> toks;
    std::size_t i = 0;
    while (i < t.size()) {
        char c = t[i];
        std::size_t j = i + 1;
        Tok kind;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            while (j < t.size() && (t[j] == ' ' || t[j] == '\t' || t[j] == '\n' || t[j] == '\r'))
                ++j;
            kind = Tok::Space;
        } else if (is_digit(c) || c == '.') {
            while (j < t.size() && (is_digit(t[j]) || t[j] == '.'))
                ++j;
            // An exponent is taken only when a digit follows "e" and its optional sign: "1E+5" is
            // one Number, while in "2E" the "E" starts an Ident.
            if (j < t.size() && (t[j] == 'e' || t[j] == 'E')) {
                std::size_t k = j + 1;
                if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
                if (k < t.size() && is_digit(t[k])) {
                    while (k < t.size() && is_digit(t[k]))
                        ++k;
                    j = k;
                }
            }
            kind = Tok::Number;
        } else if (c == '"') {
            j = literal_end(t, i, '"');
            kind = Tok::String;
        } else if (is_ascii_letter(c) || c == '$' || c == '_') {
            while (j < t.size() &&
                   (is_ascii_letter(t[j]) || is_digit(t[j]) || t[j] == '$' || t[j] == '.' || t[j] == '_'))
                ++j;
            kind = Tok::Ident;
        } else if (c == '#') {
            while (j < t.size() && is_error_char(t[j]))
                ++j;
            kind = Tok::Error;
        } else if (std::string_view("%&()*+,-/:^").find(c) != std::string_view::npos) {
            kind = Tok::Op;
        } else if (c == '<' || c == '>' || c == '=') {
            // "<=", "<>" and ">=" are joined into one token, so binary_level's exact text match
            // tells "<" from "<=".
            if (j < t.size() && ((c == '<' && (t[j] == '=' || t[j] == '>')) || (c == '>' && t[j] == '=')))
                ++j;
            kind = Tok::Cmp;
        } else {
            return std::nullopt;
        }
        toks.push_back({kind, t.substr(i, j - i)});
        i = j;
    }
    return toks;
}

// Recursive-descent parser that builds no tree: each level returns only the span of token indices
// it covered and whether it is plain. Needed parentheses are recorded as counts before a span's
// first token and after its last, and print writes them around the original tokens.
class GroupingParser {
  public:
    // idx_ lists the indices of the non-space tokens; pos_ moves through idx_, so the parser never
    // sees whitespace while print still writes it.
    explicit GroupingParser(const std::vector<Token> &toks) : toks_(toks) {
        for (std::size_t i = 0; i < toks.size(); ++i)
            if (toks[i].kind != Tok::Space) idx_.push_back(i);
        open_.assign(toks.size(), 0);
        close_.assign(toks.size(), 0);
    }

    // Fails on an empty formula, on a parse error, or when tokens are left over, as in "1 2",
    // where only "1" is consumed.
    bool run() {
        if (idx_.empty()) return false;
        auto e = comparison(0);
        return e && pos_ == idx_.size();
    }

    std::string print() const {
        std::string out;
        for (std::size_t i = 0; i < toks_.size(); ++i) {
            out.append(open_[i], '(');
            out.append(toks_[i].text);
            out.append(close_[i], ')');
        }
        return out;
    }

  private:
    struct Node {
        std::size_t first, last; // indices into idx_, inclusive
        bool plain;              // a primary with any "%" after it: safe as a left operand of "^"
    };
    // Limits the nesting of parentheses, call arguments and chained signs; deeper input fails the
    // parse, and the formula is returned unchanged.
    static constexpr int MAX_DEPTH = 200;

    const Token *peek() const { return pos_ < idx_.size() ? &toks_[idx_[pos_]] : nullptr; }
    bool peek_op(std::string_view op) const {
        auto *t = peek();
        return t && (t->kind == Tok::Op || t->kind == Tok::Cmp) && t->text == op;
    }
    // Wraps stack: spans that share a first token each add one more "(" there.
    void wrap(const Node &n) {
        ++open_[idx_[n.first]];
        ++close_[idx_[n.last]];
    }

    template <typename Next>
    std::optional<Node> binary_level(int depth, Next next, std::initializer_list<std::string_view> ops) {
        auto left = (this->*next)(depth);
        if (!left) return std::nullopt;
        for (;;) {
            auto *t = peek();
            bool match = false;
            for (auto op : ops)
                if (t && (t->kind == Tok::Op || t->kind == Tok::Cmp) && t->text == op) match = true;
            if (!match) return left;
            ++pos_;
            auto right = (this->*next)(depth);
            if (!right) return std::nullopt;
            left = Node{left->first, right->last, false};
        }
    }

    std::optional<Node> comparison(int depth) {
        if (depth > MAX_DEPTH) return std::nullopt;
        return binary_level(depth, &GroupingParser::concat, {"=", "<>", "<", ">", "<=", ">="});
    }
    std::optional<Node> concat(int depth) { return binary_level(depth, &GroupingParser::additive, {"&"}); }
    std::optional<Node> additive(int depth) {
        return binary_level(depth, &GroupingParser::multiplicative, {"+", "-"});
    }
    std::optional<Node> multiplicative(int depth) {
        return binary_level(depth, &GroupingParser::power, {"*", "/"});
    }

    // Left-associative in the files; ours groups to the right and lets a sign take the whole
    // power, so an accumulated left side that is not plain gets parentheses.
    std::optional<Node> power(int depth) {
        // For "-2^2", the left "-2" comes from unary and is not plain, so it is wrapped and prints
        // "(-2)^2". For "2^3^2", "2" is plain, but the accumulated "2^3" is not, so the second "^"
        // wraps it, giving "(2^3)^2".
        auto left = postfix(depth);
        if (!left) return std::nullopt;
        while (peek_op("^")) {
            ++pos_;
            auto right = postfix(depth);
            if (!right) return std::nullopt;
            if (!left->plain) wrap(*left);
            left = Node{left->first, right->last, false};
        }
        return left;
    }

    // Each "%" extends the span's last index without changing plainness, so "50%^2" needs no
    // parentheses while "-50%^2" does.
    std::optional<Node> postfix(int depth) {
        auto n = unary(depth);
        if (!n) return std::nullopt;
        while (peek_op("%"))
            n->last = pos_++;
        return n;
    }

    // A sign takes the whole following unary, further signs included, and makes the span not
    // plain; depth grows by one per sign, so a long run of signs reaches MAX_DEPTH.
    std::optional<Node> unary(int depth) {
        if (depth > MAX_DEPTH) return std::nullopt;
        if (peek_op("-") || peek_op("+")) {
            std::size_t first = pos_++;
            auto operand = unary(depth + 1);
            if (!operand) return std::nullopt;
            return Node{first, operand->last, false};
        }
        return primary(depth);
    }

    // Numbers, strings and errors are plain. An Ident before "(" is a call whose arguments are
    // full comparisons separated by ",", ending at ")". An Ident, ":" and another Ident form a
    // range such as A1:B2. A parenthesized expression is plain as a whole. Any other token fails
    // the parse.
    std::optional<Node> primary(int depth) {
        auto *t = peek();
        if (!t) return std::nullopt;
        std::size_t first = pos_++;
        switch (t->kind) {
        case Tok::Number:
        case Tok::String:
        case Tok::Error:
            return Node{first, first, true};
        case Tok::Ident:
            if (peek_op("(")) {
                ++pos_;
                if (!peek_op(")")) {
                    for (;;) {
                        if (!comparison(depth + 1)) return std::nullopt;
                        if (!peek_op(",")) break;
                        ++pos_;
                    }
                }
                if (!peek_op(")")) return std::nullopt;
                return Node{first, pos_++, true};
            }
            if (peek_op(":")) {
                ++pos_;
                auto *t2 = peek();
                if (!t2 || t2->kind != Tok::Ident) return std::nullopt;
                return Node{first, pos_++, true};
            }
            return Node{first, first, true};
        case Tok::Op:
            if (t->text == "(") {
                if (!comparison(depth + 1) || !peek_op(")")) return std::nullopt;
                return Node{first, pos_++, true};
            }
            return std::nullopt;
        default:
            return std::nullopt;
        }
    }

    const std::vector<Token> &toks_;
    std::vector<std::size_t> idx_;
    // Per-token counts of "(" to write before and ")" to write after that token.
    std::vector<std::uint32_t> open_, close_;
    std::size_t pos_ = 0;
};

} // namespace

// A leading "=" is removed before lexing and restored after printing, so "=-2^2" gives "=(-2)^2";
// on a lex or parse failure the input is returned untouched, "=" included.
std::string keep_file_precedence(std::string_view formula) {
    std::string_view body = formula;
    bool eq = !body.empty() && body.front() == '=';
    if (eq) body.remove_prefix(1);
    auto toks = lex(body);
    if (!toks) return std::string(formula);
    GroupingParser p(*toks);
    if (!p.run()) return std::string(formula);
    return (eq ? "=" : "") + p.print();
}

std::string convert_imported_formula(std::string_view text, FormulaDialect dialect,
                                     std::string_view own_sheet, LostReferences *lost) {
    // The text is trimmed before prefixes are tested, and a prefix overrides the caller's dialect:
    // "of:=[.A1]*2" is read as OpenFormula and gives "=A1*2".
    std::string_view t = model::trim_white_space(text);
    if (t.starts_with("of:")) {
        t.remove_prefix(3);
        dialect = FormulaDialect::OpenFormula;
    } else if (t.starts_with("oooc:")) {
        t.remove_prefix(5);
        dialect = FormulaDialect::OpenFormula;
    } else if (t.starts_with("msoxl:")) {
        t.remove_prefix(6);
        dialect = FormulaDialect::Excel;
    }
    if (t.starts_with('=')) t.remove_prefix(1);
    // Flags are collected locally and ORed into *lost only at the end, so flags already set there
    // are kept.
    LostReferences dropped;
    std::string ours = keep_file_precedence(convert_tokens(t, dialect, own_sheet, dropped));
    if (lost) *lost |= dropped;
    return ours;
}

} // namespace plenko::interchange
