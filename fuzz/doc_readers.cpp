// Workbook documents of any shape through every reader and writer of the workbook schema: either
// the bytes loaded as a saved document, or the bytes as the choices that build a hostile one
// (wrong kinds at every path, concurrent values). Nothing may crash, and the promises checked by
// hostile::exercise (non-creating reads leave the heads alone, counts agree, views hold only
// content) must hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <span>

#include "tests/doc/hostile_doc.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0 || size > 8192) return 0;
    std::span<const std::uint8_t> bytes(data + 1, size - 1);
    if (data[0] & 1) {
        auto doc = crdt::Document::load(bytes);
        if (doc && !plenko::doc::hostile::exercise(*doc).empty()) std::abort();
        return 0;
    }
    std::size_t pos = 0;
    plenko::doc::hostile::Choose choose = [&](std::uint32_t bound) -> std::uint32_t {
        if (bound == 0) return 0;
        std::uint32_t v = pos < bytes.size() ? bytes[pos] : 0;
        if (pos < bytes.size() && bound > 256 && pos + 1 < bytes.size()) v = v << 8 | bytes[++pos];
        ++pos;
        return v % bound;
    };
    crdt::Document doc =
        plenko::doc::hostile::build(choose, static_cast<int>(std::min<std::size_t>(bytes.size() / 3, 64)));
    if (!plenko::doc::hostile::exercise(doc).empty()) std::abort();
    return 0;
}
