#include "platform/crdt/diff.hpp"

#include <algorithm>

#include "platform/crdt/clock.hpp"
#include "platform/crdt/visible_at.hpp"

namespace crdt::detail {

namespace {

bool list_differs(const OpSet &set, const Object &obj, const Clock &a, const Clock &b) {
    for (const auto &e : obj.list) {
        const bool in_a = a.covers(e.id()), in_b = b.covers(e.id());
        if (in_a && in_b) {
            if (!same_winner(set, e.ops, a, b)) return true;
        } else if ((in_a && winner_op_at(e.ops, a)) || (in_b && winner_op_at(e.ops, b))) {
            return true;
        }
    }
    return false;
}

// The places the ops of a change touch: map keys (by packed object id), and lists as a whole.
// Flat vectors sorted once at the end: a large paste touches tens of thousands of keys.
struct Touched {
    std::vector<std::pair<std::uint64_t, std::string>> keys;
    std::vector<std::uint64_t> lists;
};

void collect(const DocState &state, const ChangeRecord &rec, Touched &out) {
    Reader r(rec.raw);
    auto chunk = read_chunk(r);
    if (!chunk) return;
    // A recorded change is stored uncompressed and was checked when it came in: its body is read
    // as it stands, without hashing or re-encoding it again.
    Budget budget = Budget::unlimited();
    std::optional<Change> change;
    if (chunk->type == ChunkType::Change) {
        if (auto body = decode_change_body(chunk->body, budget)) change = std::move(*body);
    } else if (auto d = decode_change_chunk(*chunk, budget)) {
        change = std::move(d->change);
    }
    if (!change) return;
    const Change &c = *change;
    std::vector<std::uint32_t> actor(c.actors.size());
    for (std::size_t i = 0; i < c.actors.size(); ++i)
        actor[i] = state.ops.actors.find(c.actors[i].bytes()).value_or(0);
    for (const ChangeOp &op : c.ops) {
        OpId obj = op.obj.counter == 0 ? OpId{} : OpId{op.obj.counter, actor[op.obj.actor]};
        if (op.key.is_map)
            out.keys.emplace_back(pack(obj), op.key.str);
        else
            out.lists.push_back(pack(obj));
    }
}

} // namespace

std::vector<ObjectDiff> diff_clocks(const DocState &state, const Clock &before, const Clock &after) {
    Touched touched;
    for (std::size_t row = 0; row < state.changes.size(); ++row)
        if (before.rows[row] != after.rows[row]) collect(state, state.changes[row], touched);

    std::sort(touched.keys.begin(), touched.keys.end());
    touched.keys.erase(std::unique(touched.keys.begin(), touched.keys.end()), touched.keys.end());
    std::sort(touched.lists.begin(), touched.lists.end());
    touched.lists.erase(std::unique(touched.lists.begin(), touched.lists.end()), touched.lists.end());

    const OpSet &set = state.ops;
    auto exists = [](const Object &o, const Clock &c) { return o.id.counter == 0 || c.covers(o.id); };
    std::vector<ObjectDiff> out;
    for (std::size_t i = 0; i < touched.keys.size();) {
        const std::uint64_t packed = touched.keys[i].first;
        std::size_t end = i;
        while (end < touched.keys.size() && touched.keys[end].first == packed)
            ++end;
        const Object *obj =
            set.find(OpId{static_cast<std::uint32_t>(packed >> 32), static_cast<std::uint32_t>(packed)});
        if (obj && obj->type == ObjType::Map && (exists(*obj, before) || exists(*obj, after))) {
            ObjectDiff d{set.external_id(obj->id), ObjType::Map, {}};
            for (std::size_t k = i; k < end; ++k) {
                const OpList *ops = obj->map.find(touched.keys[k].second);
                if (ops && !same_winner(set, *ops, before, after))
                    d.keys.push_back(std::move(touched.keys[k].second));
            }
            if (!d.keys.empty()) out.push_back(std::move(d));
        }
        i = end;
    }
    for (std::uint64_t packed : touched.lists) {
        const Object *obj =
            set.find(OpId{static_cast<std::uint32_t>(packed >> 32), static_cast<std::uint32_t>(packed)});
        if (!obj || obj->type == ObjType::Map || (!exists(*obj, before) && !exists(*obj, after))) continue;
        if (list_differs(set, *obj, before, after)) out.push_back({set.external_id(obj->id), obj->type, {}});
    }
    std::sort(out.begin(), out.end(), [](const ObjectDiff &a, const ObjectDiff &b) { return a.obj < b.obj; });
    return out;
}

} // namespace crdt::detail
