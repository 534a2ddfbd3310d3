#pragma once
// Accessibility nodes: the description of a window that assistive technology reads, and the
// identities by which the framework activates bound controls.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/orvu_ui/geometry.hpp"

namespace orvu_ui::a11y {

// Role codes of the framework's own widgets (the command palette's dialog, its list and rows).
namespace role {
inline constexpr std::uint8_t kDialog = 0x30;
inline constexpr std::uint8_t kList = 0x31;
inline constexpr std::uint8_t kListItem = 0x32;
inline constexpr std::uint8_t kStatusBar = 0x33;
inline constexpr std::uint8_t kNotification = 0x34;
} // namespace role

// 64-bit FNV-1a over the identity's UTF-8 bytes followed by one 0xFF byte (so that no identity's
// hash equals a plain FNV-1a of some other text).
std::uint64_t identity_node_id(std::string_view identity);

// Where a one-line text was drawn, in window coordinates: the x of every character boundary (one
// more than the characters), and the line's top and bottom.
struct TextLayout {
    std::vector<double> stops;
    double top = 0.0;
    double bottom = 0.0;
    friend bool operator==(const TextLayout&, const TextLayout&) = default;
};

// An edited text as its field shows it: caret and selection anchor in characters, and its layout
// when the field has been drawn with this text.
struct EditView {
    std::string text;
    std::uint32_t caret = 0;
    std::uint32_t anchor = 0;
    std::optional<TextLayout> layout;
    friend bool operator==(const EditView&, const EditView&) = default;
};

struct AccessNode {
    std::uint8_t role = 0;
    std::optional<std::string> label;
    std::optional<std::string> description;
    std::optional<std::string> value;
    std::optional<std::string> identity;
    std::optional<std::uint64_t> id;
    std::optional<Rect> bounds;
    std::optional<std::uint32_t> set_size;
    std::optional<std::uint32_t> position_in_set; // 1-based
    std::optional<std::uint32_t> caret;           // a text's caret, in characters
    // The text readers are given where it is not the value (a field being edited), the selection's
    // fixed end (characters; the caret is the other), and where the text was drawn.
    std::optional<std::string> text;
    std::optional<std::uint32_t> anchor;
    std::optional<TextLayout> layout;
    bool focused = false;
    bool focusable = false;
    bool selected = false;
    bool busy = false;
    std::vector<AccessNode> children;

    AccessNode() = default;
    explicit AccessNode(std::uint8_t role_code) : role(role_code) {}

    AccessNode with_label(std::string text) &&;
    AccessNode with_description(std::string text) &&;
    AccessNode with_value(std::string text) &&;
    AccessNode with_optional_value(std::optional<std::string> text) &&;
    // Sets the identity text and its numeric id.
    AccessNode with_id(std::string identity_text) &&;
    AccessNode with_numeric_id(std::uint64_t numeric) &&;
    AccessNode with_bounds(const Rect& rect) &&;
    AccessNode with_set_position(std::uint32_t size, std::uint32_t position) &&;
    AccessNode with_caret(std::optional<std::uint32_t> chars) &&;
    // The text, caret, selection and layout of an edited field.
    AccessNode with_edit(EditView view) &&;
    AccessNode with_layout(std::optional<TextLayout> where) &&;
    AccessNode with_focused(bool on) &&;
    AccessNode with_focusable(bool on) &&;
    AccessNode with_selected(bool on) &&;
    AccessNode with_busy(bool on) &&;
    AccessNode with_children(std::vector<AccessNode> nodes) &&;

    friend bool operator==(const AccessNode&, const AccessNode&) = default;
};

// The window's status line as assistive technology hears it: the whole line as shown, and the
// message in it. The message is news each time `shown` changes while it is not empty, so that it is
// told once when it appears (and again when it is shown again), not on every frame.
struct StatusLine {
    std::string line;
    std::string message;
    std::uint64_t shown = 0;
    std::optional<Rect> bounds; // where the line is painted, when known

    friend bool operator==(const StatusLine &, const StatusLine &) = default;
};

// Every node of the tree in depth-first pre-order (iterative, so deep trees cannot overflow the stack).
std::vector<const AccessNode*> flatten(const AccessNode& root);
// The first node with the identity, or null.
const AccessNode* find_by_identity(const AccessNode& root, std::string_view identity);

} // namespace orvu_ui::a11y
