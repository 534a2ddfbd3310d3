/*
 * Turns editor-level arguments into complete PlenkoAction records. String views are copied into
 * owned strings, optional number formats become spec texts through spec_text, and records that
 * create a chart, comment, reply or sheet take a new identity from new_uuid when they are built.
 * The builders keep no state and may be called in any order.
 */
#include "src/actions/constructors.hpp"

#include "src/actions/uuid.hpp"

namespace plenko::actions {

namespace {

// An absent format stays absent, so the write carries no `fmt` and is serialized as null, instead
// of a spec text for some default format.
std::optional<std::string> spec_text(const std::optional<model::NumberFormat> &format) {
    if (!format) return std::nullopt;
    return model::format_spec_text(*format);
}

} // namespace

// The braced initializer follows SetCell's member order (sheet, sheet_id, col, row, raw, fmt, as
// its JSON table lists them). col and row have the same type, so swapping them here would still
// compile and send the write to the transposed cell.
PlenkoAction set_cell_action(Index sheet, std::string_view sheet_id, std::uint32_t col, std::uint32_t row,
                             std::string_view input, const std::optional<model::NumberFormat> &format) {
    return SetCell{sheet, std::string(sheet_id), col, row, std::string(input), spec_text(format)};
}

// Each element's CellCoord is split into col and row and its input copied, so the action no longer
// refers to the caller's span. An empty span gives an action with no cells, which is left for
// validation to judge.
PlenkoAction set_cells_action(Index sheet, std::string_view sheet_id, std::span<const TypedCellWrite> cells) {
    SetCells action{sheet, std::string(sheet_id), {}};
    action.cells.reserve(cells.size());
    for (const auto &c : cells)
        action.cells.push_back({c.coord.col, c.coord.row, c.input, spec_text(c.format)});
    return action;
}

PlenkoAction set_formats_action(Index sheet, std::string_view sheet_id,
                                std::span<const std::pair<model::CellCoord, model::NumberFormat>> cells) {
    SetFormats action{sheet, std::string(sheet_id), {}};
    action.cells.reserve(cells.size());
    for (const auto &[coord, format] : cells)
        action.cells.push_back({coord.col, coord.row, model::format_spec_text(format)});
    return action;
}

// The kind text depends only on `line`: true gives "line" and false gives "column". The corners go
// through unsorted, so a range given as (5,5)-(1,1) reaches validation unchanged.
PlenkoAction new_chart_action(Index sheet, std::string_view sheet_id, std::string_view title, bool line,
                              std::uint32_t c0, std::uint32_t r0, std::uint32_t c1, std::uint32_t r1) {
    return PutChart{
        sheet, std::string(sheet_id), new_uuid(), std::string(title), line ? "line" : "column", c0, r0, c1,
        r1};
}

PlenkoAction new_comment_action(Index sheet, std::string_view sheet_id, std::uint32_t c0, std::uint32_t r0,
                                std::uint32_t c1, std::uint32_t r1, std::string_view author,
                                std::string_view body) {
    return PutComment{sheet, std::string(sheet_id), new_uuid(),       c0, r0, c1,
                      r1,    std::string(author),   std::string(body)};
}

PlenkoAction reply_comment_action(Index sheet, std::string_view sheet_id, std::string_view comment_id,
                                  std::string_view author, std::string_view body) {
    return ReplyComment{sheet,      std::string(sheet_id), std::string(comment_id),
                        new_uuid(), std::string(author),   std::string(body)};
}

PlenkoAction edit_comment_action(Index sheet, std::string_view sheet_id, std::string_view comment_id,
                                 std::string_view body) {
    return EditComment{sheet, std::string(sheet_id), std::string(comment_id), std::string(body)};
}

PlenkoAction rename_sheet_action(Index sheet, std::string_view sheet_id, std::string_view name) {
    return RenameSheet{sheet, std::string(sheet_id), std::string(name)};
}

// The copy's identity is fixed here and travels in the payload as new_sheet_id, so applying the
// same encoded action again names the copy the same way.
PlenkoAction duplicate_sheet_action(Index sheet, std::string_view sheet_id) {
    return DuplicateSheet{sheet, std::string(sheet_id), new_uuid()};
}

PlenkoAction add_sheet_action(std::string_view name) {
    return AddSheet{std::string(name), new_uuid()};
}

PlenkoAction insert_sheet_action(Index at, const std::optional<std::string> &before_sheet_id,
                                 const std::optional<std::string> &after_sheet_id, std::string_view name) {
    return InsertSheet{at, before_sheet_id, after_sheet_id, std::string(name), new_uuid()};
}

// encode_workbook_action falls back to this value when serialization fails.
orvu_actions::action::EncodedAction empty_encoded_action() {
    return {"plenko.action", "{}"};
}

} // namespace plenko::actions
