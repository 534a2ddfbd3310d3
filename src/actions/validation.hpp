#pragma once
// Whole-action validation: every PlenkoAction is checked against the live document before any
// of it is written.
//
// The first failing check decides and is reported as ActionError::Refused with one fixed
// lower-case message; later checks do not run. The checks only read the document: they never
// create the workbook root, the sheet list or anything else, so a refusal leaves the document
// (and its heads) exactly as it was. Position fields of the payloads (`sheet`, `idx`, `from`,
// `to`, `at` of InsertSheet) are never read: sheets are found by identity only.
//
// Every text that validation accepts is well-formed UTF-8, so every accepted action can also be
// written as JSON and stored in the document.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crdt/document.hpp"
#include "platform/orvu_actions/action.hpp"
#include "src/actions/action.hpp"

namespace plenko::actions {

using Checked = std::expected<void, orvu_actions::action::ActionError>;

// Limits, all inclusive bounds of what is accepted.
inline constexpr std::uint32_t MAX_IMPORT_SHEETS = 64;
inline constexpr std::uint64_t MAX_IMPORT_CELLS = 65536;
inline constexpr std::uint64_t MAX_IMPORT_BYTES = 8u * 1024 * 1024;
inline constexpr std::size_t MAX_CELL_INPUT_BYTES = 32768;
inline constexpr std::size_t MAX_BATCH_WRITES = 16384;
inline constexpr std::size_t MAX_SHEET_NAME_CHARS = 100;
inline constexpr std::size_t MAX_TEXT_PAYLOAD_BYTES = 4096;
inline constexpr std::uint32_t TAB_COLOR_COUNT = 6;

// The refusal carrying `message`.
orvu_actions::action::ActionError validation_error(std::string_view message);

// ---- rules on values ----

// U+0000..U+001F and U+007F..U+009F (tab, line feed and carriage return included). Ill-formed
// bytes are no control characters here.
bool has_control_char(std::string_view text);
// Well-formed UTF-8, not blank once trimmed, at most 100 characters untrimmed, no control
// character. The name is stored untrimmed.
bool valid_sheet_name(std::string_view text);
// Comment authors, comment and reply bodies: well-formed UTF-8, at most 4096 bytes untrimmed, not
// blank once trimmed, no control character (so never a line break).
bool valid_text_payload(std::string_view text);
// Both corners inside the grid and given in order (c0 <= c1, r0 <= r1); never normalised.
bool range_in_grid(std::uint32_t c0, std::uint32_t r0, std::uint32_t c1, std::uint32_t r1);
// The text is a canonical format spec: parsing it (USD default) and writing it back gives it.
bool valid_format_spec(std::string_view text);

// ---- checks against the document (read only) ----

// The identities of the document's sheets in list order, leaving out sheets without one and every
// sheet whose identity equals `moving`: the list insertion anchors are looked up in.
std::vector<std::string> anchor_list(const crdt::Document &doc,
                                     const std::optional<std::string_view> &moving);

Checked check_sheet_target(const crdt::Document &doc, std::string_view sheet_id);
Checked check_new_sheet_identity(const crdt::Document &doc, std::string_view new_id);
// `after` names the sheet that will stand just before the placed sheet, `before` the one just
// after it; `moving` is left out of the list the anchors are looked up in.
Checked check_insertion_anchor(const crdt::Document &doc, const std::optional<std::string> &before,
                               const std::optional<std::string> &after,
                               const std::optional<std::string_view> &moving);
// SetCell and SetFormat (the latter with an empty raw text).
Checked check_cell_write(const crdt::Document &doc, std::string_view sheet_id, std::string_view raw,
                         std::uint32_t col, std::uint32_t row, const std::optional<std::string> &fmt);

// The whole action, in the order of its variant's checks.
Checked validate_action(const PlenkoAction &action, const crdt::Document &doc);

} // namespace plenko::actions
