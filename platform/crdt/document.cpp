/*
 * Implements the public Document API over a DocState. Reads resolve an external object id to an
 * op-set object and pick its visible ops. Writes turn each call into one local op, apply it at
 * once and hold it in a pending list. Pending ops become a change only on commit, which the
 * history, merge, sync and save methods all run first with time 0 and no message. Incoming changes
 * from merge, change chunks or document chunks go through receive, which applies a change whose
 * dependencies are known and queues the rest until they become ready. Loading rebuilds a leading
 * document chunk directly and applies any further chunks as changes.
 */
#include "platform/crdt/document.hpp"

#include <algorithm>

#include "platform/crdt/change.hpp"
#include "platform/crdt/chunk.hpp"
#include "platform/crdt/clock.hpp"
#include "platform/crdt/doc_codec.hpp"
#include "platform/crdt/doc_state.hpp"
#include "platform/crdt/utf8.hpp"

namespace crdt {

using namespace detail;

namespace {

// Op counters are stored as 32-bit values. An external counter above this cannot name any op, and
// the local counter may not grow past it.
constexpr std::uint64_t max_counter = 0xffffffffu;

// Builds the unexpected value that the Result-returning functions here give back on failure.
std::unexpected<Error> fail(Error::Code code, std::string message) {
    return std::unexpected(Error(code, std::move(message)));
}

// Names a type for error messages; the fallback is reached only for values outside the three
// enumerators.
std::string type_name(ObjType t) {
    switch (t) {
    case ObjType::Map: return "map";
    case ObjType::List: return "list";
    case ObjType::Text: return "text";
    }
    return "object";
}

// Rejects strings that are not valid UTF-8 and unknown scalars whose type code is below 10. Only
// put, insert and set call this; the object-creating writes pass a null scalar.
Result<void> check_scalar(const Scalar& v) {
    if (auto* s = v.get_if<std::string>(); s && !valid_utf8(*s))
        return fail(Error::Code::InvalidValue, "text value is not valid UTF-8");
    if (auto* u = v.get_if<UnknownScalar>(); u && u->type_code < 10)
        return fail(Error::Code::InvalidValue, "unknown value type code " + std::to_string(u->type_code));
    return {};
}

}  // namespace

// Private state behind Document; moving a Document moves this, and forking copies its state into a
// new one.
struct Document::Impl {
    DocState state;
    // Index of this document's own actor in the op set's actor table; it is the actor of every
    // local op and committed change.
    std::uint32_t self = 0;
    // Ops already applied to the op set but not yet part of a change; commit empties it.
    std::vector<ChangeOp> pending;
    // Counter of the first pending op, set by the first op after a commit; commit uses it as the
    // change's start_op.
    std::uint32_t pending_start = 0;

    // ---- lookups ----
    // Lookups for reading (writes go through the op set, which copies shared objects first).
    Result<const Object*> object(const ObjId& id) const {
        const OpSet& ops = state.ops;
        if (id.is_root()) return ops.find(OpId{});
        // An actor not in the table, or a counter too big for 32 bits, cannot name an op, so both
        // end in NoSuchObject instead of a truncated lookup.
        auto actor = ops.actors.find(id.actor().bytes());
        const Object* o = nullptr;
        if (actor && id.counter() <= max_counter)
            o = ops.find(OpId{static_cast<std::uint32_t>(id.counter()), *actor});
        if (!o) return fail(Error::Code::NoSuchObject, "no object with id " + id.to_string());
        return o;
    }
    Result<const Object*> map_object(const ObjId& id) const {
        auto o = object(id);
        // A missing object passes through unchanged, so callers see NoSuchObject before any type
        // error.
        if (o && (*o)->type != ObjType::Map)
            return fail(Error::Code::WrongObjectType, "expected a map but " + id.to_string() + " is a " +
                                                          type_name((*o)->type));
        return o;
    }
    Result<const Object*> list_object(const ObjId& id) const {
        auto o = object(id);
        // Lists and text both pass, so list operations also work on text objects.
        if (o && (*o)->type == ObjType::Map)
            return fail(Error::Code::WrongObjectType, "expected a list but " + id.to_string() + " is a map");
        return o;
    }
    static std::vector<const Op*> visible(const OpList& ops) {
        // Keeps the stored order, so the last entry is the op that get treats as the winner.
        std::vector<const Op*> v;
        for (const auto& op : ops)
            if (op.visible()) v.push_back(&op);
        return v;
    }
    const OpList* key_ops(const Object& o, std::string_view key) const {
        return o.map.find(key);
    }
    static std::unexpected<Error> out_of_bounds(std::size_t index, std::size_t length) {
        return fail(Error::Code::IndexOutOfBounds, "index " + std::to_string(index) +
                                                       " is out of bounds for a list of length " +
                                                       std::to_string(length));
    }

