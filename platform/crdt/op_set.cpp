/*
 * Implements the actor table, the blocked key map, and the op set's lookups, checks and op
 * application. A change is checked as a whole by can_apply, then fed to apply one op at a time; a
 * saved document is instead rebuilt through add_object and direct writes to objects. Objects and
 * the object index are held by shared pointers, and every write path first copies what another op
 * set still shares. Op ids are ordered by ActorTable::less (counter, then actor rank), so intern
 * must keep the ranks up to date as actors arrive.
 */
#include "platform/crdt/op_set.hpp"

#include <algorithm>

namespace crdt::detail {

namespace {

std::string_view as_text(std::span<const std::uint8_t> b) {
    return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
}

}  // namespace

// Returns the known index for bytes already seen. Otherwise the new actor's rank is the count of
// actors below it, and every actor above it moves up one, so the ranks stay 0..n-1 in bytewise
// order. For example, with "b" at rank 0, interning "a" gives "a" rank 0 and moves "b" to rank 1.
std::uint32_t ActorTable::intern(std::span<const std::uint8_t> bytes) {
    if (auto it = index_.find(as_text(bytes)); it != index_.end()) return it->second;
    std::string key(bytes.begin(), bytes.end());
    auto idx = static_cast<std::uint32_t>(ids_.size());
    ActorId id(Bytes(bytes.begin(), bytes.end()));
    std::uint32_t r = 0;
    for (std::uint32_t i = 0; i < ids_.size(); ++i) {
        if (ids_[i] < id)
            ++r;
        else
            ++rank_[i];
    }
    ids_.push_back(std::move(id));
    rank_.push_back(r);
    index_.emplace(std::move(key), idx);
    return idx;
}

std::optional<std::uint32_t> ActorTable::find(std::span<const std::uint8_t> bytes) const {
    // A document has a handful of writers: comparing with each costs less than hashing.
    if (ids_.size() <= 8) {
        for (std::uint32_t i = 0; i < ids_.size(); ++i) {
            auto id = ids_[i].bytes();
            if (std::equal(id.begin(), id.end(), bytes.begin(), bytes.end())) return i;
        }
        return std::nullopt;
    }
    // With more than eight actors, looks the bytes up in the hash index as a string_view, so no
    // string is built.
    auto it = index_.find(as_text(bytes));
    if (it == index_.end()) return std::nullopt;
    return it->second;
}

std::size_t KeyMap::block_for(std::string_view key) const {
    // Finds the first block whose first key is above key; the block before it is the answer. A key
    // below every first key maps to block 0.
    auto it = std::upper_bound(firsts_.begin(), firsts_.end(), key,
                               [](std::string_view k, const std::string& first) { return k < first; });
    return it == firsts_.begin() ? 0 : static_cast<std::size_t>(it - firsts_.begin()) - 1;
}

namespace {

auto entry_less = [](const KeyMap::Entry& e, std::string_view k) { return e.first < k; };

}  // namespace

OpList* KeyMap::find(std::string_view key) {
    // An empty map has no blocks at all.
    if (blocks_.empty()) return nullptr;
    auto& b = blocks_[block_for(key)];
    auto it = std::lower_bound(b.begin(), b.end(), key, entry_less);
    return it != b.end() && it->first == key ? &it->second : nullptr;
}

OpList& KeyMap::get_or_insert(std::string_view key) {
    // The first key creates the first block.
    if (blocks_.empty()) {
        blocks_.emplace_back().emplace_back(std::string(key), OpList{});
        firsts_.emplace_back(key);
        ++size_;
        return blocks_[0][0].second;
    }
    std::size_t bi = block_for(key);
    auto* b = &blocks_[bi];
    auto it = std::lower_bound(b->begin(), b->end(), key, entry_less);
    if (it != b->end() && it->first == key) return it->second;
    // Keeps the position as an index, because both the emplace and the split below invalidate
    // iterators.
    std::size_t pos = static_cast<std::size_t>(it - b->begin());
    b->emplace(it, std::string(key), OpList{});
    if (pos == 0) firsts_[bi] = key;  // only the first block takes keys below its first
    ++size_;
    if (b->size() > block_max) {
        // Split in halves; the new key lands in one of them.
        std::vector<Entry> upper(std::make_move_iterator(b->begin() + block_max / 2),
                                 std::make_move_iterator(b->end()));
        b->erase(b->begin() + block_max / 2, b->end());
        firsts_.insert(firsts_.begin() + static_cast<std::ptrdiff_t>(bi) + 1, upper.front().first);
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(bi) + 1, std::move(upper));
        // Positions at or past the midpoint moved to the new block. For example, pos 40 lands at
        // index 8 of block bi+1.
        if (pos >= block_max / 2) return blocks_[bi + 1][pos - block_max / 2].second;
        // Inserting into blocks_ can reallocate it, so b has to be taken again.
        b = &blocks_[bi];
    }
    return (*b)[pos].second;
}

