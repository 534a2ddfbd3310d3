#pragma once
// Encoded actions, the action system's error, and the handler through which the executor sees
// one decoded action.
//
// An action travels as an EncodedAction: a type id naming its vocabulary ("plenko.action") and
// a JSON payload that the decoder registered for that type id turns back into a handler.

#include <expected>
#include <string>
#include <string_view>
#include <variant>

namespace crdt {
class Document;
}

namespace orvu_actions::action {

struct EncodedAction {
    std::string type_id;
    std::string payload;

    friend bool operator==(const EncodedAction &, const EncodedAction &) = default;
};

class ActionError {
  public:
    // The payload of an encoded action could not be read; `source` is the reader's error.
    struct Decode {
        std::string type_id;
        std::string source;
        friend bool operator==(const Decode &, const Decode &) = default;
    };
    // An action could not be written as a payload.
    struct Encode {
        std::string message;
        friend bool operator==(const Encode &, const Encode &) = default;
    };
    // The action was checked and refused, or its application failed; nothing was written.
    struct Refused {
        std::string message;
        friend bool operator==(const Refused &, const Refused &) = default;
    };
    // No decoder is registered for the encoded action's type id.
    struct UnknownType {
        std::string type_id;
        friend bool operator==(const UnknownType &, const UnknownType &) = default;
    };
    // The document library failed underneath an action.
    struct Document {
        std::string message;
        friend bool operator==(const Document &, const Document &) = default;
    };
    using Value = std::variant<Decode, Encode, Refused, UnknownType, Document>;

    ActionError(Decode e) : value_(std::move(e)) {}
    ActionError(Encode e) : value_(std::move(e)) {}
    ActionError(Refused e) : value_(std::move(e)) {}
    ActionError(UnknownType e) : value_(std::move(e)) {}
    ActionError(Document e) : value_(std::move(e)) {}

    static ActionError decode(std::string type_id, std::string source) {
        return Decode{std::move(type_id), std::move(source)};
    }
    static ActionError encode(std::string message) { return Encode{std::move(message)}; }
    static ActionError refused(std::string message) { return Refused{std::move(message)}; }

    const Value &value() const { return value_; }
    template <typename T> bool is() const { return std::holds_alternative<T>(value_); }
    template <typename T> const T *get_if() const { return std::get_if<T>(&value_); }

    // The text shown to the user. A refusal shows its message as it is.
    std::string display() const;
    // The variant's name: "Decode", "Encode", "Refused", "UnknownType" or "Document".
    std::string_view diagnostic() const;

    friend bool operator==(const ActionError &, const ActionError &) = default;

  private:
    Value value_;
};

// The executor's view of one action. A decoded handler owns its action; a handler made for a
// caller's own dispatch may merely refer to it for the length of the call.
class ActionHandler {
  public:
    virtual ~ActionHandler() = default;

    // A one-line text naming the action and its fields, for diagnostics only.
    virtual std::string describe() const = 0;

    // Performs the action on the document; an error means nothing was written.
    virtual std::expected<void, ActionError> apply(crdt::Document &doc) = 0;

    // True for an action that only reads the document: the executor then does not replicate it.
    virtual bool read_only() const = 0;
};

} // namespace orvu_actions::action
