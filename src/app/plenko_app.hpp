#pragma once
// The application object: the framework's root widget. It owns every piece of interface state but
// never the workbook, which lives in the framework's State and is handed to poll_frame and
// handle_event. The state is a record of records, one per concern; each record is changed by the
// files of its behaviour (opening, refresh, commits, persistence, painting, ...), and the widget
// operations in widget_ops.cpp only route to them.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/crdt/document.hpp"
#include "platform/orvu_ui/clock.hpp"
#include "platform/orvu_ui/command_palette.hpp"
#include "platform/orvu_ui/editable_label.hpp"
#include "platform/orvu_ui/geometry.hpp"
#include "platform/orvu_ui/status_bubble.hpp"
#include "platform/orvu_ui/text_input.hpp"
#include "platform/orvu_ui/widget.hpp"
#include "src/actions/dispatch.hpp"
#include "src/app/annotation_records.hpp"
#include "src/app/chrome_records.hpp"
#include "src/app/clip_record.hpp"
#include "src/app/history_view.hpp"
#include "src/app/late_grid_paste.hpp"
#include "src/app/paste_hold.hpp"
#include "src/app/pending_paste.hpp"
#include "src/app/search.hpp"
#include "src/app/theme_metrics.hpp"
#include "src/doc/annotations.hpp"
#include "src/doc/cells.hpp"
#include "src/doc/doc_settings.hpp"
#include "src/formula/eval_context.hpp"
#include "src/grid/grid_state.hpp"
#include "src/interchange/interchange_jobs.hpp"
#include "src/model/cell_coord.hpp"
#include "src/model/locale.hpp"
#include "src/model/number_format.hpp"
#include "src/persist/persistence.hpp"

