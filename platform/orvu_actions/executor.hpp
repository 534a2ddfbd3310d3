#pragma once
// The executor: applies a handler to a document, synchronously, then hands the encoded action to
// a transport so that other replicas can follow. An error from the handler comes back unchanged
// and nothing is replicated.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "platform/crdt/ids.hpp"
#include "platform/orvu_actions/action.hpp"
#include "platform/orvu_actions/context.hpp"
#include "platform/orvu_actions/registry.hpp"

namespace orvu_actions::executor {

class ActionTransport {
  public:
    virtual ~ActionTransport() = default;
    // Passes an applied action on to whoever follows this replica.
    virtual void replicate(const action::EncodedAction &encoded, std::span<const std::uint8_t> actor) = 0;
    // False while the transport cannot take anything; the executor then skips replication.
    virtual bool is_open() const = 0;
};

// A transport that keeps what it was given, for a dispatch that stays on this machine.
class LocalTransport final : public ActionTransport {
  public:
    struct Sent {
        action::EncodedAction encoded;
        std::vector<std::uint8_t> actor;
    };

    void replicate(const action::EncodedAction &encoded, std::span<const std::uint8_t> actor) override {
        sent_.push_back({encoded, {actor.begin(), actor.end()}});
    }
    bool is_open() const override { return true; }
    const std::vector<Sent> &sent() const { return sent_; }

  private:
    std::vector<Sent> sent_;
};

struct DispatchReport {
    std::string type_id;
    std::string label; // the context's history label
    bool replicated = false;
    // For a handler that writes: the document's heads before it applied, where an undo step
    // that begins with this dispatch starts.
    std::vector<crdt::ChangeHash> heads_before;
};

using DispatchResult = std::expected<DispatchReport, action::ActionError>;

// Applies `handler` to `doc` before returning; on success replicates `encoded` with the actor id
// through the transport.
DispatchResult dispatch_by_with_context(crdt::Document &doc, action::ActionHandler &handler,
                                        const action::EncodedAction &encoded, ActionTransport &transport,
                                        std::span<const std::uint8_t> actor,
                                        const context::ActionContext &context);

// The same with an empty context.
DispatchResult dispatch_by(crdt::Document &doc, action::ActionHandler &handler,
                           const action::EncodedAction &encoded, ActionTransport &transport,
                           std::span<const std::uint8_t> actor);

// Decodes with the registry, then dispatches the handler: the framework's path for encoded
// actions that come from action specs.
DispatchResult dispatch_encoded(crdt::Document &doc, const registry::ActionRegistry &registry,
                                const action::EncodedAction &encoded, ActionTransport &transport,
                                std::span<const std::uint8_t> actor, const context::ActionContext &context);

} // namespace orvu_actions::executor
