#pragma once
// Operations and changes as the binary format carries them, and the change chunk codec.
// Internal to the crdt library.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crdt/chunk.hpp"
#include "platform/crdt/error.hpp"
#include "platform/crdt/ids.hpp"
#include "platform/crdt/value.hpp"

namespace crdt::detail {

// (counter, actor index). Counter 0 stands for the root object or, as a list key, the list head.
// The actor index refers to an actor table given by context (a change's or a document's).
struct OpId {
    std::uint32_t counter = 0;
    std::uint32_t actor = 0;
    friend bool operator==(OpId, OpId) = default;
};
inline std::uint64_t pack(OpId id) { return std::uint64_t{id.counter} << 32 | id.actor; }

namespace action {
enum : std::uint8_t { MakeMap = 0, Set = 1, MakeList = 2, Del = 3, MakeText = 4, Inc = 5, MakeTable = 6, Mark = 7 };
}
inline bool is_make(std::uint8_t a) {
    return a == action::MakeMap || a == action::MakeList || a == action::MakeText || a == action::MakeTable;
}
inline ObjType made_type(std::uint8_t a) {
    return a == action::MakeList ? ObjType::List : a == action::MakeText ? ObjType::Text : ObjType::Map;
}

// A map key (string) or a list element id (elem.counter 0 = the head of the list).
struct Key {
    bool is_map = false;
    std::string str;
    OpId elem;
};

// One operation of a change; its id is implicit (the change's start op + its position).
struct ChangeOp {
    OpId obj;
    Key key;
    bool insert = false;
    std::uint8_t action = action::Set;
    Scalar value;
    std::vector<OpId> pred;  // ascending by (counter, actor bytes)
};

struct ChangeHeader {
    std::vector<ChangeHash> deps;  // ascending
    std::uint64_t seq = 0;
    std::uint64_t start_op = 0;
    std::int64_t time = 0;
    std::optional<std::string> message;
    Bytes extra;
};

// A decoded change: actors[0] is the author, the rest the other actors in ascending byte order;
// the ops' actor indices refer to this list.
struct Change {
    ChangeHeader header;
    std::vector<ActorId> actors;
    std::vector<ChangeOp> ops;
};

// One op as the encoder reads it, wherever it is stored.
struct ChangeOpView {
    const OpId& obj;
    const Key& key;
    bool insert;
    std::uint8_t action;
    const Scalar& value;
    std::span<const OpId> pred;
};

// Encodes a change body. The ops carry actor indices of some table; actor_map turns each into the
// change's own index (author 0, others 1..) and others lists the other actors in that order.
Bytes encode_change_body(const ChangeHeader& header, const ActorId& author, std::span<const ActorId> others,
                         std::size_t op_count, const std::function<ChangeOpView(std::size_t)>& op_at,
                         std::span<const std::uint32_t> actor_map);
Bytes encode_change_body(const ChangeHeader& header, const ActorId& author, std::span<const ActorId> others,
                         std::span<const ChangeOp> ops, std::span<const std::uint32_t> actor_map);
Bytes encode_change_body(const Change& change);

// Decodes a change body (uncompressed).
std::expected<Change, Error> decode_change_body(std::span<const std::uint8_t> body, Budget& budget);

// The places the ops of a change body touch, read from a body checked before (a change already
// in a document): per op, its object (counter 0 for the root; the actor indexes `actors`) and,
// for a map key, the key, which points into the body.
struct ChangePlaces {
    struct Place {
        OpId obj;
        std::optional<std::string_view> key;
    };
    std::vector<ActorId> actors;
    std::vector<Place> places;
};
std::optional<ChangePlaces> decode_change_places(std::span<const std::uint8_t> body);

// Decodes one whole change chunk (plain or compressed): the change, its uncompressed chunk bytes and hash.
struct DecodedChange {
    Change change;
    Bytes raw;  // uncompressed change chunk
    ChangeHash hash;
};
std::expected<DecodedChange, Error> decode_change_chunk(const ChunkView& chunk, Budget& budget);

}  // namespace crdt::detail