    // ---- local ops ----
    Result<OpId> local(ChangeOp op) {
        // Refuses once max_op reaches the limit, so the next counter, max_op + 1, still fits in 32
        // bits.
        if (state.ops.max_op >= max_counter)
            return fail(Error::Code::Unsupported, "the document has reached its operation limit");
        // Pending ops are taken to have consecutive counters from here; commit derives max_op from
        // this start and the pending count.
        if (pending.empty()) pending_start = static_cast<std::uint32_t>(state.ops.max_op + 1);
        OpId id{static_cast<std::uint32_t>(state.ops.max_op + 1), self};
        // Applied at once so reads see the write before it is committed.
        state.ops.apply(op, id);
        pending.push_back(std::move(op));
        return id;
    }
    // Whether putting value over these visible ops changes nothing (the reference emits no op then).
    bool is_noop(const std::vector<const Op*>& vis, const Scalar& value) const {
        // Only a single visible Set can make the write redundant. A counter is compared through
        // value_of, the value that reads return, rather than its stored op value.
        if (vis.size() != 1 || vis[0]->action != action::Set) return false;
        if (vis[0]->is_counter()) {
            auto v = state.ops.value_of(*vis[0]);
            return *v.scalar() == value;
        }
        return vis[0]->value == value;
    }
    // Putting the winning value again over a conflict keeps the winner and deletes the others, as
    // the reference does (its bytes must match ours).
    bool settles_conflict(const std::vector<const Op*>& vis, const Scalar& value) const {
        // The winner is the last visible op, as in get. Example: visible ops A and B with B
        // holding 3; putting 3 returns true, and the caller turns the write into a Del whose pred
        // is only A, leaving B in place.
        return vis.size() > 1 && is_noop({vis.back()}, value);
    }
    static std::vector<OpId> ids(const std::vector<const Op*>& vis) {
        std::vector<OpId> v;
        v.reserve(vis.size());
        for (auto* op : vis) v.push_back(op->id);
        return v;
    }
    Result<OpId> map_op(const ObjId& obj, std::string_view key, std::uint8_t act, Scalar value) {
        auto o = map_object(obj);
        if (!o) return std::unexpected(o.error());
        // Checked after the object lookup, so a bad object id is reported before a bad key.
        if (!valid_utf8(key)) return fail(Error::Code::InvalidValue, "map key is not valid UTF-8");
        std::vector<const Op*> vis;
        if (auto* ops = key_ops(**o, key)) vis = visible(*ops);
        // Deleting an absent key and putting an unchanged value both return the zero OpId and emit
        // no op.
        if (act == action::Del && vis.empty()) return OpId{};
        if (act == action::Set && is_noop(vis, value)) return OpId{};
        if (act == action::Set && settles_conflict(vis, value)) act = action::Del, vis.pop_back();
        ChangeOp op;
        op.obj = (*o)->id;
        op.key.is_map = true;
        op.key.str.assign(key);
        op.action = act;
        // Del ops carry no value.
        if (act != action::Del) op.value = std::move(value);
        // pred lists the visible ops that this op overwrites or deletes.
        op.pred = ids(vis);
        return local(std::move(op));
    }
    Result<OpId> list_update(const ObjId& obj, std::size_t index, std::uint8_t act, Scalar value) {
        auto o = list_object(obj);
        if (!o) return std::unexpected(o.error());
        // index counts visible elements only; nth_visible maps it to a position in the full
        // element list, which also holds deleted elements.
        auto pos = state.ops.nth_visible(**o, index);
        // The error reports the visible length, the same count that length() returns.
        if (!pos) return out_of_bounds(index, state.ops.visible_length(**o));
        const Element& e = (*o)->list[*pos];
        auto vis = visible(e.ops);
        if (act == action::Set && is_noop(vis, value)) return OpId{};
        if (act == action::Set && settles_conflict(vis, value)) act = action::Del, vis.pop_back();
        ChangeOp op;
        op.obj = (*o)->id;
        op.key.elem = e.id();
        op.action = act;
        if (act != action::Del) op.value = std::move(value);
        op.pred = ids(vis);
        return local(std::move(op));
    }
    Result<OpId> list_insert(const ObjId& obj, std::size_t index, std::uint8_t act, Scalar value) {
        auto o = list_object(obj);
        if (!o) return std::unexpected(o.error());
        ChangeOp op;
        op.obj = (*o)->id;
        // The new element is anchored after the visible element at index - 1. Index 0 leaves
        // key.elem at its default. Example: in [a, b], index 2 anchors after b, while index 3
        // fails with length 2.
        if (index > 0) {
            auto pos = state.ops.nth_visible(**o, index - 1);
            if (!pos) return out_of_bounds(index, state.ops.visible_length(**o));
            op.key.elem = (*o)->list[*pos].id();
        }
        // Inserts carry no pred, since they overwrite nothing.
        op.insert = true;
        op.action = act;
        op.value = std::move(value);
        return local(std::move(op));
    }

