#pragma once
// The JSON form of actions and operations.
//
// A variant with fields is an object with one key, the variant name, holding an object of its
// fields: {"DeleteRow":{"sheet":0,"sheet_id":"…","at":4}}; a variant without fields is the string
// of its name. Written compact (no white space), fields in declaration order, every optional field
// written (null when absent), texts in UTF-8 with only the quotation mark, the backslash and
// control characters escaped.
//
// The reader is strict: one JSON value and nothing after it but white space, nesting at most 128
// deep, well-formed UTF-8, exact variant and enumeration names, fields as the object or array
// form allows (see src/model/json_reader.hpp), integers within their width. It checks shape only;
// what the values mean is validated later. Nothing here throws.

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "src/actions/action.hpp"

namespace plenko::actions {

// The JSON text. The only failure is a text field that is not well-formed UTF-8, which has no
// JSON form; every action that validation accepts is written.
std::expected<std::string, std::string> serialize_action(const PlenkoAction &action);
std::expected<std::string, std::string> serialize_operation(const PlenkoOperation &operation);

// The same document as a value tree (texts are carried as they are).
nlohmann::ordered_json action_to_json_value(const PlenkoAction &action);

// The action or operation of a JSON text, or the reader's error message.
std::expected<PlenkoAction, std::string> deserialize_action(std::string_view text);
std::expected<PlenkoOperation, std::string> deserialize_operation(std::string_view text);

// A diagnostic text: the variant name and its fields with their values in declaration order,
// e.g. `DeleteRow { sheet: 0, sheet_id: "s1", at: 4 }`.
std::string describe_action(const PlenkoAction &action);

} // namespace plenko::actions
