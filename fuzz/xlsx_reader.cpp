// Feeds the XLSX reader arbitrary archives (odd first byte) and well-formed packages whose
// worksheet, shared strings and styles parts are arbitrary (even first byte), so the XML side is
// reached as often as the archive side.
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
        (void)plenko::interchange::read_xlsx(std::string(rest));
        return 0;
    }
    // Parts separated by NUL bytes: sheet data, shared strings, styles.
    std::string parts[3];
    std::size_t k = 0;
    for (char c : rest) {
        if (c == '\0' && k < 2)
            ++k;
        else
            parts[k].push_back(c);
    }
    auto bytes = plenko::interchange::testing::make_xlsx(
        {{"Sheet1", parts[0]}, {"Sheet2", "<row><c><v>1</v></c></row>"}},
        parts[1].empty() ? "<si><t>x</t></si>" : parts[1], parts[2]);
    (void)plenko::interchange::read_xlsx(std::move(bytes));
    return 0;
}
