/*
 * Carries out this program's typed operations as the widget framework hands them over: decodes
 * each, checks it arrived under its own kind, then either performs it at once or starts the
 * interchange lifecycle. An operation carrying an import or export request is an Effect; any other
 * is a View. perform_typed_operation and begin_typed_operation share the decoding and the kind
 * check, and for view operations both call perform_decoded. Reveals are only stored in
 * pending_reveal and are carried out later by update_interchange, which has the document at hand.
 * program_own_files gathers the files persistence counts as this program's own for the current
 * workbook.
 */
#include "src/app/typed_operations.hpp"

#include <algorithm>
#include <span>
#include <type_traits>
#include <variant>

#include "platform/settings_store/user_dirs.hpp"
#include "src/actions/encoding.hpp"
#include "src/app/commands.hpp"
#include "src/app/imported_workbook.hpp"
#include "src/app/refresh.hpp"
#include "src/doc/workbook.hpp"
#include "src/model/text.hpp"
#include "src/persist/own_files.hpp"

namespace plenko::app {

namespace {

using orvu_ui::widget::BeginResult;
using orvu_ui::widget::OpKind;
using orvu_ui::widget::PerformResult;

OpKind kind_of(const actions::PlenkoOperation &op) {
    return interchange::io_request_of(op) ? OpKind::Effect : OpKind::View;
}

// The framework must hand an operation over under its own kind.
std::optional<std::string> kind_mismatch(OpKind given, const actions::PlenkoOperation &op) {
    OpKind own = kind_of(op);
    if (given == own) return std::nullopt;
    return "operation kind " + std::string(orvu_ui::widget::op_kind_name(given)) +
           " does not match plenko operation kind " + std::string(orvu_ui::widget::op_kind_name(own));
}

std::string active_sheet_name(const PlenkoApp &app) {
    if (app.view.active_sheet < app.view.sheet_names.size())
        return app.view.sheet_names[app.view.active_sheet];
    return {};
}

bool sheet_listed(const PlenkoApp &app, std::string_view identity) {
    return std::ranges::any_of(app.view.sheet_records,
                               [&](const SheetRecord &r) { return r.identity == identity; });
}

void go_to_cell(PlenkoApp &app, std::string_view reference) {
    std::string_view text = model::trim_white_space(reference);
    // Only the text before the first colon or space is used: "b3:c5" jumps to B3. When neither is
    // found, both finds return npos and the whole text is kept.
    std::string_view part = text.substr(0, std::min(text.find(':'), text.find(' ')));
    part = model::trim_white_space(part);
    auto coord = model::parse_a1(part);
    if (!coord) {
        app.status.status = "'" + std::string(text) + "' is not a valid cell reference";
        return;
    }
    // A reference that parses but lies beyond the grid limits gets a message of its own.
    if (coord->col >= model::MAX_COLS || coord->row >= model::MAX_ROWS) {
        app.status.status = "Cell reference is outside the grid: " + std::string(text);
        return;
    }
    app.grid.set_cursor(coord->col, coord->row);
    std::string shown(part);
    // Lowercase ASCII letters are raised for the message, so "b3" reads "Jumped to B3".
    std::ranges::transform(shown, shown.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
    app.status.status = "Jumped to " + shown;
    app.input.redraw = true;
}

// An operation known to be this program's, carried out now.
std::expected<void, std::string> perform_decoded(PlenkoApp &app, const actions::PlenkoOperation &op) {
    if (auto request = interchange::io_request_of(op)) {
        // A request that already carries a path is refused here; only requests that open a chooser
        // are handled.
        if (request->path)
            return std::unexpected(std::string("direct spreadsheet I/O requires lifecycle dispatch"));
        return request->is_export ? begin_export_pick(app, request->format)
                                  : begin_import_pick(app, request->format);
    }
    // Alternatives with no branch below succeed without doing anything.
    return std::visit(
        [&](const auto &o) -> std::expected<void, std::string> {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, actions::OpenCommandPalette>) {
                // The palette lists the document's actions: it opens at the next update, which
                // has the document at hand.
                app.popups.palette_requested = true;
                app.input.redraw = true;
            } else if constexpr (std::is_same_v<T, actions::GoToCell>) {
                go_to_cell(app, o.reference);
            } else if constexpr (std::is_same_v<T, actions::ToggleFormulaView>) {
                toggle_formula_view(app);
                app.input.redraw = true;
            } else if constexpr (std::is_same_v<T, actions::RevealSheet>) {
                // The check uses the view's sheet records; carry_out_reveal looks the sheet up in
                // the document again.
                if (!sheet_listed(app, o.sheet_id))
                    return std::unexpected(std::string("sheet no longer exists"));
                app.pending_reveal = PendingReveal{o.sheet_id, std::nullopt};
            } else if constexpr (std::is_same_v<T, actions::RevealCell>) {
                // Any cell of the grid: comments and charts may be anchored on empty cells.
                if (!sheet_listed(app, o.sheet_id) || o.col >= model::MAX_COLS || o.row >= model::MAX_ROWS)
                    return std::unexpected(std::string("cell no longer exists"));
                app.pending_reveal = PendingReveal{o.sheet_id, model::CellCoord{o.col, o.row}};
            }
            return {};
        },
        op);
}

void carry_out_reveal(PlenkoApp &app, crdt::Document &doc) {
    // The reveal is taken out before the lookup, so it runs once even when the sheet is gone.
    auto reveal = std::exchange(app.pending_reveal, std::nullopt);
    if (!reveal) return;
    auto index = doc::find_sheet_by_identity(doc, reveal->sheet_id);
    if (!index) {
        app.status.status = "That sheet no longer exists";
        return;
    }
    activate_sheet(app, doc, *index);
    // Revealing a whole sheet puts the cursor on the top-left cell.
    model::CellCoord cell = reveal->cell.value_or(model::CellCoord{0, 0});
    app.grid.set_cursor(cell.col, cell.row);
    // An index beyond the view's names leaves the sheet name empty in the message.
    std::string name = *index < app.view.sheet_names.size() ? app.view.sheet_names[*index] : std::string();
    app.status.status = "Went to " + name + "!" + model::format_a1(cell);
}

} // namespace

persist::OwnFiles program_own_files(const persist::Persistence &persistence) {
    const std::optional<std::filesystem::path> workbook =
        persistence.workbook_path ? persistence.workbook_path() : std::nullopt;
    // No workbook path, or no callback to ask for it, means no files at all, including no lock or
    // recovery files.
    if (!workbook) return {};
    persist::OwnFiles own = persist::workbook_own_files(*workbook);
    // Lock files are added only when a user runtime directory is found.
    if (auto runtime = settings_store::user_runtime_dir()) {
        auto lock = persist::runtime_lock_own_files(*runtime, *workbook);
        own.insert(own.end(), lock.begin(), lock.end());
    }
    if (persistence.recovery_folders) {
        auto recovery = persist::recovery_own_files(persistence.recovery_folders().to_search());
        own.insert(own.end(), recovery.begin(), recovery.end());
    }
    return own;
}

PerformResult perform_typed_operation(PlenkoApp &app, OpKind kind,
                                      const orvu_actions::action::EncodedAction &op) {
    // Document operations are left to other handlers.
    if (kind == OpKind::Document) return PerformResult::not_handled();
    auto decoded = actions::decode_operation(op);
    // Not one of this program's operations is reported as not handled; a decoding error is
    // reported as a failure.
    if (std::holds_alternative<actions::NotAnOperation>(decoded)) return PerformResult::not_handled();
    if (auto *error = std::get_if<std::string>(&decoded)) return PerformResult::failed(*error);
    const auto &operation = std::get<actions::PlenkoOperation>(decoded);
    if (auto mismatch = kind_mismatch(kind, operation)) return PerformResult::failed(*mismatch);
    // A refused chooser is reported as the failure it is, not as handled.
    auto done = perform_decoded(app, operation);
    if (!done) return PerformResult::failed(done.error());
    return PerformResult::handled();
}

BeginResult begin_typed_operation(PlenkoApp &app, const orvu_ui::widget::OpId &id, OpKind kind,
                                  const orvu_actions::action::EncodedAction &op) {
    auto decoded = actions::decode_operation(op);
    if (std::holds_alternative<actions::NotAnOperation>(decoded)) return BeginResult::not_handled();
    if (auto *error = std::get_if<std::string>(&decoded)) return BeginResult::failed(*error);
    const auto &operation = std::get<actions::PlenkoOperation>(decoded);
    if (auto mismatch = kind_mismatch(kind, operation)) return BeginResult::failed(*mismatch);
    // Imports and exports start the lifecycle with the active sheet's name and the status to
    // report into.
    if (auto request = interchange::io_request_of(operation))
        return interchange::begin_io_operation(app.interchange, id, *request, active_sheet_name(app),
                                               app.status.status);
    // Only imports and exports take the lifecycle: a view operation is done here, even while
    // another operation's chooser is open.
    auto done = perform_decoded(app, operation);
    if (!done) return BeginResult::failed(done.error());
    return BeginResult::completed();
}

std::optional<orvu_ui::widget::OperationOutcome>
poll_typed_operation(PlenkoApp &app, const orvu_ui::widget::OpId &id, bool cancel) {
    // cancel is passed through to the interchange, which ends the matching operation when it is
    // set.
    return interchange::poll_io_operation(app.interchange, id, cancel, app.status.status);
}

std::expected<void, std::string> begin_import_pick(PlenkoApp &app, interchange::InterchangeFormat format) {
    return interchange::pick_import_path(app.interchange, format, app.status.status);
}

std::expected<void, std::string> begin_export_pick(PlenkoApp &app, interchange::InterchangeFormat format) {
    return interchange::pick_export_path(app.interchange, format, active_sheet_name(app), app.status.status);
}

void update_interchange(PlenkoApp &app, crdt::Document &doc) {
    // The context lets the interchange export the active sheet's views in the effective currency,
    // apply imported grids to the document, and write the status.
    interchange::FrameContext ctx{[&](interchange::InterchangeFormat format) {
                                      return interchange::export_sheet_views(
                                          doc, format, app.view.active_sheet, effective_currency(app));
                                  },
                                  [&](std::span<const interchange::SheetGrid> grids) {
                                      return apply_imported_workbook(app, doc, grids);
                                  },
                                  app.status.status};
    // In one update: the queued operation starts first, any pending reveal is carried out, and the
    // poll comes last.
    interchange::start_queued_operation(app.interchange, ctx);
    carry_out_reveal(app, doc);
    interchange::poll_interchange(app.interchange, ctx);
}

} // namespace plenko::app
