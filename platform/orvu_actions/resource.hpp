#pragma once
// What a program offers, as a tree of named resources each carrying action specs.
//
// The framework lists, searches and invokes these: the command palette flattens the tree into
// entries, a search result points at one action by its address (door.hpp), and invoking a spec
// runs its execution, which yields an EncodedAction for the executor (or, for a typed
// operation, for the widget that carries it out).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/orvu_actions/action.hpp"
#include "platform/orvu_actions/door.hpp"
#include "platform/orvu_actions/params.hpp"

namespace orvu_actions::resource {

// The input a spec asks for before it runs: its parameters and a hint shown while typing.
struct ActionInput {
    std::vector<params::ParamSpec> params;
    std::optional<std::string> hint;
    // True when at least one parameter must be given before the spec can run.
    bool requires_argument = false;
    friend bool operator==(const ActionInput &, const ActionInput &) = default;
};

// The input of a spec with these parameters and hint.
ActionInput derive_input(std::vector<params::ParamSpec> params, std::optional<std::string> hint);

// How the framework runs a spec's result: at once through the executor or the widget's
// perform, or through the widget's begin/poll lifecycle (long-running operations such as file
// import and export).
enum class Execution : std::uint8_t { Immediate, Lifecycle };

// What a run gives back to the invoker: nothing beyond success, or an outcome to report when the
// lifecycle completes.
enum class Returns : std::uint8_t { Nothing, Outcome };

// Operation classes: 1 for operations that work on the document or files, 2 for those that only
// change what the window shows. Specs of actions are treated as class 1.
inline constexpr std::uint8_t DOCUMENT_OPERATION = 1;
inline constexpr std::uint8_t VIEW_OPERATION = 2;

// `encoded` under `type_id`: a typed operation always reaches the widget under the type id its
// spec declares, whatever the value was encoded as.
action::EncodedAction enforce_operation_type(action::EncodedAction encoded, std::string_view type_id);

class ActionSpec {
  public:
    // Runs the spec with the user's arguments (empty when the spec has no parameters).
    using Execute = std::function<action::EncodedAction(const params::ActionArgs &)>;

    ActionSpec(std::string name, std::string label, Execute execute);

    const std::string &name() const { return name_; }
    const std::string &label() const { return label_; }
    const ActionInput &input() const { return input_; }
    bool is_destructive() const { return destructive_; }
    // The operation class of an operation spec; none for a spec of an action.
    std::optional<std::uint8_t> operation_class() const { return operation_class_; }
    // The class whose settings the framework applies: an action spec counts as class 1.
    std::uint8_t effective_class() const { return operation_class_.value_or(DOCUMENT_OPERATION); }
    // Set on specs that yield a document action (rather than an operation).
    bool is_typed_action() const { return typed_action_; }
    Execution execution_mode() const { return execution_; }
    Returns returns_kind() const { return returns_; }

    // Builders: each returns the spec with one setting changed.
    ActionSpec destructive(bool on = true) &&;
    ActionSpec with_input(ActionInput input) &&;
    ActionSpec with_operation_class(std::uint8_t operation_class) &&;
    ActionSpec typed_action(bool on = true) &&;
    ActionSpec execution(Execution mode) &&;
    ActionSpec returns(Returns kind) &&;

    // Runs the execution. Copies of a spec share one execution.
    action::EncodedAction execute(const params::ActionArgs &args) const { return (*execute_)(args); }
    action::EncodedAction execute() const { return execute(params::ActionArgs{}); }

  private:
    std::string name_;
    std::string label_;
    ActionInput input_;
    bool destructive_ = false;
    std::optional<std::uint8_t> operation_class_;
    bool typed_action_ = false;
    Execution execution_ = Execution::Immediate;
    Returns returns_ = Returns::Nothing;
    std::shared_ptr<const Execute> execute_;
};

struct Resource {
    std::string id;
    std::string kind;
    std::string label;
    std::vector<ActionSpec> actions;
    std::vector<Resource> children;

    // The resource with the spec appended to its actions / the child appended to its children.
    Resource with_action(ActionSpec spec) &&;
    Resource with_child(Resource child) &&;

    // The action of this resource with the name, or null.
    const ActionSpec *find_action(std::string_view name) const;
};

// A resource with no actions and no children.
Resource new_resource(std::string id, std::string kind, std::string label);
Resource new_static_resource(std::string_view id, std::string_view kind, std::string_view label);

// One action of the tree with the resource it belongs to.
struct FlatAction {
    std::string resource_id;
    std::string resource_kind;
    std::string resource_label;
    ActionSpec spec;

    const std::string &name() const { return spec.name(); }
    door::ActionAddress address() const { return {resource_id, spec.name()}; }
};

// Every action of the trees in tree order: each resource's own actions, then its children's,
// depth first. Works without recursion, so any depth is fine.
std::vector<FlatAction> flatten(const std::vector<Resource> &roots);

// The resource with the identity anywhere in the trees, or null.
const Resource *find_resource(const std::vector<Resource> &roots, std::string_view id);

} // namespace orvu_actions::resource
