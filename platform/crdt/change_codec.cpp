// Change chunks: header fields, then the op columns of one change.
#include <algorithm>
#include <cstdint>

#include "platform/crdt/change.hpp"
#include "platform/crdt/columns.hpp"
#include "platform/crdt/utf8.hpp"

namespace crdt::detail {

namespace {

// The largest op counter, because OpId stores counters in 32 bits.
constexpr std::uint64_t max_counter = 0xffffffffu;

std::unexpected<Error> bad(std::string what) { return std::unexpected(decode_error("invalid change: " + what)); }

// An actor is written as its byte length followed by its bytes.
void put_actor(Bytes& out, const ActorId& a) {
    put_uleb(out, a.bytes().size());
    put_bytes(out, a.bytes());
}

}  // namespace

Bytes encode_change_body(const ChangeHeader& h, const ActorId& author, std::span<const ActorId> others,
                         std::span<const ChangeOp> ops, std::span<const std::uint32_t> actor_map) {
    // Adapts stored ops to the view-based encoder. The lambda captures `ops` by reference and is
    // used only during this call.
    return encode_change_body(
        h, author, others, ops.size(),
        [&](std::size_t i) {
            const ChangeOp& op = ops[i];
            return ChangeOpView{op.obj, op.key, op.insert, op.action, op.value, op.pred};
        },
        actor_map);
}

Bytes encode_change_body(const ChangeHeader& h, const ActorId& author, std::span<const ActorId> others,
                         std::size_t op_count, const std::function<ChangeOpView(std::size_t)>& op_at,
                         std::span<const std::uint32_t> actor_map) {
    // The header fields are written in the fixed order that read_change_head reads them back:
    // deps, author, seq, start_op, time, message, other actors.
    Bytes out;
    put_uleb(out, h.deps.size());
    for (const auto& d : h.deps) put_bytes(out, d.bytes);
    put_actor(out, author);
    put_uleb(out, h.seq);
    put_uleb(out, h.start_op);
    put_sleb(out, h.time);
    const std::string empty;
    // An absent message is written as an empty one; the decoder turns an empty message back into
    // none, so both spell the same bytes.
    const std::string& msg = h.message ? *h.message : empty;
    put_uleb(out, msg.size());
    put_bytes(out, msg);
    put_uleb(out, others.size());
    for (const auto& a : others) put_actor(out, a);

    UintEncoder obj_actor, obj_ctr, key_actor, action, pred_group, pred_actor;
    DeltaEncoder key_ctr, pred_ctr;
    StringEncoder key_str;
    BooleanEncoder insert;
    ValueEncoder value;
    for (std::size_t i = 0; i < op_count; ++i) {
        const ChangeOpView op = op_at(i);
        // The root object, counter 0, is written as null in both object columns.
        if (op.obj.counter == 0) {
            obj_actor.append_null(), obj_ctr.append_null();
        } else {
            obj_actor.append(actor_map[op.obj.actor]), obj_ctr.append(op.obj.counter);
        }
        if (op.key.is_map) {
            key_actor.append_null(), key_ctr.append_null(), key_str.append(std::string_view(op.key.str));
        } else {
            // The list head is written as a null actor with counter 0. The decoder accepts exactly
            // that pairing as the head.
            if (op.key.elem.counter == 0)
                key_actor.append_null();
            else
                key_actor.append(actor_map[op.key.elem.actor]);
            key_ctr.append(static_cast<std::int64_t>(op.key.elem.counter));
            key_str.append_null();
        }
        insert.append(op.insert);
        action.append(op.action);
        value.append(op.value);
        // pred_group holds each op's predecessor count. The actor and counter columns then hold
        // all predecessors back to back, so a decoder reads that many entries from them.
        pred_group.append(op.pred.size());
        for (auto p : op.pred) {
            pred_actor.append(actor_map[p.actor]);
            pred_ctr.append(static_cast<std::int64_t>(p.counter));
        }
    }
    std::vector<ColumnOut> cols;
    cols.push_back({col::ObjActor, obj_actor.finish()});
    cols.push_back({col::ObjCounter, obj_ctr.finish()});
    cols.push_back({col::KeyActor, key_actor.finish()});
    cols.push_back({col::KeyCounter, key_ctr.finish()});
    cols.push_back({col::KeyString, key_str.finish()});
    cols.push_back({col::Insert, insert.finish()});
    cols.push_back({col::Action, action.finish()});
    cols.push_back({col::ValueMeta, value.finish_meta()});
    cols.push_back({col::ValueRaw, value.finish_raw()});
    cols.push_back({col::PredGroup, pred_group.finish()});
    cols.push_back({col::PredActor, pred_actor.finish()});
    cols.push_back({col::PredCounter, pred_ctr.finish()});
    // An empty column is left out of the metadata. The decoder skips empty columns, so a missing
    // column reads back as empty.
    drop_empty(cols);
    write_column_metadata(out, cols);
    write_column_data(out, cols);
    // Bytes after the columns are carried through unchanged. The decoder keeps them as `extra`.
    put_bytes(out, h.extra);
    return out;
}

Bytes encode_change_body(const Change& c) {
    // The ops already use the change's own actor table, so each index maps to itself.
    std::vector<std::uint32_t> identity(c.actors.size());
    for (std::uint32_t i = 0; i < identity.size(); ++i) identity[i] = i;
    return encode_change_body(c.header, c.actors.at(0), std::span(c.actors).subspan(1), c.ops, identity);
}

namespace {

// A change's op columns, in the order of `known` below.
using Columns = std::array<std::span<const std::uint8_t>, 12>;

// Reads a change body's header (into c) and finds its op columns.
std::expected<Columns, Error> read_change_head(Reader& r, Change& c) {
    auto& h = c.header;
    // Each dependency takes 32 bytes, so a count above remaining/32 cannot be real. For example,
    // 100 bytes left allows at most 3, which also stops a crafted count from driving a huge
    // resize.
    std::uint64_t ndeps = r.uleb();
    if (r.failed() || ndeps > r.remaining() / 32) return bad("too many dependencies");
    h.deps.resize(ndeps);
    for (auto& d : h.deps) {
        auto b = r.bytes(32);
        std::copy(b.begin(), b.end(), d.bytes.begin());
    }
    auto read_actor = [&] {
        auto b = r.bytes(r.uleb());
        return ActorId(Bytes(b.begin(), b.end()));
    };
    c.actors.push_back(read_actor());
    h.seq = r.uleb();
    h.start_op = r.uleb();
    h.time = r.sleb();
    auto msg = r.bytes(r.uleb());
    std::uint64_t nothers = r.uleb();
    if (r.failed()) return bad("truncated header");
    // Every actor needs at least a length byte, so more actors than remaining bytes is impossible.
    if (nothers > r.remaining()) return bad("too many actors");
    for (std::uint64_t i = 0; i < nothers && !r.failed(); ++i) c.actors.push_back(read_actor());
    if (r.failed()) return bad("truncated actor list");
    std::string_view msgv(reinterpret_cast<const char*>(msg.data()), msg.size());
    if (!valid_utf8(msgv)) return bad("message is not UTF-8");
    if (!msgv.empty()) h.message = std::string(msgv);
    // Op ids start at start_op, and counter 0 is reserved for the root and the list head.
    if (h.start_op == 0 || h.start_op > max_counter) return bad("start op out of range");
    // Documents store sequence numbers as signed deltas.
    if (h.seq == 0 || h.seq > static_cast<std::uint64_t>(INT64_MAX)) return bad("sequence number out of range");
    // Only the canonical form is accepted: a change is stored again by re-encoding it, and any other
    // spelling would change its hash.
    if (!std::is_sorted(h.deps.begin(), h.deps.end()) ||
        std::adjacent_find(h.deps.begin(), h.deps.end()) != h.deps.end())
        return bad("dependencies out of order");
    // Starts at 2 because actors[0] is the author, who is exempt from ordering. The strict
    // comparison also rejects duplicates among the others.
    for (std::size_t i = 2; i < c.actors.size(); ++i)
        if (!(c.actors[i - 1] < c.actors[i])) return bad("actors out of order");
    for (std::size_t i = 1; i < c.actors.size(); ++i)
        if (c.actors[i] == c.actors[0]) return bad("author among the other actors");

    auto meta = read_column_metadata(r);
    if (!meta) return bad("column metadata");
    Columns data{};
    static constexpr std::uint32_t known[] = {col::ObjActor,   col::ObjCounter, col::KeyActor,  col::KeyCounter,
                                              col::KeyString,  col::Insert,     col::Action,    col::ValueMeta,
                                              col::ValueRaw,   col::PredGroup,  col::PredActor, col::PredCounter};
    // Each metadata entry gives a column spec and its length, and the column bytes follow in that
    // order. A known column lands at its index in `known`, which fixes the positions the decoders
    // use.
    for (auto [spec, len] : *meta) {
        auto bytes = r.bytes(len);
        if (r.failed()) return bad("column data exceeds the chunk");
        if (spec & col::DeflateBit) return bad("compressed column in a change");
        if (bytes.empty()) continue;
        auto it = std::find(std::begin(known), std::end(known), spec);
        if (it == std::end(known)) {
            if (spec == col::Expand || spec == col::MarkName)
                return std::unexpected(Error(Error::Code::Unsupported, "marks are not supported"));
            return bad("unknown column " + std::to_string(spec));
        }
        data[it - std::begin(known)] = bytes;
    }
    // Everything left after the columns becomes `extra`, which the encoder writes back at the end.
    auto rest = r.rest();
    h.extra.assign(rest.begin(), rest.end());
    return data;
}

}  // namespace

std::expected<Change, Error> decode_change_body(std::span<const std::uint8_t> body, Budget& budget) {
    Reader r(body);
    Change c;
    auto& h = c.header;
    auto columns = read_change_head(r, c);
    if (!columns) return std::unexpected(columns.error());
    const Columns& data = *columns;
    // The indices follow `known`: 0 is ObjActor and 11 is PredCounter.
    UintDecoder obj_actor(data[0]), obj_ctr(data[1]), key_actor(data[2]);
    DeltaDecoder key_ctr(data[3]);
    StringDecoder key_str(data[4]);
    BooleanDecoder insert(data[5]);
    UintDecoder action(data[6]);
    ValueDecoder value(data[7], data[8]);
    UintDecoder pred_group(data[9]), pred_actor(data[10]);
    DeltaDecoder pred_ctr(data[11]);
    const std::uint64_t nactors = c.actors.size();

    // Orders op ids by counter, then by the actor's bytes rather than its index. Because the
    // comparison is strict, a repeated predecessor fails the order check below.
    auto actor_less = [&](OpId a, OpId b) {
        if (a.counter != b.counter) return a.counter < b.counter;
        return c.actors[a.actor] < c.actors[b.actor];
    };
    auto read_id = [&](std::optional<std::uint64_t> actor, std::optional<std::int64_t> ctr, OpId& out) {
        if (!actor || !ctr || *actor >= nactors || *ctr < 1 || static_cast<std::uint64_t>(*ctr) > max_counter)
            return false;
        out = {static_cast<std::uint32_t>(*ctr), static_cast<std::uint32_t>(*actor)};
        return true;
    };

    // Each pass reads one value from each of the nine per-op columns. The loop stops only when all
    // nine are exhausted at once, so a shorter column yields nulls that the checks below reject.
    for (;;) {
        bool e[9];
        auto oa = obj_actor.next(e[0]);
        auto oc = obj_ctr.next(e[1]);
        auto ka = key_actor.next(e[2]);
        auto kc = key_ctr.next(e[3]);
        auto ks = key_str.next(e[4]);
        bool ins = insert.next(e[5]);
        auto act = action.next(e[6]);
        Scalar val = value.next(e[7]);
        auto npred = pred_group.next(e[8]);
        if (std::all_of(std::begin(e), std::end(e), [](bool x) { return x; })) break;
        if (!budget.take_ops(1)) return bad("too many operations");
        // The op being built has id start_op + ops.size(). With start_op 0xfffffffe, two ops fit
        // (the second has 0xffffffff) and a third is rejected.
        if (h.start_op + c.ops.size() > max_counter) return bad("operation counter out of range");
        ChangeOp op;
        // Both object columns null means the root. Otherwise both must be present, with a nonzero
        // counter and an actor in the table.
        if (oa || oc) {
            if (!oc || *oc == 0 || *oc > max_counter || !oa || *oa >= nactors) return bad("object id");
            op.obj = {static_cast<std::uint32_t>(*oc), static_cast<std::uint32_t>(*oa)};
        }
        // A string marks a map key, and it must come with neither actor nor counter. Counter 0
        // with no actor is the list head; anything else must be a full element id.
        if (ks) {
            if (ka || kc || !valid_utf8(*ks)) return bad("map key");
            op.key.is_map = true;
            op.key.str.assign(*ks);
        } else if (kc && *kc == 0 && !ka) {
            op.key.elem = {};
        } else if (!read_id(ka, kc, op.key.elem)) {
            return bad("key");
        }
        if (!act) return bad("missing action");
        if (*act == action::Mark) return std::unexpected(Error(Error::Code::Unsupported, "marks are not supported"));
        if (*act > action::Mark) return bad("unknown action " + std::to_string(*act));
        op.action = static_cast<std::uint8_t>(*act);
        op.insert = ins;
        if (op.key.is_map && op.insert) return bad("insert into a map");
        if (op.insert && op.action == action::Del) return bad("insert of a deletion");
        if (!op.key.is_map && op.key.elem.counter == 0 && !op.insert) return bad("update of the list head");
        op.value = std::move(val);
        // The predecessor count is charged to the budget before any id is read. The reservation is
        // capped at 64 so a huge claimed count allocates nothing up front.
        std::uint64_t n = npred.value_or(0);
        if (!budget.take_ops(n)) return bad("too many predecessors");
        op.pred.reserve(std::min<std::uint64_t>(n, 64));
        for (std::uint64_t i = 0; i < n; ++i) {
            OpId p;
            if (!read_id(pred_actor.next(), pred_ctr.next(), p)) return bad("predecessor id");
            if (!op.pred.empty() && !actor_less(op.pred.back(), p)) return bad("predecessors out of order");
            op.pred.push_back(p);
        }
        if (obj_actor.failed() || obj_ctr.failed() || key_actor.failed() || key_ctr.failed() || key_str.failed() ||
            insert.failed() || action.failed() || value.failed() || pred_group.failed() || pred_actor.failed() ||
            pred_ctr.failed())
            return bad("malformed column");
        c.ops.push_back(std::move(op));
    }
    // The predecessor columns are not part of the end test above, so leftover entries in them are
    // caught here.
    if (obj_actor.failed() || obj_ctr.failed() || key_actor.failed() || key_ctr.failed() || key_str.failed() ||
        insert.failed() || action.failed() || value.failed() || pred_group.failed() || pred_actor.failed() ||
        pred_ctr.failed() || !pred_actor.done() || !pred_ctr.done())
        return bad("malformed column");
    // The other actors are exactly those the ops refer to (a rebuilt change lists no others).
    std::vector<char> used(c.actors.size(), 0);
    // Marks every actor index that an object, element key or predecessor uses. Index 0, the
    // author, is exempt from the check below.
    for (const auto& op : c.ops) {
        if (op.obj.counter) used[op.obj.actor] = 1;
        if (!op.key.is_map && op.key.elem.counter) used[op.key.elem.actor] = 1;
        for (auto p : op.pred) used[p.actor] = 1;
    }
    for (std::size_t i = 1; i < c.actors.size(); ++i)
        if (!used[i]) return bad("an actor no operation refers to");
    return c;
}

// Reads only the header and the object and key-string columns, with lighter checks than
// decode_change_body. Each key string_view points into `body`, which must outlive the result.
std::optional<ChangePlaces> decode_change_places(std::span<const std::uint8_t> body) {
    Reader r(body);
    Change c;
    auto columns = read_change_head(r, c);
    if (!columns) return std::nullopt;
    const Columns& data = *columns;
    ChangePlaces out;
    out.actors = std::move(c.actors);
    UintDecoder obj_actor(data[0]), obj_ctr(data[1]);
    StringDecoder key_str(data[4]);
    for (;;) {
        bool e[3];
        auto oa = obj_actor.next(e[0]);
        auto oc = obj_ctr.next(e[1]);
        auto ks = key_str.next(e[2]);
        // Ends when all three columns are exhausted together.
        if (e[0] && e[1] && e[2]) break;
        if (obj_actor.failed() || obj_ctr.failed() || key_str.failed()) return std::nullopt;
        ChangePlaces::Place p;
        if (oa || oc) {
            if (!oa || !oc || *oa >= out.actors.size() || *oc == 0 || *oc > max_counter) return std::nullopt;
            p.obj = {static_cast<std::uint32_t>(*oc), static_cast<std::uint32_t>(*oa)};
        }
        p.key = ks;
        out.places.push_back(p);
    }
    return out;
}

std::expected<DecodedChange, Error> decode_change_chunk(const ChunkView& chunk, Budget& budget) {
    DecodedChange d;
    std::span<const std::uint8_t> body = chunk.body;
    Bytes inflated;
    // The change's hash is taken over the inflated body framed as a plain Change chunk, so the
    // compressed and plain forms of one change share a hash. read_chunk leaves the checksum of a
    // compressed chunk to this step.
    if (chunk.type == ChunkType::CompressedChange) {
        auto inf = inflate_raw(chunk.body, budget);
        if (!inf) return std::unexpected(decode_error("invalid compressed change"));
        inflated = std::move(*inf);
        body = inflated;
    }
    d.raw = make_chunk(ChunkType::Change, body, &d.hash);
    if (!checksum_matches(d.hash, chunk.checksum)) return std::unexpected(decode_error("chunk checksum mismatch"));
    auto c = decode_change_body(body, budget);
    if (!c) return std::unexpected(c.error());
    // A change is stored again by re-encoding it (saved documents hold ops, not change bytes), so
    // only the one canonical spelling of a change keeps its hash; any other would make our saved
    // documents unloadable.
    auto again = encode_change_body(*c);
    // Any difference from the re-encoded bytes, such as a different column layout or a redundant
    // encoding, rejects the change.
    if (!std::equal(again.begin(), again.end(), body.begin(), body.end()))
        return bad("not in canonical form");
    d.change = std::move(*c);
    return d;
}

}  // namespace crdt::detail
