// plenko-dev crdt dump FILE [HEADS]: {"heads": [...], "root": ...} in the shape of the reference
// library's typed dump, so that the two can be compared as JSON. HEADS (hashes in hex joined by
// ",") reads the document as it was at those heads.
#include <algorithm>
#include <charconv>
#include <iostream>

#include "tools/plenko-dev/crdt_common.hpp"
#include "tools/plenko-dev/json_members.hpp"

namespace plenko::dev::crdt_tool {

namespace {

using nlohmann::ordered_json;

// Bounds how deeply the dump recurses into nested objects; anything deeper sets an error instead
// of being walked.
constexpr int max_depth = 512;

// Left-pads with zeros to the given width, and longer texts are left as they are, so two(7, 3)
// gives "007".
std::string two(int v, int width) {
    std::string s = std::to_string(v);
    while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
    return s;
}

// Date.prototype.toJSON: ISO 8601 in UTC with milliseconds; null outside the JS date range.
ordered_json iso_time(std::int64_t ms) {
    // Beyond this many milliseconds either side of the epoch the result is null, matching the JS
    // date range.
    constexpr std::int64_t limit = 8640000000000000;
    if (ms > limit || ms < -limit) return nullptr;
    std::int64_t days = ms / 86400000, rem = ms % 86400000;
    // Makes the split floor-based for negative times: ms = -1 gives days 0 and rem -1, which
    // becomes days -1 and rem 86399999, that is 1969-12-31T23:59:59.999Z.
    if (rem < 0) rem += 86400000, --days;
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    std::int64_t z = days + 719468;
    // An era is a 400-year Gregorian cycle of 146097 days; subtracting 146096 first makes the
    // division round down for negative day counts.
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    std::int64_t doe = z - era * 146097;
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t y = yoe + era * 400;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts months from March, so January and February (m <= 2) belong to the following year,
    // which is why y is incremented below.
    std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
    // Years 0 to 9999 print as four digits; others print with a sign and six digits, so 10000
    // becomes "+010000".
    std::string year = (y >= 0 && y <= 9999) ? two(static_cast<int>(y), 4)
                                             : (y < 0 ? "-" : "+") + two(static_cast<int>(y < 0 ? -y : y), 6);
    int h = static_cast<int>(rem / 3600000), mi = static_cast<int>(rem / 60000 % 60),
        s = static_cast<int>(rem / 1000 % 60), msec = static_cast<int>(rem % 1000);
    return year + "-" + two(static_cast<int>(m), 2) + "-" + two(static_cast<int>(d), 2) + "T" + two(h, 2) + ":" +
           two(mi, 2) + ":" + two(s, 2) + "." + two(msec, 3) + "Z";
}

// Templated so the same walk serves the current Document and a View read at given heads. When a
// step fails, it records the message in error and returns null for that node, and the caller
// checks error after the walk.
template <class Doc> struct Walker {
    const Doc& doc;
    std::string error;

    ordered_json value(const crdt::Value& v, int depth) {
        if (auto* o = v.object()) return walk(o->id, depth + 1);
        return typed_scalar(*v.scalar());
    }
    ordered_json entry(const std::vector<crdt::Value>& vals, int depth) {
        // A single value is written directly; concurrent values for one key or index become
        // {"conflicts": [...]}.
        if (vals.size() == 1) return value(vals[0], depth);
        ordered_json list = ordered_json::array();
        for (const auto& v : vals) list.push_back(value(v, depth));
        return ordered_json{{"conflicts", list}};
    }
    ordered_json walk(const crdt::ObjId& obj, int depth) {
        if (depth > max_depth) {
            error = "objects nested too deeply";
            return nullptr;
        }
        auto type = doc.object_type(obj);
        if (!type) return error = type.error().message(), nullptr;
        if (*type == crdt::ObjType::Text) return ordered_json{{"text", *doc.text(obj)}};
        if (*type == crdt::ObjType::List) {
            ordered_json out = ordered_json::array();
            auto n = *doc.length(obj);
            for (std::size_t i = 0; i < n; ++i) out.push_back(entry(*doc.get_all(obj, i), depth));
            return out;
        }
        ordered_json out = ordered_json::object();
        auto keys = doc.keys(obj);
        if (!keys) return error = keys.error().message(), nullptr;
        for (const auto& k : *keys) append_member(out, k, entry(*doc.get_all(obj, k), depth));
        return out;
    }
};

}  // namespace

// Pairs the scalar's kind name with its value. Bytes and unknown scalars are written as hex, a
// counter as its number, a timestamp as ISO text (null when out of range), and every other kind as
// the value itself.
ordered_json typed_scalar(const crdt::Scalar& s) {
    auto name = std::string(crdt::kind_name(s.kind()));
    return std::visit(
        [&](const auto& x) -> ordered_json {
            using X = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<X, crdt::Null>)
                return {name, nullptr};
            else if constexpr (std::is_same_v<X, crdt::Bytes>)
                return {name, crdt::to_hex(x)};
            else if constexpr (std::is_same_v<X, crdt::Counter>)
                return {name, x.value};
            else if constexpr (std::is_same_v<X, crdt::Timestamp>)
                return {name, iso_time(x.millis)};
            else if constexpr (std::is_same_v<X, crdt::UnknownScalar>)
                return {name, crdt::to_hex(x.bytes)};
            else
                return {name, x};
        },
        s.variant());
}

// Empty text gives an empty list, and a trailing comma ends the loop without adding an entry. Any
// piece that fails to parse as a hash makes the whole result none.
std::optional<std::vector<crdt::ChangeHash>> parse_heads(std::string_view text) {
    std::vector<crdt::ChangeHash> out;
    while (!text.empty()) {
        auto comma = text.find(',');
        auto h = crdt::ChangeHash::from_hex(text.substr(0, comma));
        if (!h) return std::nullopt;
        out.push_back(*h);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    // Sorted so that the list is in the same order heads are kept in, whatever order the text
    // gave.
    std::sort(out.begin(), out.end());
    return out;
}

int run_dump(const Args& args) {
    if (args.size() != 1 && args.size() != 2) return fail("usage: crdt dump FILE [HEADS]");
    auto doc = load_document(args[0]);
    if (!doc) return 1;
    ordered_json heads = ordered_json::array();
    ordered_json root;
    std::string error;
    // With HEADS, the printed heads are the parsed and sorted ones and the walk reads the view at
    // them; otherwise the walk reads the document's current heads.
    if (args.size() == 2) {
        auto at = parse_heads(args[1]);
        if (!at) return fail("heads must be hashes in hex joined by \",\"");
        auto view = doc->view_at(*at);
        if (!view) return fail(view.error().message());
        for (const auto& h : *at) heads.push_back(h.hex());
        Walker<crdt::View> w{*view, {}};
        root = w.walk(crdt::ObjId::root(), 0);
        error = w.error;
    } else {
        for (const auto& h : doc->heads()) heads.push_back(h.hex());
        Walker<crdt::Document> w{*doc, {}};
        root = w.walk(crdt::ObjId::root(), 0);
        error = w.error;
    }
    // A walk error suppresses the whole output, so a partial dump is never printed.
    if (!error.empty()) return fail(error);
    std::cout << ordered_json{{"heads", heads}, {"root", root}}.dump() << "\n";
    return 0;
}

}  // namespace plenko::dev::crdt_tool
