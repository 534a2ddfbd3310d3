// Document chunks. A saved document stores ops (not changes): every op except deletions, each with
// its successors, ordered by object, then key (maps) or sequence position (lists). Loading turns
// this back into the changes, because their hashes are what peers exchange and depend on.
#include <algorithm>
#include <list>
#include <numeric>
#include <unordered_set>

#include "platform/crdt/columns.hpp"
#include "platform/crdt/doc_codec.hpp"
#include "platform/crdt/utf8.hpp"

namespace crdt::detail {

namespace {

// Size in bytes from which compress_large stores a column deflated.
constexpr std::size_t deflate_threshold = 256;

// Empty columns are never added, so a column of nulls, which encodes to nothing, is left out of
// the metadata.
void add_column(std::vector<ColumnOut>& cols, std::uint32_t spec, Bytes data) {
    if (!data.empty()) cols.push_back({spec, std::move(data)});
}

// Columns of deflate_threshold bytes or more are stored compressed, as the reference stores them.
void compress_large(std::vector<ColumnOut>& a, std::vector<ColumnOut>& b) {
    // Both column sets are collected for one deflate_each call. The deflate bit is set before
    // compression so the metadata spec matches the stored bytes.
    std::vector<Bytes*> large;
    for (auto* cols : {&a, &b})
        for (auto& c : *cols)
            if (c.data.size() >= deflate_threshold) {
                c.spec |= col::DeflateBit;
                large.push_back(&c.data);
            }
    deflate_each(large);
}

// One encoder per op column. Each op row appends to every key and op column exactly once, so that
// row k of each column describes the same op.
struct OpColumns {
    UintEncoder obj_actor, obj_ctr, key_actor, id_actor, action, succ_group, succ_actor;
    DeltaEncoder key_ctr, id_ctr, succ_ctr;
    StringEncoder key_str;
    BooleanEncoder insert;
    ValueEncoder value;
};

}  // namespace

// Writes the actor table, the heads, the change and op column metadata, the column data, and
// lastly each head's change row. map[] renumbers state actor indices to their positions in the
// saved table, and every actor column goes through it.
Bytes encode_document_body(const DocState& s) {
    const ActorTable& actors = s.ops.actors;
    // The saved actor table holds exactly the authors of changes, in byte order.
    std::vector<char> used(actors.size(), 0);
    // An actor that authored no change is left out of the saved table.
    for (const auto& c : s.changes) used[c.actor] = 1;
    std::vector<std::uint32_t> order;
    for (std::uint32_t i = 0; i < actors.size(); ++i)
        if (used[i]) order.push_back(i);
    // Sorting by rank writes actors in byte order. For example, actors with bytes 02 and 01 are
    // saved 01 first and get indices 0 and 1.
    std::sort(order.begin(), order.end(), [&](auto a, auto b) { return actors.rank(a) < actors.rank(b); });
    std::vector<std::uint32_t> map(actors.size(), 0);
    for (std::uint32_t k = 0; k < order.size(); ++k) map[order[k]] = k;

    Bytes out;
    put_uleb(out, order.size());
    for (auto i : order) {
        put_uleb(out, actors[i].bytes().size());
        put_bytes(out, actors[i].bytes());
    }
    // Heads are written as raw 32-byte hashes with no length prefix.
    put_uleb(out, s.heads.size());
    for (const auto& h : s.heads) put_bytes(out, h.bytes);

    // Change columns, one row per change in application order.
    std::vector<ColumnOut> change_cols;
    {
        UintEncoder actor, deps_group;
        DeltaEncoder seq, max_op, time, deps_index;
        StringEncoder message;
        ValueEncoder extra;
        for (const auto& c : s.changes) {
            actor.append(map[c.actor]);
            // Sequence, max op, time and dependency indices are delta-coded, so steadily rising
            // values become small repeated deltas that RLE turns into runs.
            seq.append(static_cast<std::int64_t>(c.seq));
            max_op.append(static_cast<std::int64_t>(c.max_op));
            time.append(c.time);
            if (c.message)
                message.append(std::string_view(*c.message));
            else
                message.append_null();
            // The dependency count goes to the group column. The dependencies go, as row indices
            // into this same change list, into one flattened index column.
            deps_group.append(c.deps.size());
            for (auto d : c.deps) deps_index.append(static_cast<std::int64_t>(d));
            // Extra bytes are stored as a Bytes-typed raw value even when empty, so this column
            // has one entry per change.
            extra.append_raw(vtype::Bytes, c.extra);
        }
        add_column(change_cols, col::ChangeActor, actor.finish());
        add_column(change_cols, col::ChangeSeq, seq.finish());
        add_column(change_cols, col::ChangeMaxOp, max_op.finish());
        add_column(change_cols, col::ChangeTime, time.finish());
        add_column(change_cols, col::ChangeMessage, message.finish());
        add_column(change_cols, col::ChangeDepsGroup, deps_group.finish());
        add_column(change_cols, col::ChangeDepsIndex, deps_index.finish());
        add_column(change_cols, col::ChangeExtraMeta, extra.finish_meta());
        add_column(change_cols, col::ChangeExtraRaw, extra.finish_raw());
    }

    // Op columns: objects root first, then by id.
    std::vector<std::uint32_t> objs(s.ops.object_count());
    std::iota(objs.begin(), objs.end(), 0);
    // Index 0 is the root and stays first. The other objects are sorted by id only when the op set
    // does not report them as already in order.
    if (!s.ops.objects_in_order()) {
        std::sort(objs.begin() + 1, objs.end(), [&](auto a, auto b) {
            return actors.less(s.ops.object_at(a).id, s.ops.object_at(b).id);
        });
    }
    OpColumns c;
    auto put_op = [&](const Object& obj, const Op& op, bool insert) {
        // Root ops write null object columns. Ops on any other object write its renumbered actor
        // and counter.
        if (obj.id.counter == 0) {
            c.obj_actor.append_null(), c.obj_ctr.append_null();
        } else {
            c.obj_actor.append(map[obj.id.actor]), c.obj_ctr.append(obj.id.counter);
        }
        c.id_actor.append(map[op.id.actor]);
        c.id_ctr.append(static_cast<std::int64_t>(op.id.counter));
        c.insert.append(insert);
        c.action.append(op.action);
        c.value.append(op.value);
        // Successors are flattened: the count goes to the group column, and the ids go to the
        // actor and counter columns.
        c.succ_group.append(op.succ.size());
        for (auto id : op.succ) {
            c.succ_actor.append(map[id.actor]);
            c.succ_ctr.append(static_cast<std::int64_t>(id.counter));
        }
    };
    // A list key names an element by id, and counter 0 with a null actor is the list head. The key
    // string is null, so map and list rows share one layout.
    auto put_elem_key = [&](OpId elem) {
        if (elem.counter == 0)
            c.key_actor.append_null();
        else
            c.key_actor.append(map[elem.actor]);
        c.key_ctr.append(static_cast<std::int64_t>(elem.counter));
        c.key_str.append_null();
    };
    for (auto oi : objs) {
        const Object& obj = s.ops.object_at(oi);
        if (obj.type == ObjType::Map) {
            obj.map.for_each([&](const std::string& key, const OpList& ops) {
                // Every op on a key is written, including overwritten ones, since their successors
                // record what replaced them.
                for (const auto& op : ops) {
                    c.key_actor.append_null(), c.key_ctr.append_null(), c.key_str.append(std::string_view(key));
                    put_op(obj, op, false);
                }
            });
        } else {
            for (const auto& e : obj.list) {
                // An element's first op is its insertion, keyed by the element it follows (ref).
                // Later ops on it are keyed by the element's own id.
                put_elem_key(e.ref);
                put_op(obj, e.ops[0], true);
                for (std::size_t i = 1; i < e.ops.size(); ++i) {
                    put_elem_key(e.id());
                    put_op(obj, e.ops[i], false);
                }
            }
        }
    }
    std::vector<ColumnOut> op_cols;
    add_column(op_cols, col::ObjActor, c.obj_actor.finish());
    add_column(op_cols, col::ObjCounter, c.obj_ctr.finish());
    add_column(op_cols, col::KeyActor, c.key_actor.finish());
    add_column(op_cols, col::KeyCounter, c.key_ctr.finish());
    add_column(op_cols, col::KeyString, c.key_str.finish());
    add_column(op_cols, col::IdActor, c.id_actor.finish());
    add_column(op_cols, col::IdCounter, c.id_ctr.finish());
    add_column(op_cols, col::Insert, c.insert.finish());
    add_column(op_cols, col::Action, c.action.finish());
    add_column(op_cols, col::ValueMeta, c.value.finish_meta());
    add_column(op_cols, col::ValueRaw, c.value.finish_raw());
    add_column(op_cols, col::SuccGroup, c.succ_group.finish());
    add_column(op_cols, col::SuccActor, c.succ_actor.finish());
    add_column(op_cols, col::SuccCounter, c.succ_ctr.finish());

    // Compression runs before the metadata is written, since the metadata records the stored
    // length and the deflate bit.
    compress_large(change_cols, op_cols);
    write_column_metadata(out, change_cols);
    write_column_metadata(out, op_cols);
    write_column_data(out, change_cols);
    write_column_data(out, op_cols);
    // Each head's change row index follows the data. by_hash.at throws if a head has no recorded
    // change.
    for (const auto& h : s.heads) put_uleb(out, s.by_hash.at(h));
    return out;
}

// ---------------------------------------------------------------------------------------------

namespace {

// Op counters and max ops are 32-bit in memory, so larger values read from input are refused.
constexpr std::uint64_t max_counter = 0xffffffffu;

std::unexpected<Error> bad(std::string what) { return std::unexpected(decode_error("invalid document: " + what)); }

// One change as read from the change columns. actor indexes the chunk's own actor table, and deps
// are indices of earlier rows.
struct ChangeRow {
    std::uint32_t actor;
    std::uint64_t seq;
    std::uint32_t max_op;
    std::int64_t time;
    std::optional<std::string> message;
    std::vector<std::uint32_t> deps;
    Bytes extra;
};

// One stored op with chunk-local actor indices. Deletions never appear as rows, only as
// successors.
struct OpRow {
    OpId obj;
    Key key;
    OpId id;
    bool insert;
    std::uint8_t action;
    Scalar value;
    std::vector<OpId> succ;
};

// Column data by spec, inflated where needed.
class Columns {
public:
    // Inflated columns go into store_, a std::list, so earlier buffers never move and the spans
    // kept in cols_ stay valid. All inflation draws on the one budget shared by the input.
    std::expected<void, Error> read(Reader& r, const std::vector<std::pair<std::uint32_t, std::uint64_t>>& meta,
                                    Budget& budget) {
        for (auto [spec, len] : meta) {
            auto bytes = r.bytes(len);
            if (r.failed()) return bad("column data exceeds the chunk");
            if (spec & col::DeflateBit) {
                auto inf = inflate_raw(bytes, budget);
                if (!inf) return bad("invalid compressed column");
                store_.push_back(std::move(*inf));
                cols_.emplace_back(spec & ~col::DeflateBit, std::span<const std::uint8_t>(store_.back()));
            } else {
                cols_.emplace_back(spec, bytes);
            }
        }
        return {};
    }
    // Linear lookup by spec without the deflate bit. An absent column reads as empty, and its
    // decoder then ends at once.
    std::span<const std::uint8_t> get(std::uint32_t spec) const {
        for (const auto& [s, d] : cols_)
            if (s == spec) return d;
        return {};
    }

private:
    std::vector<std::pair<std::uint32_t, std::span<const std::uint8_t>>> cols_;
    std::list<Bytes> store_;
};

}  // namespace

std::expected<void, Error> decode_document_body(std::span<const std::uint8_t> body, Budget& budget, DocState& state) {
    Reader r(body);
    std::uint64_t nactors = r.uleb();
    // Each actor entry takes at least one byte, so a count above the remaining bytes is refused
    // before the reserve.
    if (r.failed() || nactors > r.remaining()) return bad("actor table");
    std::vector<ActorId> actors;
    actors.reserve(nactors);
    for (std::uint64_t i = 0; i < nactors; ++i) {
        // A failed read here leaves the reader failed, and the failed() check after the head count
        // rejects it.
        auto b = r.bytes(r.uleb());
        actors.emplace_back(Bytes(b.begin(), b.end()));
    }
    std::uint64_t nheads = r.uleb();
    // Each head takes 32 bytes, which bounds the count before allocating.
    if (r.failed() || nheads > r.remaining() / 32) return bad("heads");
    std::vector<ChangeHash> stored_heads(nheads);
    for (auto& h : stored_heads) {
        auto b = r.bytes(32);
        std::copy(b.begin(), b.end(), h.bytes.begin());
    }
    auto change_meta = read_column_metadata(r);
    if (!change_meta) return bad("change column metadata");
    auto op_meta = read_column_metadata(r);
    if (!op_meta) return bad("op column metadata");
    Columns ccols, ocols;
    // Change column data comes first, then op column data, in the order their metadata was read.
    if (auto ok = ccols.read(r, *change_meta, budget); !ok) return std::unexpected(ok.error());
    if (auto ok = ocols.read(r, *op_meta, budget); !ok) return std::unexpected(ok.error());
    // Mark columns are not decoded, so a document carrying them is refused as unsupported rather
    // than misread.
    if (!ocols.get(col::Expand).empty() || !ocols.get(col::MarkName).empty())
        return std::unexpected(Error(Error::Code::Unsupported, "marks are not supported"));

    // Actor ranks by bytes, for op id order.
    std::vector<std::uint32_t> rank(nactors);
    {
        std::vector<std::uint32_t> idx(nactors);
        std::iota(idx.begin(), idx.end(), 0);
        // Ranks order chunk actors by their bytes, so chunk-local op ids compare by counter, then
        // actor bytes.
        std::sort(idx.begin(), idx.end(), [&](auto a, auto b) { return actors[a] < actors[b]; });
        for (std::uint32_t k = 0; k < nactors; ++k) {
            // After sorting, equal actors are neighbours, so one comparison with the previous
            // entry finds every repeat.
            if (k > 0 && actors[idx[k]] == actors[idx[k - 1]]) return bad("repeated actor");
            rank[idx[k]] = k;
        }
    }
    auto less = [&](OpId a, OpId b) {
        if (a.counter != b.counter) return a.counter < b.counter;
        return rank[a.actor] < rank[b.actor];
    };
    // An id needs an actor inside the table and a counter from 1 to 2^32-1. Counter 0 is left to
    // the root and the list head.
    auto read_id = [&](std::optional<std::uint64_t> actor, std::optional<std::int64_t> ctr, OpId& out) {
        if (!actor || !ctr || *actor >= nactors || *ctr < 1 || static_cast<std::uint64_t>(*ctr) > max_counter)
            return false;
        out = {static_cast<std::uint32_t>(*ctr), static_cast<std::uint32_t>(*actor)};
        return true;
    };

    // ---- change rows ----
    std::vector<ChangeRow> crows;
    {
        UintDecoder actor(ccols.get(col::ChangeActor)), deps_group(ccols.get(col::ChangeDepsGroup));
        DeltaDecoder seq(ccols.get(col::ChangeSeq)), max_op(ccols.get(col::ChangeMaxOp)),
            time(ccols.get(col::ChangeTime)), deps_index(ccols.get(col::ChangeDepsIndex));
        StringDecoder message(ccols.get(col::ChangeMessage));
        ValueDecoder extra(ccols.get(col::ChangeExtraMeta), ccols.get(col::ChangeExtraRaw));
        // Reads change rows until every column has ended at once. A column that ends early yields
        // nulls, which the checks below reject for required fields.
        for (;;) {
            bool e[8];
            auto a = actor.next(e[0]);
            auto sq = seq.next(e[1]);
            auto mo = max_op.next(e[2]);
            auto t = time.next(e[3]);
            auto m = message.next(e[4]);
            auto ng = deps_group.next(e[5]);
            auto x = extra.next_raw(e[6]);
            // The dependency index column is read per dependency, not per row, so it takes no part
            // in the end test. It is checked for leftovers after the loop.
            e[7] = true;
            if (std::all_of(std::begin(e), std::end(e), [](bool v) { return v; })) break;
            // Each change takes one unit of the op budget, which bounds the rows an input can
            // force.
            if (!budget.take_ops(1)) return bad("too many changes");
            ChangeRow row;
            if (!a || *a >= nactors) return bad("change actor");
            if (!sq || *sq < 1) return bad("change sequence number");
            // A max op of 0 is accepted, for a change with no ops.
            if (!mo || *mo < 0 || static_cast<std::uint64_t>(*mo) > max_counter) return bad("change max op");
            row.actor = static_cast<std::uint32_t>(*a);
            row.seq = static_cast<std::uint64_t>(*sq);
            row.max_op = static_cast<std::uint32_t>(*mo);
            // A missing time reads as 0.
            row.time = t.value_or(0);
            if (m) {
                if (!valid_utf8(*m)) return bad("change message is not UTF-8");
                row.message = std::string(*m);
            }
            std::uint64_t n = ng.value_or(0);
            // The dependency count is charged to the budget before the loop, so a huge count fails
            // at once.
            if (!budget.take_ops(n)) return bad("too many dependencies");
            for (std::uint64_t i = 0; i < n; ++i) {
                auto d = deps_index.next();
                // A dependency must name an earlier row, so the rows form no cycle and every
                // dependency comes before its dependant.
                if (!d || *d < 0 || static_cast<std::uint64_t>(*d) >= crows.size()) return bad("change dependency");
                row.deps.push_back(static_cast<std::uint32_t>(*d));
            }
            if (x) row.extra.assign(x->second.begin(), x->second.end());
            if (actor.failed() || seq.failed() || max_op.failed() || time.failed() || message.failed() ||
                deps_group.failed() || deps_index.failed() || extra.failed())
                return bad("malformed change column");
            crows.push_back(std::move(row));
        }
        // done() on the dependency index column rejects entries that no row claimed.
        if (actor.failed() || seq.failed() || max_op.failed() || time.failed() || message.failed() ||
            deps_group.failed() || deps_index.failed() || extra.failed() || !deps_index.done())
            return bad("malformed change column");
    }

    // ---- op rows ----
    std::vector<OpRow> rows;
    {
        UintDecoder obj_actor(ocols.get(col::ObjActor)), obj_ctr(ocols.get(col::ObjCounter)),
            key_actor(ocols.get(col::KeyActor)), id_actor(ocols.get(col::IdActor)), action(ocols.get(col::Action)),
            succ_group(ocols.get(col::SuccGroup)), succ_actor(ocols.get(col::SuccActor));
        DeltaDecoder key_ctr(ocols.get(col::KeyCounter)), id_ctr(ocols.get(col::IdCounter)),
            succ_ctr(ocols.get(col::SuccCounter));
        StringDecoder key_str(ocols.get(col::KeyString));
        BooleanDecoder insert(ocols.get(col::Insert));
        ValueDecoder value(ocols.get(col::ValueMeta), ocols.get(col::ValueRaw));
        auto any_failed = [&] {
            return obj_actor.failed() || obj_ctr.failed() || key_actor.failed() || id_actor.failed() ||
                   action.failed() || succ_group.failed() || succ_actor.failed() || key_ctr.failed() ||
                   id_ctr.failed() || succ_ctr.failed() || key_str.failed() || insert.failed() || value.failed();
        };
        // The reservation uses the action column's value count, capped by the remaining op budget,
        // so a forged run length cannot make it huge.
        rows.reserve(std::min<std::uint64_t>(action.count(budget.ops), budget.ops));
        for (;;) {
            bool e[11];
            auto oa = obj_actor.next(e[0]);
            auto oc = obj_ctr.next(e[1]);
            auto ka = key_actor.next(e[2]);
            auto kc = key_ctr.next(e[3]);
            auto ks = key_str.next(e[4]);
            auto ia = id_actor.next(e[5]);
            auto ic = id_ctr.next(e[6]);
            bool ins = insert.next(e[7]);
            auto act = action.next(e[8]);
            Scalar val = value.next(e[9]);
            auto ns = succ_group.next(e[10]);
            if (std::all_of(std::begin(e), std::end(e), [](bool v) { return v; })) break;
            // Op refs and counters are 32-bit, so the row count must stay below 2^32-1.
            if (!budget.take_ops(1) || rows.size() >= max_counter) return bad("too many operations");
            OpRow row;
            // Both object columns are null for the root; otherwise both must be present. For
            // example, actor 1 with a null counter is refused.
            if (oa || oc) {
                if (!oc || *oc == 0 || *oc > max_counter || !oa || *oa >= nactors) return bad("object id");
                row.obj = {static_cast<std::uint32_t>(*oc), static_cast<std::uint32_t>(*oa)};
            }
            // A key string makes a map key and requires null key id columns. Otherwise, counter 0
            // with no actor is the list head, and anything else must be a full element id.
            if (ks) {
                if (ka || kc || !valid_utf8(*ks)) return bad("map key");
                row.key.is_map = true;
                row.key.str.assign(*ks);
            } else if (kc && *kc == 0 && !ka) {
                row.key.elem = {};
            } else if (!read_id(ka, kc, row.key.elem)) {
                return bad("key");
            }
            if (!read_id(ia, ic, row.id)) return bad("op id");
            if (!act) return bad("missing action");
            if (*act == action::Mark)
                return std::unexpected(Error(Error::Code::Unsupported, "marks are not supported"));
            // Deletions are stored only as successors, so a Del row is malformed. Codes above Mark
            // are unknown.
            if (*act > action::Mark || *act == action::Del) return bad("action " + std::to_string(*act));
            row.action = static_cast<std::uint8_t>(*act);
            row.insert = ins;
            if (row.key.is_map && row.insert) return bad("insert into a map");
            // A non-insert list op must target a real element, because the list head holds no
            // value.
            if (!row.key.is_map && row.key.elem.counter == 0 && !row.insert) return bad("update of the list head");
            row.value = std::move(val);
            std::uint64_t n = ns.value_or(0);
            if (!budget.take_ops(n)) return bad("too many successors");
            // The reservation is capped, and the vector grows as ids are actually read.
            row.succ.reserve(std::min<std::uint64_t>(n, 64));
            for (std::uint64_t i = 0; i < n; ++i) {
                OpId sid;
                if (!read_id(succ_actor.next(), succ_ctr.next(), sid)) return bad("successor id");
                row.succ.push_back(sid);
            }
            if (any_failed()) return bad("malformed op column");
            rows.push_back(std::move(row));
        }
        // The successor id columns must be used up exactly by the group counts.
        if (any_failed() || !succ_actor.done() || !succ_ctr.done()) return bad("malformed op column");
    }

    // ---- successors back to predecessors; deletions, which are stored only as successors ----
    std::unordered_map<std::uint64_t, std::uint32_t> row_of;  // only ids that are someone's successor
    {
        // Only ids named as successors are indexed, which keeps the map small. A repeated id among
        // them is refused.
        std::unordered_set<std::uint64_t> targets;
        for (const auto& o : rows)
            for (auto s : o.succ) targets.insert(pack(s));
        if (!targets.empty())
            for (std::uint32_t i = 0; i < rows.size(); ++i)
                if (targets.count(pack(rows[i].id))) {
                    if (!row_of.emplace(pack(rows[i].id), i).second) return bad("repeated op id");
                }
    }
    struct Deletion {
        OpId id;
        OpId obj;
        Key key;
        std::vector<OpId> pred;
    };
    std::vector<std::vector<OpId>> row_pred(rows.size());
    std::vector<Deletion> dels;
    std::unordered_map<std::uint64_t, std::uint32_t> del_of;
    std::vector<std::uint32_t> inc_count(rows.size(), 0);
    std::vector<std::int64_t> inc_total(rows.size(), 0);
    for (std::uint32_t i = 0; i < rows.size(); ++i) {
        const auto& o = rows[i];
        for (auto s : o.succ) {
            // A successor that is a stored row records this op as that row's predecessor. A
            // successor with no row was a deletion, and each distinct deletion id collects every
            // op it succeeded.
            if (auto it = row_of.find(pack(s)); it != row_of.end()) {
                row_pred[it->second].push_back(o.id);
                const auto& t = rows[it->second];
                // Increments that succeed a counter set are tallied on the set. For example, a
                // counter set followed by increments of 2 and -1 gives inc_count 2 and inc_total
                // 1.
                if (t.action == action::Inc && o.action == action::Set && o.value.get_if<Counter>()) {
                    ++inc_count[i];
                    std::uint64_t by = 0;
                    if (auto* v = t.value.get_if<std::int64_t>()) by = static_cast<std::uint64_t>(*v);
                    if (auto* v = t.value.get_if<std::uint64_t>()) by = *v;
                    // The addition is done unsigned so it wraps instead of overflowing.
                    inc_total[i] = static_cast<std::int64_t>(static_cast<std::uint64_t>(inc_total[i]) + by);
                }
                continue;
            }
            auto [it, fresh] = del_of.emplace(pack(s), static_cast<std::uint32_t>(dels.size()));
            if (fresh) {
                Deletion d;
                d.id = s;
                d.obj = o.obj;
                // A deletion takes its object and key from the op it deletes. When that op was an
                // insertion, the key is the element it created, whose id is the op's id.
                if (o.key.is_map)
                    d.key = o.key;
                else
                    d.key.elem = o.insert ? o.id : o.key.elem;
                dels.push_back(std::move(d));
            }
            dels[it->second].pred.push_back(o.id);
        }
    }
    // Predecessor lists are put in chunk op order (counter, then actor bytes), so the rebuilt
    // change bytes do not depend on row order.
    for (auto& p : row_pred) std::sort(p.begin(), p.end(), less);
    for (auto& d : dels) std::sort(d.pred.begin(), d.pred.end(), less);
    // Rows and deletions together must leave room in the 32-bit refs below, where deletions are
    // numbered after rows.
    if (rows.size() + dels.size() >= max_counter) return bad("too many operations");

    // ---- every op back into its change: per actor, by counter ----
    const std::uint32_t ndel_base = static_cast<std::uint32_t>(rows.size());
    // Each entry puts the counter above the ref, so sorting orders an actor's ops by counter. Refs
    // at or above ndel_base name deletions.
    std::vector<std::vector<std::uint64_t>> per_actor(nactors);  // counter << 32 | op ref
    for (std::uint32_t i = 0; i < rows.size(); ++i)
        per_actor[rows[i].id.actor].push_back(std::uint64_t{rows[i].id.counter} << 32 | i);
    for (std::uint32_t i = 0; i < dels.size(); ++i)
        per_actor[dels[i].id.actor].push_back(std::uint64_t{dels[i].id.counter} << 32 | (ndel_base + i));
    for (auto& v : per_actor) {
        std::sort(v.begin(), v.end());
        // Equal counters for one actor mean two ops share an id.
        for (std::size_t i = 1; i < v.size(); ++i)
            if ((v[i] >> 32) == (v[i - 1] >> 32)) return bad("repeated op id");
    }

    // Intern the chunk's actors into the state's table.
    std::vector<std::uint32_t> to_state(nactors);
    // Interns each chunk actor into the state's table, so to_state turns chunk indices into state
    // indices.
    for (std::uint32_t i = 0; i < nactors; ++i) to_state[i] = state.ops.actors.intern(actors[i].bytes());

    // cursor walks each actor's sorted ops, and last_max holds the highest max op seen for that
    // actor. local maps chunk actors to change-local numbers during one change and is reset after
    // it.
    std::vector<std::size_t> cursor(nactors, 0);
    std::vector<std::uint32_t> last_max(nactors, 0);
    std::vector<std::uint32_t> local(nactors, 0);
    const Scalar null_value;
    // Shows a row or a deletion alike as an op of a change. A deletion has a null value and no
    // insert flag.
    auto op_view = [&](std::uint64_t entry) -> ChangeOpView {
        auto ref = static_cast<std::uint32_t>(entry);
        if (ref < ndel_base) {
            const OpRow& o = rows[ref];
            return {o.obj, o.key, o.insert, o.action, o.value, row_pred[ref]};
        }
        const Deletion& d = dels[ref - ndel_base];
        return {d.obj, d.key, false, action::Del, null_value, d.pred};
    };
    for (std::size_t ci = 0; ci < crows.size(); ++ci) {
        const ChangeRow& row = crows[ci];
        auto& list = per_actor[row.actor];
        std::size_t begin = cursor[row.actor], end = begin;
        // An actor's max ops may not decrease in row order.
        if (row.max_op < last_max[row.actor]) return bad("change max op");
        while (end < list.size() && (list[end] >> 32) <= row.max_op) ++end;
        std::uint32_t n = static_cast<std::uint32_t>(end - begin);
        // A change takes its actor's next ops up to max_op. For example, with last_max 3 and
        // counters 4, 5 and 7 up to max_op 7, n is 3 and start_op is 5, but the first counter is
        // 4, so the change is refused.
        std::uint32_t start_op = row.max_op - n + 1;
        if (n > 0 && ((list[begin] >> 32) != start_op || start_op <= last_max[row.actor]))
            return bad("change ops do not match its max op");
        // An empty change gets start_op max_op + 1, which must not overflow 32 bits.
        if (n == 0 && row.max_op == max_counter) return bad("change max op");
        if (n == 0) start_op = row.max_op + 1;
        cursor[row.actor] = end;
        last_max[row.actor] = std::max(last_max[row.actor], row.max_op);

        // Other actors: every actor an op refers to, except the author, in byte order.
        std::vector<std::uint32_t> others;
        // Collects each actor other than the author once, using local as a seen flag.
        auto note = [&](OpId id) {
            if (id.counter != 0 && id.actor != row.actor && local[id.actor] == 0) {
                local[id.actor] = 1;
                others.push_back(id.actor);
            }
        };
        for (std::size_t k = begin; k < end; ++k) {
            const ChangeOpView op = op_view(list[k]);
            note(op.obj);
            if (!op.key.is_map) note(op.key.elem);
            for (auto p : op.pred) note(p);
        }
        // Others are sorted by byte rank, then local is given change-local numbers: 0 for the
        // author and 1 onward for the others.
        std::sort(others.begin(), others.end(), [&](auto a, auto b) { return rank[a] < rank[b]; });
        std::vector<ActorId> other_ids;
        local[row.actor] = 0;
        for (std::uint32_t k = 0; k < others.size(); ++k) {
            local[others[k]] = k + 1;
            other_ids.push_back(actors[others[k]]);
        }
        ChangeHeader h;
        h.seq = row.seq;
        h.start_op = start_op;
        h.time = row.time;
        h.message = row.message;
        h.extra = row.extra;
        std::vector<std::uint32_t> deps = row.deps;
        // Dependencies are ordered by hash and deduplicated before their hashes go into the
        // header.
        std::sort(deps.begin(), deps.end(),
                  [&](auto a, auto b) { return state.changes[a].hash < state.changes[b].hash; });
        deps.erase(std::unique(deps.begin(), deps.end()), deps.end());
        for (auto d : deps) h.deps.push_back(state.changes[d].hash);
        // The body is rebuilt as a change chunk encodes it, so its hash can be compared with
        // hashes from elsewhere. Ops are supplied by position on demand.
        Bytes body = encode_change_body(
            h, actors[row.actor], other_ids, n, [&](std::size_t i) { return op_view(list[begin + i]); }, local);
        // local is cleared for the next change.
        for (auto a : others) local[a] = 0;

        ChangeRecord rec;
        rec.raw = make_chunk(ChunkType::Change, body, &rec.hash);
        rec.actor = to_state[row.actor];
        rec.seq = row.seq;
        rec.start_op = start_op;
        rec.max_op = row.max_op;
        rec.time = row.time;
        rec.message = row.message;
        rec.deps = std::move(deps);
        rec.extra = row.extra;
        // A rebuilt hash already recorded is refused, and so is a second change with the same
        // actor and sequence number.
        if (state.by_hash.count(rec.hash)) return bad("repeated change");
        if (state.by_seq.count({rec.actor, rec.seq}))
            return std::unexpected(Error(Error::Code::DuplicateSeq, "two changes with the same actor and sequence number"));
        state.record(std::move(rec));
    }
    // Every stored op and deletion must fall inside some change of its actor.
    for (std::uint32_t a = 0; a < nactors; ++a)
        if (cursor[a] != per_actor[a].size()) return bad("operations outside every change");


    // ---- the op set, straight from the rows (already in op-set order) ----
    OpSet& ops = state.ops;
    // Converts chunk-local ids to state ids, leaving counter 0 (root or list head) as it is.
    auto conv = [&](OpId id) { return id.counter == 0 ? id : OpId{id.counter, to_state[id.actor]}; };
    std::uint32_t max_op = 0;
    // Objects first, since rows may refer to objects made later in row order.
    for (const auto& o : rows) {
        max_op = std::max(max_op, o.id.counter);
        if (is_make(o.action)) {
            // An id already present as an object means the object is made twice.
            if (ops.find(conv(o.id))) return bad("object made twice");
            Key key = o.key;
            // Key element ids are converted unless they name the list head.
            if (!key.is_map && key.elem.counter != 0) key.elem = conv(key.elem);
            ops.add_object(conv(o.id), made_type(o.action), conv(o.obj), key, o.insert);
        }
    }
    for (const auto& d : dels) max_op = std::max(max_op, d.id.counter);
    // Deletions have no rows, so their counters are included here, and the state's max op never
    // decreases.
    ops.max_op = std::max<std::uint64_t>(ops.max_op, max_op);
    Object* obj = nullptr;
    OpId cur_obj{~0u, ~0u};
    bool have_obj = false;
    for (std::uint32_t i = 0; i < rows.size(); ++i) {
        OpRow& o = rows[i];
        if (!have_obj || !(o.obj == cur_obj)) {
            // Rows must come grouped by object in ascending id order, so moving to an equal or
            // smaller object is refused.
            if (have_obj && !less(cur_obj, o.obj)) return bad("objects out of order");
            cur_obj = o.obj;
            have_obj = true;
            obj = ops.find(conv(o.obj));
            if (!obj) return bad("op on a missing object");
        }
        Op op;
        op.id = conv(o.id);
        op.action = o.action;
        op.value = std::move(o.value);
        op.succ.reserve(o.succ.size());
        for (auto s : o.succ) op.succ.push_back(conv(s));
        // Successors are ordered by the state's op id order, which uses the state's actor table.
        std::sort(op.succ.begin(), op.succ.end(), [&](OpId a, OpId b) { return ops.actors.less(a, b); });
        op.inc_count = inc_count[i];
        op.inc_total = inc_total[i];
        if (obj->type == ObjType::Map) {
            if (!o.key.is_map) return bad("list key in a map");
            // Keys must ascend so append_ascending only ever extends the last key. Ops on one key
            // are kept sorted by id.
            if (auto* last = obj->map.last_key(); last && o.key.str < *last) return bad("map keys out of order");
            auto& v = obj->map.append_ascending(o.key.str);
            auto pos = std::upper_bound(v.begin(), v.end(), op.id,
                                        [&](OpId a, const Op& b) { return ops.actors.less(a, b.id); });
            v.insert(pos, std::move(op));
        } else {
            if (o.key.is_map) return bad("map key in a list");
            // An insert starts a new element at the end. A non-insert must update the element just
            // appended, so each element's other ops must follow its insertion directly.
            if (o.insert) {
                Element e;
                e.ref = conv(o.key.elem);
                e.ops.push_back(std::move(op));
                obj->list.push_back(std::move(e));
            } else {
                if (obj->list.empty() || !(obj->list.back().id() == conv(o.key.elem)))
                    return bad("list ops out of sequence order");
                auto& v = obj->list.back().ops;
                // The insertion stays at ops[0], and later ops go in id order after it.
                auto pos = std::upper_bound(v.begin() + 1, v.end(), op.id,
                                            [&](OpId a, const Op& b) { return ops.actors.less(a, b.id); });
                v.insert(pos, std::move(op));
            }
        }
    }
    for (std::size_t i = 0; i < ops.object_count(); ++i) {
        // An element is visible if any of its ops is visible.
        for (auto& e : ops.own_object_at(i).list)
            e.visible = std::any_of(e.ops.begin(), e.ops.end(), [](const Op& x) { return x.visible(); });
    }
    // Checked last, after everything else was read, so that every part of the reader is reachable
    // by inputs that cannot know the hashes.
    std::sort(stored_heads.begin(), stored_heads.end());
    // The heads computed from the rebuilt changes must equal the stored ones. A mismatch means the
    // ops did not rebuild into the same changes.
    if (stored_heads != state.heads)
        return std::unexpected(Error(Error::Code::MismatchingHeads,
                                     "mismatching heads: the document's changes do not match its stored heads"));
    return {};
}

}  // namespace crdt::detail
