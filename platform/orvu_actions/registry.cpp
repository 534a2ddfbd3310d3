/*
 * Maps type ids to the decoders that own them. decode looks up the decoder for the encoded
 * action's type and passes the payload on. An error or handler from that decoder is returned
 * unchanged.
 */
#include "platform/orvu_actions/registry.hpp"

namespace orvu_actions::registry {

void ActionRegistry::insert(std::string type_id, std::unique_ptr<ActionDecoder> decoder) {
    decoders_.insert_or_assign(std::move(type_id), std::move(decoder));
}

const ActionDecoder *ActionRegistry::find(std::string_view type_id) const {
    // The map's transparent comparator lets a string_view key search without building a string.
    auto it = decoders_.find(type_id);
    return it == decoders_.end() ? nullptr : it->second.get();
}

DecodeResult ActionRegistry::decode(const action::EncodedAction &encoded) const {
    const ActionDecoder *decoder = find(encoded.type_id);
    // An unregistered type id gives UnknownType; no decoder is called.
    if (decoder == nullptr) return std::unexpected(action::ActionError::UnknownType{encoded.type_id});
    return decoder->decode(encoded.payload);
}

} // namespace orvu_actions::registry
