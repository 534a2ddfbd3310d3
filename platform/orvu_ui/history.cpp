#include "platform/orvu_ui/history.hpp"

#include <map>

#include "platform/orvu_actions/dispatch_labels.hpp"

namespace orvu_ui::history {

namespace {

using crdt::ElemId;
using crdt::ObjId;
using crdt::Value;
using crdt::View;
using Maybe = std::optional<Value>;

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

struct Restorer {
    crdt::Document &doc;
    const View &from;
    const View &to;
    const View &now;
    Restored done;

    void write_key(const ObjId &obj, const std::string &key, const Maybe &v) {
        done.wrote = true;
        if (!v) {
            (void)doc.delete_key(obj, key);
        } else if (v->scalar()) {
            (void)doc.put(obj, key, *v->scalar());
        } else if (auto made = doc.put_object(obj, key, v->object()->type)) {
            copy_into(doc, to, v->object()->id, *made);
        }
    }

    void map(const ObjId &obj, const std::vector<std::string> &keys) {
        for (const auto &k : keys) {
            Maybe was = read(from, obj, k);
            Maybe cur = read(now, obj, k);
            Maybe want = read(to, obj, k);
            // Already as wanted (another writer made the same change): nothing to do or to count.
            if (same_content(to, want, now, cur)) continue;
            if (same_content(from, was, now, cur))
                write_key(obj, k, want);
            else
                ++done.kept;
        }
    }

    // A list or text: elements the step added go, elements it removed come back as copies after
    // the element they followed, elements it overwrote get their values back. Elements are
    // matched by identity, or, for ones an earlier undo or redo brought back, by content.
    void list(const ObjId &obj) {
        auto fe = from.elements(obj);
        auto te = to.elements(obj);
        auto ce = now.elements(obj);
        if (!fe || !te || !ce) return;
        std::map<ElemId, const Value *> in_from, in_to;
        for (const auto &[id, v] : *fe)
            in_from.emplace(id, &v);
        for (const auto &[id, v] : *te)
            in_to.emplace(id, &v);
        // The present order as our writes change it; brought-back copies stand under their originals' ids.
        std::vector<ElemId> order;
        std::vector<const Value *> present;
        for (const auto &[id, v] : *ce)
            order.push_back(id), present.push_back(&v);
        std::vector<bool> claimed(order.size(), false);
        auto position = [&](const ElemId &id, const View &view,
                            const Value &v) -> std::optional<std::size_t> {
            for (std::size_t i = 0; i < order.size(); ++i)
                if (order[i] == id) return i;
            for (std::size_t i = 0; i < order.size(); ++i) {
                if (claimed[i] || !present[i] || in_from.count(order[i]) || in_to.count(order[i])) continue;
                if (same_content(view, v, now, *present[i])) {
                    claimed[i] = true;
                    order[i] = id;
                    return i;
                }
            }
            return std::nullopt;
        };
        auto erase = [&](std::size_t i) {
            (void)doc.delete_at(obj, i);
            order.erase(order.begin() + static_cast<std::ptrdiff_t>(i));
            present.erase(present.begin() + static_cast<std::ptrdiff_t>(i));
            claimed.erase(claimed.begin() + static_cast<std::ptrdiff_t>(i));
            done.wrote = true;
        };
        for (const auto &[id, v] : *fe) {
            if (in_to.count(id)) continue;
            auto i = position(id, from, v);
            if (!i) continue;
            if (same_content(from, v, now, *present[*i]))
                erase(*i);
            else
                ++done.kept;
        }
        for (std::size_t j = 0; j < te->size(); ++j) {
            const auto &[id, v] = (*te)[j];
            auto was = in_from.find(id);
            if (was == in_from.end() || same_content(to, v, from, *was->second)) continue;
            auto i = position(id, from, *was->second);
            if (!i || same_content(to, v, now, *present[*i])) continue;
            if (!same_content(from, *was->second, now, *present[*i])) {
                ++done.kept;
                continue;
            }
            done.wrote = true;
            if (v.scalar()) {
                (void)doc.set(obj, *i, *v.scalar());
            } else if (auto made = doc.set_object(obj, *i, v.object()->type)) {
                copy_into(doc, to, v.object()->id, *made);
            }
            present[*i] = nullptr;
        }
        for (std::size_t j = 0; j < te->size(); ++j) {
            const auto &[id, v] = (*te)[j];
            if (in_from.count(id) || position(id, to, v)) continue;
            std::size_t at = 0;
            for (std::size_t p = j; p-- > 0;)
                if (auto i = position((*te)[p].first, to, (*te)[p].second)) {
                    at = *i + 1;
                    break;
                }
            if (v.scalar()) {
                (void)doc.insert(obj, at, *v.scalar());
            } else if (auto made = doc.insert_object(obj, at, v.object()->type)) {
                copy_into(doc, to, v.object()->id, *made);
            }
            order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), id);
            present.insert(present.begin() + static_cast<std::ptrdiff_t>(at), nullptr);
            claimed.insert(claimed.begin() + static_cast<std::ptrdiff_t>(at), true);
            done.wrote = true;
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

Restored restore(crdt::Document &doc, const Heads &from, const Heads &to) {
    const Heads present = doc.heads();
    auto diff = doc.diff(from, to);
    auto from_view = doc.view_at(from);
    auto to_view = doc.view_at(to);
    auto now_view = doc.view_at(present);
    if (!diff || !from_view || !to_view || !now_view) return {};
    Restorer r{doc, *from_view, *to_view, *now_view, {}};
    for (const auto &d : *diff) {
        // Objects made on one side only come and go with the key or element that holds them.
        if (!from_view->object_type(d.obj) || !to_view->object_type(d.obj) || !now_view->object_type(d.obj))
            continue;
        if (d.type == crdt::ObjType::Map)
            r.map(d.obj, d.keys);
        else
            r.list(d.obj);
    }
    doc.commit();
    return r.done;
}

void History::record(crdt::Document &doc, const Heads &before, std::string label) {
    Heads after = doc.heads();
    if (after == before) return;
    undo_.push_back({before, std::move(after), std::move(label)});
    if (undo_.size() > max_steps) undo_.pop_front();
    redo_.clear();
}

void History::take_step(widget::Widget &root, crdt::Document &doc, std::optional<Heads> shell_before) {
    auto label = orvu_actions::dispatch_labels::take_first_label(doc);
    auto before = root.take_heads_before_action();
    if (!before) before = std::move(shell_before);
    if (before) record(doc, *before, label.value_or(""));
}

std::string History::run(crdt::Document &doc, Command command) {
    if (command == Command::Undo) {
        if (undo_.empty()) return "Nothing to undo";
        Step step = std::move(undo_.back());
        undo_.pop_back();
        auto done = restore(doc, step.after, step.before);
        std::string status = with_kept("Undid " + step.label, done.kept);
        redo_.push_back(std::move(step));
        return status;
    }
    if (redo_.empty()) return "Nothing to redo";
    Step step = std::move(redo_.back());
    redo_.pop_back();
    auto done = restore(doc, step.before, step.after);
    std::string status = with_kept("Redid " + step.label, done.kept);
    undo_.push_back(std::move(step));
    return status;
}

} // namespace orvu_ui::history
