// Loads arbitrary bytes as a CRDT document. Whatever loads must read, save and load again.
// The first byte chooses how the rest is used: as a whole file, or as the body of a document or
// change chunk whose header (and checksum) the target writes, so that mutations get past the
// checksum into the codecs.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/crdt/chunk.hpp"
#include "platform/crdt/document.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::span<const std::uint8_t> rest(data + 1, size - 1);
    crdt::Bytes file;
    switch (data[0] % 3) {
    case 1: file = crdt::detail::make_chunk(crdt::detail::ChunkType::Document, rest); break;
    case 2: file = crdt::detail::make_chunk(crdt::detail::ChunkType::Change, rest); break;
    default: file.assign(rest.begin(), rest.end()); break;
    }
    auto doc = crdt::Document::load(file);
    if (!doc) return 0;
    auto heads = doc->heads();
    if (auto keys = doc->keys(crdt::ObjId::root())) {
        for (const auto& k : *keys) {
            auto all = doc->get_all(crdt::ObjId::root(), k);
            if (!all) __builtin_trap();
            for (const auto& v : *all)
                if (auto* o = v.object()) {
                    (void)doc->length(o->id);
                    (void)doc->text(o->id);
                    (void)doc->get(o->id, std::size_t{0});
                }
        }
    }
    auto bytes = doc->save();
    auto again = crdt::Document::load(bytes);
    if (!again || again->heads() != heads) __builtin_trap();
    return 0;
}
