#include "platform/crdt/view.hpp"

#include <algorithm>
#include <vector>

#include "platform/crdt/clock.hpp"
#include "platform/crdt/visible_at.hpp"

namespace crdt {

using namespace detail;

namespace {

std::unexpected<Error> fail(Error::Code code, std::string message) {
    return std::unexpected(Error(code, std::move(message)));
}

} // namespace

// An open-addressing table from packed object ids to whether the object is reachable: one
// allocation as it grows rather than one per entry, for a view that reads tens of thousands of
// cells. The answer rides in a bit of the key that no packed id uses (the top bit of the actor
// index), so a slot is 8 bytes and a look-up touches one place in memory.
// A second kind of entry, under the key with the next bit set (also never used by a packed id),
// says whether the object is what a walk down from the root by winning values reaches: the
// winner at its place, under a parent that is too.
struct View::Reachable {
    static constexpr std::uint64_t empty = ~std::uint64_t{0};
    static constexpr std::uint64_t yes = std::uint64_t{1} << 31;
    static constexpr std::uint64_t wins_tag = std::uint64_t{1} << 30;
    std::vector<std::uint64_t> slots = std::vector<std::uint64_t>(64, empty);
    std::size_t used = 0;

    std::size_t slot(std::uint64_t key) const {
        std::size_t mask = slots.size() - 1;
        std::uint64_t h = key;
        h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
        h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
        std::size_t i = static_cast<std::size_t>(h ^ (h >> 31)) & mask;
        while (slots[i] != empty && (slots[i] & ~yes) != key)
            i = (i + 1) & mask;
        return i;
    }
    // An actor index this large is never interned: such a key is never kept.
    static bool keepable(std::uint64_t key) { return (key & (yes | wins_tag)) == 0; }
    std::optional<bool> find(std::uint64_t key) const { return keepable(key) ? raw_find(key) : std::nullopt; }
    void put(std::uint64_t key, bool value) {
        if (keepable(key)) raw_put(key, value);
    }
    std::optional<bool> find_wins(std::uint64_t key) const {
        return keepable(key) ? raw_find(key | wins_tag) : std::nullopt;
    }
    void put_wins(std::uint64_t key, bool value) {
        if (keepable(key)) raw_put(key | wins_tag, value);
    }

  private:
    std::optional<bool> raw_find(std::uint64_t key) const {
        const std::uint64_t s = slots[slot(key)];
        if (s == empty) return std::nullopt;
        return (s & yes) != 0;
    }
    void raw_put(std::uint64_t key, bool value) {
        if ((used + 1) * 2 > slots.size()) {
            std::vector<std::uint64_t> old(slots.size() * 4, empty);
            old.swap(slots);
            used = 0;
            for (std::uint64_t s : old)
                if (s != empty) raw_put(s & ~yes, (s & yes) != 0);
        }
        std::uint64_t &s = slots[slot(key)];
        if (s == empty) ++used;
        s = key | (value ? yes : 0);
    }
};

View::View(const DocState &state, Clock clock)
    : state_(&state), clock_(std::make_unique<Clock>(std::move(clock))), reachable_(std::make_unique<Reachable>()) {}
View::View(View &&) noexcept = default;
View &View::operator=(View &&) noexcept = default;
View::~View() = default;

namespace {

// The op that made an object, among the ops at the key or element where it put it; all null
// when the document lacks them.
struct Making {
    const Object *parent = nullptr;
    const OpList *at = nullptr;
    const Op *op = nullptr;
};
Making making(const OpSet &set, const Object &o) {
    Making m;
    m.parent = set.find(o.parent);
    if (m.parent && m.parent->type == ObjType::Map) {
        m.at = m.parent->map.find(o.parent_key);
    } else if (m.parent) {
        if (auto i = set.find_element(*m.parent, o.parent_elem)) m.at = &m.parent->list[*i].ops;
    }
    if (m.at)
        for (const auto &op : *m.at)
            if (op.id == o.id) {
                m.op = &op;
                break;
            }
    return m;
}

struct AtClock {
    const DocState &state;
    const Clock &clock;
    View::Reachable &known;

    // Whether the op that made o is still visible where it put it, and so on up to the root.
    bool reachable(const Object &o) const {
        if (o.id.counter == 0) return true;
        if (!clock.covers(o.id)) return false;
        if (auto seen = known.find(pack(o.id))) return *seen;
        const Making m = making(state.ops, o);
        const bool yes = m.op && visible_at(*m.at, *m.op, clock) && reachable(*m.parent);
        known.put(pack(o.id), yes);
        return yes;
    }
    // Whether the op that made o wins where it put it (it is not a concurrent value that lost
    // there), and so on up to the root: a walk down by winning values reaches o. Such an object
    // is reachable too.
    bool winning(const Object &o) const {
        if (o.id.counter == 0) return true;
        if (!clock.covers(o.id)) return false;
        if (auto seen = known.find_wins(pack(o.id))) return *seen;
        const Making m = making(state.ops, o);
        const bool yes = m.op && winner_op_at(*m.at, clock) == m.op && winning(*m.parent);
        known.put_wins(pack(o.id), yes);
        if (yes) known.put(pack(o.id), true);
        return yes;
    }

