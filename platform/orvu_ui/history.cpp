#include "platform/orvu_ui/history.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <unordered_map>
#include <unordered_set>


namespace orvu_ui::history {

namespace {

using crdt::ElemId;
using crdt::ObjId;
using crdt::Value;
using crdt::View;
using Maybe = std::optional<Value>;
using Result = crdt::Result<Maybe>;

// Deeper nesting than any document of ours; a guard against unbounded recursion on outside data.
constexpr int max_depth = 64;

Maybe read(const View &view, const ObjId &obj, std::string_view key) {
    auto v = view.get(obj, key);
    return v ? *v : std::nullopt;
}

// Whether two values, each read through its own view, hold the same content: equal scalars, or
// objects of one type whose content is the same all the way down (a copy equals its original).
bool same_content(const View &va, const Maybe &a, const View &vb, const Maybe &b, int depth = 0) {
    if (!a || !b) return !a && !b;
    if (a->scalar() || b->scalar()) return a->scalar() && b->scalar() && *a->scalar() == *b->scalar();
    const auto &oa = *a->object();
    const auto &ob = *b->object();
    if (oa.type != ob.type) return false;
    if (depth > max_depth) return oa.id == ob.id;
    if (oa.type == crdt::ObjType::Map) {
        auto ka = va.keys(oa.id);
        auto kb = vb.keys(ob.id);
        if (!ka || !kb || *ka != *kb) return false;
        for (const auto &k : *ka)
            if (!same_content(va, read(va, oa.id, k), vb, read(vb, ob.id, k), depth + 1)) return false;
        return true;
    }
    auto ea = va.elements(oa.id);
    auto eb = vb.elements(ob.id);
    if (!ea || !eb || ea->size() != eb->size()) return false;
    for (std::size_t i = 0; i < ea->size(); ++i)
        if (!same_content(va, (*ea)[i].second, vb, (*eb)[i].second, depth + 1)) return false;
    return true;
}

// Fills the empty object dst with the content of src as the view shows it.
void copy_into(crdt::Document &doc, const View &view, const ObjId &src, const ObjId &dst, int depth = 0) {
    if (depth > max_depth) return;
    auto type = view.object_type(src);
    if (!type) return;
    auto put = [&](const Value &v, auto &&scalar, auto &&object) {
        if (v.scalar()) return scalar(*v.scalar());
        if (auto made = object(v.object()->type)) copy_into(doc, view, v.object()->id, *made, depth + 1);
    };
    if (*type == crdt::ObjType::Map) {
        auto keys = view.keys(src);
        if (!keys) return;
        for (const auto &k : *keys) {
            auto v = read(view, src, k);
            if (!v) continue;
            put(
                *v, [&](const crdt::Scalar &s) { (void)doc.put(dst, k, s); },
                [&](crdt::ObjType t) { return doc.put_object(dst, k, t); });
        }
        return;
    }
    auto elems = view.elements(src);
    if (!elems) return;
    for (std::size_t i = 0; i < elems->size(); ++i)
        put((*elems)[i].second, [&](const crdt::Scalar &s) { (void)doc.insert(dst, i, s); },
            [&](crdt::ObjType t) { return doc.insert_object(dst, i, t); });
}

using Path = std::vector<std::string>;

bool is(const Maybe &v, crdt::ObjType type) { return v && v->object() && v->object()->type == type; }

// A list element's identity: a map element's "resource_id" text (a sheet keeps it when it is made
// anew), else its element id, or for an element a restore made anew, the identity of the one it
// replaced. A repeated identity gets its occurrence number.
std::vector<std::string> identities(const View &view, const std::vector<std::pair<ElemId, Value>> &elems,
                                    const Aliases *aliases) {
    std::vector<std::string> out;
    std::map<std::string, int> seen;
    for (const auto &[id, v] : elems) {
        std::string name;
        if (v.object() && v.object()->type == crdt::ObjType::Map) {
            if (auto rid = read(view, v.object()->id, "resource_id"); rid && rid->scalar())
                if (auto *text = rid->scalar()->get_if<std::string>()) name = "id:" + *text;
        }
        if (name.empty()) {
            name = "elem:" + id.to_string();
            if (aliases)
                if (auto it = aliases->find(name); it != aliases->end()) name = it->second;
        }
        if (int n = seen[name]++; n > 0) name += "#" + std::to_string(n);
        out.push_back(std::move(name));
    }
    return out;
}

std::optional<std::size_t> index_of(const std::vector<std::string> &seq, const std::string &id) {
    for (std::size_t i = 0; i < seq.size(); ++i)
        if (seq[i] == id) return i;
    return std::nullopt;
}

// A change of a list's order and membership, carried out once the content writes are committed.
struct ListFix {
    ObjId list;
    Path path;
    std::vector<std::string> want; // the identities in the order wanted
    std::map<std::string, Value> from_to; // elements to bring back: their value at `to`
    std::vector<std::string> done;        // the identities in order once carried out
};

struct Restorer {
    crdt::Document &doc;
    const View &from;
    const View &to;
    const View &now;
    Restored done;
    // What the step touched: for a map that is the same object on both sides, the keys to look
    // at; objects at or above a change; lists whose elements changed.
    struct Hash {
        std::size_t operator()(const ObjId &id) const { return std::hash<std::uint64_t>{}(id.counter()); }
    };
    std::unordered_map<ObjId, std::vector<std::string>, Hash> keys_of;
    std::unordered_set<ObjId, Hash> touched;
    std::vector<ListFix> fixes;
    // Maps the diff names that are one object in all three states, each time where a walk down
    // from the root by winning values leads (so at the same place, and the one a reader sees):
    // their keys are read and written where they are, without a walk down from the root. A
    // sheet's changed cells are such objects. A copy that lost a conflict at its key, or lies
    // under one that did, is hidden from readers: the walk from the root decides for it.
    struct InPlace {
        const crdt::ObjectDiff *diff;
        View::Place place;
    };
    std::vector<InPlace> direct;
    std::unordered_map<ObjId, Path, Hash> paths;
    // Only asks whether any place differs between from and to, writing nothing.
    bool dry = false;
    bool differs = false;
    Aliases *aliases = nullptr;

