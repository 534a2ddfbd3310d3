// The widget operations: each routes to the file of its behaviour.
#include <memory>

#include "platform/orvu_ui/state.hpp"
#include "src/app/accessibility.hpp"
#include "src/app/bound_nodes.hpp"
#include "src/app/closing.hpp"
#include "src/app/event_routing.hpp"
#include "src/app/frame_update.hpp"
#include "src/app/plenko_app.hpp"
#include "src/app/refused_edit.hpp"
#include "src/app/resources.hpp"
#include "src/app/search.hpp"
#include "src/app/selection_commands.hpp"
#include "src/app/status_line.hpp"
#include "src/app/typed_operations.hpp"
#include "src/app/window_paint.hpp"
#include "src/persist/recovery_file.hpp"

namespace plenko::app {

// Binds the interchange record's `own_files` to a lambda that calls
// `program_own_files(persistence)` each time it runs, so every check reads the persistence state
// of that moment rather than a list taken at construction.
PlenkoApp::PlenkoApp() {
    // The app is never moved (its records are not movable), so the job record may keep `this`.
    interchange.own_files = [this] { return program_own_files(persistence); };
}

// Gives the framework the app as a generic widget that it owns through the returned pointer.
std::unique_ptr<orvu_ui::widget::Widget> create_app() {
    return std::make_unique<PlenkoApp>();
}

// All per-frame work lives in `update_frame`; this only supplies the state's document and one
// clock reading.
void PlenkoApp::poll_frame(orvu_ui::state::State &state) {
    update_frame(*this, state.document(), orvu_ui::clock::now());
}

// The zoom is taken from the theme's text scale before the node is made, so the grid is sized for
// this layout pass. The app is one filling leaf: the tree never sees the toolbar, grid or tabs,
// which `layout_chrome` places itself. Registering `this` in `widgets` lets the framework map the
// node back to the app.
orvu_ui::widget::layout::NodeId PlenkoApp::build_layout_node(orvu_ui::widget::layout::LayoutTree &tree,
                                                             const orvu_ui::Theme &theme,
                                                             orvu_ui::widget::layout::WidgetMap &widgets) {
    grid.set_zoom(theme.text_scale);
    auto node = tree.new_leaf(orvu_ui::widget::layout::Style::fill());
    widgets.insert(node, this);
    return node;
}

void PlenkoApp::apply_layout(const orvu_ui::widget::layout::LayoutTree &tree,
                             orvu_ui::widget::layout::NodeId node, double origin_x, double origin_y) {
    // A node without a computed layout leaves the chrome where it was.
    auto l = tree.layout(node);
    if (!l) return;
    // The layout is relative to the origin, so the rect is made absolute; origin (10, 20) with x
    // 0, y 30, width 800 and height 600 gives Rect{10, 50, 810, 650}.
    layout_chrome(*this, Rect{origin_x + l->x, origin_y + l->y, origin_x + l->x + l->width,
                              origin_y + l->y + l->height});
}

// The permission context is not used; both drawing entry points paint the same window.
void PlenkoApp::draw(orvu_ui::Scene &scene, const orvu_ui::Affine &transform,
                     const orvu_ui::text_render::TextRenderer &renderer, const orvu_ui::Theme &theme,
                     const orvu_ui::presence::PresenceCtx &presence,
                     const orvu_ui::permissions::PermissionContext &) {
    draw_window(*this, scene, transform, renderer, theme, presence);
}

void PlenkoApp::paint_with_presence(orvu_ui::Scene &scene, const orvu_ui::Affine &transform,
                                    const orvu_ui::text_render::TextRenderer &renderer,
                                    const orvu_ui::Theme &theme,
                                    const orvu_ui::presence::PresenceCtx &presence,
                                    const orvu_ui::permissions::PermissionContext &) {
    // Qualified with `app::` so the call reaches the free function of that name and not this
    // member.
    app::paint_with_presence(*this, scene, transform, renderer, theme, presence);
}

void PlenkoApp::handle_event(const orvu_ui::event::Event &event, orvu_ui::event::Modifiers modifiers,
                             orvu_ui::state::State &state, orvu_ui::widget::EventCtx &ctx, bool &consumed,
                             double scale) {
    route_event(*this, state.document(), event, modifiers, ctx, consumed, scale);
}

std::optional<orvu_ui::widget::LeftEvent> PlenkoApp::take_left_event() {
    return take_event_for_shell(*this);
}

std::optional<orvu_ui::widget::command_palette::PaletteInvocation> PlenkoApp::take_palette_invocation() {
    // Taking the invocation empties it in the palette. A present command is noted for the app
    // before the framework gets it; an empty one passes through without a note.
    auto command = popups.palette.take_palette_invocation();
    if (command) note_palette_command(*this, *command);
    return command;
}

const orvu_ui::widget::command_palette::CommandPalette *PlenkoApp::open_palette() const {
    // A null pointer tells the framework there is no palette to show.
    return popups.palette.is_open() ? &popups.palette : nullptr;
}

std::optional<orvu_ui::widget::command_palette::SearchChoice> PlenkoApp::take_search_choice() {
    return popups.palette.take_search_choice();
}

void PlenkoApp::report_invocation_failure(const orvu_ui::widget::InvocationFailure &failure) {
    show_palette_failure(*this, failure);
}

// The three operation entry points only forward to the typed-operation functions, which keep the
// import and export state.
orvu_ui::widget::PerformResult PlenkoApp::perform_operation(orvu_ui::widget::OpKind kind,
                                                            const orvu_actions::action::EncodedAction &op) {
    return perform_typed_operation(*this, kind, op);
}

orvu_ui::widget::BeginResult PlenkoApp::begin_operation(const orvu_ui::widget::OpId &id,
                                                        orvu_ui::widget::OpKind kind,
                                                        const orvu_actions::action::EncodedAction &op) {
    return begin_typed_operation(*this, id, kind, op);
}

std::optional<orvu_ui::widget::OperationOutcome> PlenkoApp::poll_operation(const orvu_ui::widget::OpId &id,
                                                                           bool cancel) {
    return poll_typed_operation(*this, id, cancel);
}

std::vector<orvu_ui::widget::ControlBinding> PlenkoApp::control_action_bindings() const {
    // Control bindings exist only while the palette is open; otherwise the list is empty.
    if (popups.palette.is_open()) return popups.palette.control_action_bindings();
    return {};
}

std::optional<orvu_ui::widget::Title> PlenkoApp::window_title() const {
    // With no sheets, or an active index past the list, no title is given.
    if (view.active_sheet < view.sheet_names.size())
        return orvu_ui::widget::Title{view.sheet_names[view.active_sheet]};
    return std::nullopt;
}

std::optional<std::vector<crdt::ChangeHash>> PlenkoApp::take_heads_before_action() {
    // The label is cleared together with the heads, so a `take_first_action` that follows finds no
    // heads and returns nothing.
    first_label.clear();
    return std::exchange(heads_slot, std::nullopt);
}

std::optional<orvu_ui::widget::FirstAction> PlenkoApp::take_first_action() {
    // Both slots are emptied on every call, even without heads, so a leftover label cannot attach
    // to a later action. With heads, the label may be empty.
    std::string label = std::exchange(first_label, std::string());
    auto heads = std::exchange(heads_slot, std::nullopt);
    if (!heads) return std::nullopt;
    return orvu_ui::widget::FirstAction{std::move(*heads), std::move(label)};
}

// The next update, with the document at hand, goes where the undo or redo acted.
void PlenkoApp::show_history_outcome(const orvu_ui::widget::HistoryOutcome &outcome) {
    history_reveal = history_reveal_of(outcome);
    // The action text and the kept text are joined with no separator between them.
    status.status = outcome.action + outcome.kept;
    // The message is marked as posted and a redraw is requested, so the text is shown on the next
    // frame rather than waiting for another event.
    status.message_posted = true;
    input.redraw = true;
}

// The document may have changed under us (an undo or redo): the next update rebuilds the view from
// it, clamping the active sheet to the sheets that remain.
void PlenkoApp::show_shell_status(std::string text) {
    // Posted the same way as a history outcome, but nothing is revealed.
    status.status = std::move(text);
    status.message_posted = true;
    input.redraw = true;
}

bool PlenkoApp::activate_bound_node(std::string_view identity, const orvu_ui::widget::Activation &activation,
                                    crdt::Document &doc) {
    // Qualified call to the free function of the same name, not a recursive one.
    return plenko::app::activate_bound_node(*this, identity, activation, doc);
}

orvu_ui::widget::CloseReport PlenkoApp::close_requested(orvu_ui::state::State &state,
                                                        std::chrono::milliseconds wait) {
    // A paste still under way lands first (an edit it was aimed at is committed with it), and the
    // keys held behind it act; one that cannot land is named in the report.
    const std::optional<std::string> missed =
        life.workbook_open && !life.shot_mode
            ? land_pastes_for_close(*this, state.document(), orvu_ui::clock::now() + kCloseWaitsForPastes)
            : std::nullopt;
    // Read after the pastes have landed, which may have taken up to `kCloseWaitsForPastes`, so the
    // edit is settled at the time the close really goes on.
    const auto now = orvu_ui::clock::now();
    EditAtClose edit = settle_edit_for_close(*this, state.document(), now);
    // The edit is settled before the workbook closes, and it is reported only afterwards, with the
    // same `now`, into the report the close produced.
    auto report = close_workbook(*this, state.document(), wait, persistence.recovery_folders());
    report = report_edit_at_close(*this, std::move(edit), std::move(report), now);
    // A paste that could not land goes on its own line after any message the close already had.
    if (missed) report.message = report.message ? *report.message + "\n" + *missed : *missed;
    // The file lines are added last, after every other part of the report is in place.
    return with_file_lines(persistence, std::move(report));
}

// The status bubble keeps frames coming only when motion is allowed; under reduced motion it never
// asks for a frame.
bool PlenkoApp::needs_animation_frame() const {
    // An unfinished search fill goes on frame by frame, and a palette search answers within a few
    // frames: the loop keeps ticking until both are done instead of idling between events.
    return search_sync_pending(search_catalog) || popups.palette.search_pending() ||
           (!input.reduced_motion && status.status_bubble.needs_frame(orvu_ui::clock::now()));
}

orvu_ui::a11y::AccessNode PlenkoApp::accessibility_tree() const {
    return app::accessibility_tree(*this);
}

std::optional<orvu_ui::a11y::StatusLine> PlenkoApp::accessibility_status() const {
    return app::accessibility_status(*this);
}

// The formula bar while a cell is edited and the name box while it is open.
bool PlenkoApp::select_text(std::string_view identity, std::uint32_t anchor, std::uint32_t caret) {
    // The formula bar takes the selection only while a cell editor is open. The anchor is set
    // first and the caret second, with the second call's flag set.
    if (identity == "plenko.formula-bar" && grid.editor) {
        grid.set_editor_caret(anchor, false);
        grid.set_editor_caret(caret, true);
    } else if (identity == "plenko.name-box" && popups.name_box) {
        popups.name_box->select(anchor, caret);
    } else {
        // An unknown identity, or a field that is not open, is refused with no redraw.
        return false;
    }
    input.redraw = true;
    return true;
}

std::optional<orvu_actions::resource::Resource> PlenkoApp::resource_tree(crdt::Document &doc) {
    // Only the first root is returned; an empty assembly gives no tree.
    auto roots = assemble_resource_tree(*this, doc);
    if (roots.empty()) return std::nullopt;
    return std::move(roots.front());
}

orvu_ui::widget::RootResourceAnswer PlenkoApp::root_resource(std::optional<std::string> parent,
                                                             std::optional<std::string> cursor) {
    return root_resource_answer(*this, parent, cursor);
}

std::optional<orvu_actions::resource::Resource> PlenkoApp::resolve_address(crdt::Document &doc,
                                                                           std::string_view address) {
    return resolve_workbook_address(*this, doc, address);
}

std::vector<std::unique_ptr<orvu_ui::search::provider::SearchProvider>> PlenkoApp::search_provider() {
    // Each call builds a single provider over the app's search catalog.
    std::vector<std::unique_ptr<orvu_ui::search::provider::SearchProvider>> out;
    out.push_back(make_search_provider(search_catalog));
    return out;
}

} // namespace plenko::app
