/*
 * Runs a handler on a document and reports the outcome. The encoded and context entry points both
 * end in dispatch_by_with_context: it records the heads for a writing handler, applies the
 * handler, and only then replicates. Any failure, from the registry's decode or from the handler,
 * ends the dispatch before anything reaches the transport.
 */
#include "platform/orvu_actions/executor.hpp"

#include "platform/crdt/document.hpp"

namespace orvu_actions::executor {

DispatchResult dispatch_by_with_context(crdt::Document &doc, action::ActionHandler &handler,
                                        const action::EncodedAction &encoded, ActionTransport &transport,
                                        std::span<const std::uint8_t> actor,
                                        const context::ActionContext &context) {
    std::vector<crdt::ChangeHash> heads_before;
    // Heads are taken before apply because they mark where an undo step for this change starts. A
    // read-only handler leaves them empty.
    if (!handler.read_only()) heads_before = doc.heads();
    // An error from the handler returns here, so nothing is reported and nothing is replicated.
    if (auto applied = handler.apply(doc); !applied) return std::unexpected(std::move(applied.error()));
    DispatchReport report{encoded.type_id, context.label, false, std::move(heads_before)};
    // A closed transport still yields success, with replicated left false. A read-only handler is
    // never replicated.
    if (!handler.read_only() && transport.is_open()) {
        transport.replicate(encoded, actor);
        report.replicated = true;
    }
    return report;
}

DispatchResult dispatch_by(crdt::Document &doc, action::ActionHandler &handler,
                           const action::EncodedAction &encoded, ActionTransport &transport,
                           std::span<const std::uint8_t> actor) {
    // The default context has an empty label, so the report's label is empty too.
    return dispatch_by_with_context(doc, handler, encoded, transport, actor, context::ActionContext{});
}

DispatchResult dispatch_encoded(crdt::Document &doc, const registry::ActionRegistry &registry,
                                const action::EncodedAction &encoded, ActionTransport &transport,
                                std::span<const std::uint8_t> actor, const context::ActionContext &context) {
    auto handler = registry.decode(encoded);
    if (!handler) return std::unexpected(std::move(handler.error()));
    // A decoder may succeed yet return a null handler. This turns that case into a decode error
    // instead of dereferencing it.
    if (!*handler)
        return std::unexpected(action::ActionError::decode(encoded.type_id, "the decoder gave no handler"));
    return dispatch_by_with_context(doc, **handler, encoded, transport, actor, context);
}

} // namespace orvu_actions::executor
