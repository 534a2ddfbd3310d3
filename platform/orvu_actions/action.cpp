/*
 * Turns an action error into user text or a variant name, visiting the variant with one lambda per
 * alternative.
 */
#include "platform/orvu_actions/action.hpp"

namespace orvu_actions::action {

namespace {
// Merges the lambdas' call operators into one visitor.
template <class... F> struct Overload : F... { using F::operator()...; };
template <class... F> Overload(F...) -> Overload<F...>;
} // namespace

std::string ActionError::display() const {
    return std::visit(
        Overload{
            [](const Decode &e) { return "could not decode a " + e.type_id + " payload: " + e.source; },
            [](const Encode &e) { return "could not encode the action: " + e.message; },
            [](const Refused &e) { return e.message; },
            [](const UnknownType &e) { return "no decoder is registered for action type " + e.type_id; },
            [](const Document &e) { return "document error: " + e.message; },
        },
        value_);
}

std::string_view ActionError::diagnostic() const {
    // Indexed by the variant's alternative index: the order must stay Decode, Encode, Refused,
    // UnknownType, Document.
    static constexpr std::string_view names[] = {"Decode", "Encode", "Refused", "UnknownType", "Document"};
    return names[value_.index()];
}

} // namespace orvu_actions::action