namespace plenko::app {

using orvu_ui::Rect;

// One non-empty cell of a sheet as search and the resource tree see it.
struct SearchCell {
    std::string raw;
    std::string display;
    std::uint32_t col = 0;
    std::uint32_t row = 0;
    friend bool operator==(const SearchCell &, const SearchCell &) = default;
};

// One sheet: identity, name, and its non-empty cells sorted by row, then column.
struct SheetRecord {
    std::string identity;
    std::string name;
    std::vector<SearchCell> cells;
    friend bool operator==(const SheetRecord &, const SheetRecord &) = default;
};

// The active sheet as it was last rebuilt, and the state it was rebuilt at.
struct SheetCache {
    std::vector<crdt::ChangeHash> heads;
    std::size_t sheet_index = 0;
    doc::SheetView view;
    formula::ValueMap values;
    std::map<model::CellCoord, model::NumberFormat> display_formats;
    // What a cell edit needs to bring the cache up to date without reading the whole sheet: the
    // raw texts as the evaluator takes them, the cells each formula reads, and whether the
    // sheet's cells can be read one by one by their canonical keys.
    formula::CellMap cells;
    std::map<model::CellCoord, std::vector<formula::RangeBounds>> formula_refs;
    bool canonical_keys = true;
    formula::TextCells text_cells; // formatted as Text, so formulas read them as text
};

// Cells changed by the interface's own edits since the view model was last current: the heads
// before the first of them and after the last, the sheet and the cells written.
struct KnownCellEdit {
    std::vector<crdt::ChangeHash> heads_before;
    std::vector<crdt::ChangeHash> heads_after;
    std::size_t sheet = 0;
    std::set<model::CellCoord> cells;
};

// Which cell each entry Map of one sheet's `cells` Map stands for, so that a change inside an
// entry can be traced to its cell. Entries are added, never corrected: one that has since been
// replaced or removed names a cell that is merely read again.
struct CellEntryIndex {
    crdt::ObjId cells;
    std::map<crdt::ObjId, model::CellCoord> entries;
};

// The view model read from the document by the refresh.
struct ViewModel {
    std::vector<std::string> sheet_names;
    std::vector<std::optional<std::uint32_t>> sheet_colors;
    std::vector<doc::SheetChart> charts;
    std::vector<doc::CommentThread> comments;
    std::vector<SheetRecord> sheet_records;
    std::optional<std::vector<crdt::ChangeHash>> workbook_heads;
    std::optional<SheetCache> sheet_cache;
    std::size_t active_sheet = 0;
    model::NumberFormat active_format{};
    doc::DocSettings doc_settings{};
    model::Locale locale{};
    std::optional<KnownCellEdit> known_edit;
    std::optional<CellEntryIndex> entry_index;
};

// The sheet list a tab strip was laid out for: any change to it needs the strip laid out again.
struct TabStripSource {
    std::vector<std::string> names;
    std::vector<std::optional<std::uint32_t>> colors;
    std::size_t active = 0;
    friend bool operator==(const TabStripSource &, const TabStripSource &) = default;
};

// Rectangles and hit lists of the last layout, in logical units.
struct ChromeLayout {
    Rect bounds{};
    Rect toolbar_rect{};
    Rect formula_row_rect{};
    Rect grid_rect{};
    Rect tab_strip_rect{};
    Rect name_box_rect{};
    Rect fx_rect{};
    Rect formula_bar_rect{};
    Rect add_sheet_rect{};
    Rect menu_rect{};
    Rect settings_rect{};
    Rect tab_menu_rect{};
    std::vector<ToolbarButton> toolbar_buttons;
    std::vector<MenuItem> menu_items;
    std::vector<SettingsChip> settings_chips;
    std::vector<SheetTabHit> tab_hits;
    TabStripSource tabs_laid_out_for;
    std::vector<TabMenuItem> tab_menu_items;
    std::vector<TabMenuItem> swatches;
    std::vector<double> caret_stops;
    std::vector<double> settings_row_tops;
    ThemeMetrics theme_metrics = default_theme_metrics();
    std::vector<AnnotationHit> annotation_hits; // the card buttons of the last paint
};

// A sheet tab turned into an inline editor for its name.
struct RenameLabel {
    std::size_t sheet = 0;
    orvu_ui::widget::editable_label::EditableLabel label{std::string()};
    Rect rect{};
    // Which opening of a field this is (Popups::field_openings): a paste aimed at it lands only
    // while it is open.
    std::uint64_t opening = 0;
};

// Popups and the editors that live beside the grid.
struct Popups {
    std::optional<TabPopup> popup;
    orvu_ui::widget::command_palette::CommandPalette palette =
        orvu_ui::widget::command_palette::CommandPalette::commands();
    ToolbarMenu open_menu = kNoMenu;
    // An operation asked for the palette; it opens at the next update.
    bool palette_requested = false;
    bool settings_panel_open = false;
    bool formula_drag = false;
    // The inline editor over a sheet tab while that sheet is being renamed.
    std::optional<RenameLabel> rename_label;
    // The name box's input while it is open.
    std::optional<orvu_ui::widget::text_input::TextInput> name_box;
    // How many times a field was opened, and which opening the name box and the palette are.
    std::uint64_t field_openings = 0;
    std::uint64_t name_box_opening = 0;
    std::uint64_t palette_opening = 0;
};

// The status text, the composed status line and what draws it.
struct StatusState {
    std::string status = "Ready";
    std::string status_line;
    bool status_pinned = false;
    bool loading_overlay = false;
    // A warning about the workbook file (kept aside, a failing save) or an import or export result
    // that needs reading stands in the status until the user's next edit or command; these are
    // its text and the heads it was shown at.
    std::optional<std::string> file_warning;
    persist::Heads heads_at_warning;
    // A quit the user asked for found no place to keep the changes (neither the workbook nor a
    // recovery file) and the window stayed open: the message saying why and what the user can do.
    // It stands until a save succeeds; a second quit while it stands ends without the changes.
    std::optional<std::string> quit_refused;
    // The message of the open cell edit's refused commit: it stands while that edit stays open
    // (src/app/refused_edit.hpp); and when a close was refused for that edit.
    std::optional<std::string> edit_refusal;
    std::optional<orvu_ui::clock::Instant> close_refused_for_edit;
    orvu_ui::status_bubble::StatusBubble status_bubble{std::chrono::seconds(1) +
                                                       std::chrono::nanoseconds(900'000'000)};
    // For assistive technology: the message part of the line as last updated, how many times a
    // message was shown (each new one is told once), whether an undo, a redo or the shell posted
    // a message since the last update (news even when its text is the one shown), and where the
    // pill was last painted.
    std::string shown_message;
    std::uint64_t messages_shown = 0;
    bool message_posted = false;
    Rect pill_rect{};
};

struct LastClick {
    orvu_ui::clock::Instant at{};
    model::CellCoord cell;
};

// Redraw, motion and pointer bookkeeping of the window.
struct InputState {
    bool redraw = true;
    bool reduced_motion = false;
    double pointer_x = 0.0;
    double pointer_y = 0.0;
    // The last grid press accepted on a cell: a second press there soon after edits it.
    std::optional<LastClick> last_click;
};

// Whether a workbook is open, and the mode the application runs in.
struct Lifecycle {
    bool workbook_open = false;
    bool shot_mode = false;
    bool pending_request = false;
};

// A sheet (its cell A1 when `cell` is none) or a cell of it that the next update brings into view.
struct PendingReveal {
    std::string sheet_id;
    std::optional<model::CellCoord> cell;
    friend bool operator==(const PendingReveal &, const PendingReveal &) = default;
};

class PlenkoApp final : public orvu_ui::widget::Widget {
  public:
    PlenkoApp();

    grid::GridState grid;
    Popups popups;
    ChromeLayout chrome;
    ViewModel view;
    StatusState status;
    InputState input;
    Lifecycle life;
    persist::Persistence persistence;
    actions::HeadsSlot heads_slot;
    // The history label of the action whose heads the slot holds; taken with them.
    std::string first_label;
    std::optional<HistoryReveal> history_reveal;
    interchange::InterchangeJobs interchange;
    std::optional<PendingReveal> pending_reveal;
    std::optional<ClipRecord> clip;
    PendingPastes pastes;
    // Input that waits behind a paste into an edit.
    HeldInput held;
    LateGridLog late_grid;
    SearchBundle search_catalog;

