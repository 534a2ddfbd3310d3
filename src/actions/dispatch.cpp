/*
 * Connects workbook actions to the action executor through PlenkoActionHandler. A decoded payload
 * gets a handler that owns its action, while dispatch_typed_action wraps the caller's action in a
 * borrowing handler and sends it, already encoded, through the executor. Both kinds of handler
 * apply through apply_action.
 */
#include "src/actions/dispatch.hpp"

#include "platform/orvu_actions/executor.hpp"
#include "platform/orvu_ui/bound_dispatch_hooks.hpp"
#include "src/actions/apply.hpp"
#include "src/actions/encoding.hpp"
#include "src/actions/json.hpp"

namespace plenko::actions {

using orvu_actions::action::ActionError;
using orvu_actions::registry::DecodeResult;

// action_ points into owned_, which is declared and therefore initialised first. Copying is
// deleted because a copy would keep pointing into the source's owned_.
PlenkoActionHandler::PlenkoActionHandler(PlenkoAction action)
    : owned_(std::move(action)), action_(&*owned_) {}

// owned_ stays empty and action_ points at the caller's action, which must outlive the handler.
PlenkoActionHandler PlenkoActionHandler::referring_to(const PlenkoAction &action) {
    return PlenkoActionHandler(Borrowed{}, action);
}

std::string PlenkoActionHandler::describe() const {
    return describe_action(*action_);
}

std::expected<void, ActionError> PlenkoActionHandler::apply(crdt::Document &doc) {
    return apply_action(*action_, doc);
}

DecodeResult decode_action_payload(std::string_view ns, std::string_view payload) {
    auto action = deserialize_action(payload);
    if (!action) return std::unexpected(ActionError::decode(std::string(ns), std::move(action.error())));
    return std::make_unique<PlenkoActionHandler>(std::move(*action));
}

DecodeResult TypedActionProvider::decode(std::string_view payload) const {
    return decode_action_payload(ns_, payload);
}

// Moving *this into a local leaves this provider moved-from, with its namespace text unspecified,
// so it must not decode again.
DecodeResult TypedActionProvider::decode_once(std::string_view payload) && {
    TypedActionProvider consumed = std::move(*this);
    return consumed.decode(payload);
}

void register_typed_provider(orvu_actions::registry::ActionRegistry &registry, std::string_view ns) {
    std::string owned(ns);
    registry.insert(owned, std::make_unique<TypedActionProvider>(owned));
}

void register_action_namespace(orvu_actions::registry::ActionRegistry &registry) {
    register_typed_provider(registry, ACTION_TYPE_ID);
}

std::expected<void, ActionError> dispatch_typed_action(HeadsSlot &heads_slot, crdt::Document &doc,
                                                       std::string_view type_id, const PlenkoAction &action,
                                                       const orvu_actions::context::ActionContext &context) {
    // Encoding runs first, so an action without a JSON form fails before any heads are read or
    // anything is applied.
    auto encoded = encode_typed_action(type_id, action);
    if (!encoded) return std::unexpected(std::move(encoded.error()));

    // Heads from the framework's hook, when it gives any, stand for the state before the action;
    // otherwise the document's current heads do.
    const std::optional<orvu_ui::bound_dispatch::Heads> hooked =
        orvu_ui::bound_dispatch::typed_action_before(doc);
    std::vector<crdt::ChangeHash> before = hooked ? *hooked : doc.heads();

    const auto actor = doc.actor_id().bytes();
    const std::vector<std::uint8_t> actor_bytes(actor.begin(), actor.end());

    PlenkoActionHandler handler = PlenkoActionHandler::referring_to(action);
    orvu_actions::executor::LocalTransport transport;
    auto report = orvu_actions::executor::dispatch_by_with_context(doc, handler, *encoded, transport,
                                                                   actor_bytes, context);
    if (!report) return std::unexpected(std::move(report.error()));

    if (hooked) orvu_ui::bound_dispatch::report_typed_action(doc, *hooked, doc.heads());
    // Only the first successful dispatch since the framework emptied the slot records heads, so a
    // run of actions is tied to the heads from before the earliest of them.
    if (!heads_slot) heads_slot = std::move(before);
    return {};
}

} // namespace plenko::actions