    // ---- changes ----
    std::uint64_t last_seq(std::uint32_t actor) const {
        // Steps back from the first key of the next actor to reach this actor's highest seq.
        // Example: with keys (1,1), (1,2), (2,1), actor 1 lands on (2,1), steps back to (1,2) and
        // returns 2. An actor with no changes returns 0.
        auto it = state.by_seq.lower_bound({actor + 1, 0});
        if (it == state.by_seq.begin()) return 0;
        --it;
        return it->first.first == actor ? it->first.second : 0;
    }

    std::optional<ChangeHash> commit(std::int64_t time, std::optional<std::string> message) {
        // No pending ops means no change, and the heads stay as they are.
        if (pending.empty()) return std::nullopt;
        const ActorTable& actors = state.ops.actors;
        ChangeRecord rec;
        rec.actor = self;
        rec.seq = last_seq(self) + 1;
        rec.start_op = pending_start;
        rec.max_op = static_cast<std::uint32_t>(pending_start + pending.size() - 1);
        rec.time = time;
        // An empty or non-UTF-8 message is dropped instead of failing the commit.
        if (message && !message->empty() && valid_utf8(*message)) rec.message = std::move(message);
        // Dependencies: the heads, plus our own previous change when a merge has buried it.
        std::vector<std::uint32_t> deps;
        for (const auto& h : state.heads) deps.push_back(state.by_hash.at(h));
        // Our previous change is found by (actor, seq); when it is also a head, the dedup below
        // removes the second copy.
        if (rec.seq > 1) deps.push_back(state.by_seq.at({self, rec.seq - 1}));
        // Deps are ordered by hash, as ChangeRecord::deps requires. Equal rows have equal hashes
        // and end up adjacent, so unique can remove duplicates.
        std::sort(deps.begin(), deps.end(),
                  [&](auto a, auto b) { return state.changes[a].hash < state.changes[b].hash; });
        deps.erase(std::unique(deps.begin(), deps.end()), deps.end());

        ChangeHeader h;
        h.seq = rec.seq;
        h.start_op = rec.start_op;
        h.time = rec.time;
        h.message = rec.message;
        for (auto d : deps) h.deps.push_back(state.changes[d].hash);

        // local_index maps a table index to the actor's number in this change: 0 for self and 1
        // upward for the other actors. While the others are collected, it serves as a seen flag.
        std::vector<std::uint32_t> local_index(actors.size(), 0);
        std::vector<std::uint32_t> others;
        auto note = [&](OpId id) {
            // Ids with counter 0 carry no real actor and are skipped.
            if (id.counter != 0 && id.actor != self && local_index[id.actor] == 0) {
                local_index[id.actor] = 1;
                others.push_back(id.actor);
            }
        };
        for (const auto& op : pending) {
            note(op.obj);
            if (!op.key.is_map) note(op.key.elem);
            for (auto p : op.pred) note(p);
        }
        // The other actors are listed in the actor table's rank order, and each gets its 1-based
        // position in that list.
        std::sort(others.begin(), others.end(), [&](auto a, auto b) { return actors.rank(a) < actors.rank(b); });
        std::vector<ActorId> other_ids;
        for (std::uint32_t k = 0; k < others.size(); ++k) {
            local_index[others[k]] = k + 1;
            other_ids.push_back(actors[others[k]]);
        }
        local_index[self] = 0;
        Bytes body = encode_change_body(h, actors[self], other_ids, pending, local_index);
        // make_chunk fills rec.hash from the chunk bytes, so the hash belongs to the exact bytes
        // that changes() later hands out.
        rec.raw = make_chunk(ChunkType::Change, body, &rec.hash);
        rec.deps = std::move(deps);
        ChangeHash hash = rec.hash;
        // record moves the heads: the deps stop being heads and this change becomes one.
        state.record(std::move(rec));
        pending.clear();
        return hash;
    }

