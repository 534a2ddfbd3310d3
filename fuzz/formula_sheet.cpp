// A small sheet of arbitrary cell texts (one per line, cells A1, A2, ... with the last lines
// doubling as B1, B2, ...) evaluated, its formats inferred, its references rewritten and spanned.
// Checks that nothing crashes or grows without bound, and the invariants the rewriters promise.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "src/formula/eval.hpp"
#include "src/formula/format_inference.hpp"
#include "src/formula/reference_rewrite.hpp"
#include "src/formula/reference_spans.hpp"
#include "src/formula/text_format_code.hpp"
#include "src/model/text.hpp"

using namespace plenko::formula;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size > 4096) return 0;
    std::string_view input(reinterpret_cast<const char *>(data), size);
    CellMap cells;
    FormatMap formats;
    std::uint32_t row = 0;
    for (std::size_t start = 0; start <= input.size() && row < 8; ++row) {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos) end = input.size();
        std::string raw = plenko::model::sanitize_utf8(input.substr(start, end - start));
        start = end + 1;

        std::size_t chars = plenko::model::scalar_count(raw);
        auto spans = tokenize_formula_refs(raw);
        if (reference_colour_slots(spans).size() != spans.size()) std::abort();
        for (const RefSpan &s : spans)
            if (s.start >= s.end || s.end > chars || s.c1 > s.c2 || s.r1 > s.r2) std::abort();
        if (shift_formula_refs(raw, 0, 0) != raw) std::abort();
        for (auto edit : {RowColEdit::InsertRow, RowColEdit::DeleteRow, RowColEdit::InsertColumn,
                          RowColEdit::DeleteColumn}) {
            std::string rewritten = rewrite_formula_refs(raw, edit, row);
            if (!raw.starts_with('=') && rewritten != raw) std::abort();
        }
        (void)shift_formula_refs(raw, static_cast<std::int64_t>(row) - 3, -static_cast<std::int64_t>(row));
        (void)text_format_code(static_cast<double>(row) * 1234.5678 - 2000, raw);

        cells[{row % 2, row / 2}] = raw;
        formats[{row % 2, row / 2 + 1}] =
            plenko::model::NumberFormat::of_currency(plenko::model::Currency::EUR);
    }
    for (const auto &[at, raw] : cells)
        if (raw.starts_with('=')) (void)infer_formula_format(std::string_view(raw).substr(1), formats);
    (void)evaluate_sheet(cells);
    return 0;
}
