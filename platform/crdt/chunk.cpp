/*
 * Frames, checks and compresses chunks. make_chunk writes the magic bytes, the first four bytes of
 * a SHA-256 hash over the type byte, the ULEB body length and the body, then that type, length and
 * body. read_chunk parses the same layout and checks the checksum against hash_chunk. deflate_raw
 * and deflate_each produce raw deflate streams, and inflate_raw reverses them within a byte budget
 * that it draws down.
 */
#include "platform/crdt/chunk.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <cstring>
#include <expected>

namespace crdt::detail {

namespace {

constexpr std::uint8_t magic[4] = {0x85, 0x6f, 0x4a, 0x83};

}  // namespace

Error decode_error(std::string what) { return Error(Error::Code::Decode, std::move(what)); }

ChangeHash hash_chunk(ChunkType type, std::span<const std::uint8_t> body) {
    // Documents are saved on worker threads that may still run when the process exits; OpenSSL's
    // own exit-time cleanup would pull its locks from under such a hash, so it is switched off
    // before the first use.
    static const bool crypto_ready = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
    (void)crypto_ready;
    Bytes header;
    header.push_back(static_cast<std::uint8_t>(type));
    put_uleb(header, body.size());
    ChangeHash h;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned int len = 0;
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    EVP_DigestUpdate(ctx, header.data(), header.size());
    EVP_DigestUpdate(ctx, body.data(), body.size());
    EVP_DigestFinal_ex(ctx, h.bytes.data(), &len);
    EVP_MD_CTX_free(ctx);
    return h;
}

// Only the first four bytes of the hash are compared, since that is all a chunk stores.
bool checksum_matches(const ChangeHash& hash, const std::array<std::uint8_t, 4>& checksum) {
    return std::equal(checksum.begin(), checksum.end(), hash.bytes.begin());
}

Bytes make_chunk(ChunkType type, std::span<const std::uint8_t> body, ChangeHash* hash_out) {
    ChangeHash h = hash_chunk(type, body);
    Bytes header;
    header.push_back(static_cast<std::uint8_t>(type));
    put_uleb(header, body.size());
    Bytes out(8 + header.size() + body.size());
    std::memcpy(out.data(), magic, 4);
    std::memcpy(out.data() + 4, h.bytes.data(), 4);
    std::memcpy(out.data() + 8, header.data(), header.size());
    if (!body.empty()) std::memcpy(out.data() + 8 + header.size(), body.data(), body.size());
    if (hash_out) *hash_out = h;
    return out;
}

std::expected<ChunkView, Error> read_chunk(Reader& r) {
    auto m = r.bytes(4);
    if (r.failed() || !std::equal(m.begin(), m.end(), magic)) return std::unexpected(decode_error("not an automerge chunk (bad magic bytes)"));
    ChunkView v{};
    auto cs = r.bytes(4);
    std::uint8_t type = r.byte();
    std::uint64_t len = r.uleb();
    if (r.failed()) return std::unexpected(decode_error("truncated chunk header"));
    v.body = r.bytes(len);
    if (r.failed()) return std::unexpected(decode_error("chunk length exceeds the data"));
    std::copy(cs.begin(), cs.end(), v.checksum.begin());
    // Types above 2 are valid framing but reported as unsupported rather than as corrupt.
    if (type > 2) return std::unexpected(Error(Error::Code::Unsupported, "unsupported chunk type " + std::to_string(type)));
    v.type = static_cast<ChunkType>(type);
    // A compressed change's checksum covers its inflated body, so it cannot be checked before
    // inflating.
    if (v.type != ChunkType::CompressedChange && !checksum_matches(hash_chunk(v.type, v.body), v.checksum))
        return std::unexpected(decode_error("chunk checksum mismatch"));
    return v;
}

namespace {

// Level 1: the columns are already run-length encoded, and higher levels cost far more time than
// they save bytes.
constexpr int deflate_level = 1;

// Compresses one piece of a stream; every piece but the last ends at a byte-aligned flush point so
// that the pieces can be joined.
Bytes deflate_piece(std::span<const std::uint8_t> data, bool last) {
    z_stream zs{};
    // Window bits of -15 select a raw deflate stream with no zlib header or trailer.
    deflateInit2(&zs, deflate_level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound plus slack lets a single deflate call consume all input, so there is no output
    // loop.
    Bytes out(deflateBound(&zs, data.size()) + 16);
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    // Z_SYNC_FLUSH ends a piece on a byte boundary without ending the stream. Only the last
    // piece's Z_FINISH closes it.
    deflate(&zs, last ? Z_FINISH : Z_SYNC_FLUSH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

constexpr std::size_t piece_size = 256 * 1024;

}  // namespace

Bytes deflate_raw(std::span<const std::uint8_t> data) { return deflate_piece(data, true); }

// Compresses each buffer in place. A buffer is cut into 256 KiB pieces, and the compressed pieces
// are joined back in order. An empty buffer still gets one last, empty piece.
void deflate_each(const std::vector<Bytes*>& buffers) {
    struct Job {
        std::size_t buffer;
        std::span<const std::uint8_t> data;
        bool last;
        Bytes out;
    };
    std::vector<Job> jobs;
    for (std::size_t b = 0; b < buffers.size(); ++b) {
        std::span<const std::uint8_t> all(*buffers[b]);
        for (std::size_t at = 0;; at += piece_size) {
            // For example, 600 KiB gives pieces of 256, 256 and 88 KiB, with the third marked
            // last.
            bool last = all.size() - at <= piece_size;
            jobs.push_back({b, all.subspan(at, last ? all.size() - at : piece_size), last, {}});
            if (last) break;
        }
    }
    std::atomic<std::size_t> next{0};
    // Workers claim jobs through the shared atomic counter, so each job is compressed exactly once
    // by whichever thread takes it.
    auto work = [&] {
        for (std::size_t j; (j = next.fetch_add(1)) < jobs.size();) jobs[j].out = deflate_piece(jobs[j].data, jobs[j].last);
    };
    std::size_t total = 0;
    for (auto* b : buffers) total += b->size();
    std::vector<std::thread> helpers;
    // Threads are used only from 512 KiB in total. The count, including this thread, is the
    // smallest of the job count, the hardware concurrency (at least 1) and 8.
    if (total >= 2 * piece_size) {
        std::size_t want = std::min<std::size_t>({jobs.size(), std::max(1u, std::thread::hardware_concurrency()), 8});
        for (std::size_t i = 1; i < want; ++i) {
            try {
                helpers.emplace_back(work);
            } catch (const std::system_error&) {
                break;  // no more threads to be had; the rest is done here
            }
        }
    }
    work();
    for (auto& t : helpers) t.join();
    for (auto* b : buffers) b->clear();
    // Jobs were created buffer by buffer and piece by piece, so appending in job order rebuilds
    // each stream in sequence.
    for (auto& j : jobs) put_bytes(*buffers[j.buffer], j.out);
}

std::optional<Bytes> inflate_raw(std::span<const std::uint8_t> data, Budget& budget) {
    // avail_in is 32 bits and the whole input is given at once, so larger input is refused.
    if (data.size() > 0xffffffffu) return std::nullopt;
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK) return std::nullopt;
    Bytes out;
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = static_cast<uInt>(data.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        // When the budget is used up the loop stops while the stream is unfinished, and the result
        // is rejected.
        if (out.size() >= budget.inflate_bytes) break;
        // The output grows by its current size, starting at 4096, so it roughly doubles. Each step
        // is capped by the remaining budget and by 1 GiB, which also fits avail_out.
        std::size_t chunk = std::min<std::uint64_t>({std::max<std::size_t>(out.size(), 4096),
                                                     budget.inflate_bytes - out.size(), 1u << 30});
        std::size_t old = out.size();
        out.resize(old + chunk);
        zs.next_out = out.data() + old;
        zs.avail_out = static_cast<uInt>(chunk);
        rc = inflate(&zs, Z_NO_FLUSH);
        out.resize(old + (chunk - zs.avail_out));
        if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;  // truncated stream
    }
    // Success needs the stream end and no input left after it. Only then is the output charged to
    // the budget.
    bool ok = rc == Z_STREAM_END && zs.avail_in == 0;
    inflateEnd(&zs);
    if (!ok) return std::nullopt;
    budget.inflate_bytes -= out.size();
    return out;
}

}  // namespace crdt::detail