    Result<void> apply_ready(DecodedChange& d) {
        Change& c = d.change;
        // Interns each actor the change names, mapping its own actor numbering to the document's
        // table; entry 0 is the author.
        std::vector<std::uint32_t> m(c.actors.size());
        for (std::size_t i = 0; i < c.actors.size(); ++i) m[i] = state.ops.actors.intern(c.actors[i].bytes());
        auto conv = [&](OpId& id) {
            if (id.counter != 0) id.actor = m[id.actor];
        };
        for (auto& op : c.ops) {
            conv(op.obj);
            if (!op.key.is_map) conv(op.key.elem);
            for (auto& p : op.pred) conv(p);
        }
        const std::uint32_t author = m[0];
        const auto start = static_cast<std::uint32_t>(c.header.start_op);
        // Checked before any op is applied, so a rejected change leaves the op set untouched.
        if (!state.ops.can_apply(c.ops, start, author))
            return fail(Error::Code::Decode, "invalid change: it refers to a missing object, list element or operation");
        for (std::size_t i = 0; i < c.ops.size(); ++i)
            state.ops.apply(c.ops[i], OpId{static_cast<std::uint32_t>(start + i), author});
        ChangeRecord rec;
        rec.hash = d.hash;
        rec.actor = author;
        rec.seq = c.header.seq;
        rec.start_op = start;
        rec.max_op = static_cast<std::uint32_t>(start + c.ops.size() - 1);
        // Raising max_op keeps later local ops above every received counter.
        if (rec.max_op > state.ops.max_op) state.ops.max_op = rec.max_op;
        rec.time = c.header.time;
        rec.message = std::move(c.header.message);
        // Only ready changes get here, so every dep hash is known and at() finds each one.
        for (const auto& dep : c.header.deps) rec.deps.push_back(state.by_hash.at(dep));
        rec.extra = std::move(c.header.extra);
        rec.raw = std::move(d.raw);
        state.record(std::move(rec));
        return {};
    }

    bool ready(const DecodedChange& d) const {
        // A change with no deps is always ready.
        return std::all_of(d.change.header.deps.begin(), d.change.header.deps.end(),
                           [&](const ChangeHash& h) { return state.by_hash.count(h) > 0; });
    }

