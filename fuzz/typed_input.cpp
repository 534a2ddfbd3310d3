// Typed input over arbitrary bytes: a numeric reading must be finite and its stored text must
// read back as the same number; its display under the detected format must not fail. The first
// eight bytes, as a double, also go through every display format.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "src/model/cell_display.hpp"
#include "src/model/civil_calendar.hpp"
#include "src/model/number.hpp"
#include "src/model/typed_input.hpp"

using namespace plenko::model;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    for (Currency c : {Currency::USD, Currency::CAD, Currency::CNY}) {
        TypedInput typed = parse_typed_input(text, c);
        FormatKind k = typed.format.kind;
        if (k == FormatKind::General || k == FormatKind::Text || k == FormatKind::Boolean) continue;
        auto x = parse_decimal(typed.value_text, false);
        if (!x || !std::isfinite(*x) || number_input_text(*x) != typed.value_text) std::abort();
        (void)format_cell_display(*x, typed.format);
    }
    if (size >= sizeof(double)) {
        double x;
        std::memcpy(&x, data, sizeof x);
        for (const NumberFormat &f :
             {NumberFormat::general(), NumberFormat::number(), NumberFormat::percent(),
              NumberFormat::boolean(), NumberFormat::of_currency(Currency::EUR),
              NumberFormat::of_currency(Currency::JPY), NumberFormat::date(DateStyle::Long),
              NumberFormat::time(TimeClock::H12)})
            (void)format_cell_display(x, f);
        (void)weekday_of_serial(x);
        std::int64_t i;
        std::memcpy(&i, data, sizeof i);
        (void)days_from_civil(i, i, i);
        (void)civil_from_days(i);
        if (parse_decimal(number_input_text(x), true) != x && !std::isnan(x)) std::abort();
    }
    return 0;
}
