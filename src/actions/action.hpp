/*
 * Defines the closed set of workbook actions and application operations as std::variant
 * alternatives of plain structs, each with defaulted equality so values compare member by member.
 * A variant's index() selects its name in ACTION_NAMES or OPERATION_NAMES. The alternative order
 * of each variant and the order of its name array must therefore stay aligned. CellWrite,
 * FormatWrite and ImportedSheet are payload records shared by the batch and import actions.
 * TypedCellWrite stands apart: it holds a model format rather than text and has no equality
 * operator.
 */
#pragma once
// Workbook actions and operations.
//
// Every change of a workbook is one PlenkoAction: a plain value naming what is to change and
// carrying everything needed to check and perform it. PlenkoOperation is the smaller vocabulary
// of requests the application carries out itself and never writes to the document.
//
// Targets are found by identity (`sheet_id`, `chart_id`, `comment_id`); the position fields
// (`sheet`, `idx`, `at` of InsertSheet, `from`, `to`) only record what the user saw when the
// action was built. Variant and field order below is also the order of the JSON form.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "src/model/cell_coord.hpp"
#include "src/model/number_format.hpp"

namespace plenko::actions {

using Index = std::uint64_t;

// ---- payload records ----

// One cell write. An absent `fmt` leaves the cell's stored format untouched.
struct CellWrite {
    std::uint32_t col = 0;
    std::uint32_t row = 0;
    std::string raw;
    // An empty string is still present, so it does not count as leaving the stored format
    // untouched.
    std::optional<std::string> fmt;
    // Defaulted equality compares every member in declaration order, so two writes are equal only
    // when coordinates, text and format all match.
    friend bool operator==(const CellWrite &, const CellWrite &) = default;
};

struct FormatWrite {
    std::uint32_t col = 0;
    std::uint32_t row = 0;
    // Unlike CellWrite, the format is required here: a format write always carries one.
    std::string fmt;
    friend bool operator==(const FormatWrite &, const FormatWrite &) = default;
};

struct ImportedSheet {
    std::string name;
    // Each imported sheet carries its own id, which later actions use to find it.
    std::string sheet_id;
    std::vector<CellWrite> cells;
    friend bool operator==(const ImportedSheet &, const ImportedSheet &) = default;
};

// ---- actions ----

struct ImportSheets {
    std::vector<ImportedSheet> sheets;
    friend bool operator==(const ImportSheets &, const ImportSheets &) = default;
};
struct SetCell {
    Index sheet = 0;
    std::string sheet_id;
    std::uint32_t col = 0;
    std::uint32_t row = 0;
    std::string raw;
    std::optional<std::string> fmt;
    friend bool operator==(const SetCell &, const SetCell &) = default;
};
struct SetFormat {
    Index sheet = 0;
    std::string sheet_id;
    std::uint32_t col = 0;
    std::uint32_t row = 0;
    std::string fmt;
    friend bool operator==(const SetFormat &, const SetFormat &) = default;
};
struct SetCells {
    Index sheet = 0;
    std::string sheet_id;
    std::vector<CellWrite> cells;
    friend bool operator==(const SetCells &, const SetCells &) = default;
};
struct SetFormats {
    Index sheet = 0;
    std::string sheet_id;
    std::vector<FormatWrite> cells;
    friend bool operator==(const SetFormats &, const SetFormats &) = default;
};
struct AddSheet {
    std::string name;
    // The new sheet's id travels in the action itself, so performing it does not pick one.
    std::string new_sheet_id;
    friend bool operator==(const AddSheet &, const AddSheet &) = default;
};
struct InsertSheet {
    Index at = 0;
    // Both neighbours are optional, so an action may name either, both or neither.
    std::optional<std::string> before_sheet_id;
    std::optional<std::string> after_sheet_id;
    std::string name;
    std::string new_sheet_id;
    friend bool operator==(const InsertSheet &, const InsertSheet &) = default;
};
struct DeleteSheet {
    Index idx = 0;
    std::string sheet_id;
    friend bool operator==(const DeleteSheet &, const DeleteSheet &) = default;
};
struct RenameSheet {
    Index idx = 0;
    std::string sheet_id;
    std::string name;
    friend bool operator==(const RenameSheet &, const RenameSheet &) = default;
};
struct MoveSheet {
    Index from = 0;
    std::string sheet_id;
    Index to = 0;
    // As in InsertSheet, the destination is named by optional neighbour ids, with `to` only
    // recording the position seen.
    std::optional<std::string> before_sheet_id;
    std::optional<std::string> after_sheet_id;
    friend bool operator==(const MoveSheet &, const MoveSheet &) = default;
};
struct DuplicateSheet {
    Index idx = 0;
    std::string sheet_id;
    // sheet_id names the source sheet, and new_sheet_id is the id the copy receives.
    std::string new_sheet_id;
    friend bool operator==(const DuplicateSheet &, const DuplicateSheet &) = default;
};
// `color` is a tab-colour palette index; absent removes the colour.
struct SetSheetColor {
    Index idx = 0;
    std::string sheet_id;
    std::optional<std::uint32_t> color;
    friend bool operator==(const SetSheetColor &, const SetSheetColor &) = default;
};
struct InsertRow {
    Index sheet = 0;
    std::string sheet_id;
    // Zero-based: insert_row_from_text turns a typed row 1 into 0, and text it cannot read into
    // the largest uint32_t, which validation refuses.
    std::uint32_t at = 0;
    friend bool operator==(const InsertRow &, const InsertRow &) = default;
};
struct DeleteRow {
    Index sheet = 0;
    std::string sheet_id;
    // Same layout as InsertRow. The row at this position is the one removed.
    std::uint32_t at = 0;
    friend bool operator==(const DeleteRow &, const DeleteRow &) = default;
};
struct InsertColumn {
    Index sheet = 0;
    std::string sheet_id;
    std::uint32_t at = 0;
    friend bool operator==(const InsertColumn &, const InsertColumn &) = default;
};
struct DeleteColumn {
    Index sheet = 0;
    std::string sheet_id;
    std::uint32_t at = 0;
    friend bool operator==(const DeleteColumn &, const DeleteColumn &) = default;
};
// The workbook's overrides of the user's locale; each absent value removes that override.
struct SetDocSettings {
    std::optional<model::Currency> currency;
    std::optional<model::DateStyle> date_format;
    std::optional<model::TimeClock> time_format;
    friend bool operator==(const SetDocSettings &, const SetDocSettings &) = default;
};
struct PutChart {
    Index sheet = 0;
    std::string sheet_id;
    std::string chart_id;
    std::string title;
    std::string kind; // "line" or "column"
    // When built by parse_chart_editor_input, c0/r0 is the smaller and c1/r1 the larger corner of
    // each axis, whatever order the range was typed in.
    std::uint32_t c0 = 0;
    std::uint32_t r0 = 0;
    std::uint32_t c1 = 0;
    std::uint32_t r1 = 0;
    friend bool operator==(const PutChart &, const PutChart &) = default;
};
struct DeleteChart {
    Index sheet = 0;
    std::string sheet_id;
    std::string chart_id;
    friend bool operator==(const DeleteChart &, const DeleteChart &) = default;
};
struct PutComment {
    Index sheet = 0;
    std::string sheet_id;
    std::string comment_id;
    std::uint32_t c0 = 0;
    std::uint32_t r0 = 0;
    std::uint32_t c1 = 0;
    std::uint32_t r1 = 0;
    // reply_comment_spec always fills the author of a reply with "You", so the author is fixed by
    // the builder rather than typed.
    std::string author;
    std::string body;
    friend bool operator==(const PutComment &, const PutComment &) = default;
};
struct ReplyComment {
    Index sheet = 0;
    std::string sheet_id;
    std::string comment_id;
    // The reply gets an id of its own, next to the comment_id of the thread it answers.
    std::string reply_id;
    std::string author;
    std::string body;
    friend bool operator==(const ReplyComment &, const ReplyComment &) = default;
};
struct EditComment {
    Index sheet = 0;
    std::string sheet_id;
    std::string comment_id;
    std::string body;
    friend bool operator==(const EditComment &, const EditComment &) = default;
};
struct DeleteComment {
    Index sheet = 0;
    std::string sheet_id;
    std::string comment_id;
    friend bool operator==(const DeleteComment &, const DeleteComment &) = default;
};
struct SetCommentResolved {
    Index sheet = 0;
    std::string sheet_id;
    std::string comment_id;
    // A set value rather than a toggle, so performing the same action twice leaves the same state.
    bool resolved = false;
    friend bool operator==(const SetCommentResolved &, const SetCommentResolved &) = default;
};

using PlenkoAction =
    std::variant<ImportSheets, SetCell, SetFormat, SetCells, SetFormats, AddSheet, InsertSheet, DeleteSheet,
                 RenameSheet, MoveSheet, DuplicateSheet, SetSheetColor, InsertRow, DeleteRow, InsertColumn,
                 DeleteColumn, SetDocSettings, PutChart, DeleteChart, PutComment, ReplyComment, EditComment,
                 DeleteComment, SetCommentResolved>;

// Exactly 24 entries, one per PlenkoAction alternative in the same order. An alternative added to
// the variant needs its name at the same place here, or index() would point at the wrong name or
// past the end.
inline constexpr std::array<std::string_view, 24> ACTION_NAMES = {
    "ImportSheets", "SetCell",     "SetFormat",    "SetCells",     "SetFormats",     "AddSheet",
    "InsertSheet",  "DeleteSheet", "RenameSheet",  "MoveSheet",    "DuplicateSheet", "SetSheetColor",
    "InsertRow",    "DeleteRow",   "InsertColumn", "DeleteColumn", "SetDocSettings", "PutChart",
    "DeleteChart",  "PutComment",  "ReplyComment", "EditComment",  "DeleteComment",  "SetCommentResolved"};

inline std::string_view action_name(const PlenkoAction &action) {
    // index() is the alternative's position: a SetCell has index 1 and gives "SetCell".
    return ACTION_NAMES[action.index()];
}

// ---- operations ----

// For the six file operations an absent `path` means the user picks the file.
struct ImportCsv {
    // interchange_op_from_args stores a path that is only white space as absent.
    std::optional<std::string> path;
    friend bool operator==(const ImportCsv &, const ImportCsv &) = default;
};
struct ImportXlsx {
    std::optional<std::string> path;
    friend bool operator==(const ImportXlsx &, const ImportXlsx &) = default;
};
struct ImportOds {
    std::optional<std::string> path;
    friend bool operator==(const ImportOds &, const ImportOds &) = default;
};
struct ExportCsv {
    std::optional<std::string> path;
    friend bool operator==(const ExportCsv &, const ExportCsv &) = default;
};
struct ExportXlsx {
    std::optional<std::string> path;
    friend bool operator==(const ExportXlsx &, const ExportXlsx &) = default;
};
struct ExportOds {
    std::optional<std::string> path;
    friend bool operator==(const ExportOds &, const ExportOds &) = default;
};
struct OpenCommandPalette {
    // Carries no data, so any two values compare equal.
    friend bool operator==(const OpenCommandPalette &, const OpenCommandPalette &) = default;
};
struct GoToCell {
    // The reference text as given; encode_go_to_cell does not trim it.
    std::string reference;
    friend bool operator==(const GoToCell &, const GoToCell &) = default;
};
struct ToggleFormulaView {
    friend bool operator==(const ToggleFormulaView &, const ToggleFormulaView &) = default;
};
struct RevealSheet {
    // The sheet to show, found by id like the action targets.
    std::string sheet_id;
    friend bool operator==(const RevealSheet &, const RevealSheet &) = default;
};
struct RevealCell {
    std::string sheet_id;
    std::uint32_t col = 0;
    std::uint32_t row = 0;
    friend bool operator==(const RevealCell &, const RevealCell &) = default;
};

using PlenkoOperation =
    std::variant<ImportCsv, ImportXlsx, ImportOds, ExportCsv, ExportXlsx, ExportOds, OpenCommandPalette,
                 GoToCell, ToggleFormulaView, RevealSheet, RevealCell>;

// 11 entries in the order of PlenkoOperation's alternatives; the same alignment rule as
// ACTION_NAMES holds.
inline constexpr std::array<std::string_view, 11> OPERATION_NAMES = {
    "ImportCsv",          "ImportXlsx", "ImportOds",         "ExportCsv",   "ExportXlsx", "ExportOds",
    "OpenCommandPalette", "GoToCell",   "ToggleFormulaView", "RevealSheet", "RevealCell"};

inline std::string_view operation_name(const PlenkoOperation &op) {
    return OPERATION_NAMES[op.index()];
}

// One cell the interface wants written, before its format becomes a spec text.
struct TypedCellWrite {
    std::string input;
    model::CellCoord coord;
    // Absent means no format is given with this write.
    std::optional<model::NumberFormat> format;
};

} // namespace plenko::actions
