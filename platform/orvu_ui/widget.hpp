#pragma once
// The widget interface: what the framework asks of the root widget each frame and for each
// event. Every operation has a neutral default, so a widget implements only what it needs.
//
// Frame protocol (the launcher's loop, and the screenshot path alike):
//   poll_frame once per frame; handle_event once per input event (the handler sets `consumed`);
//   draw / paint_with_presence only after needs_redraw() answers true, then clear_redraw();
//   frames keep coming while needs_animation_frame() answers true.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crdt/ids.hpp"
#include "platform/orvu_actions/action.hpp"
#include "platform/orvu_actions/resource.hpp"
#include "platform/orvu_ui/a11y.hpp"
#include "platform/orvu_ui/event.hpp"
#include "platform/orvu_ui/layout.hpp"
#include "platform/orvu_ui/palette_invocation.hpp"
#include "platform/orvu_ui/permissions.hpp"
#include "platform/orvu_ui/places.hpp"
#include "platform/orvu_ui/presence.hpp"
#include "platform/orvu_ui/scene.hpp"
#include "platform/orvu_ui/search_provider.hpp"
#include "platform/orvu_ui/text_render.hpp"
#include "platform/orvu_ui/tokens.hpp"

namespace crdt {
class Document;
}

namespace orvu_ui::state {
class State;
}

namespace orvu_ui::widget {

namespace command_palette {
class CommandPalette;
}

using event::Event;
using event::Modifiers;

// An input event a widget held back and, handling it later, left unconsumed.
struct LeftEvent {
    Event event;
    Modifiers modifiers;
};

// What a handler may ask of the framework while it handles one event.
struct EventCtx {
    bool redraw_requested = false;
    void request_redraw() { redraw_requested = true; }
};

struct Title {
    std::string text;
    friend bool operator==(const Title &, const Title &) = default;
};

// How an operation relates to the document.
enum class OpKind : std::uint8_t { Document = 0, Effect = 1, View = 2 };
std::string_view op_kind_name(OpKind kind); // "Document", "Effect", "View"

// Chosen by the framework for each begun operation; compared whole.
using OpId = std::array<std::uint8_t, 16>;

struct PerformResult {
    enum class Kind { NotHandled, Handled, Error };
    Kind kind = Kind::NotHandled;
    std::string error;
    static PerformResult not_handled() { return {}; }
    static PerformResult handled() { return {Kind::Handled, {}}; }
    static PerformResult failed(std::string e) { return {Kind::Error, std::move(e)}; }
    friend bool operator==(const PerformResult &, const PerformResult &) = default;
};

struct BeginResult {
    enum class Kind { Pending, Completed, NotHandled, Failed };
    Kind kind = Kind::NotHandled;
    std::string message;
    static BeginResult pending() { return {Kind::Pending, {}}; }
    static BeginResult completed() { return {Kind::Completed, {}}; }
    static BeginResult not_handled() { return {}; }
    static BeginResult failed(std::string m) { return {Kind::Failed, std::move(m)}; }
    friend bool operator==(const BeginResult &, const BeginResult &) = default;
};

struct OperationOutcome {
    enum class Kind { Completed, Failed, Cancelled };
    Kind kind = Kind::Completed;
    std::string code;    // Failed
    std::string message; // Failed, Cancelled
    bool flag = false;   // Failed: a flag the widget sets for errors of its own kind
    static OperationOutcome completed() { return {}; }
    static OperationOutcome failed(std::string code, std::string message, bool flag) {
        return {Kind::Failed, std::move(code), std::move(message), flag};
    }
    static OperationOutcome cancelled(std::string message) {
        return {Kind::Cancelled, {}, std::move(message), false};
    }
    friend bool operator==(const OperationOutcome &, const OperationOutcome &) = default;
};

// How a bound node is activated: the two plain kinds, or carrying a value.
struct Activation {
    enum class Kind : std::uint8_t { Default, Focus, SetText, SetNumber };
    Kind kind = Kind::Default;
    std::string text;
    double number = 0.0;
    static Activation press() { return {}; }
    static Activation focus() { return {Kind::Focus, {}, 0.0}; }
    static Activation set_text(std::string t) { return {Kind::SetText, std::move(t), 0.0}; }
    static Activation set_number(double v) { return {Kind::SetNumber, {}, v}; }
    bool is_plain() const { return kind == Kind::Default || kind == Kind::Focus; }
};

// The answer to a request for root resources. The two further fields say where a listing would
// continue (empty: nowhere) and whether the list is complete.
struct RootResourceAnswer {
    std::vector<orvu_actions::resource::Resource> resources;
    std::string cursor;
    bool complete = true;
};

// Something the user ran from the palette that did not happen, for the widget to tell the user.
struct InvocationFailure {
    enum class Kind : std::uint8_t {
        Refused,         // the action system refused the action; `message` is its error text
        OperationFailed, // the widget's typed operation failed; `message` is the widget's own text
        Unresolved,      // a chosen search result names nothing any more; `message` is its title
    };
    Kind kind = Kind::Refused;
    std::string message;
    friend bool operator==(const InvocationFailure &, const InvocationFailure &) = default;
};

// A keyboard binding a widget offers for an action of its own.
struct ControlBinding {
    std::string action; // e.g. "palette.next"
    std::string key;    // a named key ("ArrowDown") or a character ("k")
    Modifiers modifiers;
    std::string description;
    friend bool operator==(const ControlBinding &, const ControlBinding &) = default;
};

// What a widget answers when the window closes.
struct CloseReport {
    // A line for standard error, e.g. where changes went that could not be kept where they belong.
    std::optional<std::string> message;
    // False when changes are lost: the process then ends with a failure status.
    bool kept = true;
    // The changes could not be kept, and the widget's window now says why and what the user can
    // do: it asks to stay open. Only a close the user asked for is answered so; a signal ends the
    // process anyway, with `message` and `kept` as they are.
    bool stay_open = false;
};

// The first action dispatched since the shell last asked: the heads before it and its history label.
struct FirstAction {
    std::vector<crdt::ChangeHash> heads_before;
    std::string label;
};

// What an undo or redo did, for the widget to show. A place is a path from the document's root:
// map keys, and for a list element its identity (a map element's "resource_id" text, else its
// element id).
struct HistoryOutcome {
    std::string action; // "Undid Edit range", or that nothing was left to undo
    std::string kept;   // "" or "; 2 cells changed elsewhere were kept"
    Places places;
};

class Widget {
  public:
    virtual ~Widget() = default;

