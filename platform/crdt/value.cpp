/*
 * Gives each value kind a type name and finds the kind of a scalar or a value. Scalar kinds come
 * from which variant alternative is held; a value holding an object reference takes its kind from
 * the object's type instead.
 */
#include "platform/crdt/value.hpp"

namespace crdt {

std::string_view kind_name(Kind kind) {
    switch (kind) {
    case Kind::Map: return "map";
    case Kind::List: return "list";
    case Kind::Text: return "text";
    case Kind::Null: return "null";
    case Kind::Boolean: return "boolean";
    case Kind::Int: return "int";
    case Kind::Uint: return "uint";
    case Kind::F64: return "f64";
    case Kind::Str: return "str";
    case Kind::Bytes: return "bytes";
    case Kind::Counter: return "counter";
    case Kind::Timestamp: return "timestamp";
    case Kind::Unknown: return "unknown";
    }
    return "unknown";
}

Kind Scalar::kind() const {
    // Indexed by the variant's alternative index, so the order must match Scalar::Variant exactly:
    // reordering either one gives wrong kinds.
    static constexpr Kind kinds[] = {Kind::Null, Kind::Boolean, Kind::Int,     Kind::Uint,      Kind::F64,
                                     Kind::Str,  Kind::Bytes,   Kind::Counter, Kind::Timestamp, Kind::Unknown};
    return kinds[v_.index()];
}

Kind Value::kind() const {
    if (auto* o = object()) {
        switch (o->type) {
        case ObjType::Map: return Kind::Map;
        case ObjType::List: return Kind::List;
        case ObjType::Text: return Kind::Text;
        }
    }
    // Only a scalar is left, so this get cannot fail.
    return std::get<Scalar>(v_).kind();
}

}  // namespace crdt
