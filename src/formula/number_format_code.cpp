#include "src/formula/number_format_code.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "src/model/number.hpp"
#include "src/model/number_display.hpp"
#include "src/model/text.hpp"

namespace plenko::formula {

namespace {

struct Item {
    enum class Kind { Digit, Point, Comma, Literal, Exponent, Slash, General } kind;
    char placeholder = 0; // '0', '#' or '?' for a digit
    std::string text;     // a literal's text; "E+", "E-", "e+" or "e-" for an exponent
    bool quoted = false;  // a literal written in quotes or after "\"
};

std::size_t utf8_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    return 1;
}

bool starts_with_general(std::string_view text) {
    constexpr std::string_view word = "general";
    if (text.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (static_cast<char>(text[i] | 0x20) != word[i]) return false;
    return true;
}

std::vector<Item> items_of(std::string_view section) {
    std::vector<Item> items;
    auto literal = [&](std::string_view text, bool quoted) {
        if (!items.empty() && items.back().kind == Item::Kind::Literal && items.back().quoted == quoted)
            items.back().text += text;
        else
            items.push_back({Item::Kind::Literal, 0, std::string(text), quoted});
    };
    bool point = false, exponent = false;
    for (std::size_t i = 0; i < section.size();) {
        const char c = section[i];
        if (c == '\\' && i + 1 < section.size()) {
            const std::size_t n =
                std::min(utf8_length(static_cast<unsigned char>(section[i + 1])), section.size() - i - 1);
            literal(section.substr(i + 1, n), true);
            i += 1 + n;
        } else if (c == '"') {
            const std::size_t end = std::min(section.find('"', i + 1), section.size());
            literal(section.substr(i + 1, end - i - 1), true);
            i = end + 1;
        } else if (c == '0' || c == '#' || c == '?') {
            items.push_back({Item::Kind::Digit, c, {}});
            ++i;
        } else if (c == '.' && !point && !exponent) {
            point = true;
            items.push_back({Item::Kind::Point, 0, {}});
            ++i;
        } else if (c == ',') {
            items.push_back({Item::Kind::Comma, 0, {}});
            ++i;
        } else if ((c == 'E' || c == 'e') && !exponent && i + 1 < section.size() &&
                   (section[i + 1] == '+' || section[i + 1] == '-')) {
            exponent = true;
            items.push_back({Item::Kind::Exponent, 0, std::string(section.substr(i, 2))});
            i += 2;
        } else if (c == '/') {
            items.push_back({Item::Kind::Slash, 0, {}});
            ++i;
        } else if (c == '@') {
            items.push_back({Item::Kind::General, 0, {}});
            ++i;
        } else if (starts_with_general(section.substr(i))) {
            items.push_back({Item::Kind::General, 0, {}});
            i += 7;
        } else {
            const std::size_t n = std::min(utf8_length(static_cast<unsigned char>(c)), section.size() - i);
            literal(section.substr(i, n), false);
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
    return model::fixed_decimals(x, static_cast<int>(std::min(decimals, kMaxDecimals)));
}

std::string section_literals(std::string_view section) {
    std::string out;
    for (const Item &item : items_of(section)) {
        switch (item.kind) {
        case Item::Kind::Literal:
        case Item::Kind::Exponent:
            out += item.text;
            break;
        case Item::Kind::Point:
            out += '.';
            break;
        case Item::Kind::Slash:
            out += '/';
            break;
        default:
            break;
        }
    }
    return out;
}

namespace {

// "General" or "@": the general display of the number in place of the token, every literal as
// written ("General \"kg\"" shows "45351.75 kg").
std::string general_section(double x, const std::vector<Item> &items) {
    std::string out;
    for (const Item &item : items) {
        if (item.kind == Item::Kind::General)
            out += model::format_general(x);
        else if (item.kind == Item::Kind::Literal || item.kind == Item::Kind::Exponent)
            out += item.text;
        else if (item.kind == Item::Kind::Point)
            out += '.';
        else if (item.kind == Item::Kind::Slash)
            out += '/';
    }
    return out;
}

// The significant digits of a finite, positive double's exact decimal expansion (no trailing
// zeros) and the power of ten of the first: 0.00012345 gives "12345000000000000…" and -4.
struct ExactDigits {
    std::string digits;
    int exponent = 0;
};

ExactDigits exact_digits(double v) {
    // 767 significant digits hold every double's exact expansion.
    char buf[800];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 780);
    std::string_view sci(buf, ec == std::errc() ? static_cast<std::size_t>(end - buf) : 0);
    ExactDigits out;
    std::size_t e = sci.find('e');
    if (e == std::string_view::npos) return {"0", 0};
    for (char c : sci.substr(0, e))
        if (c >= '0' && c <= '9') out.digits += c;
    while (out.digits.size() > 1 && out.digits.back() == '0')
        out.digits.pop_back();
    std::string_view exp_text = sci.substr(e + 1);
    if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), out.exponent);
    return out;
}

// The first `keep` (at least 1) digits of `digits` rounded at the next one: an exact tie goes up
// with `half_up`, else to the even neighbour. `carried` tells that the digits rounded up to a
// power of ten (the result is then "1" and zeros, one digit longer).
std::string round_digits(const std::string &digits, std::size_t keep, bool half_up, bool &carried) {
    carried = false;
    if (digits.size() <= keep) return digits + std::string(keep - digits.size(), '0');
    std::string out = digits.substr(0, keep);
    const char next = digits[keep];
    bool up = next > '5';
    if (next == '5') {
        const bool beyond = digits.find_first_not_of('0', keep + 1) != std::string::npos;
        up = beyond || half_up || ((out.back() - '0') % 2 == 1);
    }
    if (!up) return out;
    std::size_t i = out.size();
    while (i > 0) {
        --i;
        if (out[i] != '9') {
            ++out[i];
            return out;
        }
        out[i] = '0';
    }
    carried = true;
    return "1" + out;
}

int floor_div(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// "0.00E+00" and its kin: the mantissa takes as many integer digits as the code has integer
// placeholders when its exponent is a multiple of that count ("##0.0E+0" is engineering
// notation: 12345 shows "12.3E+3"); "E-" shows the exponent's sign only when it is negative; the
// exponent has at least as many digits as placeholders follow the "E".
std::string exponent_section(double x, const std::vector<Item> &items, bool signed_x, bool half_up) {
    std::vector<char> int_ph, frac_ph, exp_ph;
    int part = 0; // 0 integer, 1 fraction, 2 exponent
    for (const Item &item : items) {
        if (item.kind == Item::Kind::Point && part == 0) part = 1;
        if (item.kind == Item::Kind::Exponent) part = 2;
        if (item.kind == Item::Kind::Digit) (part == 0 ? int_ph : part == 1 ? frac_ph : exp_ph).push_back(item.placeholder);
    }
    // A "%" is shown where it stands but does not scale the mantissa, as spreadsheets do.
    const double v = std::fabs(x);
    if (!std::isfinite(v)) return model::fixed_decimals(x, 0);
    const int period = std::max<int>(1, static_cast<int>(std::min<std::size_t>(int_ph.size(), 32)));
    const std::size_t frac_count = std::min(frac_ph.size(), kMaxDecimals);
    std::string mantissa;
    int power = 0;
    std::size_t int_count = 1;
    if (v == 0) {
        mantissa = std::string(1 + frac_count, '0');
    } else {
        ExactDigits exact = exact_digits(v);
        for (int attempt = 0; attempt < 2; ++attempt) {
            power = floor_div(exact.exponent, period) * period;
            int_count = static_cast<std::size_t>(exact.exponent - power + 1);
            bool carried = false;
            mantissa = round_digits(exact.digits, int_count + frac_count, half_up, carried);
            if (!carried) break;
            exact = {"1", exact.exponent + 1}; // rounded up to the next power of ten
        }
    }
    std::string int_digits = mantissa.substr(0, int_count);
    const std::string frac_digits = mantissa.substr(int_count);
    if (int_digits == "0") int_digits.clear();
    const bool zero = mantissa.find_first_not_of('0') == std::string::npos;

    std::vector<std::string> int_out = fill_integer(int_digits, int_ph);
    std::vector<std::string> frac_out = fill_fraction(frac_digits, frac_ph);
    std::string exp_digits = std::to_string(power < 0 ? -power : power);
    const std::size_t exp_width = static_cast<std::size_t>(
        std::count_if(exp_ph.begin(), exp_ph.end(), [](char c) { return c != '#'; }));
    if (exp_digits.size() < exp_width) exp_digits.insert(0, exp_width - exp_digits.size(), '0');

    std::string out;
    if (x < 0 && signed_x && !zero) out += '-';
    if (int_ph.empty() && !int_digits.empty()) out += int_digits;
    std::size_t int_index = 0, frac_index = 0;
    part = 0;
    bool exp_written = false;
    for (const Item &item : items) {
        switch (item.kind) {
        case Item::Kind::Literal:
            out += item.text;
            break;
        case Item::Kind::Point:
            if (part == 0) part = 1;
            out += '.';
            break;
        case Item::Kind::Slash:
            out += '/';
            break;
        case Item::Kind::Exponent:
            part = 2;
            out += item.text[0];
            if (power < 0)
                out += '-';
            else if (item.text[1] == '+')
                out += '+';
            if (exp_ph.empty()) out += exp_digits; // "0.0E+" still shows its exponent
            break;
        case Item::Kind::Digit:
            if (part == 0) {
                out += int_out[int_index++];
            } else if (part == 1) {
                out += frac_out[frac_index++];
            } else if (!exp_written) {
                out += exp_digits; // the exponent's digits stand at its first placeholder
                exp_written = true;
            }
            break;
        default:
            break;
        }
    }
    return out;
}

// The best fraction p/q for f (not negative) with q at most max_den: the convergents of f's
// continued fraction and, at the end, the best semiconvergent below the bound; of two equally
// close ones, the smaller denominator.
std::pair<std::int64_t, std::int64_t> closest_fraction(double f, std::int64_t max_den) {
    const double whole = std::floor(f);
    std::int64_t h_prev = 1, k_prev = 0;
    std::int64_t h = static_cast<std::int64_t>(whole), k = 1;
    double rest = f - whole;
    for (int step = 0; step < 64 && rest > 1e-19; ++step) {
        const double inv = 1.0 / rest;
        const double a_real = std::floor(inv);
        if (a_real > 9e15) break;
        const auto a = static_cast<std::int64_t>(a_real);
        rest = inv - a_real;
        if (k > 0 && a > (max_den - k_prev) / k) {
            // Past the bound: the best semiconvergent (h_prev + t h) / (k_prev + t k) still in it.
            const std::int64_t t = (max_den - k_prev) / k;
            if (t > 0) {
                const std::int64_t hs = h_prev + t * h, ks = k_prev + t * k;
                const double ds = std::fabs(f - static_cast<double>(hs) / static_cast<double>(ks));
                const double dc = std::fabs(f - static_cast<double>(h) / static_cast<double>(k));
                if (ds < dc) return {hs, ks};
            }
            break;
        }
        const std::int64_t h_next = a * h + h_prev, k_next = a * k + k_prev;
        h_prev = h, k_prev = k;
        h = h_next, k = k_next;
    }
    return {h, k};
}

// Digits of n shown by placeholders: the numerator pads on the left ("?" a space, "0" a zero,
// "#" nothing), the leftmost placeholder taking every digit the others have no room for.
std::string numerator_text(std::int64_t n, const std::vector<char> &ph) {
    std::string out;
    for (const std::string &piece : fill_integer(std::to_string(n), ph))
        out += piece;
    return out;
}

// A denominator's digits: "0" placeholders pad with zeros on the left, "?" with spaces on the
// right (so the slashes of a column of fractions line up), "#" not at all.
std::string denominator_text(std::int64_t d, const std::vector<char> &ph) {
    std::string digits = std::to_string(d);
    std::size_t zeros = 0, spaces = 0;
    for (std::size_t i = digits.size(); i < ph.size(); ++i) {
        if (ph[i] == '0') ++zeros;
        if (ph[i] == '?') ++spaces;
    }
    return std::string(zeros, '0') + digits + std::string(spaces, ' ');
}

// The layout of a fraction code: digit placeholders right before a "/" are the numerator, the
// placeholders or the written number right after it the denominator, and placeholders before
// the numerator (apart from it) the whole part.
struct FractionLayout {
    std::size_t numerator_first = 0, slash = 0, denominator_end = 0; // item indices
    std::size_t whole_end = 0;                                       // items before this: whole part
    bool has_whole = false;
    std::int64_t fixed_den = 0; // a written denominator ("# ?/8")
    std::size_t fixed_den_chars = 0;
};

std::optional<FractionLayout> fraction_layout(const std::vector<Item> &items) {
    for (const Item &item : items)
        if (item.kind == Item::Kind::Point || item.kind == Item::Kind::Exponent) return std::nullopt;
    for (std::size_t s = 1; s + 1 < items.size(); ++s) {
        if (items[s].kind != Item::Kind::Slash || items[s - 1].kind != Item::Kind::Digit) continue;
        FractionLayout layout;
        layout.slash = s;
        layout.numerator_first = s - 1;
        while (layout.numerator_first > 0 && items[layout.numerator_first - 1].kind == Item::Kind::Digit)
            --layout.numerator_first;
        const Item &next = items[s + 1];
        if (next.kind == Item::Kind::Digit) {
            layout.denominator_end = s + 1;
            while (layout.denominator_end < items.size() && items[layout.denominator_end].kind == Item::Kind::Digit)
                ++layout.denominator_end;
        } else if (next.kind == Item::Kind::Literal && !next.quoted && next.text[0] >= '1' && next.text[0] <= '9') {
            // A written denominator: the literal's digits, and the "0"s after them when the
            // literal is all digits ("100" reads as "1" and two placeholders).
            std::size_t n = 0;
            while (n < next.text.size() && next.text[n] >= '0' && next.text[n] <= '9')
                ++n;
            std::string digits = next.text.substr(0, n);
            layout.fixed_den_chars = n;
            layout.denominator_end = s + 2;
            if (n == next.text.size())
                while (layout.denominator_end < items.size() && items[layout.denominator_end].kind == Item::Kind::Digit &&
                       items[layout.denominator_end].placeholder == '0') {
                    digits += '0';
                    ++layout.denominator_end;
                }
            if (digits.size() > 9) continue;
            layout.fixed_den = std::stoll(digits);
        } else {
            continue;
        }
        for (std::size_t i = 0; i < layout.numerator_first; ++i)
            if (items[i].kind == Item::Kind::Digit) {
                layout.has_whole = true;
                layout.whole_end = i + 1;
            }
        return layout;
    }
    return std::nullopt;
}

// "# ?/?", "# ??/??", "?/?", "# ?/8": the closest fraction whose denominator has at most as many
// digits as the code gives it (or the written denominator), after the whole part when the code
// has one ("45351 3/4"); without one the fraction is improper ("7/4").
std::string fraction_section(double x, const std::vector<Item> &items, const FractionLayout &layout,
                             bool signed_x, bool percent) {
    double v = std::fabs(x);
    if (percent) v *= 100.0;
    if (!std::isfinite(v)) return model::fixed_decimals(x, 0);
    std::vector<char> whole_ph, num_ph, den_ph;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].kind != Item::Kind::Digit) continue;
        if (i < layout.whole_end) whole_ph.push_back(items[i].placeholder);
        else if (i >= layout.numerator_first && i < layout.slash) num_ph.push_back(items[i].placeholder);
        else if (i > layout.slash && i < layout.denominator_end) den_ph.push_back(items[i].placeholder);
    }
    // Beyond 2^53 a double has no fraction; the bounds keep the arithmetic in 64 bits.
    double whole = layout.has_whole ? std::floor(v) : 0.0;
    double f = v - whole;
    std::int64_t num = 0, den = 1;
    if (f >= 1e8) {
        num = -1; // the whole number, shown as its digits
    } else if (layout.fixed_den > 0) {
        den = layout.fixed_den;
        num = model::saturating_cast<std::int64_t>(std::round(f * static_cast<double>(den)));
    } else {
        const std::size_t digits = std::clamp<std::size_t>(den_ph.size(), 1, 7);
        std::int64_t max_den = 1;
        for (std::size_t i = 0; i < digits; ++i)
            max_den *= 10;
        std::tie(num, den) = closest_fraction(f, max_den - 1);
    }
    if (layout.has_whole && num == den) {
        whole += 1;
        num = 0;
    }
    const bool zero = whole == 0 && num == 0;
    const bool show_fraction = num != 0 || !layout.has_whole;
    if (num == 0 && !layout.has_whole) den = 1;

