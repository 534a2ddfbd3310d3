#pragma once
// Identities in a document: actors, change hashes and object ids.

#include <algorithm>
#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace crdt {

using Bytes = std::vector<std::uint8_t>;

// Lower-case hexadecimal text of bytes, and its inverse (none for odd length or a non-hex digit).
std::string to_hex(std::span<const std::uint8_t> bytes);
std::optional<Bytes> from_hex(std::string_view text);

// The identity of one writer. Any non-empty byte string; new documents get 16 random bytes.
// Ordered bytewise (unsigned), which is the order the format uses everywhere.
class ActorId {
public:
    ActorId() = default;
    explicit ActorId(Bytes bytes) {
        if (bytes.size() <= small_size) {
            size_ = static_cast<std::uint8_t>(bytes.size());
            std::copy(bytes.begin(), bytes.end(), small_.begin());
        } else {
            size_ = large;
            large_ = std::move(bytes);
        }
    }
    static ActorId random();

    std::span<const std::uint8_t> bytes() const {
        if (size_ == large) return large_;
        return {small_.data(), size_};
    }
    std::string hex() const { return to_hex(bytes()); }

    friend bool operator==(const ActorId& a, const ActorId& b) {
        auto x = a.bytes(), y = b.bytes();
        return std::equal(x.begin(), x.end(), y.begin(), y.end());
    }
    friend std::strong_ordering operator<=>(const ActorId& a, const ActorId& b) {
        auto x = a.bytes(), y = b.bytes();
        return std::lexicographical_compare_three_way(x.begin(), x.end(), y.begin(), y.end());
    }

private:
    // Ids of up to 16 bytes (what writers make) are held inline, so copying one (every object
    // id does) allocates nothing; longer ones live on the heap.
    static constexpr std::size_t small_size = 16;
    static constexpr std::uint8_t large = 0xff;
    std::array<std::uint8_t, small_size> small_{};
    std::uint8_t size_ = 0;
    Bytes large_;
};

// SHA-256 of a change chunk: the identity of a change. Heads are lists of these, ascending.
struct ChangeHash {
    std::array<std::uint8_t, 32> bytes{};

    std::string hex() const { return to_hex(bytes); }
    static std::optional<ChangeHash> from_hex(std::string_view text);

    friend bool operator==(const ChangeHash&, const ChangeHash&) = default;
    friend auto operator<=>(const ChangeHash&, const ChangeHash&) = default;
};

enum class ObjType { Map, List, Text };

// Names an object: the root map, or the id (counter, actor) of the operation that made it.
// Object ids are the same in every copy of a document (forks, merged and loaded copies).
class ObjId {
public:
    ObjId() = default;  // the root map
    ObjId(std::uint64_t counter, ActorId actor) : counter_(counter), actor_(std::move(actor)) {}
    static ObjId root() { return {}; }

    bool is_root() const { return counter_ == 0; }
    std::uint64_t counter() const { return counter_; }
    const ActorId& actor() const { return actor_; }

    // "_root", or "counter@actorhex" such as "3@0102030405060708090a0b0c0d0e0f10".
    std::string to_string() const;
    // Reads the text form back; none for anything else.
    static std::optional<ObjId> parse(std::string_view text);

    friend bool operator==(const ObjId&, const ObjId&) = default;
    // Root first, then by counter, then by actor bytes: the format's object order.
    friend std::strong_ordering operator<=>(const ObjId& a, const ObjId& b) {
        if (auto c = a.counter_ <=> b.counter_; c != 0) return c;
        return a.actor_ <=> b.actor_;
    }

private:
    std::uint64_t counter_ = 0;
    ActorId actor_;
};

}  // namespace crdt