    // ---- widget operations (widget_ops.cpp) ----
    std::string_view type_name() const override { return "plenko::app::PlenkoApp"; }
    std::string_view debug_name() const override { return "PlenkoApp"; }
    void poll_frame(orvu_ui::state::State &state) override;
    orvu_ui::widget::layout::NodeId build_layout_node(orvu_ui::widget::layout::LayoutTree &tree,
                                                      const orvu_ui::Theme &theme,
                                                      orvu_ui::widget::layout::WidgetMap &widgets) override;
    void apply_layout(const orvu_ui::widget::layout::LayoutTree &tree, orvu_ui::widget::layout::NodeId node,
                      double origin_x, double origin_y) override;
    void draw(orvu_ui::Scene &scene, const orvu_ui::Affine &transform,
              const orvu_ui::text_render::TextRenderer &renderer, const orvu_ui::Theme &theme,
              const orvu_ui::presence::PresenceCtx &presence,
              const orvu_ui::permissions::PermissionContext &permissions) override;
    void paint_with_presence(orvu_ui::Scene &scene, const orvu_ui::Affine &transform,
                             const orvu_ui::text_render::TextRenderer &renderer, const orvu_ui::Theme &theme,
                             const orvu_ui::presence::PresenceCtx &presence,
                             const orvu_ui::permissions::PermissionContext &permissions) override;
    void handle_event(const orvu_ui::event::Event &event, orvu_ui::event::Modifiers modifiers,
                      orvu_ui::state::State &state, orvu_ui::widget::EventCtx &ctx, bool &consumed,
                      double scale) override;
    std::vector<std::string> operation_namespaces() const override { return {"plenko.operation"}; }
    std::optional<Rect> layout_bounds() const override { return chrome.bounds; }
    bool has_pending_request() const override { return life.pending_request; }
    void clear_pending_request() override { life.pending_request = false; }
    std::optional<orvu_ui::widget::command_palette::PaletteInvocation> take_palette_invocation() override;
    std::optional<orvu_ui::widget::command_palette::SearchChoice> take_search_choice() override;
    const orvu_ui::widget::command_palette::CommandPalette *open_palette() const override;
    void report_invocation_failure(const orvu_ui::widget::InvocationFailure &failure) override;
    orvu_ui::widget::PerformResult perform_operation(orvu_ui::widget::OpKind kind,
                                                     const orvu_actions::action::EncodedAction &op) override;
    orvu_ui::widget::BeginResult begin_operation(const orvu_ui::widget::OpId &id,
                                                 orvu_ui::widget::OpKind kind,
                                                 const orvu_actions::action::EncodedAction &op) override;
    std::optional<orvu_ui::widget::OperationOutcome> poll_operation(const orvu_ui::widget::OpId &id,
                                                                    bool cancel) override;
    std::vector<orvu_ui::widget::ControlBinding> control_action_bindings() const override;
    void set_reduced_motion(bool on) override { input.reduced_motion = on; }
    std::optional<orvu_ui::widget::Title> window_title() const override;
    std::optional<std::vector<crdt::ChangeHash>> take_heads_before_action() override;
    void show_shell_status(std::string text) override;
    std::optional<orvu_ui::widget::FirstAction> take_first_action() override;
    std::optional<orvu_ui::widget::LeftEvent> take_left_event() override;
    void show_history_outcome(const orvu_ui::widget::HistoryOutcome &outcome) override;
    bool activate_bound_node(std::string_view identity, const orvu_ui::widget::Activation &activation,
                             crdt::Document &doc) override;
    bool needs_animation_frame() const override;
    orvu_ui::widget::CloseReport close_requested(orvu_ui::state::State &state,
                                                 std::chrono::milliseconds wait) override;
    orvu_ui::a11y::AccessNode accessibility_tree() const override;
    std::optional<orvu_ui::a11y::StatusLine> accessibility_status() const override;
    bool select_text(std::string_view identity, std::uint32_t anchor, std::uint32_t caret) override;
    std::optional<orvu_actions::resource::Resource> resource_tree(crdt::Document &doc) override;
    orvu_ui::widget::RootResourceAnswer root_resource(std::optional<std::string> parent,
                                                      std::optional<std::string> cursor) override;
    std::optional<orvu_actions::resource::Resource> resolve_address(crdt::Document &doc,
                                                                    std::string_view address) override;
    std::vector<std::unique_ptr<orvu_ui::search::provider::SearchProvider>> search_provider() override;
    bool needs_redraw() const override { return input.redraw || grid.redraw; }
    void clear_redraw() override {
        input.redraw = false;
        grid.redraw = false;
    }
};

// The launcher's creation callback.
std::unique_ptr<orvu_ui::widget::Widget> create_app();

} // namespace plenko::app
