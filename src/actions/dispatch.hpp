#pragma once
// Workbook actions inside the action system.
//
// Encoded actions under "plenko.action" are turned back into actions by the decoder registered
// here; the executor then sees each action through a handler whose `apply` is apply_action. The
// application's own dispatch goes through the same executor, relating the action to the document
// history the way the framework's bound-dispatch hooks expect.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crdt/document.hpp"
#include "platform/orvu_actions/action.hpp"
#include "platform/orvu_actions/context.hpp"
#include "platform/orvu_actions/registry.hpp"
#include "src/actions/action.hpp"

namespace plenko::actions {

// The heads from before the first action dispatched since the framework last took them; empty
// until then. Only dispatch_typed_action fills it; the framework empties it.
using HeadsSlot = std::optional<std::vector<crdt::ChangeHash>>;

// The executor's view of one action: describes it, applies it with apply_action, and is never
// read-only. A decoded handler owns its action; one made for a dispatch of the application's own
// refers to the caller's action for the length of the call.
class PlenkoActionHandler final : public orvu_actions::action::ActionHandler {
  public:
    explicit PlenkoActionHandler(PlenkoAction action);
    static PlenkoActionHandler referring_to(const PlenkoAction &action);

    PlenkoActionHandler(const PlenkoActionHandler &) = delete;
    PlenkoActionHandler &operator=(const PlenkoActionHandler &) = delete;

    std::string describe() const override;
    std::expected<void, orvu_actions::action::ActionError> apply(crdt::Document &doc) override;
    bool read_only() const override { return false; }

    const PlenkoAction &action() const { return *action_; }

  private:
    struct Borrowed {};
    PlenkoActionHandler(Borrowed, const PlenkoAction &action) : action_(&action) {}

    std::optional<PlenkoAction> owned_;
    const PlenkoAction *action_;
};

// The payload's action in a new handler (nothing is validated yet), or ActionError::Decode with
// `ns` as its type id and the JSON reader's error as its source.
orvu_actions::registry::DecodeResult decode_action_payload(std::string_view ns, std::string_view payload);

// The decoder of one namespace; it keeps its own copy of the namespace text.
class TypedActionProvider final : public orvu_actions::registry::ActionDecoder {
  public:
    explicit TypedActionProvider(std::string ns) : ns_(std::move(ns)) {}
    orvu_actions::registry::DecodeResult decode(std::string_view payload) const override;
    // Decodes once and is used up.
    orvu_actions::registry::DecodeResult decode_once(std::string_view payload) &&;
    const std::string &name_space() const { return ns_; }

  private:
    std::string ns_;
};

// Inserts a TypedActionProvider for the namespace; one already registered there is replaced.
void register_typed_provider(orvu_actions::registry::ActionRegistry &registry, std::string_view ns);
// The decoder for "plenko.action"; called once at start-up.
void register_action_namespace(orvu_actions::registry::ActionRegistry &registry);

// The application's own dispatch: encodes the action under the type id, applies it through the
// executor with a fresh local transport, the document's actor id and the context, and on success
// reports the heads to the framework's hook (when it gave heads before) and fills an empty heads
// slot with the heads from before the action. An error leaves the slot as it was.
std::expected<void, orvu_actions::action::ActionError>
dispatch_typed_action(HeadsSlot &heads_slot, crdt::Document &doc, std::string_view type_id,
                      const PlenkoAction &action, const orvu_actions::context::ActionContext &context);

} // namespace plenko::actions