    virtual std::string_view type_name() const { return "orvu_ui::widget::Widget"; }
    virtual std::string_view debug_name() const { return type_name(); }

    virtual void poll_frame(state::State &state) { (void)state; }

    // Default: one leaf filling its parent, registered as this widget's node.
    virtual layout::NodeId build_layout_node(layout::LayoutTree &tree, const Theme &theme,
                                             layout::WidgetMap &widgets);
    // Called with the node's parent origin in window coordinates.
    virtual void apply_layout(const layout::LayoutTree &tree, layout::NodeId node, double origin_x,
                              double origin_y) {
        (void)tree, (void)node, (void)origin_x, (void)origin_y;
    }

    virtual void draw(Scene &scene, const Affine &transform, const text_render::TextRenderer &renderer,
                      const Theme &theme, const presence::PresenceCtx &presence,
                      const permissions::PermissionContext &permissions) {
        (void)scene, (void)transform, (void)renderer, (void)theme, (void)presence, (void)permissions;
    }
    // Default: draw.
    virtual void paint_with_presence(Scene &scene, const Affine &transform,
                                     const text_render::TextRenderer &renderer, const Theme &theme,
                                     const presence::PresenceCtx &presence,
                                     const permissions::PermissionContext &permissions) {
        draw(scene, transform, renderer, theme, presence, permissions);
    }

    virtual void handle_event(const Event &event, Modifiers modifiers, state::State &state, EventCtx &ctx,
                              bool &consumed, double scale) {
        (void)event, (void)modifiers, (void)state, (void)ctx, (void)consumed, (void)scale;
    }

    // The type ids of the typed operations this widget performs.
    virtual std::vector<std::string> operation_namespaces() const { return {}; }
    virtual std::optional<Rect> layout_bounds() const { return std::nullopt; }

    virtual a11y::AccessNode accessibility_tree() const { return a11y::AccessNode{}; }
    // Places the selection's anchor and the caret (characters) of the open editable text with this
    // identity, as assistive technology asked; false when no such text is being edited.
    virtual bool select_text(std::string_view identity, std::uint32_t anchor, std::uint32_t caret) {
        (void)identity, (void)anchor, (void)caret;
        return false;
    }
    // The framework's command palette while it is open over the widget (assistive technology is
    // shown it as a dialog), else null.
    virtual const command_palette::CommandPalette *open_palette() const { return nullptr; }
    // The status line beside the tree (assistive technology is shown it as a status bar, and each
    // new message as a notification), else none.
    virtual std::optional<a11y::StatusLine> accessibility_status() const { return std::nullopt; }
    virtual bool activate_bound_node(std::string_view identity, const Activation &activation,
                                     crdt::Document &doc) {
        (void)identity, (void)activation, (void)doc;
        return false;
    }

