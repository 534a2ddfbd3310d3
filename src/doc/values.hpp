#pragma once
// Typed reads of document values under the workbook's reading rules, and the two object creations
// that must not fail.
//
// A value of the expected kind is used; a missing value, a value of another kind or a read error
// counts as absent. Text comes only from a text scalar (never from a text object). A number comes
// from any numeric scalar as a signed 64-bit integer.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/crdt/document.hpp"

namespace plenko::doc {

// The winning value at a map key or list index; none when absent or unreadable.
std::optional<crdt::Value> value_at(const crdt::Document &doc, const crdt::ObjId &obj, std::string_view key);
std::optional<crdt::Value> value_at(const crdt::Document &doc, const crdt::ObjId &obj, std::size_t index);

// The object id when the value is a Map (a List).
std::optional<crdt::ObjId> as_map(const std::optional<crdt::Value> &v);
std::optional<crdt::ObjId> as_list(const std::optional<crdt::Value> &v);

// A text scalar's text.
std::optional<std::string> as_text(const std::optional<crdt::Value> &v);

// A boolean scalar.
std::optional<bool> as_boolean(const std::optional<crdt::Value> &v);

// Any numeric scalar as a signed 64-bit integer: an integer as it is, an unsigned integer
// reinterpreted as signed, a float truncated toward zero and saturated (NaN gives 0), a counter by
// its current value, a timestamp by its milliseconds.
std::optional<std::int64_t> as_number(const std::optional<crdt::Value> &v);

inline std::optional<crdt::ObjId> map_at(const crdt::Document &doc, const crdt::ObjId &obj,
                                         std::string_view key) {
    return as_map(value_at(doc, obj, key));
}
inline std::optional<crdt::ObjId> map_at(const crdt::Document &doc, const crdt::ObjId &obj,
                                         std::size_t index) {
    return as_map(value_at(doc, obj, index));
}
inline std::optional<crdt::ObjId> list_at(const crdt::Document &doc, const crdt::ObjId &obj,
                                          std::string_view key) {
    return as_list(value_at(doc, obj, key));
}
inline std::optional<std::string> text_at(const crdt::Document &doc, const crdt::ObjId &obj,
                                          std::string_view key) {
    return as_text(value_at(doc, obj, key));
}
inline std::optional<std::int64_t> number_at(const crdt::Document &doc, const crdt::ObjId &obj,
                                             std::string_view key) {
    return as_number(value_at(doc, obj, key));
}

// Keys of a map in the document's key order; empty on a read error.
std::vector<std::string> keys_of(const crdt::Document &doc, const crdt::ObjId &map);

// Number of elements of a list (keys of a map); 0 on a read error.
std::size_t length_of(const crdt::Document &doc, const crdt::ObjId &obj);

// A new Map or List at a key of a map just obtained from the document, or inserted at an index
// not beyond the length of a list just obtained. The document library cannot refuse these on such
// an object; if it does anyway the document is not the one we were reading, and the program stops.
crdt::ObjId put_fresh_object(crdt::Document &doc, const crdt::ObjId &map, std::string_view key,
                             crdt::ObjType type);
crdt::ObjId insert_fresh_object(crdt::Document &doc, const crdt::ObjId &list, std::size_t index,
                                crdt::ObjType type);

// The entry Map at a key of a map, or a new one put there (replacing a value of another kind).
crdt::ObjId take_or_put_map(crdt::Document &doc, const crdt::ObjId &map, std::string_view key);

// Puts that drop the document library's errors: a write to the workbook never reports.
void put_text(crdt::Document &doc, const crdt::ObjId &map, std::string_view key, std::string_view text);
void put_integer(crdt::Document &doc, const crdt::ObjId &map, std::string_view key, std::int64_t value);
void put_boolean(crdt::Document &doc, const crdt::ObjId &map, std::string_view key, bool value);
void delete_key(crdt::Document &doc, const crdt::ObjId &map, std::string_view key);

} // namespace plenko::doc
