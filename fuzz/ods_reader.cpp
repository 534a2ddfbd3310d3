// Feeds the ODS reader arbitrary archives (odd first byte) and packages whose spreadsheet body
// and automatic styles are arbitrary (even first byte).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "src/interchange/workbook_import.hpp"
#include "tests/interchange/zip_test_util.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view rest(reinterpret_cast<const char *>(data) + 1, size - 1);
    if (data[0] & 1) {
        (void)plenko::interchange::read_ods(std::string(rest));
        return 0;
    }
    auto nul = rest.find('\0');
    std::string body(rest.substr(0, nul));
    std::string styles(nul == std::string_view::npos ? std::string_view{} : rest.substr(nul + 1));
    (void)plenko::interchange::read_ods(plenko::interchange::testing::make_ods(body, styles));
    return 0;
}
