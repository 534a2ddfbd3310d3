#pragma once
// Charts' source ranges and comments' anchors follow row and column inserts and deletes.
//
// Each call reads the sheet's charts and comments, processes every chart and then every comment
// (by id), and writes each back (replies included) or deletes it. On a deleted line a chart with a
// corner there is deleted; a comment with one corner there collapses onto its other corner and is
// deleted only when both corners are there. Corners are computed in 64 bits: an inserted line
// never wraps a corner past 4294967295, it stays there.

#include <cstddef>
#include <cstdint>

#include "platform/crdt/document.hpp"

namespace plenko::doc {

// A row was inserted at row index k (existing rows k.. move down by one).
void shift_annotations_row_insert(crdt::Document &doc, std::size_t sheet, std::uint32_t k);
// Row k was deleted.
void shift_annotations_row_delete(crdt::Document &doc, std::size_t sheet, std::uint32_t k);
void shift_annotations_column_insert(crdt::Document &doc, std::size_t sheet, std::uint32_t k);
void shift_annotations_column_delete(crdt::Document &doc, std::size_t sheet, std::uint32_t k);

} // namespace plenko::doc
