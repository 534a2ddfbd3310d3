#pragma once
// Applying actions: the one place where a PlenkoAction changes the workbook.
//
// apply_action validates the whole action first (validation.hpp) and writes only when every
// check passed. After validation three refusals remain possible, each found before the first
// write: "sheet target no longer exists", "sheet insertion anchor no longer matches" and
// "comment thread no longer exists"; a row or column insert adds "the edit would push cells past
// the edge of the sheet". Texts are written as the payload gives them (never trimmed), and formats
// are stored as their validated spec texts.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/crdt/document.hpp"
#include "src/actions/action.hpp"
#include "src/actions/validation.hpp"

namespace plenko::actions {

// Success, or ActionError::Refused with the reason; a refusal has written nothing.
Checked apply_action(const PlenkoAction &action, crdt::Document &doc);

// The position of the first sheet with this identity.
std::expected<std::size_t, orvu_actions::action::ActionError> resolve_sheet(const crdt::Document &doc,
                                                                            std::string_view sheet_id);

// Where a sheet placed between the anchors goes, as a position in the sheet list without the
// moving sheet (which is what moving a sheet expects).
std::expected<std::size_t, orvu_actions::action::ActionError>
insertion_index(const crdt::Document &doc, const std::optional<std::string> &before,
                const std::optional<std::string> &after, const std::optional<std::string_view> &moving);

// Each write in order: its raw text, then its format when it has one.
void write_cell_batch(crdt::Document &doc, std::size_t sheet, std::span<const CellWrite> cells);

} // namespace plenko::actions
