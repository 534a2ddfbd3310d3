#pragma once
// Whether two saved documents are one workbook's history: both grew from the same workbook map, so
// merging them joins their sheets and cells. Documents of another history (a workbook started
// afresh elsewhere) would set two workbooks side by side, one of them hidden, when merged.

#include "platform/crdt/document.hpp"

namespace plenko::persist {

// A document that holds no workbook yet shares every history.
bool same_history(const crdt::Document &ours, const crdt::Document &other);

} // namespace plenko::persist
