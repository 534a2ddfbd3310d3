#pragma once
// The op set: every operation of a document arranged by object, the way reads, merges and saves
// need them. Map objects keep their keys in bytewise order with each key's ops ascending by op id;
// lists keep their elements in sequence order, tombstones included (the order a saved document
// lists them in). Internal to the crdt library.

#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/crdt/change.hpp"
#include "platform/crdt/ids.hpp"
#include "platform/crdt/value.hpp"

namespace crdt::detail {

// Every actor a document has met, by index in order of arrival (indices never change), with a
// rank per index giving the bytewise order that op ids are compared by.
class ActorTable {
public:
    std::uint32_t intern(std::span<const std::uint8_t> bytes);
    std::optional<std::uint32_t> find(std::span<const std::uint8_t> bytes) const;
    const ActorId& operator[](std::uint32_t i) const { return ids_[i]; }
    std::uint32_t size() const { return static_cast<std::uint32_t>(ids_.size()); }
    std::uint32_t rank(std::uint32_t i) const { return rank_[i]; }

    bool less(OpId a, OpId b) const {
        if (a.counter != b.counter) return a.counter < b.counter;
        return rank_[a.actor] < rank_[b.actor];
    }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::vector<ActorId> ids_;
    std::vector<std::uint32_t> rank_;
    std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> index_;
};

struct Op {
    OpId id;
    std::uint8_t action = action::Set;
    Scalar value;
    std::vector<OpId> succ;  // ascending
    // For counters: how many successors are increments, and their sum.
    std::uint32_t inc_count = 0;
    std::int64_t inc_total = 0;

    bool is_counter() const { return action == action::Set && value.get_if<Counter>(); }
    bool visible() const {
        if (action == action::Inc) return false;
        return is_counter() ? succ.size() == inc_count : succ.empty();
    }
};

// The ops at one key or list element, ascending by id. Nearly always one op, which is kept in
// place: walking a large map then reads memory in sequence instead of one allocation per key.
class OpList {
public:
    Op* begin() { return data(); }
    Op* end() { return data() + size_; }
    const Op* begin() const { return data(); }
    const Op* end() const { return data() + size_; }
    std::reverse_iterator<const Op*> rbegin() const { return std::reverse_iterator<const Op*>(end()); }
    std::reverse_iterator<const Op*> rend() const { return std::reverse_iterator<const Op*>(begin()); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    Op& operator[](std::size_t i) { return data()[i]; }
    const Op& operator[](std::size_t i) const { return data()[i]; }
    Op& back() { return data()[size_ - 1]; }
    const Op& back() const { return data()[size_ - 1]; }
    const Op* data() const { return heap_.empty() ? &first_ : heap_.data(); }
    Op* data() { return heap_.empty() ? &first_ : heap_.data(); }

    void push_back(Op op) { insert(size_, std::move(op)); }
    void insert(Op* at, Op op) { insert(static_cast<std::size_t>(at - data()), std::move(op)); }
    void insert(std::size_t pos, Op op) {
        if (size_ == 0 && heap_.empty()) {
            first_ = std::move(op);
        } else {
            if (heap_.empty()) {
                heap_.reserve(2);
                heap_.push_back(std::move(first_));
                first_ = Op{};
            }
            heap_.insert(heap_.begin() + static_cast<std::ptrdiff_t>(pos), std::move(op));
        }
        ++size_;
    }

private:
    Op first_;
    std::vector<Op> heap_;  // all ops once there is more than one
    std::uint32_t size_ = 0;
};

struct Element {
    OpId ref;             // the element this one was inserted after (counter 0 = the head)
    OpList ops;  // ops[0] is the insert op, whose id is the element id; the rest ascending
    bool visible = false;
    OpId id() const { return ops[0].id; }
};

// The keys of a map object in bytewise order, each with its ops: sorted blocks of at most a few
// dozen keys, so that lookups are binary searches, inserts move little, and walking the keys in
// order (reads of all keys, saving) runs through memory in sequence. A small map is one block.
class KeyMap {
public:
    using Entry = std::pair<std::string, OpList>;

    OpList* find(std::string_view key);
    const OpList* find(std::string_view key) const { return const_cast<KeyMap*>(this)->find(key); }
    OpList& get_or_insert(std::string_view key);
    // For keys arriving in ascending order: the last key's ops when key equals it, else a new last key.
    OpList& append_ascending(std::string_view key);
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const std::string* last_key() const { return blocks_.empty() ? nullptr : &blocks_.back().back().first; }