    void note(const ObjId &obj, std::vector<std::string> keys) {
        auto &ks = keys_of[obj];
        if (ks.empty())
            ks = std::move(keys);
        else
            ks.insert(ks.end(), keys.begin(), keys.end());
        ObjId cur = obj;
        while (touched.insert(cur).second) {
            auto place = to.place(cur);
            if (!place) break;
            if (place->key) keys_of[place->parent].push_back(std::move(*place->key));
            cur = place->parent;
        }
    }

    // Sorts the diff's objects into those read in place and those found from the root. An object
    // read in place that also lies on the way to one found from the root is found from the root
    // too, so that no key is looked at twice.
    void take(std::vector<crdt::ObjectDiff> &diff) {
        const View *views[] = {&from, &to, &now};
        std::vector<InPlace> candidates;
        candidates.reserve(diff.size());
        for (auto &d : diff) {
            auto place = d.type == crdt::ObjType::Map ? View::place_everywhere(views, d.obj) : std::nullopt;
            if (place)
                candidates.push_back({&d, std::move(*place)});
            else
                note(d.obj, std::move(d.keys));
        }
        direct.reserve(candidates.size());
        for (auto &c : candidates) {
            if (touched.count(c.diff->obj))
                note(c.diff->obj, c.diff->keys);
            else
                direct.push_back(std::move(c));
        }
        settle();
    }

