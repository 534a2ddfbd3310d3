#pragma once
// Running what the palette hands over: the spec's execution gives an encoded action; an action
// of the widget's operation namespaces goes to the widget (perform now, or begin and poll later
// for lifecycle specs), anything else is decoded through the registry and applied to the
// document by the executor.

#include <optional>
#include <string>
#include <vector>

#include "platform/orvu_ui/app.hpp"
#include "platform/orvu_ui/palette_invocation.hpp"
#include "platform/orvu_ui/state.hpp"
#include "platform/orvu_ui/widget.hpp"

namespace orvu_ui::launch {

struct InvocationResult {
    enum class Kind { Dispatched, Performed, Pending, Completed, NotHandled, Failed };
    Kind kind = Kind::NotHandled;
    std::string message;               // for Failed
    std::optional<widget::OpId> op_id; // for Pending: poll it with poll_operations
    // For Failed: a refusal from the action system, or a failed operation of the widget.
    widget::InvocationFailure::Kind cause = widget::InvocationFailure::Kind::OperationFailed;
};

// The operation kind of a spec: view operations are View, every other operation Effect.
widget::OpKind operation_kind(const orvu_actions::resource::ActionSpec& spec);

InvocationResult run_invocation(widget::Widget& root, const app::App& app, state::State& state,
                                const widget::command_palette::PaletteInvocation& invocation,
                                const std::string& app_id);

// Typed operations begun and not yet finished; polled once per frame.
class PendingOperations {
  public:
    void add(const widget::OpId& id) { ids_.push_back(id); }
    std::size_t size() const { return ids_.size(); }
    // Polls every pending operation once and forgets those with an outcome; answers them.
    std::vector<std::pair<widget::OpId, widget::OperationOutcome>> poll(widget::Widget& root);

  private:
    std::vector<widget::OpId> ids_;
};

widget::OpId new_op_id();

} // namespace orvu_ui::launch