    // Applies a change now when its dependencies are present, else queues it; then applies every
    // queued change that became ready.
    Result<void> receive(DecodedChange d) {
        // A change already applied or already queued is ignored, so receiving the same change
        // twice succeeds.
        if (state.by_hash.count(d.hash)) return {};
        for (const auto& q : state.queue)
            if (q.hash == d.hash) return {};
        // Only an actor already in the table can have a recorded seq, so an unknown author skips
        // the check without being interned.
        auto author = state.ops.actors.find(d.change.actors[0].bytes());
        if (author) {
            auto it = state.by_seq.find({*author, d.change.header.seq});
            if (it != state.by_seq.end())
                return fail(Error::Code::DuplicateSeq,
                            "duplicate sequence number " + std::to_string(d.change.header.seq) + " for actor " +
                                d.change.actors[0].hex());
        }
        // A change with unknown deps waits in the queue and is not checked further until it
        // becomes ready.
        if (!ready(d)) {
            state.queue.push_back(std::move(d));
            return {};
        }
        if (auto ok = apply_ready(d); !ok) return ok;
        // After each queued change is applied, the scan restarts from the front, because that
        // change may unblock earlier entries. The loop ends when a full pass applies nothing.
        for (bool progress = true; progress;) {
            progress = false;
            for (std::size_t i = 0; i < state.queue.size(); ++i) {
                if (!ready(state.queue[i])) continue;
                DecodedChange q = std::move(state.queue[i]);
                state.queue.erase(state.queue.begin() + static_cast<std::ptrdiff_t>(i));
                // The queued copy is dropped if the same hash has been applied in the meantime.
                if (state.by_hash.count(q.hash)) continue;
                // An error returns at once. Changes applied so far stay applied, and the failing
                // change is already out of the queue.
                if (auto ok = apply_ready(q); !ok) return ok;
                progress = true;
                break;
            }
        }
        return {};
    }