    // An object's path from the root, as the walk from the root names it, into out. The paths of
    // the objects above it are kept: the thousands of cells of one sheet share them.
    bool path_of(const ObjId &obj, Path &out, int depth = 0) {
        if (auto it = paths.find(obj); it != paths.end()) {
            out.assign(it->second.begin(), it->second.end());
            return true;
        }
        if (obj.is_root()) {
            out.clear();
            return true;
        }
        auto place = to.place(obj);
        return place && path_at(*place, out, depth);
    }
    // The same for the object made at place.
    bool path_at(const View::Place &place, Path &out, int depth = 0) {
        if (depth > max_depth) return false;
        if (auto it = paths.find(place.parent); it != paths.end()) {
            out.assign(it->second.begin(), it->second.end());
        } else {
            Path parent;
            if (!path_of(place.parent, parent, depth + 1)) return false;
            out = paths.emplace(place.parent, std::move(parent)).first->second;
        }
        if (place.key) {
            out.push_back(*place.key);
            return true;
        }
        auto elems = to.elements(place.parent);
        if (!elems) return false;
        auto ids = identities(to, *elems, aliases);
        for (std::size_t i = 0; i < elems->size(); ++i)
            if ((*elems)[i].first == place.elem) {
                out.push_back(std::move(ids[i]));
                return true;
            }
        return false;
    }

    void in_place() {
        Path path;
        std::optional<ObjId> last_parent; // path holds its path and one key
        const View *views[] = {&from, &to, &now};
        for (const auto &[d, place] : direct) {
            if (place.key && place.parent == last_parent) {
                path.back() = *place.key;
            } else if (path_at(place, path)) {
                last_parent.reset();
                if (place.key) last_parent = place.parent;
            } else {
                last_parent.reset();
                continue;
            }
            // Read and written one after the other, while the key's ops are at hand.
            for (const auto &k : d->keys) {
                if (differs) return;
                auto each = View::get(views, d->obj, k);
                if (!each[0] || !each[1] || !each[2]) break;
                path.push_back(k);
                descend(*each[0], *each[1], *each[2], d->obj, k, path, static_cast<int>(path.size()));
                path.pop_back();
            }
        }
    }

    // Each object's keys once, in order; sorted as views, so a sheet's tens of thousands of keys
    // are not moved about while sorting.
    void settle() {
        std::vector<std::string_view> order;
        for (auto &[obj, ks] : keys_of) {
            if (ks.size() < 2) continue;
            order.assign(ks.begin(), ks.end());
            std::sort(order.begin(), order.end());
            order.erase(std::unique(order.begin(), order.end()), order.end());
            ks = std::vector<std::string>(order.begin(), order.end());
        }
    }

    void wrote(const Path &path) {
        done.wrote = true;
        done.places.add(path);
    }

    void write_key(const ObjId &obj, const std::string &key, const Maybe &v) {
        if (!v) {
            (void)doc.delete_key(obj, key);
        } else if (v->scalar()) {
            (void)doc.put(obj, key, *v->scalar());
        } else if (auto made = doc.put_object(obj, key, v->object()->type)) {
            copy_into(doc, to, v->object()->id, *made);
        }
    }

    // One place: nothing when it already holds what is wanted, the wanted content when it still
    // holds what the step left, else it changed elsewhere and stays.
    void leaf(const ObjId &n, const std::string &key, const Maybe &vf, const Maybe &vt, const Maybe &vn,
              Path &path) {
        if (dry) {
            differs = differs || !same_content(from, vf, to, vt);
            return;
        }
        if (same_content(to, vt, now, vn)) return;
        if (!same_content(from, vf, now, vn)) {
            ++done.kept;
            return;
        }
        write_key(n, key, vt);
        wrote(path);
    }

    bool unchanged(const Maybe &vf, const Maybe &vt) const {
        return vf && vt && vf->object() && vt->object() && vf->object()->id == vt->object()->id &&
               !touched.count(vf->object()->id);
    }

    // The same place in the three states: a map at f (from), t (to) and n (now).
    void map(const ObjId &f, const ObjId &t, const ObjId &n, Path &path, int depth) {
        if (depth > max_depth) return;
        std::vector<std::string> all;
        const std::vector<std::string> *keys = &all;
        if (f == t) {
            auto it = keys_of.find(f);
            if (it == keys_of.end()) return;
            keys = &it->second;
        } else {
            auto kf = from.keys(f), kt = to.keys(t);
            if (kf && kt) std::set_union(kf->begin(), kf->end(), kt->begin(), kt->end(), std::back_inserter(all));
        }
        for (const auto &k : *keys) {
            if (differs) return;
            Result rf, rt, rn;
            if (f == n && t == n) {
                // One object on every side (a sheet's cells): its key is looked up once.
                const View *views[] = {&from, &to, &now};
                auto each = View::get(views, f, k);
                rf = std::move(each[0]), rt = std::move(each[1]), rn = std::move(each[2]);
            } else {
                rf = from.get(f, k), rt = to.get(t, k), rn = now.get(n, k);
            }
            if (!rf || !rt || !rn) return;
            const Maybe &vf = *rf, &vt = *rt, &vn = *rn;
            if (unchanged(vf, vt)) continue;
            path.push_back(k);
            descend(vf, vt, vn, n, k, path, depth);
            path.pop_back();
        }
    }

