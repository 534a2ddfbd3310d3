// plenko-dev crdt diff FILE BEFORE AFTER: the objects that differ between two sets of heads (each
// hashes in hex joined by ","), as [{"obj": id, "path": [...], "at": "after", "keys": [...]}], keys
// null for a list or text. A path is the object's place at AFTER ("at": "after"), else at BEFORE
// ("before"); null for an object reachable at neither.
#include <iostream>
#include <map>

#include "tools/plenko-dev/crdt_common.hpp"

namespace plenko::dev::crdt_tool {

namespace {

using nlohmann::ordered_json;

// Where every reachable object of a view sits, as a path of keys and indices from the root.
void place_objects(const crdt::View &view, const crdt::ObjId &obj, const ordered_json &path,
                   std::map<crdt::ObjId, ordered_json> &out) {
    if (out.count(obj) || path.size() > 64) return;
    out.emplace(obj, path);
    auto type = view.object_type(obj);
    if (!type || *type == crdt::ObjType::Text) return;
    auto visit = [&](const std::optional<crdt::Value> &v, ordered_json step) {
        if (!v || !v->object()) return;
        ordered_json next = path;
        next.push_back(std::move(step));
        place_objects(view, v->object()->id, next, out);
    };
    if (*type == crdt::ObjType::Map) {
        const auto keys = view.keys(obj);
        for (const auto &k : *keys)
            visit(*view.get(obj, k), k);
    } else {
        auto n = *view.length(obj);
        for (std::size_t i = 0; i < n; ++i)
            visit(*view.get(obj, i), i);
    }
}

} // namespace

int run_diff(const Args &args) {
    if (args.size() != 3) return fail("usage: crdt diff FILE BEFORE AFTER");
    auto doc = load_document(args[0]);
    if (!doc) return 1;
    auto before = parse_heads(args[1]);
    auto after = parse_heads(args[2]);
    if (!before || !after) return fail("heads must be hashes in hex joined by \",\"");
    auto diff = doc->diff(*before, *after);
    if (!diff) return fail(diff.error().message());
    std::map<crdt::ObjId, ordered_json> at_after, at_before;
    place_objects(*doc->view_at(*after), crdt::ObjId::root(), ordered_json::array(), at_after);
    place_objects(*doc->view_at(*before), crdt::ObjId::root(), ordered_json::array(), at_before);
    ordered_json out = ordered_json::array();
    for (const auto &d : *diff) {
        const ordered_json *path = nullptr;
        std::string at = "after";
        if (auto it = at_after.find(d.obj); it != at_after.end())
            path = &it->second;
        else if (auto jt = at_before.find(d.obj); jt != at_before.end())
            path = &jt->second, at = "before";
        else
            at = "neither";
        ordered_json keys = nullptr;
        if (d.type == crdt::ObjType::Map) keys = d.keys;
        out.push_back(ordered_json{{"obj", d.obj.to_string()},
                                   {"path", path ? *path : ordered_json(nullptr)},
                                   {"at", at},
                                   {"keys", keys}});
    }
    std::cout << out.dump() << "\n";
    return 0;
}

} // namespace plenko::dev::crdt_tool
