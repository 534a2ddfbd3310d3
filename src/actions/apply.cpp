/*
 * Applies a workbook action to the CRDT document: apply_action runs validate_action and, only when
 * that succeeds, hands the action to perform, which visits the variant and writes through the doc
 * layer. Most branches first turn the sheet identity into its current position with on_sheet, and
 * replying, editing, deleting and resolving comments also require the thread to exist through
 * on_thread, so a target that is gone is refused with a validation error instead of being written.
 * resolve_sheet and insertion_index map identities and anchors to positions, and write_cell_batch
 * writes many cells with fewer map lookups.
 */
#include "src/actions/apply.hpp"

#include <algorithm>
#include <type_traits>

#include "src/actions/row_col_edit.hpp"
#include "src/doc/annotations.hpp"
#include "src/doc/cells.hpp"
#include "src/doc/doc_settings.hpp"
#include "src/doc/sheet_ops.hpp"
#include "src/doc/values.hpp"
#include "src/doc/workbook.hpp"

namespace plenko::actions {

using orvu_actions::action::ActionError;

namespace {

using Position = std::expected<std::size_t, ActionError>;

// Refused unless the sheet has a comment thread with this identity.
Checked find_thread(crdt::Document &doc, std::size_t sheet, std::string_view comment_id) {
    // Reads every thread on the sheet and scans for one whose id equals comment_id; a sheet with
    // no threads always gives the refusal.
    const auto threads = doc::read_comments(doc, sheet);
    const bool found = std::any_of(threads.begin(), threads.end(),
                                   [&](const doc::CommentThread &t) { return t.id == comment_id; });
    if (!found) return std::unexpected(validation_error("comment thread no longer exists"));
    return {};
}

// Resolves the sheet, then writes with `write(position)`.
template <class Write> Checked on_sheet(crdt::Document &doc, std::string_view sheet_id, Write &&write) {
    // write runs only once the sheet resolves and receives its position, not its identity; the
    // writes return nothing, so success here means only that the sheet was found.
    auto sheet = resolve_sheet(doc, sheet_id);
    if (!sheet) return std::unexpected(std::move(sheet.error()));
    write(*sheet);
    return {};
}

// Resolves the sheet and finds the comment thread, then writes.
template <class Write>
Checked on_thread(crdt::Document &doc, std::string_view sheet_id, std::string_view comment_id,
                  Write &&write) {
    auto sheet = resolve_sheet(doc, sheet_id);
    if (!sheet) return std::unexpected(std::move(sheet.error()));
    // The thread check needs the resolved position, so it follows sheet resolution; its error is
    // passed on unchanged and write does not run.
    if (auto found = find_thread(doc, *sheet, comment_id); !found) return found;
    write(*sheet);
    return {};
}

Checked row_col_edit(crdt::Document &doc, std::string_view sheet_id, formula::RowColEdit edit,
                     std::uint32_t at) {
    // The Checked result of edit_rows_or_columns is returned unchanged, so its own refusals reach
    // the caller.
    auto sheet = resolve_sheet(doc, sheet_id);
    if (!sheet) return std::unexpected(std::move(sheet.error()));
    return edit_rows_or_columns(doc, *sheet, edit, at);
}

// Format texts are written as they are: validation accepted only canonical texts, which are exactly
// what their parsed formats write.
Checked perform(const PlenkoAction &action, crdt::Document &doc) {
    using formula::RowColEdit;
    // A generic lambda with an if constexpr chain handles every alternative; the final
    // static_assert makes any alternative not named earlier fail to compile instead of falling
    // through to the resolved-state branch.
    return std::visit(
        [&doc](const auto &a) -> Checked {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, ImportSheets>) {
                // Each imported sheet is appended at the end under its given identity and its
                // cells go to the position append_sheet returns, so no lookup is needed and this
                // branch cannot be refused.
                for (const ImportedSheet &sheet : a.sheets)
                    write_cell_batch(doc, doc::append_sheet(doc, sheet.name, sheet.sheet_id), sheet.cells);
                return {};
            } else if constexpr (std::is_same_v<T, SetCell>) {
                return on_sheet(doc, a.sheet_id, [&](std::size_t s) {
                    doc::write_cell_raw(doc, s, a.col, a.row, a.raw);
                    // Without a format only the raw text is written; the cell's format is not
                    // touched here.
                    if (a.fmt) doc::write_cell_format_text(doc, s, a.col, a.row, *a.fmt);
                });
            } else if constexpr (std::is_same_v<T, SetFormat>) {
                return on_sheet(doc, a.sheet_id, [&](std::size_t s) {
                    doc::write_cell_format_text(doc, s, a.col, a.row, a.fmt);
                });
            } else if constexpr (std::is_same_v<T, SetCells>) {
                return on_sheet(doc, a.sheet_id, [&](std::size_t s) { write_cell_batch(doc, s, a.cells); });
            } else if constexpr (std::is_same_v<T, SetFormats>) {
                return on_sheet(doc, a.sheet_id, [&](std::size_t s) {
                    for (const FormatWrite &w : a.cells)
                        doc::write_cell_format_text(doc, s, w.col, w.row, w.fmt);
                });
            } else if constexpr (std::is_same_v<T, AddSheet>) {
                // Appended at the end with no lookup: in a workbook of three sheets the new one
                // takes position 3.
                doc::append_sheet(doc, a.name, a.new_sheet_id);
                return {};
            } else if constexpr (std::is_same_v<T, InsertSheet>) {
                // No sheet is moving, so every sheet can serve as anchor; an anchor that no longer
                // matches refuses the insert.
                auto at = insertion_index(doc, a.before_sheet_id, a.after_sheet_id, std::nullopt);
                if (!at) return std::unexpected(std::move(at.error()));
                doc::insert_sheet_at(doc, *at, a.name, a.new_sheet_id);
                return {};
            } else if constexpr (std::is_same_v<T, DeleteSheet>) {
                return on_sheet(doc, a.sheet_id, [&](std::size_t s) { doc::delete_sheet(doc, s); });
            } else if constexpr (std::is_same_v<T, RenameSheet>) {
                return on_sheet(doc, a.sheet_id, [&](std::size_t s) { doc::rename_sheet(doc, s, a.name); });
            } else if constexpr (std::is_same_v<T, MoveSheet>) {
                // The source position is resolved before the target, and the target is computed
                // with the sheet's own identity given as moving, so both checks must pass before
                // move_sheet runs.
                auto from = resolve_sheet(doc, a.sheet_id);
                if (!from) return std::unexpected(std::move(from.error()));
                auto to =
                    insertion_index(doc, a.before_sheet_id, a.after_sheet_id, std::string_view(a.sheet_id));
                if (!to) return std::unexpected(std::move(to.error()));
                doc::move_sheet(doc, *from, *to);
                return {};
            } else if constexpr (std::is_same_v<T, DuplicateSheet>) {
                return on_sheet(doc, a.sheet_id,
                                [&](std::size_t s) { doc::duplicate_sheet(doc, s, a.new_sheet_id); });
            } else if constexpr (std::is_same_v<T, SetSheetColor>) {
                return on_sheet(doc, a.sheet_id,
                                [&](std::size_t s) { doc::write_sheet_color(doc, s, a.color); });
            } else if constexpr (std::is_same_v<T, InsertRow>) {
                return row_col_edit(doc, a.sheet_id, RowColEdit::InsertRow, a.at);
            } else if constexpr (std::is_same_v<T, DeleteRow>) {
                return row_col_edit(doc, a.sheet_id, RowColEdit::DeleteRow, a.at);
            } else if constexpr (std::is_same_v<T, InsertColumn>) {
                return row_col_edit(doc, a.sheet_id, RowColEdit::InsertColumn, a.at);
            } else if constexpr (std::is_same_v<T, DeleteColumn>) {
                return row_col_edit(doc, a.sheet_id, RowColEdit::DeleteColumn, a.at);
            } else if constexpr (std::is_same_v<T, SetDocSettings>) {
                doc::write_doc_settings(doc, doc::DocSettings{a.currency, a.date_format, a.time_format});
                return {};
            } else if constexpr (std::is_same_v<T, PutChart>) {
                return on_sheet(doc, a.sheet_id, [&](std::size_t s) {
                    // Any kind other than exactly "line" is written as a column chart.
                    const doc::ChartKind kind =
                        a.kind == "line" ? doc::ChartKind::Line : doc::ChartKind::Column;
                    doc::write_chart(doc, s,
                                     doc::SheetChart{a.chart_id, a.title, kind, a.c0, a.r0, a.c1, a.r1});
                });
            } else if constexpr (std::is_same_v<T, DeleteChart>) {
                return on_sheet(doc, a.sheet_id,
                                [&](std::size_t s) { doc::delete_chart(doc, s, a.chart_id); });
            } else if constexpr (std::is_same_v<T, PutComment>) {
                return on_sheet(doc, a.sheet_id, [&](std::size_t s) {
                    // PutComment uses on_sheet rather than on_thread because it creates the
                    // thread; the new thread is always written unresolved with the corners c0,r0
                    // to c1,r1.
                    doc::CommentThread thread;
                    thread.id = a.comment_id;
                    thread.author = a.author;
                    thread.body = a.body;
                    thread.c0 = a.c0;
                    thread.r0 = a.r0;
                    thread.c1 = a.c1;
                    thread.r1 = a.r1;
                    thread.resolved = false;
                    doc::write_comment(doc, s, thread);
                });
            } else if constexpr (std::is_same_v<T, ReplyComment>) {
                return on_thread(doc, a.sheet_id, a.comment_id, [&](std::size_t s) {
                    // The reply is stored under its own reply_id and linked to the parent thread,
                    // which must still exist.
                    doc::write_comment_reply(doc, s, a.reply_id, a.comment_id, a.author, a.body);
                });
            } else if constexpr (std::is_same_v<T, EditComment>) {
                return on_thread(doc, a.sheet_id, a.comment_id, [&](std::size_t s) {
                    doc::edit_comment_body(doc, s, a.comment_id, a.body);
                });
            } else if constexpr (std::is_same_v<T, DeleteComment>) {
                return on_thread(doc, a.sheet_id, a.comment_id,
                                 [&](std::size_t s) { doc::delete_comment(doc, s, a.comment_id); });
            } else {
                // SetCommentResolved is the only alternative left once every other branch is
                // taken.
                static_assert(std::is_same_v<T, SetCommentResolved>);
                return on_thread(doc, a.sheet_id, a.comment_id, [&](std::size_t s) {
                    doc::set_comment_resolved(doc, s, a.comment_id, a.resolved);
                });
            }
        },
        action);
}

} // namespace