    void descend(const Maybe &vf, const Maybe &vt, const Maybe &vn, const ObjId &n, const std::string &key,
                 Path &path, int depth) {
        using crdt::ObjType;
        if (is(vf, ObjType::Map) && is(vt, ObjType::Map) && is(vn, ObjType::Map))
            map(vf->object()->id, vt->object()->id, vn->object()->id, path, depth + 1);
        else if (is(vf, ObjType::List) && is(vt, ObjType::List) && is(vn, ObjType::List))
            list(vf->object()->id, vt->object()->id, vn->object()->id, path, depth + 1);
        else
            leaf(n, key, vf, vt, vn, path);
    }

    // A list: elements present on all sides are merged place by place; elements the step added
    // or removed go or come back, and its order is put back, where the present list still shows
    // what the step left.
    void list(const ObjId &f, const ObjId &t, const ObjId &n, Path &path, int depth) {
        if (depth > max_depth) return;
        auto fe = from.elements(f);
        auto te = to.elements(t);
        auto ne = now.elements(n);
        if (!fe || !te || !ne) return;
        const auto fi = identities(from, *fe, aliases), ti = identities(to, *te, aliases),
                   ni = identities(now, *ne, aliases);
        if (dry && fi != ti) differs = true;
        for (std::size_t j = 0; j < ti.size() && !differs; ++j) {
            auto in_now = index_of(ni, ti[j]);
            if (!in_now) continue;
            const Maybe vt = (*te)[j].second, vn = (*ne)[*in_now].second;
            auto in_from = index_of(fi, ti[j]);
            if (!in_from) {
                // Made by the step and present already: made again elsewhere, or never taken away.
                if (!same_content(to, vt, now, vn)) ++done.kept;
                continue;
            }
            const Maybe vf = (*fe)[*in_from].second;
            if (unchanged(vf, vt)) continue;
            path.push_back(ti[j]);
            using crdt::ObjType;
            if (is(vf, ObjType::Map) && is(vt, ObjType::Map) && is(vn, ObjType::Map)) {
                map(vf->object()->id, vt->object()->id, vn->object()->id, path, depth + 1);
            } else if (dry) {
                differs = differs || !same_content(from, vf, to, vt);
            } else if (!same_content(to, vt, now, vn)) {
                if (!same_content(from, vf, now, vn)) {
                    ++done.kept;
                } else {
                    // A scalar element that took another value: write it in place.
                    if (vt->scalar()) (void)doc.set(n, *in_now, *vt->scalar());
                    wrote(path);
                }
            }
            path.pop_back();
        }
        if (fi == ti || dry) return;

        // Membership and order, starting from the present sequence: what the step added goes
        // unless it changed since, the order of the elements on every side is put back where it is
        // still the step's, and what the step removed comes back after the element it followed.
        std::vector<std::string> want;
        for (std::size_t i = 0; i < ni.size(); ++i) {
            if (!index_of(ti, ni[i]) && index_of(fi, ni[i])) {
                auto fj = *index_of(fi, ni[i]);
                if (same_content(from, (*fe)[fj].second, now, (*ne)[i].second)) continue;
                ++done.kept;
            }
            want.push_back(ni[i]);
        }
        auto order_of = [&](const std::vector<std::string> &seq) {
            std::vector<std::string> out;
            for (const auto &id : seq)
                if (index_of(fi, id) && index_of(ti, id) && index_of(want, id)) out.push_back(id);
            return out;
        };
        auto of = order_of(fi), ot = order_of(ti), ow = order_of(want);
        if (of != ot) {
            if (ow == of) {
                std::size_t next = 0;
                for (auto &id : want)
                    if (index_of(ot, id)) id = ot[next++];
            } else {
                ++done.kept;
            }
        }
        for (std::size_t j = 0; j < ti.size(); ++j) {
            if (index_of(fi, ti[j]) || index_of(want, ti[j])) continue;
            std::size_t at = 0;
            for (std::size_t p = j; p-- > 0;)
                if (auto i = index_of(want, ti[p])) {
                    at = *i + 1;
                    break;
                }
            want.insert(want.begin() + static_cast<std::ptrdiff_t>(at), ti[j]);
        }
        if (want == ni) return;
        ListFix fix{n, path, std::move(want), {}, {}};
        for (std::size_t j = 0; j < ti.size(); ++j)
            fix.from_to.emplace(ti[j], (*te)[j].second);
        fixes.push_back(std::move(fix));
    }

