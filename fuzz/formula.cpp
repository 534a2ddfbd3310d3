// Formula text from anywhere (typed, pasted, imported): each line of the input is the raw text
// of one cell of a 3 x 3 sheet (A1, B1, C1, A2, ...), and the sheet is evaluated. Evaluation must
// give every cell exactly one value and never crash, whatever the references, loops, nesting or
// texts. Each line is also parsed on its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/formula/eval.hpp"
#include "src/formula/parser.hpp"

using namespace plenko::formula;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    CellMap cells;
    std::uint32_t index = 0;
    while (index < 9) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty()) {
            cells[{index % 3, index / 3}] = std::string(line);
            if (line.front() == '=') (void)parse_formula(line.substr(1));
        }
        ++index;
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    ValueMap values = evaluate_sheet(cells);
    if (values.size() != cells.size()) std::abort();
    for (const auto &[coord, value] : values)
        (void)value_to_text(value);
    return 0;
}
