// Feeds arbitrary bytes to the CSV reader and writes back what it accepted; the written text
// must read back to the same cells.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/interchange/csv.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    auto grid = plenko::interchange::parse_csv(text, "F");
    if (!grid) return 0;
    auto again = plenko::interchange::parse_csv(plenko::interchange::write_csv(*grid), "F");
    if (!again || again->cells().size() != grid->cells().size()) std::abort();
    for (std::size_t i = 0; i < grid->cells().size(); ++i)
        if (!(again->cells()[i] == grid->cells()[i])) std::abort();
    return 0;
}
