#pragma once
// Chunks: magic, checksum, type and length around a body; change hashes; raw DEFLATE.
// Internal to the crdt library.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "platform/crdt/error.hpp"
#include "platform/crdt/ids.hpp"
#include "platform/crdt/leb128.hpp"

namespace crdt::detail {

enum class ChunkType : std::uint8_t { Document = 0, Change = 1, CompressedChange = 2 };

// Limits for reading outside bytes, shared by every chunk of one input so that memory stays
// proportional to the input's size however the data is packed.
struct Budget {
    std::uint64_t inflate_bytes;  // total output of every DEFLATE stream
    std::uint64_t ops;            // total operations (and successor entries) decoded

    static Budget for_input(std::size_t size) {
        return {std::uint64_t{256} * size + (std::uint64_t{1} << 20), std::uint64_t{16} * size + 65536};
    }
    static Budget unlimited() { return {~std::uint64_t{0}, ~std::uint64_t{0}}; }
    bool take_ops(std::uint64_t n) {
        if (n > ops) return false;
        ops -= n;
        return true;
    }
};

struct ChunkView {
    ChunkType type;
    std::array<std::uint8_t, 4> checksum;
    std::span<const std::uint8_t> body;
};

// Reads one chunk header and body. The checksum is verified for document and change chunks;
// for a compressed change it can be checked only after inflating (see checksum_matches).
std::expected<ChunkView, Error> read_chunk(Reader& r);

// SHA-256 over type byte, uLEB(body length) and body.
ChangeHash hash_chunk(ChunkType type, std::span<const std::uint8_t> body);
bool checksum_matches(const ChangeHash& hash, const std::array<std::uint8_t, 4>& checksum);

// A whole chunk (header + body); hash_out receives the body's hash.
Bytes make_chunk(ChunkType type, std::span<const std::uint8_t> body, ChangeHash* hash_out = nullptr);

// Raw DEFLATE (no zlib header) at the default level, and its inverse; inflate refuses output
// beyond the budget and any malformed or trailing data.
Bytes deflate_raw(std::span<const std::uint8_t> data);
// Replaces each buffer by its raw DEFLATE stream. Large inputs are cut into pieces compressed side
// by side on helper threads and joined at flush points, which is still one valid stream.
void deflate_each(const std::vector<Bytes*>& buffers);
std::optional<Bytes> inflate_raw(std::span<const std::uint8_t> data, Budget& budget);

Error decode_error(std::string what);

}  // namespace crdt::detail
