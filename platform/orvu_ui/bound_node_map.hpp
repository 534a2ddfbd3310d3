#pragma once
// The bound nodes of a widget: the identities its accessibility tree publishes, by which the
// framework activates controls (as a click would).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/orvu_ui/widget.hpp"

namespace orvu_ui::bound_dispatch {

struct BoundNode {
    std::uint64_t id = 0;
    std::optional<Rect> bounds;
    std::uint8_t role = 0;
};

class BoundNodeMap {
  public:
    static BoundNodeMap create() { return {}; }

    // Reads the identities from the widget's accessibility tree (layout first, so bounds are current).
    void rebuild(const widget::Widget& root, const widget::layout::LayoutTree& tree, widget::layout::NodeId node);
    std::size_t size() const { return by_identity_.size(); }
    const BoundNode* find(std::string_view identity) const;
    // The identity with this numeric id.
    std::optional<std::string> identity_of(std::uint64_t id) const;
    // Activates a known identity through the widget; false for unknown ones or when the widget
    // did not handle it.
    bool activate(widget::Widget& root, std::string_view identity, const widget::Activation& activation,
                  crdt::Document& doc) const;

  private:
    std::map<std::string, BoundNode, std::less<>> by_identity_;
    std::map<std::uint64_t, std::string> by_id_;
};

} // namespace orvu_ui::bound_dispatch
