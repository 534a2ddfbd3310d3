// The accessible tree: objects matched to the widget's nodes by key across refreshes, and only
// the differences announced (events.cpp tells the texts and the focus).

#include <optional>
#include <tuple>
#include <unordered_map>

#include "platform/orvu_ui/atspi/bridge.hpp"
#include "platform/orvu_ui/atspi/events.hpp"
#include "platform/orvu_ui/atspi/objects.hpp"
#include "platform/orvu_ui/atspi/palette.hpp"
#include "platform/orvu_ui/atspi/status.hpp"
#include "platform/orvu_ui/bound_node_map.hpp"

namespace orvu_ui::atspi {

using namespace detail;

struct AccessibleTree::Impl {
    Shared shared;
    AtkObject *app = nullptr;
    AtkObject *frame = nullptr;
    std::unordered_map<std::uint64_t, AtkObject *> objects; // one owned reference each
    events::Focus focus;
    bool window_active = false;
    bool dialog_shown = false;
    std::uint64_t notice_shown = 0; // the status message last told
    bool notice_showing = false;
};

namespace {

// The palette's dialog and the status line are keyed apart from the window's tree.
constexpr std::uint64_t kDialogKey = 0x6469616c6f67ULL;
constexpr std::uint64_t kStatusKey = 0x737461747573ULL;

// One refresh: matches nodes to the objects of the last one by key, and holds back the state
// announcements until the structure they refer to is in place.
struct Sync {
    Shared &shared;
    const std::unordered_map<std::uint64_t, AtkObject *> &previous;
    std::unordered_map<std::uint64_t, AtkObject *> next;
    std::vector<std::tuple<AtkObject *, AtkStateType, bool>> states;
    std::vector<AtkObject *> selections; // lists whose selected item changed (owned references)
    events::FocusCandidates focus;
    bool focus_elsewhere = false; // a dialog holds the focus: the window's own nodes give it up

    // A node with an id keeps its object wherever it moves. Another node is known by its parent and
    // role, and then a leaf by its label (a cell stays itself while the grid scrolls) and a group by
    // its place. A table is known by its label too: a worksheet shown in its place is another
    // table, so that moving into it tells its name.
    std::uint64_t key_of(const a11y::AccessNode &n, std::uint64_t parent_key, std::size_t index) const {
        const bool by_label = n.label && (n.children.empty() || n.role == kTable);
        std::uint64_t key = n.id ? mix(0x1d, *n.id)
                                 : mix(mix(parent_key, n.role), by_label ? std::hash<std::string>{}(*n.label)
                                                                         : index * 0x10001 + 0x7f);
        while (next.contains(key))
            key = mix(key, 1);
        return key;
    }

    // `managed`: the node lies in a table that manages its descendants, whose rows and cells come
    // and go without announcement.
    AtkObject *sync(const a11y::AccessNode &n, const a11y::AccessNode *parent, AtkObject *parent_obj,
                    std::uint64_t parent_key, std::size_t index, bool managed) {
        const std::uint64_t key = key_of(n, parent_key, index);
        Presentation p = present(n, parent);
        const GType type = type_for(p.text, p.action, p.cell, p.table, p.list);
        const auto it = previous.find(key);
        const bool fresh = it == previous.end() || G_OBJECT_TYPE(it->second) != type;
        AtkObject *o = fresh ? make_object(type, &shared, p.role) : ATK_OBJECT(g_object_ref(it->second));
        next.emplace(key, o);
        NodeData *d = D(o);
        set_parent(o, parent_obj, !fresh);
        if (atk_object_get_role(o) != p.role) atk_object_set_role(o, p.role);
        set_name(o, n.label.value_or(""));
        set_description(o, n.description.value_or(""));
        static const std::string kNoText;
        std::string scratch;
        const std::string &text = readable(n.text ? *n.text : n.value ? *n.value : kNoText, scratch);
        const int caret = n.caret ? static_cast<int>(*n.caret) : -1;
        const int anchor = n.anchor ? static_cast<int>(*n.anchor) : -1;
        if (text != d->text || caret != d->caret || anchor != d->anchor) {
            const std::string old = std::exchange(d->text, text);
            const int old_caret = std::exchange(d->caret, caret);
            const int old_anchor = std::exchange(d->anchor, anchor);
            if (!fresh && ATK_IS_TEXT(o)) events::text_changed(o, old, old_caret, old_anchor);
        }
        d->layout = n.layout;
        d->identity = n.identity.value_or("");
        d->set_size = n.set_size;
        d->position = n.position_in_set;
        if (has(p.states, ATK_STATE_FOCUSED)) {
            if (focus_elsewhere)
                std::erase(p.states, ATK_STATE_FOCUSED);
            else
                focus.push_back({o, p.cell});
        }
        const std::vector<AtkStateType> old_states = std::exchange(d->states, p.states);
        if (!fresh)
            for (AtkStateType s : {ATK_STATE_SELECTED, ATK_STATE_BUSY, ATK_STATE_SHOWING}) {
                // A notification's showing is its message told: the tree tells it once per message.
                if (s == ATK_STATE_SHOWING && p.role == ATK_ROLE_NOTIFICATION) continue;
                const bool on = has(p.states, s);
                if (on != has(old_states, s)) states.emplace_back(ATK_OBJECT(g_object_ref(o)), s, on);
            }

        const bool manages = p.table;
        AtkObject *chosen = p.list && !fresh ? selected_child(o) : nullptr;
        std::vector<AtkObject *> kids;
        kids.reserve(n.children.size());
        for (std::size_t i = 0; i < n.children.size(); ++i)
            kids.push_back(sync(n.children[i], &n, o, key, i, managed || manages));
        set_children(o, std::move(kids), !fresh && !managed && !manages);
        // Another item selected in a list that was already shown (its filter typed into, or the
        // cursor moved): told, so that the item is heard while the focus stays in the filter.
        if (p.list && !fresh) {
            AtkObject *now = selected_child(o);
            if (now && now != chosen) selections.push_back(ATK_OBJECT(g_object_ref(o)));
        }

        if (n.bounds) {
            d->rect = *n.bounds;
        } else {
            // A group without bounds covers its children.
            std::optional<Rect> all;
            for (AtkObject *k : d->kids) {
                const Rect &r = D(k)->rect;
                if (r.width() <= 0 || r.height() <= 0) continue;
                all = all ? Rect{std::min(all->x0, r.x0), std::min(all->y0, r.y0), std::max(all->x1, r.x1),
                                 std::max(all->y1, r.y1)}
                          : r;
            }
            d->rect = all.value_or(Rect{});
        }
        if (p.cell) {
            d->col = n.position_in_set ? static_cast<int>(*n.position_in_set) - 1 : static_cast<int>(index);
            d->row = parent && parent->position_in_set ? static_cast<int>(*parent->position_in_set) - 1 : -1;
            d->table = atk_object_get_parent(parent_obj);
        }
        if (p.table) index_table(o);
        return o;
    }

