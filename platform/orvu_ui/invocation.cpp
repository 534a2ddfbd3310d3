/*
 * Runs a palette invocation. The spec turns the arguments into an encoded action, and its type_id
 * chooses the route. Types in the widget's operation namespaces go to the widget: lifecycle specs
 * are begun under a new random OpId and may stay Pending, and PendingOperations polls them each
 * frame. Other specs are performed at once. Any other type goes to the executor, which applies it
 * to the state's document under the document's actor id. The executor's heads before the action
 * are noted in the state for the undo history.
 */
#include "platform/orvu_ui/invocation.hpp"

#include <algorithm>
#include <random>

#include "platform/orvu_actions/executor.hpp"

namespace orvu_ui::launch {

widget::OpKind operation_kind(const orvu_actions::resource::ActionSpec& spec) {
    // An absent operation class compares unequal to the engaged optional, so it yields Effect.
    return spec.operation_class() == std::optional<std::uint8_t>(orvu_actions::resource::VIEW_OPERATION)
               ? widget::OpKind::View
               : widget::OpKind::Effect;
}

widget::OpId new_op_id() {
    // One generator per thread, seeded once, so concurrent callers share no state.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    widget::OpId id{};
    // Each 64-bit draw fills the next eight bytes, low byte first.
    for (std::size_t i = 0; i < id.size(); i += 8) {
        std::uint64_t v = rng();
        for (std::size_t j = 0; j < 8; ++j)
            id[i + j] = static_cast<std::uint8_t>(v >> (8 * j));
    }
    return id;
}

InvocationResult run_invocation(widget::Widget& root, const app::App& app, state::State& state,
                                const widget::command_palette::PaletteInvocation& inv, const std::string& app_id) {
    using Kind = InvocationResult::Kind;
    const auto& spec = inv.action.spec;
    const orvu_actions::action::EncodedAction encoded = spec.execute(inv.args);
    const auto namespaces = root.operation_specs_default();
    if (namespaces.contains(encoded.type_id)) {
        const widget::OpKind kind = operation_kind(spec);
        // Only lifecycle specs take the begin path. Others are performed at once below.
        if (spec.execution_mode() == orvu_actions::resource::Execution::Lifecycle) {
            const widget::OpId id = new_op_id();
            const auto begun = root.begin_operation(id, kind, encoded);
            switch (begun.kind) {
            case widget::BeginResult::Kind::Pending:
                return {Kind::Pending, {}, id};
            case widget::BeginResult::Kind::Completed:
                return {Kind::Completed, {}, std::nullopt};
            case widget::BeginResult::Kind::NotHandled:
                return {Kind::NotHandled, {}, std::nullopt};
            case widget::BeginResult::Kind::Failed:
                return {Kind::Failed, begun.message, std::nullopt};
            }
        }
        // Handled maps to Performed and Error to Failed with the widget's text. Any other result
        // counts as NotHandled.
        const auto done = root.perform_operation(kind, encoded);
        if (done.kind == widget::PerformResult::Kind::Handled)
            return {Kind::Performed, {}, std::nullopt};
        if (done.kind == widget::PerformResult::Kind::Error)
            return {Kind::Failed, done.error, std::nullopt};
        return {Kind::NotHandled, {}, std::nullopt};
    }

    orvu_actions::context::ActionContext context;
    context.label = spec.label();
    // The app id fills both fields of the application info.
    context.application = orvu_actions::context::ApplicationInfo{app_id, app_id};
    context.resource =
        orvu_actions::context::ResourceInfo{inv.action.resource_id, inv.action.resource_kind, inv.action.resource_label};
    orvu_actions::executor::LocalTransport transport;
    crdt::Document& doc = state.document();
    const auto actor = doc.actor_id().bytes();
    // The actor id is copied into a byte vector to pass to the executor.
    const std::vector<std::uint8_t> actor_bytes(actor.begin(), actor.end());
    const auto result =
        orvu_actions::executor::dispatch_encoded(doc, app.action_registry(), encoded, transport, actor_bytes, context);
    // Executor refusals carry cause Refused, while widget failures keep the default
    // OperationFailed.
    if (!result)
        return {Kind::Failed, result.error().display(), std::nullopt, widget::InvocationFailure::Kind::Refused};
    // The undo history finds the step this command begins in the shell's state.
    if (doc.heads() != result->heads_before) state.note_dispatch(result->heads_before, context.label);
    return {Kind::Dispatched, {}, std::nullopt};
}

std::vector<std::pair<widget::OpId, widget::OperationOutcome>> PendingOperations::poll(widget::Widget& root) {
    std::vector<std::pair<widget::OpId, widget::OperationOutcome>> done;
    // Polls every id once. Those that yield an outcome are removed and collected in their stored
    // order, and the rest wait for the next call.
    std::erase_if(ids_, [&](const widget::OpId& id) {
        auto outcome = root.poll_operation(id, false);
        if (!outcome)
            return false;
        done.emplace_back(id, std::move(*outcome));
        return true;
    });
    return done;
}

} // namespace orvu_ui::launch
