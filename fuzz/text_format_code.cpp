// TEXT format codes built from pieces: after the first eight bytes (the number, as its bits, or
// one of a few chosen values), each pair of bytes appends a piece of code (a placeholder, a point,
// an exponent, a fraction slash, a bracketed elapsed unit, General, @, a quote, a section break, a
// date letter, or the byte itself) repeated up to a few thousand times, so codes get long and odd
// as formulas can make them. Rendering must never throw or crash, and its text stays bounded by
// the code's length.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "src/formula/text_format_code.hpp"

namespace {

constexpr std::array<std::string_view, 32> kPieces = {
    "0",    "#",       "?", ".", ",", "E+", "E-", "e+", "/", " ",     "%", "\"", "\\", ";",  "[h]",   "[mm]",
    "[ss]", "General", "@", "y", "d", "m",  "h",  "s",  ":", "am/pm", "$", "[",  "]",  "0.", "ss.00", "8"};

constexpr std::array<double, 12> kValues = {0.0,     -0.0,   1.5,    -2.5, 45351.75,   1e300,
                                            -1e-300, 5e-324, 0.1234, 9.96, 1e15 + 0.5, 86399.99999};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 8) return 0;
    double x;
    std::memcpy(&x, data, sizeof x);
    if (data[0] < kValues.size() * 4) x = kValues[data[0] % kValues.size()];
    std::string code;
    for (std::size_t i = 8; i + 1 < size && code.size() < 65536; i += 2) {
        const std::uint8_t op = data[i], count = data[i + 1];
        const std::size_t times = count < 200 ? count % 8 + 1 : static_cast<std::size_t>(count - 199) * 100;
        const std::string piece =
            op < 128 ? std::string(kPieces[op % kPieces.size()]) : std::string(1, static_cast<char>(op));
        for (std::size_t t = 0; t < times; ++t)
            code += piece;
    }
    const std::optional<std::string> shown = plenko::formula::text_format_code(x, code);
    // Each piece of code shows at most one number (a few hundred characters) or a run of
    // decimals, which the renderer caps.
    if (shown && shown->size() > 400 * (code.size() + 1) + 70000) std::abort();
    return 0;
}
