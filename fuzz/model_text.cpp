// Exercises the A1 and format-spec readers with arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "src/model/cell_coord.hpp"
#include "src/model/number.hpp"
#include "src/model/number_format.hpp"
#include "src/model/text.hpp"

// Each reader gets the same arbitrary bytes, which need not be valid UTF-8 or NUL-terminated,
// since only the view's size bounds them.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // format_a1 runs only on a coordinate that parse_a1 accepted, so it is exercised on exactly
    // the values the reader can produce.
    if (auto c = plenko::model::parse_a1(text)) (void)plenko::model::format_a1(*c);
    (void)plenko::model::parse_format_spec_usd(text);
    (void)plenko::model::parse_decimal(text, true);
    (void)plenko::model::trim_white_space(text);
    (void)plenko::model::sanitize_utf8(text);
    return 0;
}