    // What the table can hand out by row and column: its extent and the cells it shows.
    static void index_table(AtkObject *table) {
        TableIndex &x = *D(table)->index;
        x = TableIndex{};
        for (AtkObject *row : D(table)->kids) {
            if (D(row)->position && D(row)->set_size) x.rows = static_cast<int>(*D(row)->set_size);
            for (AtkObject *cell : D(row)->kids) {
                const NodeData &c = *D(cell);
                if (c.set_size) x.cols = static_cast<int>(*c.set_size);
                if (atk_object_get_role(cell) == ATK_ROLE_COLUMN_HEADER && c.position)
                    x.headers.emplace_back(static_cast<int>(*c.position) - 1, cell);
                else if (c.row >= 0 && c.col >= 0)
                    x.cells.emplace_back(std::pair{c.row, c.col}, cell);
            }
        }
    }
};

void notify_states(std::vector<std::tuple<AtkObject *, AtkStateType, bool>> &states) {
    for (auto &[o, s, on] : states) {
        atk_object_notify_state_change(o, s, on);
        g_object_unref(o);
    }
    states.clear();
}

void notify_selections(std::vector<AtkObject *> &lists) {
    for (AtkObject *o : lists) {
        if (!D(o)->defunct) g_signal_emit_by_name(o, "selection-changed");
        g_object_unref(o);
    }
    lists.clear();
}

bool transient(AtkObject *o) {
    return has(D(o)->states, ATK_STATE_TRANSIENT);
}

} // namespace

AccessibleTree::AccessibleTree(std::string app_name, std::function<std::pair<int, int>()> origin)
    : impl_(std::make_unique<Impl>()) {
    impl_->shared.origin = std::move(origin);
    impl_->app = make_object(orvu_node_get_type(), &impl_->shared, ATK_ROLE_APPLICATION);
    atk_object_set_name(impl_->app, app_name.c_str());
    D(impl_->app)->states = {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_VISIBLE, ATK_STATE_SHOWING};
    impl_->frame = make_object(orvu_frame_get_type(), &impl_->shared, ATK_ROLE_FRAME);
    atk_object_set_name(impl_->frame, app_name.c_str());
    D(impl_->frame)->states = {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_VISIBLE, ATK_STATE_SHOWING,
                               ATK_STATE_RESIZABLE};
    set_parent(impl_->frame, impl_->app, false);
    set_children(impl_->app, {impl_->frame}, false);
}

// Every object is left defunct and unlinked: a client or listener still holding one reaches
// nothing of the tree through it.
AccessibleTree::~AccessibleTree() {
    impl_->focus.clear();
    auto retire = [](AtkObject *o) {
        D(o)->defunct = true;
        D(o)->shared = nullptr;
        unlink(o);
        g_object_unref(o);
    };
    for (auto &[key, o] : impl_->objects)
        retire(o);
    retire(impl_->frame);
    retire(impl_->app);
}

AtkObject *AccessibleTree::application() const {
    return impl_->app;
}

AtkObject *AccessibleTree::focus() const {
    return impl_->focus.current();
}

AtkObject *AccessibleTree::find(std::string_view identity) const {
    std::vector<AtkObject *> stack{impl_->frame};
    while (!stack.empty()) {
        AtkObject *o = stack.back();
        stack.pop_back();
        if (!D(o)->identity.empty() && D(o)->identity == identity) return o;
        const auto &kids = D(o)->kids;
        stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
    return nullptr;
}

void AccessibleTree::refresh(const widget::Widget &root, std::string_view title, double window_w,
                             double window_h) {
    const a11y::AccessNode tree = root.accessibility_tree();
    const std::optional<a11y::AccessNode> dialog = palette_dialog(root);
    const std::optional<a11y::StatusLine> status = root.accessibility_status();
    Impl &m = *impl_;
    // A closed dialog hands the window back, as a toolkit's dialog window would: the frame is
    // active again before anything in it changes (readers tell a frame's new name only while it is
    // the active window).
    if (std::exchange(m.dialog_shown, dialog.has_value()) && !dialog && m.window_active)
        g_signal_emit_by_name(m.frame, "activate");
    set_name(m.frame, title);
    D(m.frame)->rect = Rect{0, 0, window_w, window_h};
    Sync s{m.shared, m.objects, {}, {}, {}, {}, dialog.has_value()};
    std::vector<AtkObject *> top{s.sync(tree, nullptr, m.frame, 0, 0, false)};
    if (dialog) {
        s.focus_elsewhere = false;
        top.push_back(s.sync(*dialog, nullptr, m.frame, kDialogKey, 1, false));
    }
    // Last in the window, where readers look for a status bar first.
    AtkObject *notice = nullptr;
    if (status) {
        const auto [notice_node, bar_node] = status_nodes(*status);
        notice = s.sync(notice_node, nullptr, m.frame, kStatusKey, top.size(), false);
        top.push_back(notice);
        top.push_back(s.sync(bar_node, nullptr, m.frame, kStatusKey, top.size(), false));
    }
    set_children(m.frame, std::move(top), true);

    // Objects no longer shown are let go: defunct, and announced gone unless they were a managed
    // table's rows and cells, which come and go with scrolling.
    std::vector<std::pair<AtkObject *, bool>> retired;
    for (auto &[key, o] : m.objects) {
        const auto it = s.next.find(key);
        retired.emplace_back(o, it == s.next.end() || it->second != o);
    }
    m.objects = std::move(s.next);
    notify_states(s.states);
    for (auto &[o, gone] : retired) {
        if (gone) {
            D(o)->defunct = true;
            if (!transient(o)) atk_object_notify_state_change(o, ATK_STATE_DEFUNCT, TRUE);
            unlink(o);
        }
        g_object_unref(o);
    }
    m.focus.update(s.focus);
    // After the focus, so that what is focused is heard first and the news after it.
    notify_selections(s.selections);
    if (notice) tell_status(*status, notice);
}

// A new message is shown: the notification comes on screen with it (leaving first when it was
// there with the message before), which readers speak. A message gone takes it off screen.
void AccessibleTree::tell_status(const a11y::StatusLine &status, AtkObject *notice) {
    Impl &m = *impl_;
    const bool showing = !status.message.empty();
    const bool news = showing && status.shown != m.notice_shown;
    m.notice_shown = status.shown;
    if (m.notice_showing && (news || !showing))
        atk_object_notify_state_change(notice, ATK_STATE_SHOWING, FALSE);
    if (news) atk_object_notify_state_change(notice, ATK_STATE_SHOWING, TRUE);
    m.notice_showing = showing;
}

void AccessibleTree::set_active(bool on) {
    Impl &m = *impl_;
    if (m.window_active == on) return;
    m.window_active = on;
    auto &states = D(m.frame)->states;
    if (on)
        states.push_back(ATK_STATE_ACTIVE);
    else
        std::erase(states, ATK_STATE_ACTIVE);
    atk_object_notify_state_change(m.frame, ATK_STATE_ACTIVE, on);
    g_signal_emit_by_name(m.frame, on ? "activate" : "deactivate");
    if (on) m.focus.announce_again();
}

void AccessibleTree::announce_active() {
    Impl &m = *impl_;
    if (!m.window_active) return;
    g_signal_emit_by_name(m.frame, "activate");
    m.focus.announce_again();
}

bool AccessibleTree::run_activations(widget::Widget &root, crdt::Document &doc) {
    bool selected = false;
    for (const TextSelection &s : std::exchange(impl_->shared.selections, {}))
        selected = root.select_text(s.identity, static_cast<std::uint32_t>(s.anchor),
                                    static_cast<std::uint32_t>(s.caret)) ||
                   selected;
    if (impl_->shared.activations.empty()) return selected;
    const std::vector<std::string> pending = std::exchange(impl_->shared.activations, {});
    auto map = bound_dispatch::BoundNodeMap::create();
    widget::layout::LayoutTree layout;
    map.rebuild(root, layout, 0);
    bool any = selected;
    for (const std::string &identity : pending)
        any = map.activate(root, identity, widget::Activation::press(), doc) || any;
    return any;
}

} // namespace orvu_ui::atspi
