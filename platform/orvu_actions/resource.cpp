/*
 * Builds resource trees of action specs and queries them. Specs and resources are set up with
 * rvalue builders that change one field and move the object on. One iterative pre-order walk
 * underlies both flatten and find_resource. Its visitor returns false to end the whole walk early.
 */
#include "platform/orvu_actions/resource.hpp"

#include <algorithm>
#include <utility>

namespace orvu_actions::resource {

ActionInput derive_input(std::vector<params::ParamSpec> params, std::optional<std::string> hint) {
    // With no parameters, or with none required, requires_argument is false.
    const bool required =
        std::any_of(params.begin(), params.end(), [](const params::ParamSpec &p) { return p.required; });
    return ActionInput{std::move(params), std::move(hint), required};
}

action::EncodedAction enforce_operation_type(action::EncodedAction encoded, std::string_view type_id) {
    // The result always carries type_id; the assignment is skipped when it already matches.
    if (encoded.type_id != type_id) encoded.type_id = std::string(type_id);
    return encoded;
}

ActionSpec::ActionSpec(std::string name, std::string label, Execute execute)
    : name_(std::move(name)), label_(std::move(label)),
      execute_(std::make_shared<const Execute>(std::move(execute))) {}

ActionSpec ActionSpec::destructive(bool on) && {
    destructive_ = on;
    // Each builder moves the whole spec out of *this, so it is meant to be chained on a temporary.
    // The object it was called on is left moved-from.
    return std::move(*this);
}
ActionSpec ActionSpec::with_input(ActionInput input) && {
    input_ = std::move(input);
    return std::move(*this);
}
ActionSpec ActionSpec::with_operation_class(std::uint8_t operation_class) && {
    operation_class_ = operation_class;
    return std::move(*this);
}
ActionSpec ActionSpec::typed_action(bool on) && {
    typed_action_ = on;
    return std::move(*this);
}
ActionSpec ActionSpec::execution(Execution mode) && {
    execution_ = mode;
    return std::move(*this);
}
ActionSpec ActionSpec::returns(Returns kind) && {
    returns_ = kind;
    return std::move(*this);
}

Resource Resource::with_action(ActionSpec spec) && {
    actions.push_back(std::move(spec));
    return std::move(*this);
}
Resource Resource::with_child(Resource child) && {
    children.push_back(std::move(child));
    return std::move(*this);
}

const ActionSpec *Resource::find_action(std::string_view name) const {
    // A linear search that returns the first spec with the name when names repeat.
    for (const ActionSpec &spec : actions)
        if (spec.name() == name) return &spec;
    return nullptr;
}

Resource new_resource(std::string id, std::string kind, std::string label) {
    return Resource{std::move(id), std::move(kind), std::move(label), {}, {}};
}

Resource new_static_resource(std::string_view id, std::string_view kind, std::string_view label) {
    return new_resource(std::string(id), std::string(kind), std::string(label));
}

namespace {

// Visits every resource of the trees in pre-order with an explicit stack.
template <typename Visit> void walk(const std::vector<Resource> &roots, Visit &&visit) {
    std::vector<const Resource *> stack;
    // Roots are pushed in reverse so the first root is popped first. For example, roots [A with
    // children B and C, then D] are visited A, B, C, D.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        stack.push_back(&*it);
    while (!stack.empty()) {
        const Resource *r = stack.back();
        stack.pop_back();
        // A false from the visitor stops the walk at once, including any roots not yet reached.
        if (!visit(*r)) return;
        for (auto it = r->children.rbegin(); it != r->children.rend(); ++it)
            stack.push_back(&*it);
    }
}

} // namespace

std::vector<FlatAction> flatten(const std::vector<Resource> &roots) {
    std::vector<FlatAction> out;
    walk(roots, [&](const Resource &r) {
        for (const ActionSpec &spec : r.actions)
            out.push_back(FlatAction{r.id, r.kind, r.label, spec});
        return true;
    });
    return out;
}

const Resource *find_resource(const std::vector<Resource> &roots, std::string_view id) {
    const Resource *found = nullptr;
    walk(roots, [&](const Resource &r) {
        if (r.id == id) found = &r;
        // Returning false once a match is found stops the walk. With duplicate ids, the first in
        // pre-order wins. The pointer stays valid only while the roots are left unchanged.
        return found == nullptr;
    });
    return found;
}

} // namespace orvu_actions::resource
