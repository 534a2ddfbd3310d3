/*
 * Converts bytes to and from hex, makes random 16-byte actor ids, and gives object ids a text
 * form, "_root" or "counter@actorhex", which parse reads back; parse refuses a zero counter, a
 * leading zero and upper-case hex, so each id has one accepted spelling.
 */
#include "platform/crdt/ids.hpp"

#include <charconv>
#include <random>

namespace crdt {

namespace {

// Gives 0 to 15 for a hex digit of either case, or -1 for anything else.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string to_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string s;
    s.resize(bytes.size() * 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // High nibble first, so 0xA7 becomes "a7".
        s[2 * i] = digits[bytes[i] >> 4];
        s[2 * i + 1] = digits[bytes[i] & 15];
    }
    return s;
}

std::optional<Bytes> from_hex(std::string_view text) {
    // An odd length cannot make whole bytes.
    if (text.size() % 2 != 0) return std::nullopt;
    Bytes out(text.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        int hi = hex_digit(text[2 * i]), lo = hex_digit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return out;
}

ActorId ActorId::random() {
    // random_device reads the kernel's generator; 16 bytes make collisions negligible.
    std::random_device rd;
    Bytes b(16);
    // Each draw fills four bytes, lowest byte first, so four draws cover all 16.
    for (std::size_t i = 0; i < b.size(); i += 4) {
        auto v = rd();
        for (std::size_t j = 0; j < 4; ++j) b[i + j] = static_cast<std::uint8_t>(v >> (8 * j));
    }
    return ActorId(std::move(b));
}

std::optional<ChangeHash> ChangeHash::from_hex(std::string_view text) {
    auto b = crdt::from_hex(text);
    // Any decoded length other than 32 bytes is refused.
    if (!b || b->size() != 32) return std::nullopt;
    ChangeHash h;
    std::copy(b->begin(), b->end(), h.bytes.begin());
    return h;
}

std::string ObjId::to_string() const {
    if (is_root()) return "_root";
    char buf[24];
    // 24 chars hold any 64-bit counter, which has at most 20 digits.
    auto r = std::to_chars(buf, buf + sizeof buf, counter_);
    std::string s(buf, r.ptr);
    s += '@';
    s += actor_.hex();
    return s;
}

std::optional<ObjId> ObjId::parse(std::string_view text) {
    if (text == "_root") return ObjId::root();
    auto at = text.find('@');
    if (at == std::string_view::npos || at == 0) return std::nullopt;
    std::uint64_t counter = 0;
    auto r = std::from_chars(text.data(), text.data() + at, counter);
    // from_chars must consume every character before '@'.
    if (r.ec != std::errc() || r.ptr != text.data() + at || counter == 0) return std::nullopt;
    // "07@ab" gives counter 7 but is refused.
    if (text[0] == '0') return std::nullopt;  // one spelling per id
    auto actor = crdt::from_hex(text.substr(at + 1));
    if (!actor || actor->empty()) return std::nullopt;
    for (char c : text.substr(at + 1))
        if (c >= 'A' && c <= 'F') return std::nullopt;
    return ObjId(counter, ActorId(std::move(*actor)));
}

}  // namespace crdt
