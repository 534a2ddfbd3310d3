#include "src/formula/number_format_code.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "src/model/number.hpp"

namespace plenko::formula {

namespace {

// Every finite double's exact decimal expansion ends within this many fraction digits.
constexpr int kExactDigits = 1100;

struct Item {
    enum class Kind { Digit, Point, Comma, Literal } kind;
    char placeholder = 0; // '0', '#' or '?' for a digit
    std::string text;     // a literal's text
};

std::size_t utf8_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    return 1;
}

std::vector<Item> items_of(std::string_view section) {
    std::vector<Item> items;
    auto literal = [&](std::string_view text) {
        if (!items.empty() && items.back().kind == Item::Kind::Literal)
            items.back().text += text;
        else
            items.push_back({Item::Kind::Literal, 0, std::string(text)});
    };
    bool point = false;
    for (std::size_t i = 0; i < section.size();) {
        const char c = section[i];
        if (c == '\\' && i + 1 < section.size()) {
            const std::size_t n =
                std::min(utf8_length(static_cast<unsigned char>(section[i + 1])), section.size() - i - 1);
            literal(section.substr(i + 1, n));
            i += 1 + n;
        } else if (c == '"') {
            const std::size_t end = std::min(section.find('"', i + 1), section.size());
            literal(section.substr(i + 1, end - i - 1));
            i = end + 1;
        } else if (c == '0' || c == '#' || c == '?') {
            items.push_back({Item::Kind::Digit, c, {}});
            ++i;
        } else if (c == '.' && !point) {
            point = true;
            items.push_back({Item::Kind::Point, 0, {}});
            ++i;
        } else if (c == ',') {
            items.push_back({Item::Kind::Comma, 0, {}});
            ++i;
        } else {
            const std::size_t n = std::min(utf8_length(static_cast<unsigned char>(c)), section.size() - i);
            literal(section.substr(i, n));
            i += n;
        }
    }
    return items;
}

// The integer digits of a rendered magnitude as the placeholders show them, one text each, from
// the left; the leftmost takes every digit the others have no room for.
std::vector<std::string> fill_integer(std::string_view digits, const std::vector<char> &placeholders) {
    std::vector<std::string> out(placeholders.size());
    const std::size_t n = placeholders.size();
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t slot = n - 1 - k;
        if (k < digits.size())
            out[slot] = std::string(1, digits[digits.size() - 1 - k]);
        else if (placeholders[slot] == '0')
            out[slot] = "0";
        else if (placeholders[slot] == '?')
            out[slot] = " ";
    }
    if (n > 0 && digits.size() > n) out[0] = std::string(digits.substr(0, digits.size() - n)) + out[0];
    return out;
}

// The fraction digits as the placeholders show them: trailing zeros of "#" vanish and of "?"
// become spaces.
std::vector<std::string> fill_fraction(std::string_view digits, const std::vector<char> &placeholders) {
    std::vector<std::string> out(placeholders.size());
    // Placeholders beyond the longest rendering the code may ask for show nothing.
    for (std::size_t i = 0; i < placeholders.size() && i < digits.size(); ++i)
        out[i] = std::string(1, digits[i]);
    for (std::size_t i = placeholders.size(); i-- > 0;) {
        if (out[i] != "0" || placeholders[i] == '0') break;
        out[i] = placeholders[i] == '?' ? " " : "";
    }
    return out;
}

} // namespace

std::string fixed_exact(double x, std::size_t decimals) {
    if (decimals <= 400) return model::fixed_decimals(x, static_cast<int>(decimals));
    if (!std::isfinite(x)) return model::fixed_decimals(x, 0);
    std::string buf(kExactDigits + 400, '\0');
    auto [ptr, ec] =
        std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed, kExactDigits);
    buf.resize(ec == std::errc() ? static_cast<std::size_t>(ptr - buf.data()) : 0);
    buf.append(decimals - kExactDigits, '0');
    return buf;
}

std::string section_literals(std::string_view section) {
    std::string out;
    for (const Item &item : items_of(section)) {
        if (item.kind == Item::Kind::Literal) out += item.text;
        if (item.kind == Item::Kind::Point) out += '.';
    }
    return out;
}

std::optional<std::string> number_section(double x, std::string_view section, bool signed_x) {
    std::vector<Item> items = items_of(section);
    std::vector<char> int_ph, frac_ph;
    bool after_point = false, percent = false;
    for (const Item &item : items) {
        if (item.kind == Item::Kind::Point) after_point = true;
        if (item.kind == Item::Kind::Digit) (after_point ? frac_ph : int_ph).push_back(item.placeholder);
        if (item.kind == Item::Kind::Literal && item.text.find('%') != std::string::npos) percent = true;
    }
    if (int_ph.empty() && frac_ph.empty()) return std::nullopt;

    // Commas: between integer placeholders they group; right after the last one each divides by
    // 1000; anywhere else they are dropped.
    bool grouping = false;
    int scale = 0;
    {
        std::size_t digits_seen = 0;
        int pending = 0;
        for (const Item &item : items) {
            if (item.kind == Item::Kind::Point) break;
            if (item.kind == Item::Kind::Digit) {
                if (pending > 0 && digits_seen > 0) grouping = true;
                pending = 0;
                ++digits_seen;
            } else if (item.kind == Item::Kind::Comma) {
                ++pending;
            } else if (pending > 0 && digits_seen == int_ph.size()) {
                break; // a literal after the trailing commas ends them
            }
        }
        if (!int_ph.empty() && digits_seen == int_ph.size()) scale = pending;
    }

    const bool negative = x < 0;
    double v = std::fabs(x);
    if (percent) v *= 100.0;
    for (int i = 0; i < scale; ++i)
        v /= 1000.0;
    const std::size_t decimals = std::min(frac_ph.size(), kMaxDecimals);
    const std::string fixed = fixed_exact(v, decimals);
    if (!std::isfinite(v)) return fixed;
    const std::size_t dot = fixed.find('.');
    std::string int_digits = fixed.substr(0, dot);
    const std::string frac_digits = dot == std::string::npos ? std::string() : fixed.substr(dot + 1);
    if (int_digits == "0") int_digits.clear();
    const bool zero = int_digits.empty() && frac_digits.find_first_not_of('0') == std::string::npos;

    std::vector<std::string> int_out = fill_integer(int_digits, int_ph);
    std::vector<std::string> frac_out = fill_fraction(frac_digits, frac_ph);
    std::size_t digits_left = 0; // integer digits still to come, for grouping
    for (const std::string &s : int_out)
        digits_left += static_cast<std::size_t>(
            std::count_if(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }));

    std::string out;
    if (negative && signed_x && !zero) out += '-';
    if (int_ph.empty() && !int_digits.empty()) out += int_digits; // ".00": the integer still shows
    std::size_t int_index = 0, frac_index = 0;
    after_point = false;
    for (const Item &item : items) {
        switch (item.kind) {
        case Item::Kind::Literal:
            out += item.text;
            break;
        case Item::Kind::Comma:
            break;
        case Item::Kind::Point:
            after_point = true;
            out += '.';
            break;
        case Item::Kind::Digit:
            if (after_point) {
                out += frac_out[frac_index++];
                break;
            }
            for (char c : int_out[int_index++]) {
                out += c;
                if (c < '0' || c > '9') continue;
                --digits_left;
                if (grouping && digits_left > 0 && digits_left % 3 == 0) out += ',';
            }
            break;
        }
    }
    return out;
}

} // namespace plenko::formula
