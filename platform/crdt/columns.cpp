/*
 * Implements the value columns and the column-set header of the columnar format. ValueEncoder
 * writes each scalar's payload into a scratch buffer, then appends a length-and-type word to the
 * RLE metadata column and the payload to the raw column. ValueDecoder reads the two columns back
 * in the same pairing, so they must advance together. The column-set helpers read and write the
 * count-then-(spec, length) header that comes before the column data.
 */
#include "platform/crdt/columns.hpp"

#include <bit>
#include <cstring>

#include "platform/crdt/utf8.hpp"

namespace crdt::detail {

void ValueEncoder::append(const Scalar& v) {
    // tmp_ is reused across calls, so it must be cleared here; its size becomes the length in the
    // metadata word.
    tmp_.clear();
    std::uint8_t type = vtype::Null;
    std::visit(
        [&](const auto& x) {
            using X = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<X, Null>) {
                type = vtype::Null;
            } else if constexpr (std::is_same_v<X, bool>) {
                type = x ? vtype::True : vtype::False;
            } else if constexpr (std::is_same_v<X, std::uint64_t>) {
                type = vtype::Uint, put_uleb(tmp_, x);
            } else if constexpr (std::is_same_v<X, std::int64_t>) {
                type = vtype::Int, put_sleb(tmp_, x);
            } else if constexpr (std::is_same_v<X, double>) {
                type = vtype::F64;
                auto bits = std::bit_cast<std::uint64_t>(x);
                // A double is stored as the eight bytes of its bit pattern, least significant byte
                // first.
                for (int i = 0; i < 8; ++i) tmp_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
            } else if constexpr (std::is_same_v<X, std::string>) {
                type = vtype::Str, put_bytes(tmp_, x);
            } else if constexpr (std::is_same_v<X, Bytes>) {
                type = vtype::Bytes, put_bytes(tmp_, x);
            } else if constexpr (std::is_same_v<X, Counter>) {
                type = vtype::Counter, put_sleb(tmp_, x.value);
            } else if constexpr (std::is_same_v<X, Timestamp>) {
                type = vtype::Timestamp, put_sleb(tmp_, x.millis);
            } else {
                // Any other variant keeps its own type code and bytes, so a value of an unknown
                // type is written back unchanged.
                type = x.type_code, put_bytes(tmp_, x.bytes);
            }
        },
        v.variant());
    // The metadata word is length << 4 | type. For example, uint 300 takes two uLEB bytes and
    // gives 2 << 4 | 3 = 35.
    meta_.append(static_cast<std::uint64_t>(tmp_.size()) << 4 | type);
    put_bytes(raw_, tmp_);
}

std::optional<std::pair<std::uint8_t, std::span<const std::uint8_t>>> ValueDecoder::next_raw(bool& ended) {
    auto meta = meta_.next(ended);
    if (ended || !meta) return std::nullopt;
    // The high bits give the payload length. A length past the end of the raw column makes the
    // reader fail, and the call returns nullopt.
    auto bytes = raw_.bytes(*meta >> 4);
    if (raw_.failed()) return std::nullopt;
    return std::pair{static_cast<std::uint8_t>(*meta & 15), bytes};
}

Scalar ValueDecoder::next(bool& ended) {
    auto raw = next_raw(ended);
    if (!raw) return Scalar::null();
    auto [type, bytes] = *raw;
    // A LEB value must fill its declared length exactly.
    auto leb = [&](bool is_signed) -> std::optional<std::uint64_t> {
        Reader r(bytes);
        std::uint64_t v = is_signed ? static_cast<std::uint64_t>(r.sleb()) : r.uleb();
        if (r.failed() || !r.at_end()) return std::nullopt;
        return v;
    };
    switch (type) {
    case vtype::Null: return Scalar::null();
    case vtype::False: return Scalar::boolean(false);
    case vtype::True: return Scalar::boolean(true);
    case vtype::Uint:
        if (auto v = leb(false)) return Scalar::uint(*v);
        break;
    case vtype::Int:
        // The sLEB result was carried in an unsigned word, so casting back restores the signed
        // value.
        if (auto v = leb(true)) return Scalar::integer(static_cast<std::int64_t>(*v));
        break;
    case vtype::Counter:
        if (auto v = leb(true)) return Scalar::counter(static_cast<std::int64_t>(*v));
        break;
    case vtype::Timestamp:
        if (auto v = leb(true)) return Scalar::timestamp(static_cast<std::int64_t>(*v));
        break;
    case vtype::F64:
        // An F64 payload of any length other than eight falls through and marks the decoder bad.
        if (bytes.size() == 8) {
            std::uint64_t bits = 0;
            for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
            return Scalar::f64(std::bit_cast<double>(bits));
        }
        break;
    case vtype::Str: {
        std::string_view s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (valid_utf8(s)) return Scalar::str(std::string(s));
        break;
    }
    case vtype::Bytes: return Scalar::bytes(Bytes(bytes.begin(), bytes.end()));
    // The masked type runs from 0 to 15, so codes 10 to 15 end up here and are kept as raw bytes
    // rather than rejected.
    default: return Scalar(Scalar::Variant(UnknownScalar{type, Bytes(bytes.begin(), bytes.end())}));
    }
    // Reached only when a known type's payload is malformed. The value reads as null, and failed()
    // reports the error.
    bad_ = true;
    return Scalar::null();
}

std::optional<std::vector<std::pair<std::uint32_t, std::uint64_t>>> read_column_metadata(Reader& r) {
    std::uint64_t n = r.uleb();
    if (r.failed() || n > r.remaining() / 2) return std::nullopt;  // each entry takes at least two bytes
    std::vector<std::pair<std::uint32_t, std::uint64_t>> cols;
    cols.reserve(n);
    std::uint64_t prev = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        std::uint64_t spec = r.uleb();
        std::uint64_t len = r.uleb();
        // A spec must fit the uint32_t it is stored in.
        if (r.failed() || spec > 0xffffffffu) return std::nullopt;
        // Ordering ignores the deflate bit, so a compressed and a plain column with one id count
        // as a repeat. For example, specs 86 and 94 share key 86, and the second is refused.
        std::uint64_t key = spec & ~std::uint64_t{col::DeflateBit};
        if (i > 0 && key <= prev) return std::nullopt;
        prev = key;
        cols.emplace_back(static_cast<std::uint32_t>(spec), len);
    }
    return cols;
}

void drop_empty(std::vector<ColumnOut>& cols) {
    // Drops columns with no bytes, so the metadata lists only columns that carry data.
    std::erase_if(cols, [](const ColumnOut& c) { return c.data.empty(); });
}

void write_column_metadata(Bytes& out, const std::vector<ColumnOut>& cols) {
    // Every column given is listed, in the order given. Callers pass ascending specs so that
    // read_column_metadata's ascending check accepts the result.
    put_uleb(out, cols.size());
    for (const auto& c : cols) {
        put_uleb(out, c.spec);
        put_uleb(out, c.data.size());
    }
}

// Data is joined in the same order as the metadata, so each length there locates its column's
// bytes.
void write_column_data(Bytes& out, const std::vector<ColumnOut>& cols) {
    for (const auto& c : cols) put_bytes(out, c.data);
}

}  // namespace crdt::detail
