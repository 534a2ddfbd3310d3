/*
 * Builds documents with fixed actor ids and walks root, the wb map, the sheets list and a sheet by
 * index, dereferencing each step, so callers need a document whose workbook shape is intact.
 */
#pragma once
// Shared helpers of the workbook document tests: deterministic actors and direct document access.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/crdt/document.hpp"
#include "src/doc/values.hpp"

namespace plenko::doc::testing {

inline crdt::Document doc_with_actor(std::uint8_t a) {
    // All 16 bytes equal the argument, so actor 1 sorts below actor 2 in merges.
    std::vector<std::uint8_t> actor(16, a);
    return std::move(*crdt::Document::with_actor(actor));
}

inline crdt::Document fork_with_actor(crdt::Document &doc, std::uint8_t a) {
    std::vector<std::uint8_t> actor(16, a);
    return std::move(*doc.fork_with_actor(actor));
}

inline crdt::ObjId wb_of(const crdt::Document &doc) {
    return *map_at(doc, crdt::ObjId::root(), "wb");
}
inline crdt::ObjId sheets_of(const crdt::Document &doc) {
    return *list_at(doc, wb_of(doc), "sheets");
}
inline crdt::ObjId sheet_of(const crdt::Document &doc, std::size_t i) {
    return *map_at(doc, sheets_of(doc), i);
}

// ASSERT_TRUE here fails the test but returns only from this helper; the caller carries on.
inline void put(crdt::Document &doc, const crdt::ObjId &map, std::string_view key, crdt::Scalar v) {
    ASSERT_TRUE(doc.put(map, key, std::move(v)).has_value());
}

} // namespace plenko::doc::testing
