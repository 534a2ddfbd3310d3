#pragma once
// Bringing the view model up to date with the document, keyed by its heads, and the one way the
// active sheet changes.

#include <cstddef>
#include <optional>

#include "platform/crdt/document.hpp"
#include "src/app/plenko_app.hpp"
#include "src/app/sheet_eval.hpp"
#include "src/doc/doc_settings.hpp"
#include "src/model/number_format.hpp"

namespace plenko::app {

// Rebuilds the workbook level when the heads changed and the active sheet when the heads or the
// sheet changed; a frame without change costs one heads comparison.
void refresh_from_document(PlenkoApp &app, crdt::Document &doc);

// Goes on bringing the search catalog in line with the sheet records, for one frame's share of
// time; nothing when it is in line.
void continue_search_fill(PlenkoApp &app);

// Ends and commits an edit in progress, makes the sheet active with the cursor on A1.
void activate_sheet(PlenkoApp &app, crdt::Document &doc, std::size_t index);

doc::EffectiveSettings effective_settings(const PlenkoApp &app);
model::Currency effective_currency(const PlenkoApp &app);
// The display format of the cursor's cell; General without a cache or format.
model::NumberFormat active_cell_format(const PlenkoApp &app);

// One sheet for search and the resource tree; none when the sheet has no identity. `evaluated`,
// when given, receives the sheet's evaluation so that the caller need not evaluate it again.
std::optional<SheetRecord> sheet_search_record(crdt::Document &doc, model::Currency currency,
                                               std::size_t index,
                                               std::optional<EvaluatedSheet> *evaluated = nullptr);

} // namespace plenko::app
