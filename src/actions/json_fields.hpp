/*
 * Specialises the model JSON reader's RecordTraits once per record. `name` is the variant name,
 * used as the object key or as the bare string for a variant without fields; `expecting` describes
 * the expected shape; `fields` pairs each JSON key with the member it maps. Tuple order is the
 * order in which keys are written, so reordering entries changes the JSON text even when the
 * values are equal. Renaming a key makes text written with the old key unreadable to the strict
 * reader.
 */
#pragma once
// The declared shape of every action, operation and payload record: field names and members in
// declaration order. The JSON writer, the strict reader and the diagnostic text all work from
// these tables, so the three cannot drift apart.

#include <string_view>
#include <tuple>

#include "src/actions/action.hpp"
#include "src/model/json_reader.hpp"

namespace plenko::model::json {

// This is a payload record rather than a variant, so `expecting` reads "struct CellWrite" with no
// enclosing type. An unformatted write serializes as {"col":2,"row":7,"raw":"5","fmt":null}, with
// fmt written as null when absent.
template <> struct RecordTraits<actions::CellWrite> {
    static constexpr std::string_view name = "CellWrite";
    static constexpr std::string_view expecting = "struct CellWrite";
    static constexpr auto fields =
        std::tuple{field("col", &actions::CellWrite::col), field("row", &actions::CellWrite::row),
                   field("raw", &actions::CellWrite::raw), field("fmt", &actions::CellWrite::fmt)};
};
// Same as CellWrite without raw. The writes built by set_formats_action always carry a spec text,
// e.g. {"col":0,"row":0,"fmt":"…"}.
template <> struct RecordTraits<actions::FormatWrite> {
    static constexpr std::string_view name = "FormatWrite";
    static constexpr std::string_view expecting = "struct FormatWrite";
    static constexpr auto fields =
        std::tuple{field("col", &actions::FormatWrite::col), field("row", &actions::FormatWrite::row),
                   field("fmt", &actions::FormatWrite::fmt)};
};
// The sheet's name and identity come before its cells, which is the order both the writer and the
// diagnostic text follow.
template <> struct RecordTraits<actions::ImportedSheet> {
    static constexpr std::string_view name = "ImportedSheet";
    static constexpr std::string_view expecting = "struct ImportedSheet";
    static constexpr auto fields = std::tuple{field("name", &actions::ImportedSheet::name),
                                              field("sheet_id", &actions::ImportedSheet::sheet_id),
                                              field("cells", &actions::ImportedSheet::cells)};
};
// Its only field is the sheet list, so the JSON is {"ImportSheets":{"sheets":[…]}}.
template <> struct RecordTraits<actions::ImportSheets> {
    static constexpr std::string_view name = "ImportSheets";
    static constexpr std::string_view expecting = "struct variant PlenkoAction::ImportSheets";
    static constexpr auto fields = std::tuple{field("sheets", &actions::ImportSheets::sheets)};
};
// Traced from set_cell_action(0, "s1", 2, 7, "5", no format):
// {"SetCell":{"sheet":0,"sheet_id":"s1","col":2,"row":7,"raw":"5","fmt":null}}. Both the position
// and the identity of the sheet are written.
template <> struct RecordTraits<actions::SetCell> {
    static constexpr std::string_view name = "SetCell";
    static constexpr std::string_view expecting = "struct variant PlenkoAction::SetCell";
    static constexpr auto fields =
        std::tuple{field("sheet", &actions::SetCell::sheet), field("sheet_id", &actions::SetCell::sheet_id),
                   field("col", &actions::SetCell::col),     field("row", &actions::SetCell::row),
                   field("raw", &actions::SetCell::raw),     field("fmt", &actions::SetCell::fmt)};
};
// The single-cell format write uses the SetCell keys without raw, in the same order.
template <> struct RecordTraits<actions::SetFormat> {
    static constexpr std::string_view name = "SetFormat";
    static constexpr std::string_view expecting = "struct variant PlenkoAction::SetFormat";
    static constexpr auto fields =
        std::tuple{field("sheet", &actions::SetFormat::sheet),
                   field("sheet_id", &actions::SetFormat::sheet_id), field("col", &actions::SetFormat::col),
                   field("row", &actions::SetFormat::row), field("fmt", &actions::SetFormat::fmt)};
};
// The sheet is written once for the whole batch; the cells key holds the per-cell records built by
// set_cells_action.
template <> struct RecordTraits<actions::SetCells> {
    static constexpr std::string_view name = "SetCells";
    static constexpr std::string_view expecting = "struct variant PlenkoAction::SetCells";
    static constexpr auto fields =
        std::tuple{field("sheet", &actions::SetCells::sheet), field("sheet_id", &actions::SetCells::sheet_id),
                   field("cells", &actions::SetCells::cells)};
};
// The batch form of SetFormat, with one sheet for every entry in cells.
template <> struct RecordTraits<actions::SetFormats> {
    static constexpr std::string_view name = "SetFormats";
    static constexpr std::string_view expecting = "struct variant PlenkoAction::SetFormats";
    static constexpr auto fields = std::tuple{field("sheet", &actions::SetFormats::sheet),
                                              field("sheet_id", &actions::SetFormats::sheet_id),
                                              field("cells", &actions::SetFormats::cells)};
};
// new_sheet_id is drawn when the action is built, so decoding and applying the same text names the
// new sheet the same way.
template <> struct RecordTraits<actions::AddSheet> {
    static constexpr std::string_view name = "AddSheet";
    static constexpr std::string_view expecting = "struct variant PlenkoAction::AddSheet";
    static constexpr auto fields = std::tuple{field("name", &actions::AddSheet::name),
                                              field("new_sheet_id", &actions::AddSheet::new_sheet_id)};
};
// Both anchors are optional and written as null when absent, e.g.
// {"InsertSheet":{"at":1,"before_sheet_id":null,"after_sheet_id":"s1","name":"Q2","new_sheet_id":"…"}}.
template <> struct RecordTraits<actions::InsertSheet> {
    static constexpr std::string_view name = "InsertSheet";
    static constexpr std::string_view expecting = "struct variant PlenkoAction::InsertSheet";
    static constexpr auto fields =
        std::tuple{field("at", &actions::InsertSheet::at),
                   field("before_sheet_id", &actions::InsertSheet::before_sheet_id),
                   field("after_sheet_id", &actions::InsertSheet::after_sheet_id),
                   field("name", &actions::InsertSheet::name),
                   field("new_sheet_id", &actions::InsertSheet::new_sheet_id)};
};
// Sheet-level records call the position "idx", not "sheet" as the cell-level ones do. The key text
// must stay as listed for actions already written to read back.
template <> struct RecordTraits<actions::DeleteSheet> {
    static constexpr std::string_view name = "DeleteSheet";
    static constexpr std::string_view expecting = "struct variant PlenkoAction::DeleteSheet";
    static constexpr auto fields = std::tuple{field("idx", &actions::DeleteSheet::idx),
                                              field("sheet_id", &actions::DeleteSheet::sheet_id)};
};
// The same idx and sheet_id pair as DeleteSheet, followed by the new name.
template <> struct RecordTraits<actions::RenameSheet> {
    static constexpr std::string_view name = "RenameSheet";
    static constexpr std::string_view expecting = "struct variant PlenkoAction::RenameSheet";
    static constexpr auto fields = std::tuple{field("idx", &actions::RenameSheet::idx),
                                              field("sheet_id", &actions::RenameSheet::sheet_id),
                                              field("name", &actions::RenameSheet::name)};
};
// Five fields: the old position `from`, the sheet's identity, the new position `to`, then the two
// optional anchors.
template <> struct RecordTraits<actions::MoveSheet> {
    static constexpr std::string_view name = "MoveSheet";
    static constexpr std::string_view expecting = "struct variant PlenkoAction::MoveSheet";
    static constexpr auto fields = std::tuple{
        field("from", &actions::MoveSheet::from), field("sheet_id", &actions::MoveSheet::sheet_id),
        field("to", &actions::MoveSheet::to), field("before_sheet_id", &actions::MoveSheet::before_sheet_id),
        field("after_sheet_id", &actions::MoveSheet::after_sheet_id)};
};
// new_sheet_id names the copy and is set by duplicate_sheet_action when the action is built.
template <> struct RecordTraits<actions::DuplicateSheet> {
    static constexpr std::string_view name = "DuplicateSheet";
    static constexpr std::string_view expecting = "struct variant PlenkoAction::DuplicateSheet";
    static constexpr auto fields = std::tuple{field("idx", &actions::DuplicateSheet::idx),
                                              field("sheet_id", &actions::DuplicateSheet::sheet_id),
                                              field("new_sheet_id", &actions::DuplicateSheet::new_sheet_id)};
};
// color comes last, after the usual idx and sheet_id pair.
template <> struct RecordTraits<actions::SetSheetColor> {
    static constexpr std::string_view name = "SetSheetColor";
    static constexpr std::string_view expecting = "struct variant PlenkoAction::SetSheetColor";
    static constexpr auto fields = std::tuple{field("idx", &actions::SetSheetColor::idx),
                                              field("sheet_id", &actions::SetSheetColor::sheet_id),
                                              field("color", &actions::SetSheetColor::color)};
};
// The four row and column edits share the keys sheet, sheet_id and at and differ only in their
// variant name. The payload's outer key alone decides between inserting and deleting, and between
// rows and columns.
template <> struct RecordTraits<actions::InsertRow> {
    static constexpr std::string_view name = "InsertRow";
    static constexpr std::string_view expecting = "struct variant PlenkoAction::InsertRow";
    static constexpr auto fields =
        std::tuple{field("sheet", &actions::InsertRow::sheet),
                   field("sheet_id", &actions::InsertRow::sheet_id), field("at", &actions::InsertRow::at)};
};
// Same keys as InsertRow; only the outer name "DeleteRow" marks a deletion.
template <> struct RecordTraits<actions::DeleteRow> {
    static constexpr std::string_view name = "DeleteRow";
    static constexpr std::string_view expecting = "struct variant PlenkoAction::DeleteRow";
    static constexpr auto fields =
        std::tuple{field("sheet", &actions::DeleteRow::sheet),
                   field("sheet_id", &actions::DeleteRow::sheet_id), field("at", &actions::DeleteRow::at)};
};
// Same keys as InsertRow, with "at" counting columns.
template <> struct RecordTraits<actions::InsertColumn> {
    static constexpr std::string_view name = "InsertColumn";
    static constexpr std::string_view expecting = "struct variant PlenkoAction::InsertColumn";
    static constexpr auto fields = std::tuple{field("sheet", &actions::InsertColumn::sheet),
                                              field("sheet_id", &actions::InsertColumn::sheet_id),
                                              field("at", &actions::InsertColumn::at)};
};
// Same keys as InsertColumn; only the outer name marks a deletion.
template <> struct RecordTraits<actions::DeleteColumn> {
    static constexpr std::string_view name = "DeleteColumn";
    static constexpr std::string_view expecting = "struct variant PlenkoAction::DeleteColumn";
    static constexpr auto fields = std::tuple{field("sheet", &actions::DeleteColumn::sheet),
                                              field("sheet_id", &actions::DeleteColumn::sheet_id),
                                              field("at", &actions::DeleteColumn::at)};
};
// Has no sheet or sheet_id key, only the three settings in this order.
template <> struct RecordTraits<actions::SetDocSettings> {
    static constexpr std::string_view name = "SetDocSettings";
    static constexpr std::string_view expecting = "struct variant PlenkoAction::SetDocSettings";
    static constexpr auto fields = std::tuple{field("currency", &actions::SetDocSettings::currency),
                                              field("date_format", &actions::SetDocSettings::date_format),
                                              field("time_format", &actions::SetDocSettings::time_format)};
};
// Nine fields. kind holds the text that new_chart_action builds ("line" or "column"), and the
// corners are written as c0, r0, c1, r1, so each corner is its column followed by its row.
template <> struct RecordTraits<actions::PutChart> {
    static constexpr std::string_view name = "PutChart";
    static constexpr std::string_view expecting = "struct variant PlenkoAction::PutChart";
    static constexpr auto fields = std::tuple{field("sheet", &actions::PutChart::sheet),
                                              field("sheet_id", &actions::PutChart::sheet_id),
                                              field("chart_id", &actions::PutChart::chart_id),
                                              field("title", &actions::PutChart::title),
                                              field("kind", &actions::PutChart::kind),
                                              field("c0", &actions::PutChart::c0),
                                              field("r0", &actions::PutChart::r0),
                                              field("c1", &actions::PutChart::c1),
                                              field("r1", &actions::PutChart::r1)};
};
// Names the chart by chart_id within the given sheet; no range is written.
template <> struct RecordTraits<actions::DeleteChart> {
    static constexpr std::string_view name = "DeleteChart";
    static constexpr std::string_view expecting = "struct variant PlenkoAction::DeleteChart";
    static constexpr auto fields = std::tuple{field("sheet", &actions::DeleteChart::sheet),
                                              field("sheet_id", &actions::DeleteChart::sheet_id),
                                              field("chart_id", &actions::DeleteChart::chart_id)};
};
// Nine fields: the sheet pair, comment_id, the four corners in the same order as PutChart, then
// author and body.
template <> struct RecordTraits<actions::PutComment> {
    static constexpr std::string_view name = "PutComment";
    static constexpr std::string_view expecting = "struct variant PlenkoAction::PutComment";
    static constexpr auto fields = std::tuple{field("sheet", &actions::PutComment::sheet),
                                              field("sheet_id", &actions::PutComment::sheet_id),
                                              field("comment_id", &actions::PutComment::comment_id),
                                              field("c0", &actions::PutComment::c0),
                                              field("r0", &actions::PutComment::r0),
                                              field("c1", &actions::PutComment::c1),
                                              field("r1", &actions::PutComment::r1),
                                              field("author", &actions::PutComment::author),
                                              field("body", &actions::PutComment::body)};
};
// Carries two identities: comment_id names the thread being answered, and reply_id is the new
// reply's identity drawn by reply_comment_action.
template <> struct RecordTraits<actions::ReplyComment> {
    static constexpr std::string_view name = "ReplyComment";
    static constexpr std::string_view expecting = "struct variant PlenkoAction::ReplyComment";
    static constexpr auto fields = std::tuple{field("sheet", &actions::ReplyComment::sheet),
                                              field("sheet_id", &actions::ReplyComment::sheet_id),
                                              field("comment_id", &actions::ReplyComment::comment_id),
                                              field("reply_id", &actions::ReplyComment::reply_id),
                                              field("author", &actions::ReplyComment::author),
                                              field("body", &actions::ReplyComment::body)};
};
// Besides the thread's location and comment_id, only the body is written; an edit carries no
// author.
template <> struct RecordTraits<actions::EditComment> {
    static constexpr std::string_view name = "EditComment";
    static constexpr std::string_view expecting = "struct variant PlenkoAction::EditComment";
    static constexpr auto fields = std::tuple{
        field("sheet", &actions::EditComment::sheet), field("sheet_id", &actions::EditComment::sheet_id),
        field("comment_id", &actions::EditComment::comment_id), field("body", &actions::EditComment::body)};
};
// Only the three keys that locate a thread.
template <> struct RecordTraits<actions::DeleteComment> {
    static constexpr std::string_view name = "DeleteComment";
    static constexpr std::string_view expecting = "struct variant PlenkoAction::DeleteComment";
    static constexpr auto fields = std::tuple{field("sheet", &actions::DeleteComment::sheet),
                                              field("sheet_id", &actions::DeleteComment::sheet_id),
                                              field("comment_id", &actions::DeleteComment::comment_id)};
};
// resolved is a boolean, written as true or false after the three keys that locate the thread.
template <> struct RecordTraits<actions::SetCommentResolved> {
    static constexpr std::string_view name = "SetCommentResolved";
    static constexpr std::string_view expecting = "struct variant PlenkoAction::SetCommentResolved";
    static constexpr auto fields = std::tuple{field("sheet", &actions::SetCommentResolved::sheet),
                                              field("sheet_id", &actions::SetCommentResolved::sheet_id),
                                              field("comment_id", &actions::SetCommentResolved::comment_id),
                                              field("resolved", &actions::SetCommentResolved::resolved)};
};
// Operations use "PlenkoOperation" in `expecting`. Each import and export operation has a single
// path field, e.g. {"ImportCsv":{"path":"…"}}.
template <> struct RecordTraits<actions::ImportCsv> {
    static constexpr std::string_view name = "ImportCsv";
    static constexpr std::string_view expecting = "struct variant PlenkoOperation::ImportCsv";
    static constexpr auto fields = std::tuple{field("path", &actions::ImportCsv::path)};
};
// Same single path key as ImportCsv.
template <> struct RecordTraits<actions::ImportXlsx> {
    static constexpr std::string_view name = "ImportXlsx";
    static constexpr std::string_view expecting = "struct variant PlenkoOperation::ImportXlsx";
    static constexpr auto fields = std::tuple{field("path", &actions::ImportXlsx::path)};
};
template <> struct RecordTraits<actions::ImportOds> {
    static constexpr std::string_view name = "ImportOds";
    static constexpr std::string_view expecting = "struct variant PlenkoOperation::ImportOds";
    static constexpr auto fields = std::tuple{field("path", &actions::ImportOds::path)};
};
// The export operations mirror the imports, each with one path key.
template <> struct RecordTraits<actions::ExportCsv> {
    static constexpr std::string_view name = "ExportCsv";
    static constexpr std::string_view expecting = "struct variant PlenkoOperation::ExportCsv";
    static constexpr auto fields = std::tuple{field("path", &actions::ExportCsv::path)};
};
template <> struct RecordTraits<actions::ExportXlsx> {
    static constexpr std::string_view name = "ExportXlsx";
    static constexpr std::string_view expecting = "struct variant PlenkoOperation::ExportXlsx";
    static constexpr auto fields = std::tuple{field("path", &actions::ExportXlsx::path)};
};
template <> struct RecordTraits<actions::ExportOds> {
    static constexpr std::string_view name = "ExportOds";
    static constexpr std::string_view expecting = "struct variant PlenkoOperation::ExportOds";
    static constexpr auto fields = std::tuple{field("path", &actions::ExportOds::path)};
};
// An empty tuple makes this a unit variant, written as the bare string "OpenCommandPalette" rather
// than as an object.
template <> struct RecordTraits<actions::OpenCommandPalette> {
    static constexpr std::string_view name = "OpenCommandPalette";
    static constexpr std::string_view expecting = "unit variant PlenkoOperation::OpenCommandPalette";
    static constexpr auto fields = std::tuple{};
};
// reference is read as text; what it means is checked after reading.
template <> struct RecordTraits<actions::GoToCell> {
    static constexpr std::string_view name = "GoToCell";
    static constexpr std::string_view expecting = "struct variant PlenkoOperation::GoToCell";
    static constexpr auto fields = std::tuple{field("reference", &actions::GoToCell::reference)};
};
// Another unit variant, written as the string "ToggleFormulaView".
template <> struct RecordTraits<actions::ToggleFormulaView> {
    static constexpr std::string_view name = "ToggleFormulaView";
    static constexpr std::string_view expecting = "unit variant PlenkoOperation::ToggleFormulaView";
    static constexpr auto fields = std::tuple{};
};
// Names a sheet by identity alone, without a position.
template <> struct RecordTraits<actions::RevealSheet> {
    static constexpr std::string_view name = "RevealSheet";
    static constexpr std::string_view expecting = "struct variant PlenkoOperation::RevealSheet";
    static constexpr auto fields = std::tuple{field("sheet_id", &actions::RevealSheet::sheet_id)};
};
// Identifies the sheet by identity alone, then col and row; unlike the cell actions it has no
// sheet position field.
template <> struct RecordTraits<actions::RevealCell> {
    static constexpr std::string_view name = "RevealCell";
    static constexpr std::string_view expecting = "struct variant PlenkoOperation::RevealCell";
    static constexpr auto fields =
        std::tuple{field("sheet_id", &actions::RevealCell::sheet_id), field("col", &actions::RevealCell::col),
                   field("row", &actions::RevealCell::row)};
};

} // namespace plenko::model::json
