/*
 * Pairs a type id with the JSON text of an action or operation, and reads an operation back only
 * after checking its type id. Serialization errors become ActionError::Encode.
 */
#include "src/actions/encoding.hpp"

#include "src/actions/constructors.hpp"
#include "src/actions/json.hpp"

namespace plenko::actions {

using orvu_actions::action::ActionError;
using orvu_actions::action::EncodedAction;

std::expected<EncodedAction, ActionError> encode_typed_action(std::string_view type_id,
                                                              const PlenkoAction &action) {
    auto text = serialize_action(action);
    if (!text) return std::unexpected(ActionError::encode(std::move(text.error())));
    return EncodedAction{std::string(type_id), std::move(*text)};
}

std::expected<EncodedAction, ActionError> encode_typed_operation(std::string_view type_id,
                                                                 const PlenkoOperation &operation) {
    auto text = serialize_operation(operation);
    if (!text) return std::unexpected(ActionError::encode(std::move(text.error())));
    return EncodedAction{std::string(type_id), std::move(*text)};
}

// The encoding error is dropped here, so callers receive the placeholder with no reason attached.
EncodedAction encode_workbook_action(const PlenkoAction &action) {
    auto encoded = encode_typed_action(ACTION_TYPE_ID, action);
    return encoded ? std::move(*encoded) : empty_encoded_action();
}

bool is_other_operation_type(const EncodedAction &encoded) {
    return encoded.type_id != OPERATION_TYPE_ID;
}

// The type check comes first, so a payload under another type id is never parsed. A reader failure
// returns its message as the string alternative.
DecodedOperation decode_operation(const EncodedAction &encoded) {
    if (is_other_operation_type(encoded)) return NotAnOperation{};
    auto op = deserialize_operation(encoded.payload);
    if (!op) return std::move(op.error());
    return std::move(*op);
}

} // namespace plenko::actions