    // Applies every chunk of bytes: document chunks by their changes, change chunks as they are.
    Result<void> apply_chunks(std::span<const std::uint8_t> bytes, Budget& budget) {
        Reader r(bytes);
        // Chunks are read back to back until the input ends, and one budget covers them all.
        while (!r.at_end()) {
            auto chunk = read_chunk(r);
            if (!chunk) return std::unexpected(chunk.error());
            // A document chunk is decoded into a scratch state. Each of its changes is then
            // re-read from its stored raw bytes and received like a change chunk, so changes
            // already known are skipped.
            if (chunk->type == ChunkType::Document) {
                DocState other;
                if (auto ok = decode_document_body(chunk->body, budget, other); !ok) return ok;
                for (auto& rec : other.changes) {
                    Reader cr(rec.raw);
                    auto view = read_chunk(cr);
                    if (!view) return std::unexpected(view.error());
                    auto d = decode_change_chunk(*view, budget);
                    if (!d) return std::unexpected(d.error());
                    if (auto ok = receive(std::move(*d)); !ok) return ok;
                }
            } else {
                auto d = decode_change_chunk(*chunk, budget);
                if (!d) return std::unexpected(d.error());
                if (auto ok = receive(std::move(*d)); !ok) return ok;
            }
        }
        return {};
    }
};

Document::Document() : impl_(std::make_unique<Impl>()) {
    // A new document gets a random actor, which it interns as its own.
    impl_->self = impl_->state.ops.actors.intern(ActorId::random().bytes());
}

Document::Document(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

Result<Document> Document::with_actor(std::span<const std::uint8_t> actor) {
    // An empty id is the only one rejected.
    if (actor.empty()) return fail(Error::Code::InvalidActor, "an actor id must not be empty");
    auto impl = std::make_unique<Impl>();
    impl->self = impl->state.ops.actors.intern(actor);
    return Document(std::move(impl));
}

const ActorId& Document::actor_id() const { return impl_->state.ops.actors[impl_->self]; }

// ---- reads ----

Result<std::optional<Value>> Document::get(const ObjId& obj, std::string_view key) const {
    auto o = impl_->map_object(obj);
    if (!o) return std::unexpected(o.error());
    auto* ops = impl_->key_ops(**o, key);
    if (!ops) return std::nullopt;
    // Scanning backwards returns the last visible op, the winner among conflicting values; a key
    // with only invisible ops gives nullopt.
    for (auto it = ops->rbegin(); it != ops->rend(); ++it)
        if (it->visible()) return impl_->state.ops.value_of(*it);
    return std::nullopt;
}

Result<std::optional<Value>> Document::get(const ObjId& obj, std::size_t index) const {
    auto o = impl_->list_object(obj);
    if (!o) return std::unexpected(o.error());
    auto pos = impl_->state.ops.nth_visible(**o, index);
    // An index past the visible length gives nullopt, not IndexOutOfBounds as in set and
    // delete_at.
    if (!pos) return std::nullopt;
    const auto& ops = (*o)->list[*pos].ops;
    for (auto it = ops.rbegin(); it != ops.rend(); ++it)
        if (it->visible()) return impl_->state.ops.value_of(*it);
    return std::nullopt;
}

Result<std::vector<Value>> Document::get_all(const ObjId& obj, std::string_view key) const {
    auto o = impl_->map_object(obj);
    if (!o) return std::unexpected(o.error());
    // Every visible value in stored order, with the winner last; an absent key gives an empty
    // list.
    std::vector<Value> out;
    if (auto* ops = impl_->key_ops(**o, key))
        for (const auto& op : *ops)
            if (op.visible()) out.push_back(impl_->state.ops.value_of(op));
    return out;
}

Result<std::vector<Value>> Document::get_all(const ObjId& obj, std::size_t index) const {
    auto o = impl_->list_object(obj);
    if (!o) return std::unexpected(o.error());
    // An out-of-range index gives an empty list.
    std::vector<Value> out;
    if (auto pos = impl_->state.ops.nth_visible(**o, index))
        for (const auto& op : (*o)->list[*pos].ops)
            if (op.visible()) out.push_back(impl_->state.ops.value_of(op));
    return out;
}

Result<std::vector<std::string>> Document::keys(const ObjId& obj) const {
    auto o = impl_->map_object(obj);
    if (!o) return std::unexpected(o.error());
    std::vector<std::string> out;
    (*o)->map.for_each([&](const std::string& k, const OpList& ops) {
        // Keys whose ops are all invisible are left out; the order is that of the map's for_each.
        if (std::any_of(ops.begin(), ops.end(), [](const Op& op) { return op.visible(); })) out.push_back(k);
    });
    return out;
}

Result<std::size_t> Document::length(const ObjId& obj) const {
    // There is no type check here, so any object type is accepted.
    auto o = impl_->object(obj);
    if (!o) return std::unexpected(o.error());
    return impl_->state.ops.visible_length(**o);
}

Result<ObjType> Document::object_type(const ObjId& obj) const {
    auto o = impl_->object(obj);
    if (!o) return std::unexpected(o.error());
    return (*o)->type;
}

Result<std::string> Document::text(const ObjId& obj) const {
    auto o = impl_->list_object(obj);
    if (!o) return std::unexpected(o.error());
    std::string out;
    // Adds the winning string of each visible element. An element whose winner is not a string,
    // such as a nested object, adds nothing.
    for (const auto& e : (*o)->list) {
        if (!e.visible) continue;
        for (auto it = e.ops.rbegin(); it != e.ops.rend(); ++it)
            if (it->visible()) {
                if (auto* s = it->value.get_if<std::string>()) out += *s;
                break;
            }
    }
    return out;
}

// ---- writes ----

Result<void> Document::put(const ObjId& map, std::string_view key, Scalar value) {
    // The value is checked before the map lookup, so an invalid value is reported even when the
    // map is missing.
    if (auto ok = check_scalar(value); !ok) return ok;
    auto r = impl_->map_op(map, key, action::Set, std::move(value));
    if (!r) return std::unexpected(r.error());
    return {};
}

Result<ObjId> Document::put_object(const ObjId& map, std::string_view key, ObjType type) {
    // Any type other than Map or List creates text. The new object's id is the id of the op that
    // made it, in external form.
    auto r = impl_->map_op(map, key, type == ObjType::Map ? action::MakeMap
                                     : type == ObjType::List ? action::MakeList
                                                             : action::MakeText,
                           Scalar::null());
    if (!r) return std::unexpected(r.error());
    return impl_->state.ops.external_id(*r);
}

Result<void> Document::insert(const ObjId& list, std::size_t index, Scalar value) {
    if (auto ok = check_scalar(value); !ok) return ok;
    // Index 0 inserts at the front, and index == length appends.
    auto r = impl_->list_insert(list, index, action::Set, std::move(value));
    if (!r) return std::unexpected(r.error());
    return {};
}

Result<ObjId> Document::insert_object(const ObjId& list, std::size_t index, ObjType type) {
    auto r = impl_->list_insert(list, index, type == ObjType::Map ? action::MakeMap
                                           : type == ObjType::List ? action::MakeList
                                                                   : action::MakeText,
                                Scalar::null());
    if (!r) return std::unexpected(r.error());
    return impl_->state.ops.external_id(*r);
}

Result<void> Document::set(const ObjId& list, std::size_t index, Scalar value) {
    if (auto ok = check_scalar(value); !ok) return ok;
    // Setting the current winning value again over a single visible op emits nothing.
    auto r = impl_->list_update(list, index, action::Set, std::move(value));
    if (!r) return std::unexpected(r.error());
    return {};
}

Result<ObjId> Document::set_object(const ObjId& list, std::size_t index, ObjType type) {
    auto r = impl_->list_update(list, index, type == ObjType::Map ? action::MakeMap
                                           : type == ObjType::List ? action::MakeList
                                                                   : action::MakeText,
                                Scalar::null());
    if (!r) return std::unexpected(r.error());
    return impl_->state.ops.external_id(*r);
}

Result<void> Document::delete_key(const ObjId& map, std::string_view key) {
    // Deleting a missing key succeeds and emits nothing.
    auto r = impl_->map_op(map, key, action::Del, Scalar::null());
    if (!r) return std::unexpected(r.error());
    return {};
}

Result<void> Document::delete_at(const ObjId& list, std::size_t index) {
    // An index outside the visible elements fails with IndexOutOfBounds.
    auto r = impl_->list_update(list, index, action::Del, Scalar::null());
    if (!r) return std::unexpected(r.error());
    return {};
}

// ---- changes ----

std::optional<ChangeHash> Document::commit(std::int64_t time, std::optional<std::string> message) {
    return impl_->commit(time, std::move(message));
}

std::vector<ChangeHash> Document::heads() {
    // Commits first, so the heads include pending local ops.
    impl_->commit(0, std::nullopt);
    return impl_->state.heads;
}

Document Document::fork() {
    auto actor = ActorId::random();
    // fork_with_actor fails only for an empty actor id.
    return std::move(*fork_with_actor(actor.bytes()));
}

Result<Document> Document::fork_with_actor(std::span<const std::uint8_t> actor) {
    if (actor.empty()) return fail(Error::Code::InvalidActor, "an actor id must not be empty");
    // Pending ops are committed, so the fork starts from the same heads.
    impl_->commit(0, std::nullopt);
    auto impl = std::make_unique<Impl>();
    // The whole state is copied, queued changes included, and the new actor is then interned into
    // the copy.
    impl->state = impl_->state;
    impl->self = impl->state.ops.actors.intern(actor);
    return Document(std::move(impl));
}

Result<void> Document::merge(Document& other) {
    // Both sides commit first, so the other's pending ops are carried over as a change.
    impl_->commit(0, std::nullopt);
    other.impl_->commit(0, std::nullopt);
    if (impl_->state.changes.empty() && impl_->state.queue.empty()) {
        // Nothing of our own yet (a new document taking in a loaded one): share the other's state
        // instead of replaying every change.
        ActorId self = actor_id();
        impl_->state = other.impl_->state;
        // Changes queued on the other side are not carried over.
        impl_->state.queue.clear();
        impl_->self = impl_->state.ops.actors.intern(self.bytes());
        return {};
    }
    // The changes come from another in-memory document, so no size budget is applied.
    Budget budget = Budget::unlimited();
    // Application order puts each change's deps before it; anything still unready is queued by
    // receive.
    for (const auto& rec : other.impl_->state.changes) {
        if (impl_->state.by_hash.count(rec.hash)) continue;
        Reader r(rec.raw);
        auto view = read_chunk(r);
        if (!view) return std::unexpected(view.error());
        auto d = decode_change_chunk(*view, budget);
        if (!d) return std::unexpected(d.error());
        if (auto ok = impl_->receive(std::move(*d)); !ok) return ok;
    }
    return {};
}

Result<void> Document::apply_changes(std::span<const std::uint8_t> bytes) {
    impl_->commit(0, std::nullopt);
    // The budget scales with the input size and is shared by every chunk in it.
    Budget budget = Budget::for_input(bytes.size());
    return impl_->apply_chunks(bytes, budget);
}

std::vector<Bytes> Document::changes() {
    impl_->commit(0, std::nullopt);
    std::vector<Bytes> out;
    out.reserve(impl_->state.changes.size());
    // Raw chunks in application order, so replaying them in order needs no queueing.
    for (const auto& c : impl_->state.changes) out.push_back(c.raw);
    return out;
}

// ---- history ----

Result<View> Document::view_at(std::span<const ChangeHash> heads) const {
    auto clock = clock_at(impl_->state, heads);
    if (!clock) return std::unexpected(clock.error());
    return View(impl_->state, std::move(*clock));
}

Result<std::vector<ObjectDiff>> Document::diff(std::span<const ChangeHash> before,
                                               std::span<const ChangeHash> after) const {
    // Both head sets are resolved to clocks first, and an error from either is returned before
    // diffing.
    auto a = clock_at(impl_->state, before);
    if (!a) return std::unexpected(a.error());
    auto b = clock_at(impl_->state, after);
    if (!b) return std::unexpected(b.error());
    return diff_clocks(impl_->state, *a, *b);
}

// ---- files ----

Bytes Document::save() {
    // Commits pending ops so that they are saved.
    impl_->commit(0, std::nullopt);
    return make_chunk(ChunkType::Document, encode_document_body(impl_->state));
}

Result<Document> Document::load(std::span<const std::uint8_t> bytes) {
    // The loaded document gets a fresh random actor.
    Document doc;
    Impl& impl = *doc.impl_;
    Budget budget = Budget::for_input(bytes.size());
    Reader r(bytes);
    bool leading_document = false;
    if (!r.at_end()) {
        // A leading document chunk is rebuilt straight into the op set; the rest is applied.
        Reader peek = r;
        auto first = read_chunk(peek);
        if (!first) return std::unexpected(first.error());
        if (first->type == ChunkType::Document) {
            if (auto ok = decode_document_body(first->body, budget, impl.state); !ok)
                return std::unexpected(ok.error());
            leading_document = true;
            // Only a document chunk is consumed here; otherwise the whole input goes to
            // apply_chunks.
            r = peek;
        }
    }
    if (auto ok = impl.apply_chunks(r.rest(), budget); !ok) return std::unexpected(ok.error());
    // Missing dependencies fail the load only when there was no leading document chunk; after one,
    // unready changes stay queued.
    if (!leading_document && !impl.state.queue.empty())
        return fail(Error::Code::MissingDeps, "missing dependencies: a change's dependencies are not in the document");
    return doc;
}

}  // namespace crdt