    std::string whole_digits = whole == 0 ? std::string() : model::fixed_decimals(whole, 0);
    const bool whole_has_zero = std::find(whole_ph.begin(), whole_ph.end(), '0') != whole_ph.end();
    // A whole part of 0 shows when nothing follows it, or as the code's "0"; otherwise the whole
    // part and the spaces after it give way to the fraction.
    if (whole_digits.empty() && layout.has_whole && (!show_fraction || whole_has_zero)) whole_digits = "0";
    const bool drop_whole = layout.has_whole && whole_digits.empty();

    std::string out;
    if (x < 0 && signed_x && !zero) out += '-';
    std::vector<std::string> whole_out = fill_integer(whole_digits, whole_ph);
    std::size_t whole_index = 0;
    std::string blank; // the fraction's place, when it is not shown
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item &item = items[i];
        const bool in_fraction = i >= layout.numerator_first && i < layout.denominator_end;
        const bool between = layout.has_whole && i >= layout.whole_end && i < layout.numerator_first;
        if (i == layout.numerator_first) {
            std::string text;
            if (num < 0)
                text = model::fixed_decimals(f, 0) + "/1";
            else
                text = numerator_text(num, num_ph) + "/" +
                       (layout.fixed_den > 0 ? std::to_string(layout.fixed_den) : denominator_text(den, den_ph));
            if (layout.fixed_den > 0 && items[layout.slash + 1].text.size() > layout.fixed_den_chars)
                text += items[layout.slash + 1].text.substr(layout.fixed_den_chars);
            if (show_fraction) {
                out += text;
            } else {
                out += blank;
                out.append(model::scalar_count(text), ' ');
            }
            blank.clear();
            continue;
        }
        if (in_fraction) continue;
        std::string piece;
        if (item.kind == Item::Kind::Digit) {
            if (i < layout.whole_end) piece = drop_whole ? std::string() : whole_out[whole_index++];
            else piece = std::string(1, item.placeholder == '0' ? '0' : ' ');
        } else if (item.kind == Item::Kind::Literal) {
            if (between && drop_whole && !item.quoted && item.text.find_first_not_of(' ') == std::string::npos)
                continue;
            piece = item.text;
        } else if (item.kind == Item::Kind::Slash) {
            piece = "/";
        }
        if (between && !show_fraction)
            blank.append(model::scalar_count(piece), ' ');
        else
            out += piece;
    }
    return out;
}

} // namespace

