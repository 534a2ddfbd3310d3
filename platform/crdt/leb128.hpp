/*
 * Encodes LEB128 integers into a Bytes buffer and reads them, along with raw bytes, back from a
 * span. uleb_size predicts how many bytes put_uleb will write. Reader moves a cursor through a
 * span and turns every failure into one sticky flag. A failure also moves the cursor to the end,
 * so every later read fails too.
 */
#pragma once
// LEB128 integers and bounds-checked byte reading, the base of every codec in this library.
// Internal to the crdt library.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/crdt/ids.hpp"

namespace crdt::detail {

// Writes seven bits per byte, low bits first, with the high bit set on every byte but the last.
// For example, 300 becomes 0xac followed by 0x02.
inline void put_uleb(Bytes& out, std::uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(v));
}

// Stops once the rest of the value is all sign bits and bit 6 of this byte matches that sign, so
// the decoder's sign extension restores the value. For example, -1 is the single byte 0x7f, while
// 64 needs two bytes, 0xc0 then 0x00.
inline void put_sleb(Bytes& out, std::int64_t v) {
    for (;;) {
        auto byte = static_cast<std::uint8_t>(v & 0x7f);
        v >>= 7;  // arithmetic shift
        bool done = (v == 0 && !(byte & 0x40)) || (v == -1 && (byte & 0x40));
        if (done) {
            out.push_back(byte);
            return;
        }
        out.push_back(byte | 0x80);
    }
}

// Counts bytes the same way put_uleb writes them: 127 takes 1 byte and 128 takes 2.
inline std::size_t uleb_size(std::uint64_t v) {
    std::size_t n = 1;
    while (v >= 0x80) {
        v >>= 7;
        ++n;
    }
    return n;
}

inline void put_bytes(Bytes& out, std::span<const std::uint8_t> b) { out.insert(out.end(), b.begin(), b.end()); }
inline void put_bytes(Bytes& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

// Reads from a byte range. The first failure (end of input, overlong or overflowing LEB) is sticky:
// later reads return zero/empty, so callers check failed() once after a group of reads.
class Reader {
public:
    Reader() = default;
    explicit Reader(std::span<const std::uint8_t> b) : p_(b.data()), end_(b.data() + b.size()) {}

    bool failed() const { return failed_; }
    // Because p_ moves to end_, remaining() becomes zero and every later byte, bytes or LEB read
    // fails as well.
    void fail() {
        failed_ = true;
        p_ = end_;
    }
    bool at_end() const { return p_ == end_; }
    std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }
    const std::uint8_t* position() const { return p_; }

    std::uint8_t byte() {
        if (p_ == end_) {
            fail();
            return 0;
        }
        return *p_++;
    }

    // n is 64 bits wide, so a length read from input is compared with what is left before it is
    // narrowed to size_t.
    std::span<const std::uint8_t> bytes(std::uint64_t n) {
        if (n > remaining()) {
            fail();
            return {};
        }
        std::span<const std::uint8_t> s(p_, static_cast<std::size_t>(n));
        p_ += n;
        return s;
    }

    std::span<const std::uint8_t> rest() { return bytes(remaining()); }

    // Shortest-form unsigned LEB128 of at most 64 bits.
    std::uint64_t uleb() {
        std::uint64_t result = 0;
        unsigned shift = 0;
        for (std::size_t pos = 0;; ++pos) {
            if (p_ == end_) {
                fail();
                return 0;
            }
            std::uint8_t b = *p_++;
            // At shift 63 only one payload bit still fits, so a tenth byte whose value is above 1
            // would overflow 64 bits.
            if (shift == 63 && (b & 0x7f) > 1) return fail(), 0;
            result |= static_cast<std::uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) {
                // A final zero byte after other bytes adds nothing (for example 0x80 0x00 for
                // zero). It is refused so that each value has only one accepted encoding.
                if (pos > 0 && b == 0) return fail(), 0;  // overlong
                return result;
            }
            if (shift == 63) return fail(), 0;
            shift += 7;
        }
    }

    // Shortest-form signed LEB128 of at most 64 bits.
    std::int64_t sleb() {
        std::uint64_t result = 0;
        unsigned shift = 0;
        std::uint8_t prev = 0;
        for (std::size_t pos = 0;; ++pos) {
            if (p_ == end_) {
                fail();
                return 0;
            }
            std::uint8_t b = *p_++;
            // At shift 63 only the sign is left, so the tenth byte must be 0x00 or 0x7f; any other
            // byte overflows or continues.
            if (shift == 63 && b != 0 && b != 0x7f) return fail(), 0;
            result |= static_cast<std::uint64_t>(b & 0x7f) << shift;
            shift += 7;
            if (!(b & 0x80)) {
                // A final 0x00 after a byte with bit 6 clear, or 0x7f after one with bit 6 set,
                // only repeats the sign, so the encoding is overlong.
                if (pos > 0 && ((b == 0 && !(prev & 0x40)) || (b == 0x7f && (prev & 0x40)))) return fail(), 0;
                // Fills the high bits from bit 6 of the last byte. After a tenth byte shift is 70,
                // and the guard skips a shift that would go out of range.
                if (shift < 64 && (b & 0x40)) result |= ~std::uint64_t{0} << shift;
                return static_cast<std::int64_t>(result);
            }
            if (shift > 63) return fail(), 0;
            prev = b;
        }
    }

private:
    const std::uint8_t* p_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    bool failed_ = false;
};

}  // namespace crdt::detail
