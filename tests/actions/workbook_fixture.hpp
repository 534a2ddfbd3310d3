#pragma once
// A small workbook for the action tests: sheets A, B and C with fixed identities, and readers of
// what the actions wrote.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/crdt/document.hpp"
#include "src/actions/action.hpp"
#include "src/actions/apply.hpp"
#include "src/doc/cells.hpp"
#include "src/doc/sheet_ops.hpp"
#include "src/doc/workbook.hpp"

namespace plenko::actions::testing {

inline const std::string ID_A = "00000000-0000-4000-8000-00000000000a";
inline const std::string ID_B = "00000000-0000-4000-8000-00000000000b";
inline const std::string ID_C = "00000000-0000-4000-8000-00000000000c";
inline const std::string ID_NEW = "0f8fad5b-d9cb-469f-a165-70867728950e";
inline const std::string ID_OTHER = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

inline crdt::Document doc_with_actor(std::uint8_t a) {
    std::vector<std::uint8_t> actor(16, a);
    return std::move(*crdt::Document::with_actor(actor));
}

// Sheets "A", "B", "C" in this order, with identities ID_A, ID_B, ID_C.
inline crdt::Document three_sheets() {
    crdt::Document doc = doc_with_actor(1);
    doc::append_sheet(doc, "A", ID_A);
    doc::append_sheet(doc, "B", ID_B);
    doc::append_sheet(doc, "C", ID_C);
    doc.commit();
    return doc;
}

inline std::vector<std::string> sheet_ids(const crdt::Document &doc) {
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < doc::peek_sheet_count(doc); ++i)
        ids.push_back(doc::sheet_identity(doc, i).value_or("?"));
    return ids;
}

inline doc::SheetView view_of(crdt::Document &doc, std::size_t sheet) {
    return doc::read_sheet(doc, sheet, model::Currency::USD);
}

// Applies and expects success.
inline void apply_ok(crdt::Document &doc, const PlenkoAction &action) {
    auto result = apply_action(action, doc);
    ASSERT_TRUE(result.has_value()) << result.error().display();
}

} // namespace plenko::actions::testing