std::optional<std::string> number_section(double x, std::string_view section, bool signed_x) {
    std::vector<Item> items = items_of(section);
    std::vector<char> int_ph, frac_ph;
    bool after_point = false, percent = false;
    for (const Item &item : items) {
        if (item.kind == Item::Kind::Point) after_point = true;
        if (item.kind == Item::Kind::Digit) (after_point ? frac_ph : int_ph).push_back(item.placeholder);
        if (item.kind == Item::Kind::Literal && item.text.find('%') != std::string::npos) percent = true;
    }
    if (std::any_of(items.begin(), items.end(), [](const Item &i) { return i.kind == Item::Kind::General; }))
        return general_section(x, items);
    if (int_ph.empty() && frac_ph.empty()) return std::nullopt;
    // Codes that group or scale by thousands round exact ties up, as the grouped display does;
    // the others round them to the even neighbour.
    const bool half_up =
        std::any_of(items.begin(), items.end(), [](const Item &i) { return i.kind == Item::Kind::Comma; });
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].kind == Item::Kind::Exponent && i > 0 &&
            std::any_of(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(i),
                        [](const Item &d) { return d.kind == Item::Kind::Digit; }))
            return exponent_section(x, items, signed_x, half_up);
    if (auto layout = fraction_layout(items)) return fraction_section(x, items, *layout, signed_x, percent);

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
    if (half_up && decimals <= 17 && std::isfinite(v)) {
        // The grouped display's rounding: half up on the scaled value. From 2^52 on every double
        // is a whole number already, and adding 0.5 there would itself round.
        const double unit = std::pow(10.0, static_cast<double>(decimals));
        if (v * unit < 4503599627370496.0) v = std::floor(v * unit + 0.5) / unit;
    }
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
        case Item::Kind::Slash:
            out += '/';
            break;
        case Item::Kind::Exponent: // an "E+" without a mantissa before it is shown as written
            out += item.text;
            break;
        case Item::Kind::Comma:
        case Item::Kind::General:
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