// Nothing here compares against earlier keys, so the caller must pass keys in ascending order. A
// repeat of the last key reuses its ops, and a full last block makes this key the first key of a
// new block.
OpList& KeyMap::append_ascending(std::string_view key) {
    if (auto* last = last_key(); last && *last == key) return blocks_.back().back().second;
    if (blocks_.empty() || blocks_.back().size() >= block_max) {
        blocks_.emplace_back();
        firsts_.emplace_back(key);
    }
    ++size_;
    return blocks_.back().emplace_back(std::string(key), OpList{}).second;
}

// The root map always sits at position 0 and is entered in the index under 0.
OpSet::OpSet() : index_(std::make_shared<Index>()) {
    objects_.push_back(std::make_shared<Object>());
    index_->emplace(0, 0);
}

Object& OpSet::own_object_at(std::size_t i) {
    // use_count() is exact when it says 1: no other owner exists to copy it meanwhile.
    if (objects_[i].use_count() > 1) objects_[i] = std::make_shared<Object>(*objects_[i]);
    return *objects_[i];
}

// Always goes through own_object_at, so any object found here is unshared; the const overload
// reads without copying.
Object* OpSet::find(OpId obj) {
    const std::uint32_t* at = index_->find(pack(obj));
    return at ? &own_object_at(*at) : nullptr;
}

const Object* OpSet::find(OpId obj) const {
    const std::uint32_t* at = index_->find(pack(obj));
    return at ? objects_[*at].get() : nullptr;
}

// Clears in_order_ once a new object's id is not above the previous object's id. The size > 1
// check leaves the root out of the comparison.
Object& OpSet::add_object(OpId id, ObjType type) {
    auto o = std::make_shared<Object>();
    o->id = id;
    o->type = type;
    if (objects_.size() > 1 && !actors.less(objects_.back()->id, id)) in_order_ = false;
    objects_.push_back(std::move(o));
    // Copies the index before writing if another op set still holds it. emplace ignores an id that
    // is already present.
    if (index_.use_count() > 1) index_ = std::make_shared<Index>(*index_);
    index_->emplace(pack(id), static_cast<std::uint32_t>(objects_.size() - 1));
    return *objects_.back();
}

Object& OpSet::add_object(OpId id, ObjType type, OpId parent, const Key& key, bool insert) {
    Object& o = add_object(id, type);
    o.parent = parent;
    if (key.is_map)
        o.parent_key = key.str;
    else
        o.parent_elem = insert ? id : key.elem;
    return o;
}


// A linear scan over element ids (ops[0].id), so its cost grows with the length of the list.
std::optional<std::size_t> OpSet::find_element(const Object& obj, OpId elem) const {
    for (std::size_t i = 0; i < obj.list.size(); ++i)
        if (obj.list[i].ops[0].id == elem) return i;
    return std::nullopt;
}

// Skips tombstones and counts down at each visible element. For example, with visible flags [no,
// yes, yes], index 1 gives position 2.
std::optional<std::size_t> OpSet::nth_visible(const Object& obj, std::size_t index) const {
    for (std::size_t i = 0; i < obj.list.size(); ++i) {
        if (!obj.list[i].visible) continue;
        if (index == 0) return i;
        --index;
    }
    return std::nullopt;
}

