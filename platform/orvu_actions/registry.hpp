#pragma once
// The action registry: one decoder per type id. The framework hands every encoded action to the
// decoder registered for its type id and dispatches the handler it returns.

#include <expected>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/orvu_actions/action.hpp"

namespace orvu_actions::registry {

using DecodeResult = std::expected<std::unique_ptr<action::ActionHandler>, action::ActionError>;

// Turns payload texts of one type id into handlers; may be called any number of times.
class ActionDecoder {
  public:
    virtual ~ActionDecoder() = default;
    virtual DecodeResult decode(std::string_view payload) const = 0;
};

class ActionRegistry {
  public:
    // Registers `decoder` under `type_id`; a decoder already there is replaced and released.
    void insert(std::string type_id, std::unique_ptr<ActionDecoder> decoder);

    // The decoder for the type id, or null.
    const ActionDecoder *find(std::string_view type_id) const;
    bool contains(std::string_view type_id) const { return find(type_id) != nullptr; }
    std::size_t size() const { return decoders_.size(); }

    // Decodes with the registered decoder; UnknownType when there is none.
    DecodeResult decode(const action::EncodedAction &encoded) const;

  private:
    std::map<std::string, std::unique_ptr<ActionDecoder>, std::less<>> decoders_;
};

} // namespace orvu_actions::registry
