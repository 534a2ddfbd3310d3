#pragma once
// Values stored in a document: scalars, and references to nested objects (maps, lists, text).

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "platform/crdt/ids.hpp"

namespace crdt {

// Every kind a value at a key or index can have.
enum class Kind {
    Map,
    List,
    Text,
    Null,
    Boolean,
    Int,
    Uint,
    F64,
    Str,
    Bytes,
    Counter,
    Timestamp,
    Unknown,  // a scalar type code this library does not know; kept as it was read
};

// The type names of the reference library's typed reads: "map", "list", "text", "null", "boolean",
// "int", "uint", "f64", "str", "bytes", "counter", "timestamp"; "unknown" for Kind::Unknown.
std::string_view kind_name(Kind kind);

struct Null {
    friend bool operator==(Null, Null) { return true; }
};
struct Counter {
    std::int64_t value = 0;  // the current value: the initial value plus every increment
    friend bool operator==(Counter, Counter) = default;
};
struct Timestamp {
    std::int64_t millis = 0;  // milliseconds since the Unix epoch
    friend bool operator==(Timestamp, Timestamp) = default;
};
struct UnknownScalar {
    std::uint8_t type_code = 0;  // 10..15
    Bytes bytes;
    friend bool operator==(const UnknownScalar&, const UnknownScalar&) = default;
};

class Scalar {
public:
    using Variant = std::variant<Null, bool, std::int64_t, std::uint64_t, double, std::string, Bytes, Counter,
                                 Timestamp, UnknownScalar>;

    Scalar() = default;  // null
    explicit Scalar(Variant v) : v_(std::move(v)) {}

    static Scalar null() { return {}; }
    static Scalar boolean(bool b) { return Scalar(Variant(b)); }
    static Scalar integer(std::int64_t i) { return Scalar(Variant(i)); }
    static Scalar uint(std::uint64_t u) { return Scalar(Variant(u)); }
    static Scalar f64(double d) { return Scalar(Variant(d)); }
    static Scalar str(std::string s) { return Scalar(Variant(std::move(s))); }
    static Scalar bytes(Bytes b) { return Scalar(Variant(std::move(b))); }
    static Scalar counter(std::int64_t c) { return Scalar(Variant(Counter{c})); }
    static Scalar timestamp(std::int64_t millis) { return Scalar(Variant(Timestamp{millis})); }

    Kind kind() const;
    const Variant& variant() const { return v_; }

    // Typed access: a pointer to the value when the scalar has that type, else null.
    template <class T> const T* get_if() const { return std::get_if<T>(&v_); }

    friend bool operator==(const Scalar&, const Scalar&) = default;

private:
    Variant v_;
};

// A reference to a nested object, as a read returns it.
struct ObjectRef {
    ObjId id;
    ObjType type = ObjType::Map;
    friend bool operator==(const ObjectRef&, const ObjectRef&) = default;
};

// What a read at a key or index gives: a scalar or a nested object.
class Value {
public:
    Value(Scalar s) : v_(std::move(s)) {}
    Value(ObjectRef o) : v_(std::move(o)) {}

    Kind kind() const;
    bool is_object() const { return std::holds_alternative<ObjectRef>(v_); }
    const Scalar* scalar() const { return std::get_if<Scalar>(&v_); }
    const ObjectRef* object() const { return std::get_if<ObjectRef>(&v_); }

    friend bool operator==(const Value&, const Value&) = default;

private:
    std::variant<Scalar, ObjectRef> v_;
};

}  // namespace crdt