    // The object named by id whatever the clock, or none.
    static const Object *locate(const DocState &state, const ObjId &id) {
        const OpSet &ops = state.ops;
        if (id.is_root()) return ops.find(OpId{});
        auto actor = ops.actors.find(id.actor().bytes());
        if (!actor || id.counter() > 0xffffffffu) return nullptr;
        return ops.find(OpId{static_cast<std::uint32_t>(id.counter()), *actor});
    }
    // The located object as of the clock: none unless reachable then.
    Result<const Object *> at_clock(const Object *o, const ObjId &id) const {
        if (o && o->id.counter != 0 && (!clock.covers(o->id) || !reachable(*o))) o = nullptr;
        if (!o) return fail(Error::Code::NoSuchObject, "no object with id " + id.to_string());
        return o;
    }
    Result<const Object *> object(const ObjId &id) const { return at_clock(locate(state, id), id); }
    static Result<const Object *> of_type(Result<const Object *> o, const ObjId &id, bool map) {
        if (o && ((*o)->type == ObjType::Map) != map)
            return fail(Error::Code::WrongObjectType,
                        map ? "expected a map but " + id.to_string() + " is a list"
                            : "expected a list but " + id.to_string() + " is a map");
        return o;
    }
    Result<const Object *> typed(const ObjId &id, bool map) const { return of_type(object(id), id, map); }
    std::vector<Value> all(const OpList &ops) const {
        std::vector<Value> out;
        for (const auto &op : ops)
            if (auto v = value_at(state.ops, ops, op, clock)) out.push_back(std::move(*v));
        return out;
    }
    std::optional<Value> winner(const OpList &ops) const { return winner_at(state.ops, ops, clock).value; }
    // The winner at a place of a reachable object. An object it holds is reachable by the same
    // rule reachable() applies (its making op visible where it put it, under a reachable parent):
    // noted, so reading it next costs no walk back up.
    std::optional<Value> child(const OpList &ops) const {
        auto w = winner_at(state.ops, ops, clock);
        if (w.value && w.value->object()) known.put(pack(w.op->id), true);
        return std::move(w.value);
    }
    std::vector<const Element *> visible(const Object &o) const {
        std::vector<const Element *> out;
        for (const auto &e : o.list)
            if (clock.covers(e.id()) && winner(e.ops)) out.push_back(&e);
        return out;
    }
    const Element *nth(const Object &o, std::size_t index) const {
        for (const auto &e : o.list)
            if (clock.covers(e.id()) && winner(e.ops) && index-- == 0) return &e;
        return nullptr;
    }
};

} // namespace

Result<std::optional<Value>> View::get(const ObjId &obj, std::string_view key) const {
    AtClock r{*state_, *clock_, *reachable_};
    auto o = r.typed(obj, true);
    if (!o) return std::unexpected(o.error());
    if (auto *ops = (*o)->map.find(key)) return r.child(*ops);
    return std::nullopt;
}

std::vector<Result<std::optional<Value>>> View::get(std::span<const View *const> views, const ObjId &obj,
                                                    std::string_view key) {
    std::vector<Result<std::optional<Value>>> out;
    out.reserve(views.size());
    if (views.empty()) return out;
    // Every view reads one document: the object is located once, and its key looked up once.
    const Object *found = AtClock::locate(*views[0]->state_, obj);
    const OpList *ops = found && found->type == ObjType::Map ? found->map.find(key) : nullptr;
    // Reachable in every view (the common case) needs no look-up per view.
    const bool everywhere = found && reachable_all(views, *found);
    for (const View *v : views) {
        AtClock r{*v->state_, *v->clock_, *v->reachable_};
        const Object *located = v->state_ == views[0]->state_ ? found : AtClock::locate(*v->state_, obj);
        auto o = AtClock::of_type(everywhere ? Result<const Object *>(found) : r.at_clock(located, obj), obj, true);
        if (!o) {
            out.emplace_back(std::unexpected(o.error()));
            continue;
        }
        const OpList *at = *o == found ? ops : (*o)->map.find(key);
        out.emplace_back(at ? r.child(*at) : std::optional<Value>{});
    }
    return out;
}

bool View::reachable_all(std::span<const View *const> views, const detail::Object &obj) {
    const DocState &state = *views[0]->state_;
    const Object *o = &obj;
    if (o->id.counter == 0) return true;
    bool all_known = true;
    for (const View *v : views) {
        if (v->state_ != &state || !v->clock_->covers(o->id)) return false;
        auto seen = v->reachable_->find(pack(o->id));
        if (seen && !*seen) return false;
        all_known = all_known && seen;
    }
    if (all_known) return true;
    // The op that made it, looked up once for every view.
    const Making m = making(state.ops, *o);
    bool all = true;
    for (const View *v : views) {
        if (v->reachable_->find(pack(o->id))) continue;
        AtClock r{state, *v->clock_, *v->reachable_};
        bool yes = m.op && visible_at(*m.at, *m.op, *v->clock_) && r.reachable(*m.parent);
        v->reachable_->put(pack(o->id), yes);
        all = all && yes;
    }
    return all;
}

Result<std::optional<Value>> View::get(const ObjId &obj, std::size_t index) const {
    AtClock r{*state_, *clock_, *reachable_};
    auto o = r.typed(obj, false);
    if (!o) return std::unexpected(o.error());
    if (auto *e = r.nth(**o, index)) return r.child(e->ops);
    return std::nullopt;
}

Result<std::vector<Value>> View::get_all(const ObjId &obj, std::string_view key) const {
    AtClock r{*state_, *clock_, *reachable_};
    auto o = r.typed(obj, true);
    if (!o) return std::unexpected(o.error());
    if (auto *ops = (*o)->map.find(key)) return r.all(*ops);
    return std::vector<Value>{};
}

Result<std::vector<Value>> View::get_all(const ObjId &obj, std::size_t index) const {
    AtClock r{*state_, *clock_, *reachable_};
    auto o = r.typed(obj, false);
    if (!o) return std::unexpected(o.error());
    if (auto *e = r.nth(**o, index)) return r.all(e->ops);
    return std::vector<Value>{};
}

Result<std::vector<std::string>> View::keys(const ObjId &obj) const {
    AtClock r{*state_, *clock_, *reachable_};
    auto o = r.typed(obj, true);
    if (!o) return std::unexpected(o.error());
    std::vector<std::string> out;
    (*o)->map.for_each([&](const std::string &k, const OpList &ops) {
        if (r.winner(ops)) out.push_back(k);
    });
    return out;
}

Result<std::size_t> View::length(const ObjId &obj) const {
    AtClock r{*state_, *clock_, *reachable_};
    auto o = r.object(obj);
    if (!o) return std::unexpected(o.error());
    if ((*o)->type != ObjType::Map) return r.visible(**o).size();
    std::size_t n = 0;
    (*o)->map.for_each([&](const std::string &, const OpList &ops) { n += r.winner(ops) ? 1 : 0; });
    return n;
}

Result<ObjType> View::object_type(const ObjId &obj) const {
    AtClock r{*state_, *clock_, *reachable_};
    auto o = r.object(obj);
    if (!o) return std::unexpected(o.error());
    return (*o)->type;
}

Result<std::string> View::text(const ObjId &obj) const {
    AtClock r{*state_, *clock_, *reachable_};
    auto o = r.typed(obj, false);
    if (!o) return std::unexpected(o.error());
    std::string out;
    for (const Element *e : r.visible(**o)) {
        auto v = r.winner(e->ops);
        if (auto *s = v->scalar() ? v->scalar()->get_if<std::string>() : nullptr) out += *s;
    }
    return out;
}

Result<std::vector<std::pair<ElemId, Value>>> View::elements(const ObjId &obj) const {
    AtClock r{*state_, *clock_, *reachable_};
    auto o = r.typed(obj, false);
    if (!o) return std::unexpected(o.error());
    std::vector<std::pair<ElemId, Value>> out;
    for (const Element *e : r.visible(**o))
        out.emplace_back(state_->ops.external_id(e->id()), *r.child(e->ops));
    return out;
}

namespace {

View::Place place_of(const OpSet &ops, const Object &o) {
    View::Place p{ops.external_id(o.parent), std::nullopt, ElemId{}};
    // An object made in a list or text names the element (never the root's id); in a map, none.
    if (o.parent_elem.counter == 0)
        p.key = o.parent_key;
    else
        p.elem = ops.external_id(o.parent_elem);
    return p;
}

} // namespace

std::optional<View::Place> View::place_everywhere(std::span<const View *const> views, const ObjId &obj) {
    if (views.empty() || obj.is_root()) return std::nullopt;
    const DocState &state = *views[0]->state_;
    const Object *o = AtClock::locate(state, obj);
    if (!o || o->type != ObjType::Map) return std::nullopt;
    for (const View *v : views)
        if (v->state_ != &state || !v->clock_->covers(o->id)) return std::nullopt;
    // The op that made it, looked up once for every view. Whether the object itself wins is not
    // kept: each is asked about once, and its parents (shared by many) are.
    const Making m = making(state.ops, *o);
    if (!m.op) return std::nullopt;
    for (const View *v : views) {
        AtClock r{state, *v->clock_, *v->reachable_};
        if (winner_op_at(*m.at, *v->clock_) != m.op || !r.winning(*m.parent)) return std::nullopt;
    }
    for (const View *v : views)
        v->reachable_->put(pack(o->id), true);
    return place_of(state.ops, *o);
}

std::optional<View::Place> View::place(const ObjId &obj) const {
    if (obj.is_root()) return std::nullopt;
    const OpSet &ops = state_->ops;
    auto actor = ops.actors.find(obj.actor().bytes());
    if (!actor || obj.counter() > 0xffffffffu) return std::nullopt;
    const Object *o = ops.find(OpId{static_cast<std::uint32_t>(obj.counter()), *actor});
    if (!o) return std::nullopt;
    return place_of(ops, *o);
}

} // namespace crdt
