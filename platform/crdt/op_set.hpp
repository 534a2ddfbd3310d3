#pragma once
// The op set: every operation of a document arranged by object, the way reads, merges and saves
// need them. Map objects keep their keys in bytewise order with each key's ops ascending by op id;
// lists keep their elements in sequence order, tombstones included (the order a saved document
// lists them in). Internal to the crdt library.

#include <cstdint>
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
    std::vector<ActorId> ids_;
    std::vector<std::uint32_t> rank_;
    std::unordered_map<std::string, std::uint32_t> index_;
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

struct Element {
    OpId ref;             // the element this one was inserted after (counter 0 = the head)
    std::vector<Op> ops;  // ops[0] is the insert op, whose id is the element id; the rest ascending
    bool visible = false;
    OpId id() const { return ops[0].id; }
};

// The keys of a map object in bytewise order, each with its ops. Most maps of a workbook are small
// (a cell's {raw, fmt}), so small ones are a sorted vector and only large ones a tree.
class KeyMap {
public:
    KeyMap() = default;
    KeyMap(const KeyMap& o) : small_(o.small_), big_(o.big_ ? std::make_unique<Tree>(*o.big_) : nullptr) {}
    KeyMap(KeyMap&&) noexcept = default;
    KeyMap& operator=(KeyMap&&) noexcept = default;
    KeyMap& operator=(const KeyMap& o) {
        if (this != &o) *this = KeyMap(o);
        return *this;
    }

    std::vector<Op>* find(std::string_view key);
    const std::vector<Op>* find(std::string_view key) const { return const_cast<KeyMap*>(this)->find(key); }
    std::vector<Op>& get_or_insert(std::string_view key);
    // For keys arriving in ascending order: the last key's ops when key equals it, else a new last key.
    std::vector<Op>& append_ascending(std::string_view key);
    std::size_t size() const { return big_ ? big_->size() : small_.size(); }
    bool empty() const { return size() == 0; }
    const std::string* last_key() const;

    // Calls f(key, ops) in key order.
    template <class F> void for_each(F&& f) const {
        if (big_)
            for (const auto& [k, v] : *big_) f(k, v);
        else
            for (const auto& [k, v] : small_) f(k, v);
    }

private:
    using Tree = std::map<std::string, std::vector<Op>, std::less<>>;
    static constexpr std::size_t small_limit = 16;
    void grow();
    std::vector<std::pair<std::string, std::vector<Op>>> small_;
    std::unique_ptr<Tree> big_;
};

struct Object {
    OpId id;  // counter 0 for the root
    ObjType type = ObjType::Map;
    KeyMap map;
    std::vector<Element> list;
};

class OpSet {
public:
    OpSet();
    OpSet(const OpSet& other);
    OpSet(OpSet&&) noexcept = default;
    OpSet& operator=(OpSet&&) noexcept = default;
    OpSet& operator=(const OpSet& other) {
        if (this != &other) *this = OpSet(other);
        return *this;
    }

    ActorTable actors;
    std::uint64_t max_op = 0;  // the largest counter of any op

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
    std::vector<std::unique_ptr<Object>>& objects() { return objects_; }
    void index_object(std::size_t i);

private:
    void add_succ(Op& target, const ChangeOp& op, OpId id);
    std::vector<std::unique_ptr<Object>> objects_;
    std::unordered_map<std::uint64_t, std::uint32_t> index_;
};

}  // namespace crdt::detail
