/*
 * Turns the grid's edits, fill drags and new sheets into workbook actions, each dispatched through
 * dispatch_action, which labels it, takes the document heads before it and notes it once it is
 * applied. Cell edits are parsed as typed input against the effective currency and the cell's
 * current format, then sent as a single SetCells action naming the active sheet by position and
 * identity. After an applied change the view is refreshed from the document. A refusal goes to the
 * status line, and an edit the grid took may be reopened instead.
 */
#include "src/app/commits.hpp"

#include <algorithm>
#include <utility>

#include "src/actions/action_summary.hpp"
#include "src/actions/constructors.hpp"
#include "src/actions/validation.hpp"
#include "src/app/late_grid_paste.hpp"
#include "src/app/refresh.hpp"
#include "src/app/refused_edit.hpp"
#include "src/app/sheet_eval.hpp"
#include "src/doc/workbook.hpp"
#include "src/formula/reference_rewrite.hpp"
#include "src/model/typed_input.hpp"

namespace plenko::app {
namespace {

// Clamps at UINT32_MAX rather than wrapping: a base of 4294967290 plus 10 gives 4294967295, so a
// fill target near the grid's edge never wraps round to the first row or column.
std::uint32_t saturating_offset(std::uint32_t base, std::uint64_t k) {
    const std::uint64_t v = std::uint64_t{base} + k;
    return v > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(v);
}

std::expected<void, orvu_actions::action::ActionError>
send_cells(PlenkoApp &app, crdt::Document &doc, const std::vector<actions::TypedCellWrite> &writes) {
    // The sheet is named both by its position and by its identity.
    const std::size_t sheet = app.view.active_sheet;
    return dispatch_action(app, doc,
                           actions::set_cells_action(static_cast<actions::Index>(sheet),
                                                     active_sheet_identity(app, doc), writes));
}

} // namespace

// Strictly greater: exactly MAX_BATCH_WRITES writes are still accepted.
bool over_batch_limit(std::uint64_t writes) {
    return writes > actions::MAX_BATCH_WRITES;
}

std::expected<void, orvu_actions::action::ActionError> dispatch_action(PlenkoApp &app, crdt::Document &doc,
                                                                       const actions::PlenkoAction &action) {
    // The heads before the dispatch go to note_dispatched_action whether or not the action was
    // applied; note_dispatched runs only on success.
    auto heads_before = doc.heads();
    // Only when the heads slot was empty before this call, and the dispatch filled it, does this
    // action's label become first_label.
    const bool first = !app.heads_slot;
    auto context = actions::action_summary(action);
    auto result = actions::dispatch_typed_action(app.heads_slot, doc, "plenko.action", action, context);
    if (first && app.heads_slot) app.first_label = context.label;
    note_dispatched_action(app, doc, std::move(heads_before), action);
    if (result) note_dispatched(app, doc, action);
    return result;
}

void send_action(PlenkoApp &app, crdt::Document &doc, const actions::PlenkoAction &action) {
    (void)dispatch_action(app, doc, action);
}

std::string refusal_status(const orvu_actions::action::ActionError &error) {
    return capitalise_first(error.display());
}

// Only an ASCII lowercase first byte changes: "refused" becomes "Refused", while an empty text or
// one starting with a multibyte character stays as it is.
std::string capitalise_first(std::string text) {
    if (!text.empty() && text.front() >= 'a' && text.front() <= 'z')
        text.front() = char(text.front() - 'a' + 'A');
    return text;
}

bool dispatch_or_report(PlenkoApp &app, crdt::Document &doc, const actions::PlenkoAction &action) {
    auto result = dispatch_action(app, doc, action);
    if (result) return true;
    app.status.status = refusal_status(result.error());
    // The same refusal twice is told twice.
    app.status.message_posted = true;
    app.input.redraw = true;
    return false;
}

// No sheet at that index and a sheet without an identity both give the empty string.
std::string cached_sheet_identity(const crdt::Document &doc, std::size_t index) {
    return doc::sheet_identity(doc, index).value_or(std::string());
}

std::string active_sheet_identity(const PlenkoApp &app, const crdt::Document &doc) {
    return cached_sheet_identity(doc, app.view.active_sheet);
}

bool commit_cell_writes(PlenkoApp &app, crdt::Document &doc, std::vector<grid::PendingWrite> &pending) {
    // An empty list is a success with nothing dispatched.
    if (pending.empty()) return true;
    if (over_batch_limit(pending.size())) {
        // Over the limit the writes are dropped, not kept for a retry, and the status shows
        // kTooManyCells.
        pending.clear();
        app.status.status = std::string(kTooManyCells);
        app.input.redraw = true;
        return false;
    }
    // The currency is looked up once for the whole batch.
    auto currency = effective_currency(app);
    std::vector<actions::TypedCellWrite> writes;
    writes.reserve(pending.size());
    for (auto &write : pending) {
        model::CellCoord coord{write.col, write.row};
        // An empty text clears the cell: nothing is parsed and no format is written.
        if (write.text.empty()) {
            writes.push_back({std::string(), coord, std::nullopt});
            continue;
        }
        // The text is parsed against the cell's present format; only a format that is not general
        // is sent, so a general result leaves the format field empty.
        auto typed =
            model::typed_cell_input(write.text, currency, app.grid.cell_format(coord.col, coord.row));
        std::optional<model::NumberFormat> format;
        if (!typed.format.is_general()) format = typed.format;
        writes.push_back({std::move(typed.value_text), coord, format});
    }
    // Cleared before sending, so the caller's list is empty whatever the outcome.
    pending.clear();
    auto sent = send_cells(app, doc, writes);
    // The refresh runs after a refusal too, so the grid shows the document as it actually is.
    refresh_from_document(app, doc);
    // A refused edit says why in the status (a cell over the input limit, say), and what the user
    // typed goes back into the editor rather than vanishing.
    if (!sent && !reopen_refused_edit(app, sent.error())) {
        app.status.status = refusal_status(sent.error());
        app.input.redraw = true;
    }
    // The taken edit is dropped only after reopen_refused_edit has had its chance to use it.
    app.grid.taken_edit.reset();
    return sent.has_value();
}

EditCommit commit_open_edit(PlenkoApp &app, crdt::Document &doc) {
    std::vector<grid::PendingWrite> pending;
    app.grid.take_cell_edit(pending);
    // With no open edit nothing is dispatched and the caller may go on.
    if (pending.empty()) return EditCommit::NoEdit;
    return commit_cell_writes(app, doc, pending) ? EditCommit::Committed : EditCommit::Refused;
}

// The most source cells a fill drag reads (a full column of the grid).
constexpr std::uint64_t kMaxFillSourceCells = 1u << 20;

void commit_fill_drag(PlenkoApp &app, crdt::Document &doc) {
    // std::exchange empties pending_fill first, so a drag's fill runs at most once, even when it
    // is refused.
    auto request = std::exchange(app.grid.pending_fill, std::nullopt);
    if (!request) return;
    const grid::CellBox &src = request->source;
    const grid::CellBox &dst = request->target;
    // A target whose first row lies below the source's last row fills down; any other target fills
    // right.
    const bool down = dst.r0 > src.r1;
    // The drag already selected source and target; a refused fill gives the source back.
    auto keep_source_selected = [&] {
        app.grid.select_range(src.c0, src.r0, src.c1, src.r1);
        app.input.redraw = true;
    };
    // n counts the target cells per line along the fill direction, and a reversed range counts as
    // 1: a downward drag onto rows 5 to 9 gives n = 5.
    const std::uint64_t n = down ? (dst.r1 >= dst.r0 ? std::uint64_t{dst.r1} - dst.r0 + 1 : 1)
                                 : (dst.c1 >= dst.c0 ? std::uint64_t{dst.c1} - dst.c0 + 1 : 1);
    const std::uint64_t lines =
        down ? std::uint64_t{src.c1} - src.c0 + 1 : std::uint64_t{src.r1} - src.r0 + 1;
    // The series reads every source cell, so the source is bounded too: a drag from a selection
    // of whole columns must not read billions of empty cells.
    const std::uint64_t length =
        down ? std::uint64_t{src.r1} - src.r0 + 1 : std::uint64_t{src.c1} - src.c0 + 1;
    if (over_batch_limit(n * lines) || lines * length > kMaxFillSourceCells) {
        app.status.status = std::string(kTooManyCells);
        keep_source_selected();
        return;
    }
    std::vector<actions::TypedCellWrite> writes;
    writes.reserve(n * lines);
    std::vector<fill::SourceCell> sources;
    // Each source column (down) or row (right) is read and extended on its own, so every line gets
    // its own series; the sources vector is reused between lines.
    for (std::uint64_t line = 0; line < lines; ++line) {
        sources.clear();
        if (down) {
            const auto c = static_cast<std::uint32_t>(src.c0 + line);
            for (std::uint64_t r = src.r0; r <= src.r1; ++r)
                sources.push_back(cell_snapshot(app, c, static_cast<std::uint32_t>(r)));
        } else {
            const auto r = static_cast<std::uint32_t>(src.r0 + line);
            for (std::uint64_t c = src.c0; c <= src.c1; ++c)
                sources.push_back(cell_snapshot(app, static_cast<std::uint32_t>(c), r));
        }
        auto outputs = fill::fill_series(sources, n, down ? fill::FILL_DOWN : fill::FILL_RIGHT);
        // Any outputs beyond n are ignored, and fewer outputs simply leave the rest of that line
        // unwritten.
        for (std::uint64_t k = 0; k < outputs.size() && k < n; ++k) {
            // A target keeps its line's source column (down) or row (right) and steps k cells on
            // from the target's first row or column.
            model::CellCoord at = down ? model::CellCoord{static_cast<std::uint32_t>(src.c0 + line),
                                                          saturating_offset(dst.r0, k)}
                                       : model::CellCoord{saturating_offset(dst.c0, k),
                                                          static_cast<std::uint32_t>(src.r0 + line)};
            writes.push_back({std::move(outputs[k].text), at, outputs[k].format});
        }
    }
    // With no writes nothing is dispatched, and the selection stays as the drag left it.
    if (writes.empty()) return;
    const std::size_t sheet = app.view.active_sheet;
    if (!dispatch_or_report(app, doc,
                            actions::set_cells_action(static_cast<actions::Index>(sheet),
                                                      active_sheet_identity(app, doc), writes))) {
        keep_source_selected();
        return;
    }
    refresh_from_document(app, doc);
    // On success the selection spans from the source's top-left corner to the target's
    // bottom-right corner.
    app.grid.select_range(src.c0, src.r0, dst.c1, dst.r1);
    app.status.status = "Filled " + app.grid.selection_reference();
    app.input.redraw = true;
}

void add_sheet(PlenkoApp &app, crdt::Document &doc) {
    const std::size_t n = doc::sheet_count(doc);
    // With three sheets the new one is named Sheet4 and, being added at the end, becomes active at
    // index 3.
    const std::string name = "Sheet" + std::to_string(n + 1);
    // Set before the dispatch, so the redraw is asked for on both outcomes.
    app.input.redraw = true;
    if (!dispatch_or_report(app, doc, actions::add_sheet_action(name))) return;
    // The cursor goes to the first cell of the new sheet before the view is refreshed.
    app.view.active_sheet = n;
    app.grid.set_cursor(0, 0);
    refresh_from_document(app, doc);
    app.status.status = "Added sheet";
}

InsertionAnchors insertion_anchors(const PlenkoApp &app, std::size_t position,
                                   std::optional<std::size_t> moving) {
    // The moving sheet is left out by its position: another record may carry the same identity.
    std::vector<const std::string *> list;
    const auto &records = app.view.sheet_records;
    // Comparing with the optional: nullopt equals no index, so with no moving sheet every record
    // stays in the list.
    for (std::size_t i = 0; i < records.size(); ++i)
        if (i != moving) list.push_back(&records[i].identity);
    InsertionAnchors out;
    // Example: records A, B and C, moving B at 1, position 1: the list is A, C, so before is C and
    // after is A. Position 0 has no after, and a position at or past the list's end has no before.
    if (position < list.size()) out.before_sheet_id = *list[position];
    if (position >= 1 && position - 1 < list.size()) out.after_sheet_id = *list[position - 1];
    return out;
}

// The raw input is copied into a string the snapshot owns, alongside the cell's value and format.
fill::SourceCell cell_snapshot(const PlenkoApp &app, std::uint32_t col, std::uint32_t row) {
    return fill::SourceCell{std::string(app.grid.cell_input(col, row)), app.grid.cell_value(col, row),
                            app.grid.cell_format(col, row)};
}

} // namespace plenko::app