    // Reorders the list at fix.list to the wanted identities: elements not wanted go, moved ones
    // are made anew as copies of their present content, missing ones come back from `to`.
    void apply(ListFix &fix, const View &cur) {
        auto elems = cur.elements(fix.list);
        if (!elems) return;
        std::vector<std::string> seq = identities(cur, *elems, aliases);
        std::vector<Maybe> content;
        for (const auto &e : *elems)
            content.emplace_back(e.second);
        auto element_path = [&](const std::string &id) {
            Path p = fix.path;
            p.push_back(id);
            return p;
        };
        for (std::size_t i = seq.size(); i-- > 0;)
            if (!index_of(fix.want, seq[i])) {
                (void)doc.delete_at(fix.list, i);
                wrote(element_path(seq[i]));
                seq.erase(seq.begin() + static_cast<std::ptrdiff_t>(i));
                content.erase(content.begin() + static_cast<std::ptrdiff_t>(i));
            }
        for (std::size_t i = 0; i < fix.want.size(); ++i) {
            if (i < seq.size() && seq[i] == fix.want[i]) continue;
            const View *source = &cur;
            Maybe value;
            if (auto j = index_of(seq, fix.want[i])) {
                value = content[*j];
                (void)doc.delete_at(fix.list, *j);
                seq.erase(seq.begin() + static_cast<std::ptrdiff_t>(*j));
                content.erase(content.begin() + static_cast<std::ptrdiff_t>(*j));
            } else if (auto it = fix.from_to.find(fix.want[i]); it != fix.from_to.end()) {
                source = &to;
                value = it->second;
            }
            if (!value || i > seq.size()) continue;
            if (value->scalar()) {
                (void)doc.insert(fix.list, i, *value->scalar());
            } else if (auto made = doc.insert_object(fix.list, i, value->object()->type)) {
                copy_into(doc, *source, value->object()->id, *made);
            }
            seq.insert(seq.begin() + static_cast<std::ptrdiff_t>(i), fix.want[i]);
            content.insert(content.begin() + static_cast<std::ptrdiff_t>(i), value);
            wrote(element_path(fix.want[i]));
        }
        fix.done = std::move(seq);
    }

