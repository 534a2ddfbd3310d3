/*
 * Builds accessibility nodes through rvalue builders that set one field each and move the node on.
 * It derives a node's numeric id from its identity text with a hash, and lists a node tree in
 * pre-order. find_by_identity searches that list by identity text.
 */
#include "platform/orvu_ui/a11y.hpp"

namespace orvu_ui::a11y {

std::uint64_t identity_node_id(std::string_view identity) {
    // These are the standard 64-bit FNV offset basis and prime. Each byte is xored in, then
    // multiplied.
    std::uint64_t h = 0xcbf29ce484222325ull;
    auto step = [&](std::uint8_t b) {
        h ^= b;
        h *= 0x100000001b3ull;
    };
    for (char c : identity)
        step(static_cast<std::uint8_t>(c));
    // The final 0xFF is also hashed for an empty identity, so the empty text still gets a
    // non-basis id.
    step(0xFF);
    return h;
}

AccessNode AccessNode::with_label(std::string text) && {
    label = std::move(text);
    return std::move(*this);
}
AccessNode AccessNode::with_description(std::string text) && {
    description = std::move(text);
    return std::move(*this);
}
AccessNode AccessNode::with_value(std::string text) && {
    value = std::move(text);
    return std::move(*this);
}
AccessNode AccessNode::with_optional_value(std::optional<std::string> text) && {
    // Unlike with_value, an empty optional here clears any value already set.
    value = std::move(text);
    return std::move(*this);
}
AccessNode AccessNode::with_id(std::string identity_text) && {
    // Both the numeric id and the identity are set, so the two stay consistent. find_by_identity
    // matches on the identity text.
    id = identity_node_id(identity_text);
    identity = std::move(identity_text);
    return std::move(*this);
}
AccessNode AccessNode::with_numeric_id(std::uint64_t numeric) && {
    // Only the numeric id changes. An identity set earlier is kept, and may no longer hash to this
    // id.
    id = numeric;
    return std::move(*this);
}
AccessNode AccessNode::with_bounds(const Rect& rect) && {
    bounds = rect;
    return std::move(*this);
}
AccessNode AccessNode::with_set_position(std::uint32_t size, std::uint32_t position) && {
    set_size = size;
    position_in_set = position;
    return std::move(*this);
}
AccessNode AccessNode::with_caret(std::optional<std::uint32_t> chars) && {
    // An empty optional clears the caret.
    caret = chars;
    return std::move(*this);
}
AccessNode AccessNode::with_edit(EditView view) && {
    // All four fields are replaced together. A view without a layout clears any layout set
    // earlier.
    text = std::move(view.text);
    caret = view.caret;
    anchor = view.anchor;
    layout = std::move(view.layout);
    return std::move(*this);
}
AccessNode AccessNode::with_layout(std::optional<TextLayout> where) && {
    layout = std::move(where);
    return std::move(*this);
}
AccessNode AccessNode::with_focused(bool on) && {
    focused = on;
    return std::move(*this);
}
AccessNode AccessNode::with_focusable(bool on) && {
    focusable = on;
    return std::move(*this);
}
AccessNode AccessNode::with_selected(bool on) && {
    selected = on;
    return std::move(*this);
}
AccessNode AccessNode::with_busy(bool on) && {
    busy = on;
    return std::move(*this);
}
AccessNode AccessNode::with_children(std::vector<AccessNode> nodes) && {
    children = std::move(nodes);
    return std::move(*this);
}

std::vector<const AccessNode*> flatten(const AccessNode& root) {
    std::vector<const AccessNode*> out;
    // The stack holds pointers into root's tree. The returned pointers are valid only while that
    // tree is neither modified nor destroyed.
    std::vector<const AccessNode*> stack{&root};
    while (!stack.empty()) {
        const AccessNode* n = stack.back();
        stack.pop_back();
        out.push_back(n);
        // Children are pushed in reverse so the first child is emitted first. For example, a root
        // with children X and Y, where X has child Z, gives root, X, Z, Y.
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            stack.push_back(&*it);
    }
    return out;
}

const AccessNode* find_by_identity(const AccessNode& root, std::string_view identity) {
    // The whole tree is listed before the search, so the cost does not depend on where the match
    // is. Nodes without an identity are skipped, and the first match in pre-order is returned.
    for (const AccessNode* n : flatten(root))
        if (n->identity && *n->identity == identity)
            return n;
    return nullptr;
}

} // namespace orvu_ui::a11y