Checked apply_action(const PlenkoAction &action, crdt::Document &doc) {
    // A refused validation is returned as is and nothing is written to the document.
    if (auto valid = validate_action(action, doc); !valid) return valid;
    return perform(action, doc);
}

std::expected<std::size_t, ActionError> resolve_sheet(const crdt::Document &doc, std::string_view sheet_id) {
    // The result is the sheet's current position, which changes as sheets are inserted, moved or
    // deleted.
    if (auto at = doc::find_sheet_by_identity(doc, sheet_id)) return *at;
    return std::unexpected(validation_error("sheet target no longer exists"));
}

std::expected<std::size_t, ActionError> insertion_index(const crdt::Document &doc,
                                                        const std::optional<std::string> &before,
                                                        const std::optional<std::string> &after,
                                                        const std::optional<std::string_view> &moving) {
    // The anchors are checked before the list is built, so an error from check_insertion_anchor
    // wins over the no-match error below.
    if (auto ok = check_insertion_anchor(doc, before, after, moving); !ok) return std::unexpected(ok.error());
    const std::vector<std::string> list = anchor_list(doc, moving);
    // When both anchors are given, before is used.
    const std::optional<std::string> &anchor = before ? before : after;
    // With no anchor the sheet goes to the front, position 0.
    if (!anchor) return 0;
    auto it = std::find(list.begin(), list.end(), *anchor);
    if (it == list.end())
        return std::unexpected(validation_error("sheet insertion anchor no longer matches"));
    const auto index = static_cast<std::size_t>(it - list.begin());
    // With the list a, b, c: before "b" gives 1 and after "b" gives 2.
    return before ? index : index + 1;
}

void write_cell_batch(crdt::Document &doc, std::size_t sheet, std::span<const CellWrite> cells) {
    auto map = doc::get_or_create_cells(doc, sheet);
    // If the cells map cannot be had, no cell of the batch is written and nothing is reported.
    if (!map) return;
    for (const CellWrite &w : cells) {
        // An empty raw text goes through write_cell_raw and write_cell_format_text, whatever they
        // do for it, instead of the direct puts below.
        if (w.raw.empty()) {
            doc::write_cell_raw(doc, sheet, w.col, w.row, w.raw);
            if (w.fmt) doc::write_cell_format_text(doc, sheet, w.col, w.row, *w.fmt);
            continue;
        }
        // What write_cell_raw and write_cell_format_text do for a text, with the sheet's cells map
        // and the cell's entry looked up once for the batch and once for the cell.
        const crdt::ObjId entry = doc::take_or_put_map(doc, *map, doc::cell_key(w.col, w.row));
        doc::put_text(doc, entry, "raw", w.raw);
        // The "fmt" key is written only when the write carries a format, leaving any earlier one
        // in place otherwise.
        if (w.fmt) doc::put_text(doc, entry, "fmt", *w.fmt);
    }
}

} // namespace plenko::actions