    // Elements made anew stand for the ones they replaced, for this and every later step.
    void alias(const ListFix &fix, const View &cur) {
        if (!aliases) return;
        auto elems = cur.elements(fix.list);
        if (!elems || elems->size() != fix.done.size()) return;
        for (std::size_t i = 0; i < elems->size(); ++i) {
            const std::string &was = fix.done[i];
            std::string name = "elem:" + (*elems)[i].first.to_string();
            if (name != was && was.starts_with("elem:") && was.find('#') == std::string::npos)
                (*aliases)[name] = was;
        }
    }
};

std::string with_kept(std::string status, std::size_t kept) {
    if (kept == 1) return status + "; 1 cell changed elsewhere was kept";
    if (kept > 1) return status + "; " + std::to_string(kept) + " cells changed elsewhere were kept";
    return status;
}

} // namespace

std::optional<Command> command_for_key(const event::Event &event, event::Modifiers modifiers) {
    const auto *key = std::get_if<event::Key>(&event);
    if (!key || !key->pressed || !modifiers.command() || modifiers.alt) return std::nullopt;
    const std::string *ch = key->character_text();
    if (!ch) return std::nullopt;
    if (*ch == "z" || *ch == "Z") return modifiers.shift ? Command::Redo : Command::Undo;
    if ((*ch == "y" || *ch == "Y") && !modifiers.shift) return Command::Redo;
    return std::nullopt;
}

Restored restore(crdt::Document &doc, const Heads &from, const Heads &to, Aliases *aliases) {
    auto diff = doc.diff(from, to);
    auto from_view = doc.view_at(from);
    auto to_view = doc.view_at(to);
    auto now_view = doc.view_at(doc.heads());
    if (!diff || !from_view || !to_view || !now_view) return {};
    Restorer r{doc, *from_view, *to_view, *now_view, {}, {}, {}, {}, {}, {}, false, false, aliases};
    r.take(*diff);
    const ObjId root = ObjId::root();
    Path path;
    r.map(root, root, root, path, 0);
    r.in_place();
    doc.commit();
    if (!r.fixes.empty()) {
        // Elements made anew carry the content just written: read it back at the new heads.
        auto cur = doc.view_at(doc.heads());
        if (cur)
            for (auto &fix : r.fixes)
                r.apply(fix, *cur);
        doc.commit();
        if (auto made = doc.view_at(doc.heads()))
            for (const auto &fix : r.fixes)
                r.alias(fix, *made);
    }
    return std::move(r.done);
}

bool History::changes_content(crdt::Document &doc, const Heads &from, const Heads &to) {
    auto diff = doc.diff(from, to);
    auto from_view = doc.view_at(from);
    auto to_view = doc.view_at(to);
    if (!diff || !from_view || !to_view) return false;
    // The now side is never read when nothing is written: the `to` view stands in for it.
    Restorer r{doc, *from_view, *to_view, *to_view, {}, {}, {}, {}, {}, {}, true, false, &aliases_};
    r.take(*diff);
    const ObjId root = ObjId::root();
    Path path;
    r.map(root, root, root, path, 0);
    r.in_place();
    return r.differs;
}

void History::record(crdt::Document &doc, const Heads &before, std::string label) {
    Heads after = doc.heads();
    // A step that leaves every value as it was (a cell typed over with its own text) is none.
    if (after == before || !changes_content(doc, before, after)) return;
    if (label.empty()) label = "Edit";
    undo_.push_back({before, std::move(after), std::move(label)});
    if (undo_.size() > max_steps) undo_.pop_front();
    redo_.clear();
}

void History::take_step(widget::Widget &root, state::State &state) {
    auto shell = state.take_dispatch();
    auto widget = root.take_first_action();
    if (shell)
        record(state.document(), shell->heads_before, std::move(shell->label));
    else if (widget)
        record(state.document(), widget->heads_before, std::move(widget->label));
}

void History::take_step(widget::Widget &root, crdt::Document &doc) {
    if (auto widget = root.take_first_action()) record(doc, widget->heads_before, std::move(widget->label));
}

widget::HistoryOutcome History::outcome(crdt::Document &doc, Command command) {
    const bool undo = command == Command::Undo;
    if (undo ? undo_.empty() : redo_.empty()) return {undo ? "Nothing to undo" : "Nothing to redo", {}, {}};
    Step step;
    if (undo) {
        step = std::move(undo_.back());
        undo_.pop_back();
    } else {
        step = std::move(redo_.back());
        redo_.pop_back();
    }
    auto done = undo ? restore(doc, step.after, step.before, &aliases_) : restore(doc, step.before, step.after, &aliases_);
    const std::string &label = step.label;
    widget::HistoryOutcome out;
    if (done.wrote)
        out.action = (undo ? "Undid " : "Redid ") + label;
    else
        out.action = (undo ? "Nothing left to undo for " : "Nothing left to redo for ") + label +
                     ": it was changed elsewhere";
    if (done.wrote) out.kept = with_kept("", done.kept);
    out.places = std::move(done.places);
    if (undo)
        redo_.push_back(std::move(step));
    else
        undo_.push_back(std::move(step));
    return out;
}

} // namespace orvu_ui::history