std::size_t OpSet::visible_length(const Object& obj) const {
    if (obj.type == ObjType::Map) {
        std::size_t n = 0;
        obj.map.for_each([&](const std::string&, const OpList& ops) {
            // A key counts when any op at that key is visible.
            if (std::any_of(ops.begin(), ops.end(), [](const Op& o) { return o.visible(); })) ++n;
        });
        return n;
    }
    return static_cast<std::size_t>(
        std::count_if(obj.list.begin(), obj.list.end(), [](const Element& e) { return e.visible; }));
}

ObjId OpSet::external_id(OpId id) const {
    // Counter 0 always means the root, whatever the actor index is.
    if (id.counter == 0) return ObjId::root();
    return ObjId(id.counter, actors[id.actor]);
}

Value OpSet::value_of(const Op& op) const {
    if (is_make(op.action)) return ObjectRef{external_id(op.id), made_type(op.action)};
    if (auto* c = op.value.get_if<Counter>())
        return Scalar::counter(static_cast<std::int64_t>(static_cast<std::uint64_t>(c->value) +
                                                         static_cast<std::uint64_t>(op.inc_total)));
    return op.value;
}

bool OpSet::can_apply(std::span<const ChangeOp> ops, std::uint32_t start_op, std::uint32_t author) const {
    // Objects, elements and ops made by earlier ops of the same change.
    std::unordered_map<std::uint64_t, ObjType> made;
    std::vector<std::pair<OpId, OpId>> inserted_list;  // (object, element)
    struct Earlier {
        OpId obj;
        const Key* key;
        OpId elem;  // for list ops: the element the op belongs to
    };
    std::unordered_map<std::uint64_t, Earlier> earlier;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        const ChangeOp& op = ops[i];
        // Op i of the change gets counter start_op + i, by the author.
        OpId id{static_cast<std::uint32_t>(start_op + i), author};
        ObjType type;
        const Object* obj = find(op.obj);
        if (obj) {
            type = obj->type;
        } else if (auto it = made.find(pack(op.obj)); it != made.end()) {
            type = it->second;
        } else {
            // The object must already exist or be made by an earlier op of this change.
            return false;
        }
        // Map keys are allowed only on maps, and element keys only on lists and text.
        if (op.key.is_map != (type == ObjType::Map)) return false;
        std::optional<std::size_t> elem_pos;
        // Counter 0 names the head of the list, which needs no lookup.
        if (!op.key.is_map && op.key.elem.counter != 0) {
            if (obj) elem_pos = find_element(*obj, op.key.elem);
            bool found = elem_pos || std::find(inserted_list.begin(), inserted_list.end(),
                                               std::pair{op.obj, op.key.elem}) != inserted_list.end();
            if (!found) return false;
        }
        // Every predecessor is an op at the same key or element; a saved document records a
        // deletion only as a successor of what it deleted, so one that deletes nothing could not
        // be saved.
        if (op.action == action::Del && op.pred.empty()) return false;
        // An insert acts on the new element, whose id is the op's own id; other list ops act on
        // key.elem.
        const OpId elem = op.insert ? id : op.key.elem;
        for (OpId p : op.pred) {
            bool found = false;
            // A predecessor made earlier in this change must be in the same object at the same
            // key. In a list it must be on the same element, and the current op must not be an
            // insert.
            if (auto it = earlier.find(pack(p)); it != earlier.end()) {
                const Earlier& e = it->second;
                found = e.obj == op.obj && (op.key.is_map ? e.key->is_map && e.key->str == op.key.str
                                                          : !e.key->is_map && e.elem == elem && !op.insert);
            } else if (obj && op.key.is_map) {
                if (const auto* list = obj->map.find(op.key.str))
                    found = std::any_of(list->begin(), list->end(), [&](const Op& o) { return o.id == p; });
            } else if (obj && elem_pos && !op.insert) {
                const auto& e = obj->list[*elem_pos];
                found = std::any_of(e.ops.begin(), e.ops.end(), [&](const Op& o) { return o.id == p; });
            }
            if (!found) return false;
        }
        if (is_make(op.action)) {
            // Refuses a second make with an id the op set or this change already holds.
            if (find(id) || made.count(pack(id))) return false;
            made.emplace(pack(id), made_type(op.action));
        }
        if (op.insert) inserted_list.emplace_back(op.obj, id);
        // Deletions stay out of earlier, so no later op of the change can name one as a
        // predecessor.
        if (op.action != action::Del) earlier.emplace(pack(id), Earlier{op.obj, &op.key, elem});
    }
    return true;
}

