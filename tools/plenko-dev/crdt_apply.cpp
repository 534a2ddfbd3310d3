// plenko-dev crdt apply IN OUT SCRIPT: applies a JSON script of low-level edits to IN ("-" for an
// empty document) and saves the result to OUT. The script is an array of steps:
//   {"actor": hex}                      commit, then continue as that actor
//   {"put": [path, key, typed]}         a key of a map, or an index of a list (overwrites)
//   {"put_object": [path, key, kind]}   kind "map", "list" or "text"; an index overwrites
//   {"insert": [path, index, typed]}    {"insert_object": [path, index, kind]}
//   {"delete": [path, key or index]}    {"commit": {"time": n, "message": text}}
// A path is an array of keys and indices from the root; typed is [type, value] with the dump's type
// names (timestamps in milliseconds).
#include <iostream>

#include "tools/plenko-dev/crdt_common.hpp"

namespace plenko::dev::crdt_tool {

namespace {

using nlohmann::json;

// Only the exact texts "map", "list" and "text" match; any other JSON value, strings or not, gives
// none.
std::optional<crdt::ObjType> kind_of(const json& j) {
    if (j == "map") return crdt::ObjType::Map;
    if (j == "list") return crdt::ObjType::List;
    if (j == "text") return crdt::ObjType::Text;
    return std::nullopt;
}

// Walks from the root one step at a time, with a string step as a map key and an unsigned number
// as a list index. For example, ["a", 0] reads root key "a" and then index 0 of that object. Each
// comma expression in a return stores the message in error and then returns none.
std::optional<crdt::ObjId> resolve(crdt::Document& doc, const json& path, std::string& error) {
    crdt::ObjId obj = crdt::ObjId::root();
    if (!path.is_array()) return error = "a path must be an array", std::nullopt;
    for (const auto& step : path) {
        crdt::Result<std::optional<crdt::Value>> v = std::nullopt;
        if (step.is_string())
            v = doc.get(obj, step.get<std::string>());
        else if (step.is_number_unsigned())
            v = doc.get(obj, step.get<std::size_t>());
        else
            return error = "a path step must be a key or an index", std::nullopt;
        if (!v) return error = v.error().message(), std::nullopt;
        // A missing entry or a scalar cannot be stepped into, so the walk stops there with the
        // step's JSON in the message.
        if (!*v || !(*v)->object()) return error = "path step " + step.dump() + " is not an object", std::nullopt;
        obj = (*v)->object()->id;
    }
    return obj;
}

std::string step_error(const std::string& what, const crdt::Error& e) { return what + ": " + e.message(); }

// Applies one step; returns an error text or empty.
std::string apply_step(crdt::Document& doc, const json& step) {
    // A step must have exactly one member; its name selects the operation and its value carries
    // the arguments.
    if (!step.is_object() || step.size() != 1) return "a step must be an object with one member";
    const auto& [name, arg] = *step.items().begin();
    if (name == "actor") {
        auto bytes = arg.is_string() ? crdt::from_hex(arg.get<std::string>()) : std::nullopt;
        if (!bytes) return "actor must be hex text";
        // The document is replaced by what fork_with_actor returns, so every later step runs under
        // the new actor.
        auto next = doc.fork_with_actor(*bytes);
        if (!next) return step_error("actor", next.error());
        doc = std::move(*next);
        return {};
    }
    if (name == "commit") {
        // The time defaults to 0 and the message to none; a missing or mistyped member, or an
        // argument that is not an object, falls back to these defaults without an error.
        std::int64_t time = 0;
        std::optional<std::string> message;
        if (arg.is_object()) {
            if (arg.contains("time") && arg["time"].is_number_integer()) time = arg["time"].get<std::int64_t>();
            if (arg.contains("message") && arg["message"].is_string()) message = arg["message"].get<std::string>();
        }
        doc.commit(time, message);
        return {};
    }
    if (!arg.is_array() || arg.size() < 2) return name + " needs [path, key, ...]";
    std::string error;
    auto obj = resolve(doc, arg[0], error);
    if (!obj) return error;
    const json& key = arg[1];
    // Negative and fractional numbers are rejected here, so index() below only ever reads an
    // unsigned value.
    if (!key.is_string() && !key.is_number_unsigned()) return "a key must be text or an index";
    // Kept as a lambda so get<std::size_t> is called only on branches where the key is known to be
    // a number.
    auto index = [&] { return key.get<std::size_t>(); };
    if (name == "delete") {
        auto r = key.is_string() ? doc.delete_key(*obj, key.get<std::string>()) : doc.delete_at(*obj, index());
        return r ? "" : step_error(name, r.error());
    }
    // Delete has already returned, so only the value-carrying steps reach this point and all of
    // them need exactly three arguments.
    if (arg.size() != 3) return name + " needs [path, key, value]";
    if (name == "put" || name == "insert") {
        auto value = scalar_from_typed(arg[2]);
        if (!value) return "malformed typed value " + arg[2].dump();
        crdt::Result<void> r;
        // Insert accepts only an index; a string key gets a WrongObjectType error without the
        // document being touched.
        if (name == "insert")
            r = key.is_string() ? crdt::Result<void>(std::unexpected(crdt::Error(
                                      crdt::Error::Code::WrongObjectType, "insert needs an index")))
                                : doc.insert(*obj, index(), *value);
        else
            r = key.is_string() ? doc.put(*obj, key.get<std::string>(), *value) : doc.set(*obj, index(), *value);
        return r ? "" : step_error(name, r.error());
    }
    if (name == "put_object" || name == "insert_object") {
        auto kind = kind_of(arg[2]);
        if (!kind) return "object kind must be \"map\", \"list\" or \"text\"";
        // The root id only gives r a value to start with; both branches below overwrite it.
        crdt::Result<crdt::ObjId> r = crdt::ObjId::root();
        if (name == "insert_object")
            r = key.is_string() ? crdt::Result<crdt::ObjId>(std::unexpected(crdt::Error(
                                      crdt::Error::Code::WrongObjectType, "insert_object needs an index")))
                                : doc.insert_object(*obj, index(), *kind);
        else
            r = key.is_string() ? doc.put_object(*obj, key.get<std::string>(), *kind)
                                : doc.set_object(*obj, index(), *kind);
        return r ? "" : step_error(name, r.error());
    }
    return "unknown step " + name;
}

}  // namespace

// Turns a [type, value] pair into a scalar, and the JSON kind of the value must suit the type
// name. For example, ["str", 5] and ["bytes", "zz"] both give none.
std::optional<crdt::Scalar> scalar_from_typed(const json& j) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_string()) return std::nullopt;
    const std::string type = j[0].get<std::string>();
    const json& v = j[1];
    if (type == "null" && v.is_null()) return crdt::Scalar::null();
    if (type == "boolean" && v.is_boolean()) return crdt::Scalar::boolean(v.get<bool>());
    if (type == "str" && v.is_string()) return crdt::Scalar::str(v.get<std::string>());
    // Integers count as numbers here, so ["f64", 3] gives 3.0.
    if (type == "f64" && v.is_number()) return crdt::Scalar::f64(v.get<double>());
    if (type == "bytes" && v.is_string()) {
        if (auto b = crdt::from_hex(v.get<std::string>())) return crdt::Scalar::bytes(std::move(*b));
        return std::nullopt;
    }
    // uint is handled before the signed range check, so it accepts the full 64-bit range.
    if (type == "uint" && v.is_number_unsigned()) return crdt::Scalar::uint(v.get<std::uint64_t>());
    // int, counter and timestamp must fit in int64. For example, ["int", 9223372036854775808]
    // gives none, and so does ["uint", -1], because no later type name matches "uint".
    if (!v.is_number_integer() || (v.is_number_unsigned() && v.get<std::uint64_t>() > INT64_MAX)) return std::nullopt;
    auto i = v.get<std::int64_t>();
    if (type == "int") return crdt::Scalar::integer(i);
    if (type == "counter") return crdt::Scalar::counter(i);
    if (type == "timestamp") return crdt::Scalar::timestamp(i);
    return std::nullopt;
}

int run_apply(const Args& args) {
    if (args.size() != 3) return fail("usage: crdt apply IN OUT SCRIPT");
    auto doc = load_document(args[0]);
    if (!doc) return 1;
    std::string text;
    if (!read_file(args[2], text)) return fail("cannot read " + args[2]);
    // The third argument turns off exceptions, so malformed JSON comes back as a discarded value
    // instead of being thrown.
    json script = json::parse(text, nullptr, false);
    if (script.is_discarded() || !script.is_array()) return fail("the script must be a JSON array");
    for (std::size_t i = 0; i < script.size(); ++i) {
        auto error = apply_step(*doc, script[i]);
        // Stops at the first failing step and reports its zero-based index; OUT is not written in
        // that case.
        if (!error.empty()) return fail("step " + std::to_string(i) + ": " + error);
    }
    return save_document(*doc, args[1]) ? 0 : 1;
}

}  // namespace plenko::dev::crdt_tool
