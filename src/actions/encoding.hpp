#pragma once
// Actions and operations as the action system carries them: an EncodedAction with a type id and
// the JSON text of the value.

#include <expected>
#include <string_view>
#include <variant>

#include "platform/orvu_actions/action.hpp"
#include "src/actions/action.hpp"

namespace plenko::actions {

inline constexpr std::string_view ACTION_TYPE_ID = "plenko.action";
inline constexpr std::string_view OPERATION_TYPE_ID = "plenko.operation";

// The action's JSON under the type id, or ActionError::Encode when it has no JSON form.
std::expected<orvu_actions::action::EncodedAction, orvu_actions::action::ActionError>
encode_typed_action(std::string_view type_id, const PlenkoAction &action);
std::expected<orvu_actions::action::EncodedAction, orvu_actions::action::ActionError>
encode_typed_operation(std::string_view type_id, const PlenkoOperation &operation);

// The action under "plenko.action"; when it cannot be encoded, the placeholder of
// empty_encoded_action (payload "{}"), which a later decode refuses.
orvu_actions::action::EncodedAction encode_workbook_action(const PlenkoAction &action);

// True when the type id is not exactly "plenko.operation".
bool is_other_operation_type(const orvu_actions::action::EncodedAction &encoded);

struct NotAnOperation {
    friend bool operator==(const NotAnOperation &, const NotAnOperation &) = default;
};
// Not an operation of this program (another type id), the operation, or the reader's message.
using DecodedOperation = std::variant<NotAnOperation, PlenkoOperation, std::string>;
DecodedOperation decode_operation(const orvu_actions::action::EncodedAction &encoded);

} // namespace plenko::actions