    // Calls f(key, ops) in key order.
    template <class F> void for_each(F&& f) const {
        // Each key's ops live in their own allocation: ask for them a few keys ahead, so that a walk
        // over a large map waits for memory once rather than once per key.
        constexpr std::size_t ahead = 8;
        for (std::size_t bi = 0; bi < blocks_.size(); ++bi) {
            const auto& b = blocks_[bi];
            for (std::size_t i = 0; i < b.size(); ++i) {
                if (i + ahead < b.size())
                    __builtin_prefetch(b[i + ahead].second.data());
                else if (bi + 1 < blocks_.size() && i + ahead - b.size() < blocks_[bi + 1].size())
                    __builtin_prefetch(blocks_[bi + 1][i + ahead - b.size()].second.data());
                f(b[i].first, b[i].second);
            }
        }
    }

private:
    static constexpr std::size_t block_max = 64;
    // The block that holds key, or would: the last block whose first key is not above it.
    std::size_t block_for(std::string_view key) const;
    std::vector<std::vector<Entry>> blocks_;
    // Each block's first key, side by side: finding a block reads one small array, not a place
    // in every block it passes.
    std::vector<std::string> firsts_;
    std::size_t size_ = 0;
};

struct Object {
    OpId id;  // counter 0 for the root
    ObjType type = ObjType::Map;
    // Where the op that made it put it, which never changes: the parent object and, in a map, the
    // key, in a list or text, the element. Unset for the root.
    OpId parent;
    std::string parent_key;
    OpId parent_elem;
    KeyMap map;
    std::vector<Element> list;
};

class OpSet {
public:
    // Copies share every object until one side changes it (copy on write), so a fork is cheap
    // and the copy can be read on another thread while this one goes on writing.
    OpSet();
    OpSet(const OpSet& other) = default;
    OpSet(OpSet&&) noexcept = default;
    OpSet& operator=(OpSet&&) noexcept = default;
    OpSet& operator=(const OpSet& other) = default;

    ActorTable actors;
    std::uint64_t max_op = 0;  // the largest counter of any op

    // For writing: an object of our own (copied first when shared with another op set).
    Object* find(OpId obj);
    const Object* find(OpId obj) const;
    const Object& root() const { return *objects_[0]; }
    std::size_t object_count() const { return objects_.size(); }
    const Object& object_at(std::size_t i) const { return *objects_[i]; }

    // Checks that every op of a change (actor indices of this table; op i has id start_op + i by
    // author) can be applied: objects exist with the right kind, list keys name elements, no
    // object is made twice. Nothing is changed, so a refused change leaves the document whole.
    bool can_apply(std::span<const ChangeOp> ops, std::uint32_t start_op, std::uint32_t author) const;
    // Applies one op with the given id. can_apply must hold for its change.
    void apply(const ChangeOp& op, OpId id);

    // Visible elements: the position in list of the visible element with that index.
    std::optional<std::size_t> nth_visible(const Object& obj, std::size_t index) const;
    std::size_t visible_length(const Object& obj) const;
    std::optional<std::size_t> find_element(const Object& obj, OpId elem) const;

    // A value as reads return it.
    Value value_of(const Op& op) const;
    ObjId external_id(OpId id) const;

    // Building from a saved document's rows (already in op-set order): adds an object, then ops.
    Object& add_object(OpId id, ObjType type);
    // The same, with the place the make op put the object.
    Object& add_object(OpId id, ObjType type, OpId parent, const Key& key, bool insert);
    // Whether objects_ (after the root) is already in id order, as saving wants it.
    bool objects_in_order() const { return in_order_; }
    // For building a fresh op set: every object, made our own.
    Object& own_object_at(std::size_t i);

private:
    void add_succ(Op& target, const ChangeOp& op, OpId id);
    // Packed object ids to positions, by open addressing in one array: a look-up touches one
    // place in memory, where a node-based map touches two.
    class Index {
    public:
        const std::uint32_t* find(std::uint64_t key) const {
            const Slot& s = slots_[slot(key)];
            return s.key == empty ? nullptr : &s.value;
        }
        // Adds key unless it is there already.
        void emplace(std::uint64_t key, std::uint32_t value) {
            if ((used_ + 1) * 2 > slots_.size()) {
                std::vector<Slot> old(slots_.size() * 2);
                old.swap(slots_);
                used_ = 0;
                for (const Slot& s : old)
                    if (s.key != empty) emplace(s.key, s.value);
            }
            Slot& s = slots_[slot(key)];
            if (s.key != empty) return;
            s = {key, value};
            ++used_;
        }

    private:
        static constexpr std::uint64_t empty = ~std::uint64_t{0};  // no op id packs to this
        struct Slot {
            std::uint64_t key = empty;
            std::uint32_t value = 0;
        };
        std::size_t slot(std::uint64_t key) const {
            std::uint64_t h = key;
            h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
            h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
            const std::size_t mask = slots_.size() - 1;
            std::size_t i = static_cast<std::size_t>(h ^ (h >> 31)) & mask;
            while (slots_[i].key != empty && slots_[i].key != key) i = (i + 1) & mask;
            return i;
        }
        std::vector<Slot> slots_ = std::vector<Slot>(16);
        std::size_t used_ = 0;
    };
    std::vector<std::shared_ptr<Object>> objects_;
    std::shared_ptr<Index> index_;  // object id -> position in objects_; shared like the objects
    bool in_order_ = true;
};

}  // namespace crdt::detail
