/*
 * Adapts the document library's results to the workbook's reading rules: reads fold read errors
 * and absence into none, typed accessors accept only a value of the expected kind, plain writes
 * discard errors, and the two object creations stop the program when refused.
 */
#include "src/doc/values.hpp"

#include <cstdio>
#include <cstdlib>

#include "src/model/number.hpp"

namespace plenko::doc {

namespace {

// Prints the message and a newline to stderr, then aborts without unwinding, so nothing after the
// failed call runs.
[[noreturn]] void fatal(const char *message) {
    std::fputs(message, stderr);
    std::fputc('\n', stderr);
    std::abort();
}

// The outer test catches a read error, the inner one an absent value; both become none, and a
// found value is moved out.
template <class R> std::optional<crdt::Value> flatten(R &&r) {
    if (!r || !*r) return std::nullopt;
    return std::move(**r);
}

// A scalar has no object reference and fails here, as does an object of the other kind, so a List
// never reads as a Map.
std::optional<crdt::ObjId> as_object(const std::optional<crdt::Value> &v, crdt::ObjType type) {
    if (!v) return std::nullopt;
    const crdt::ObjectRef *o = v->object();
    if (o == nullptr || o->type != type) return std::nullopt;
    return o->id;
}

} // namespace

std::optional<crdt::Value> value_at(const crdt::Document &doc, const crdt::ObjId &obj, std::string_view key) {
    return flatten(doc.get(obj, key));
}

std::optional<crdt::Value> value_at(const crdt::Document &doc, const crdt::ObjId &obj, std::size_t index) {
    return flatten(doc.get(obj, index));
}

std::optional<crdt::ObjId> as_map(const std::optional<crdt::Value> &v) {
    return as_object(v, crdt::ObjType::Map);
}
std::optional<crdt::ObjId> as_list(const std::optional<crdt::Value> &v) {
    return as_object(v, crdt::ObjType::List);
}

// Only a string scalar counts, so a number stored at a text key reads as none.
std::optional<std::string> as_text(const std::optional<crdt::Value> &v) {
    if (!v || v->scalar() == nullptr) return std::nullopt;
    if (const std::string *s = v->scalar()->get_if<std::string>()) return *s;
    return std::nullopt;
}

std::optional<bool> as_boolean(const std::optional<crdt::Value> &v) {
    if (!v || v->scalar() == nullptr) return std::nullopt;
    if (const bool *b = v->scalar()->get_if<bool>()) return *b;
    return std::nullopt;
}

std::optional<std::int64_t> as_number(const std::optional<crdt::Value> &v) {
    if (!v || v->scalar() == nullptr) return std::nullopt;
    const crdt::Scalar &s = *v->scalar();
    if (const auto *i = s.get_if<std::int64_t>()) return *i;
    // The cast wraps, so the largest unsigned value, 18446744073709551615, reads as -1.
    if (const auto *u = s.get_if<std::uint64_t>()) return static_cast<std::int64_t>(*u);
    if (const auto *d = s.get_if<double>()) return model::saturating_cast<std::int64_t>(*d);
    if (const auto *c = s.get_if<crdt::Counter>()) return c->value;
    if (const auto *t = s.get_if<crdt::Timestamp>()) return t->millis;
    return std::nullopt;
}

std::vector<std::string> keys_of(const crdt::Document &doc, const crdt::ObjId &map) {
    auto keys = doc.keys(map);
    if (!keys) return {};
    return std::move(*keys);
}

std::size_t length_of(const crdt::Document &doc, const crdt::ObjId &obj) {
    auto n = doc.length(obj);
    // A read error and an empty object both give 0, so callers cannot tell them apart.
    return n ? *n : 0;
}

crdt::ObjId put_fresh_object(crdt::Document &doc, const crdt::ObjId &map, std::string_view key,
                             crdt::ObjType type) {
    auto made = doc.put_object(map, key, type);
    // There is no usable id to return on refusal, so the program ends here instead.
    if (!made) fatal("put_object on a freshly-verified object never fails");
    return *made;
}

crdt::ObjId insert_fresh_object(crdt::Document &doc, const crdt::ObjId &list, std::size_t index,
                                crdt::ObjType type) {
    auto made = doc.insert_object(list, index, type);
    if (!made) fatal("insert_object at a freshly-verified index never fails");
    return *made;
}

crdt::ObjId take_or_put_map(crdt::Document &doc, const crdt::ObjId &map, std::string_view key) {
    // An existing Map is reused with its contents; any other value, or none, is replaced by a new
    // empty Map.
    if (auto existing = map_at(doc, map, key)) return *existing;
    return put_fresh_object(doc, map, key, crdt::ObjType::Map);
}

// The library's result is dropped, so a refused put goes unreported to the caller.
void put_text(crdt::Document &doc, const crdt::ObjId &map, std::string_view key, std::string_view text) {
    (void)doc.put(map, key, crdt::Scalar::str(std::string(text)));
}

void put_integer(crdt::Document &doc, const crdt::ObjId &map, std::string_view key, std::int64_t value) {
    (void)doc.put(map, key, crdt::Scalar::integer(value));
}

void put_boolean(crdt::Document &doc, const crdt::ObjId &map, std::string_view key, bool value) {
    (void)doc.put(map, key, crdt::Scalar::boolean(value));
}

void delete_key(crdt::Document &doc, const crdt::ObjId &map, std::string_view key) {
    (void)doc.delete_key(map, key);
}

} // namespace plenko::doc
