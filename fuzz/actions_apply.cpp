// Decodes arbitrary payloads as the action system does and applies them to a small workbook:
// nothing may crash, a refusal must leave the document's heads as they were, and every action
// that is accepted must have a JSON form (the writer cannot fail on what validation accepts).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/actions/dispatch.hpp"
#include "src/actions/encoding.hpp"
#include "src/doc/annotations.hpp"
#include "src/doc/cells.hpp"
#include "src/doc/sheet_ops.hpp"

namespace {

// Sheets with the identities ...0a, ...0b and ...0c, cells near the edges, a chart and a comment.
crdt::Document workbook() {
    namespace doc = plenko::doc;
    crdt::Document d;
    for (const char *id : {"00000000-0000-4000-8000-00000000000a", "00000000-0000-4000-8000-00000000000b",
                           "00000000-0000-4000-8000-00000000000c"})
        doc::append_sheet(d, "S", id);
    doc::write_cell_raw(d, 0, 0, 0, "=B2+SUM(A1:C3)");
    doc::write_cell_raw(d, 0, 2, 5, "x");
    doc::write_cell_format_text(d, 0, 2, 5, "percent");
    doc::write_cell_raw(d, 0, 16383, 1048575, "corner");
    doc::write_cell_raw(d, 1, 3, 2000000, "outside");
    doc::write_chart(d, 0, {"00000000-0000-4000-8000-0000000000c1", "T", doc::ChartKind::Line, 0, 0, 2, 5});
    doc::write_comment(d, 0, {"00000000-0000-4000-8000-0000000000d1", "a", "b", {}, 1, 1, 2, 2, false});
    d.commit();
    return d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view payload(reinterpret_cast<const char *>(data), size);
    auto handler = plenko::actions::decode_action_payload(plenko::actions::ACTION_TYPE_ID, payload);
    if (!handler) return 0;
    crdt::Document d = workbook();
    const auto before = d.heads();
    auto applied = (*handler)->apply(d);
    if (!applied) {
        if (d.heads() != before) std::abort();
        return 0;
    }
    const auto &action = static_cast<const plenko::actions::PlenkoActionHandler &>(**handler).action();
    if (!plenko::actions::encode_typed_action(plenko::actions::ACTION_TYPE_ID, action)) std::abort();
    return 0;
}
