/*
 * Finds which objects read differently under two clocks. diff_clocks first gathers the map keys
 * and list objects touched by the ops of every change row that exactly one clock covers. It sorts
 * and deduplicates those places, then checks each one with the winner helpers. It reports map keys
 * whose winner differs, and lists with any differing element. Only places touched by the differing
 * changes are examined, so the work follows the size of the difference rather than of the
 * document.
 */
#include "platform/crdt/diff.hpp"

#include <algorithm>

#include "platform/crdt/clock.hpp"
#include "platform/crdt/visible_at.hpp"

namespace crdt::detail {

namespace {

// A list differs if an element covered by both clocks has a different winner under each. It also
// differs if an element covered by only one clock has a winning op under that clock.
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
    std::vector<std::uint32_t> actor;
    auto actors_of = [&](std::span<const ActorId> actors) {
        actor.resize(actors.size());
        for (std::size_t i = 0; i < actors.size(); ++i)
            actor[i] = state.ops.actors.find(actors[i].bytes()).value_or(0);
    };
    auto touch = [&](OpId change_obj, bool is_map, std::string_view key) {
        // Change-local actor indices are translated to the state's table. Counter 0 stands for the
        // root and carries no actor.
        OpId obj = change_obj.counter == 0 ? OpId{} : OpId{change_obj.counter, actor[change_obj.actor]};
        if (is_map)
            out.keys.emplace_back(pack(obj), key);
        else
            out.lists.push_back(pack(obj));
    };
    // A recorded change is stored uncompressed and was checked when it came in: only the columns
    // that name its places are read.
    if (chunk->type == ChunkType::Change) {
        auto places = decode_change_places(chunk->body);
        if (!places) return;
        actors_of(places->actors);
        for (const auto &p : places->places)
            touch(p.obj, p.key.has_value(), p.key.value_or(std::string_view{}));
        return;
    }
    // A compressed change is decoded in full. The unlimited budget means this decode is not
    // capped.
    Budget budget = Budget::unlimited();
    auto d = decode_change_chunk(*chunk, budget);
    if (!d) return;
    actors_of(d->change.actors);
    for (const ChangeOp &op : d->change.ops)
        touch(op.obj, op.key.is_map, op.key.str);
}

} // namespace

std::vector<ObjectDiff> diff_clocks(const DocState &state, const Clock &before, const Clock &after) {
    Touched touched;
    // Only a row that exactly one clock includes can change what the two clocks see.
    for (std::size_t row = 0; row < state.changes.size(); ++row)
        if (before.rows[row] != after.rows[row]) collect(state, state.changes[row], touched);

    // Sorting the pairs groups keys by packed object id and orders each object's keys bytewise,
    // which gives the ascending key order that ObjectDiff describes.
    std::sort(touched.keys.begin(), touched.keys.end());
    touched.keys.erase(std::unique(touched.keys.begin(), touched.keys.end()), touched.keys.end());
    std::sort(touched.lists.begin(), touched.lists.end());
    touched.lists.erase(std::unique(touched.lists.begin(), touched.lists.end()), touched.lists.end());

    const OpSet &set = state.ops;
    // The root (counter 0) exists under every clock. Any other object exists only once its
    // creating op is covered.
    auto exists = [](const Object &o, const Clock &c) { return o.id.counter == 0 || c.covers(o.id); };
    std::vector<ObjectDiff> out;
    for (std::size_t i = 0; i < touched.keys.size();) {
        const std::uint64_t packed = touched.keys[i].first;
        std::size_t end = i;
        // The run of entries from i up to end shares one object, so each object is looked up once.
        while (end < touched.keys.size() && touched.keys[end].first == packed)
            ++end;
        // The packed id is unpacked with the counter in the high 32 bits and the actor in the low
        // 32 bits.
        const Object *obj =
            set.find(OpId{static_cast<std::uint32_t>(packed >> 32), static_cast<std::uint32_t>(packed)});
        // A touched object that is not a map, or that exists under neither clock, gives no key
        // report.
        if (obj && obj->type == ObjType::Map && (exists(*obj, before) || exists(*obj, after))) {
            ObjectDiff d{set.external_id(obj->id), ObjType::Map, {}};
            for (std::size_t k = i; k < end; ++k) {
                const OpList *ops = obj->map.find(touched.keys[k].second);
                // A key with no op list in the object is skipped.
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
        // Lists and text are reported whole, with an empty key list.
        if (list_differs(set, *obj, before, after)) out.push_back({set.external_id(obj->id), obj->type, {}});
    }
    // Made in counter order already unless two writers made objects with one counter.
    auto by_id = [](const ObjectDiff &a, const ObjectDiff &b) { return a.obj < b.obj; };
    // Checking the order first avoids a sort in the usual case.
    if (!std::is_sorted(out.begin(), out.end(), by_id)) std::sort(out.begin(), out.end(), by_id);
    return out;
}

} // namespace crdt::detail