// Keeps succ in ascending order by ActorTable::less. An increment of a counter also bumps
// inc_count and adds its value to inc_total, wrapping; other value types count but add 0. For
// example, increments of 2 and -1 give inc_count 2 and inc_total 1.
void OpSet::add_succ(Op& target, const ChangeOp& op, OpId id) {
    auto pos = std::upper_bound(target.succ.begin(), target.succ.end(), id,
                                [&](OpId a, OpId b) { return actors.less(a, b); });
    target.succ.insert(pos, id);
    if (op.action == action::Inc && target.is_counter()) {
        ++target.inc_count;
        std::uint64_t by = 0;
        if (auto* i = op.value.get_if<std::int64_t>())
            by = static_cast<std::uint64_t>(*i);
        else if (auto* u = op.value.get_if<std::uint64_t>())
            by = *u;
        target.inc_total = static_cast<std::int64_t>(static_cast<std::uint64_t>(target.inc_total) + by);
    }
}

namespace {

// Ops before from are never moved (1 for list elements keeps the insert op first). An op above the
// last one is appended without a search.
void insert_sorted(OpList& ops, std::size_t from, Op op, const ActorTable& actors) {
    if (ops.size() == from || actors.less(ops.back().id, op.id)) {
        ops.push_back(std::move(op));
        return;
    }
    auto pos = std::upper_bound(ops.begin() + static_cast<std::ptrdiff_t>(from), ops.end(), op.id,
                                [&](OpId a, const Op& b) { return actors.less(a, b.id); });
    ops.insert(pos, std::move(op));
}

// The successor list and increment totals start empty.
Op make_op(const ChangeOp& op, OpId id) {
    Op o;
    o.id = id;
    o.action = op.action;
    o.value = op.value;
    return o;
}

}  // namespace

// Relies on can_apply having passed for the change: the object and any named element are used
// without checks.
void OpSet::apply(const ChangeOp& op, OpId id) {
    if (id.counter > max_op) max_op = id.counter;
    Object* obj = find(op.obj);
    if (obj->type == ObjType::Map) {
        OpList* ops = obj->map.find(op.key.str);
        // A delete at a missing key creates no entry.
        if (!ops && op.action != action::Del) ops = &obj->map.get_or_insert(op.key.str);
        if (ops) {
            // Each predecessor at this key takes this op as a successor; a predecessor that is not
            // found is passed over.
            for (OpId p : op.pred)
                for (auto& t : *ops)
                    if (t.id == p) {
                        add_succ(t, op, id);
                        break;
                    }
            if (op.action != action::Del) insert_sorted(*ops, 0, make_op(op, id), actors);
        }
    } else if (op.insert) {
        std::size_t pos = 0;
        // Starts right after the referenced element, or at the front for the head, then skips
        // elements with larger ids, so concurrent inserts at one place end up in descending id
        // order.
        if (op.key.elem.counter != 0) pos = *find_element(*obj, op.key.elem) + 1;
        while (pos < obj->list.size() && actors.less(id, obj->list[pos].id())) ++pos;
        Element e;
        e.ref = op.key.elem;
        e.ops.push_back(make_op(op, id));
        // A new element's visibility comes only from its insert op.
        e.visible = e.ops[0].visible();
        obj->list.insert(obj->list.begin() + static_cast<std::ptrdiff_t>(pos), std::move(e));
    } else {
        Element& e = obj->list[*find_element(*obj, op.key.elem)];
        for (OpId p : op.pred)
            for (auto& t : e.ops)
                if (t.id == p) {
                    add_succ(t, op, id);
                    break;
                }
        if (op.action != action::Del) insert_sorted(e.ops, 1, make_op(op, id), actors);
        // Visibility is recomputed after each op, since a new successor can hide an earlier op.
        e.visible = std::any_of(e.ops.begin(), e.ops.end(), [](const Op& o) { return o.visible(); });
    }
    // A make op also registers its object, recording where in the parent it was placed.
    if (is_make(op.action)) add_object(id, made_type(op.action), op.obj, op.key, op.insert);
}

}  // namespace crdt::detail
