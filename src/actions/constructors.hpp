#pragma once
// Builders for the actions that need fresh identities or formats turned into spec texts. Each
// returns a complete action and cannot fail; text arguments are copied. Every identity they
// create is a fresh random version-4 UUID.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "platform/orvu_actions/action.hpp"
#include "src/actions/action.hpp"
#include "src/model/cell_coord.hpp"
#include "src/model/number_format.hpp"

namespace plenko::actions {

PlenkoAction set_cell_action(Index sheet, std::string_view sheet_id, std::uint32_t col, std::uint32_t row,
                             std::string_view input, const std::optional<model::NumberFormat> &format);

// One CellWrite per element, in order; an element without a format leaves `fmt` absent.
PlenkoAction set_cells_action(Index sheet, std::string_view sheet_id, std::span<const TypedCellWrite> cells);

// `fmt` is always written, "general" included.
PlenkoAction set_formats_action(Index sheet, std::string_view sheet_id,
                                std::span<const std::pair<model::CellCoord, model::NumberFormat>> cells);

PlenkoAction new_chart_action(Index sheet, std::string_view sheet_id, std::string_view title, bool line,
                              std::uint32_t c0, std::uint32_t r0, std::uint32_t c1, std::uint32_t r1);

PlenkoAction new_comment_action(Index sheet, std::string_view sheet_id, std::uint32_t c0, std::uint32_t r0,
                                std::uint32_t c1, std::uint32_t r1, std::string_view author,
                                std::string_view body);

PlenkoAction reply_comment_action(Index sheet, std::string_view sheet_id, std::string_view comment_id,
                                  std::string_view author, std::string_view body);

PlenkoAction edit_comment_action(Index sheet, std::string_view sheet_id, std::string_view comment_id,
                                 std::string_view body);

PlenkoAction rename_sheet_action(Index sheet, std::string_view sheet_id, std::string_view name);

PlenkoAction duplicate_sheet_action(Index sheet, std::string_view sheet_id);

PlenkoAction add_sheet_action(std::string_view name);

PlenkoAction insert_sheet_action(Index at, const std::optional<std::string> &before_sheet_id,
                                 const std::optional<std::string> &after_sheet_id, std::string_view name);

// The placeholder carried where an action could not be encoded: type id "plenko.action",
// payload "{}" (which no decoder accepts).
orvu_actions::action::EncodedAction empty_encoded_action();

} // namespace plenko::actions