    virtual bool has_pending_request() const { return false; }
    virtual void clear_pending_request() {}

    // Takes the palette invocation left by the last events, if any (the widget keeps none after).
    virtual std::optional<command_palette::PaletteInvocation> take_palette_invocation() {
        return std::nullopt;
    }
    // Takes the search result chosen in the palette since the last take, if any.
    virtual std::optional<command_palette::SearchChoice> take_search_choice() { return std::nullopt; }
    // Takes the event the widget held back (behind work that had to finish first) and left
    // unconsumed when it handled it in its frame: the shell serves it as it serves any event left
    // to it (its undo keys).
    virtual std::optional<LeftEvent> take_left_event() { return std::nullopt; }
    // Told when something taken from the palette failed; the widget shows it as it shows its own
    // failures. Default: nothing is shown.
    virtual void report_invocation_failure(const InvocationFailure &failure) { (void)failure; }
    virtual std::vector<ControlBinding> control_action_bindings() const { return {}; }
    virtual void set_reduced_motion(bool on) { (void)on; }
    virtual std::optional<Title> window_title() const { return std::nullopt; }

    // The widget's actions as a resource tree.
    virtual std::optional<orvu_actions::resource::Resource> resource_tree(crdt::Document &doc) {
        (void)doc;
        return std::nullopt;
    }
    // Root resources for a listing request: the first argument names a parent (none: the roots),
    // the second a listing cursor. Default: nothing.
    virtual RootResourceAnswer root_resource(std::optional<std::string> parent,
                                             std::optional<std::string> cursor) {
        (void)parent, (void)cursor;
        return {};
    }
    // The resource with this address (identity), if the widget knows one.
    virtual std::optional<orvu_actions::resource::Resource> resolve_address(crdt::Document &doc,
                                                                            std::string_view address) {
        (void)doc, (void)address;
        return std::nullopt;
    }
    virtual std::vector<std::unique_ptr<search::provider::SearchProvider>> search_provider() { return {}; }

    // Heads of the document from before the first action dispatched since the last take.
    virtual std::optional<std::vector<crdt::ChangeHash>> take_heads_before_action() { return std::nullopt; }
    // The same with the history label of that first action; a widget that keeps no label answers
    // the heads alone.
    virtual std::optional<FirstAction> take_first_action() {
        auto heads = take_heads_before_action();
        if (!heads) return std::nullopt;
        return FirstAction{std::move(*heads), {}};
    }
    // A status text from one of the shell's services (undo and redo report what they did). The
    // service may have changed the document: the widget shows the text and redraws from it.
    virtual void show_shell_status(std::string text) { (void)text; }
    // What an undo or redo did: the widget shows where it acted (the places it wrote, as paths
    // from the document's root) and the status. By default only the status.
    virtual void show_history_outcome(const HistoryOutcome &outcome) {
        show_shell_status(outcome.action + outcome.kept);
    }

    virtual PerformResult perform_operation(OpKind kind, const orvu_actions::action::EncodedAction &op) {
        (void)kind, (void)op;
        return PerformResult::not_handled();
    }
    virtual BeginResult begin_operation(const OpId &id, OpKind kind,
                                        const orvu_actions::action::EncodedAction &op) {
        (void)id, (void)kind, (void)op;
        return BeginResult::not_handled();
    }
    virtual std::optional<OperationOutcome> poll_operation(const OpId &id, bool cancel) {
        (void)id, (void)cancel;
        return std::nullopt;
    }

    virtual bool needs_animation_frame() const { return false; }
    virtual bool needs_redraw() const { return false; }
    virtual void clear_redraw() {}

    // The window is closing (close button, Control+Q, a termination signal): finish what is in
    // progress and keep the last changes, waiting at most `wait` for work in the background. A
    // widget that answers `stay_open` may be asked again later.
    virtual CloseReport close_requested(state::State &state, std::chrono::milliseconds wait) {
        (void)state, (void)wait;
        return {};
    }

    // ---- framework defaults built on the operations above (not meant to be overridden) ----
    // The rectangles to repaint: the layout bounds whenever a redraw is needed.
    std::vector<Rect> damage() const;
    // The type ids of typed operations this widget takes (its operation namespaces).
    std::set<std::string> operation_specs_default() const;
    // Key bindings, derived from control_action_bindings.
    std::vector<ControlBinding> key_bindings() const { return control_action_bindings(); }
};

} // namespace orvu_ui::widget
