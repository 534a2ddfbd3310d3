#pragma once
// Collaborator presence: who is where, and the marks drawn for them.

#include <string>
#include <string_view>
#include <vector>

#include "platform/orvu_ui/scene.hpp"
#include "platform/orvu_ui/tokens.hpp"

namespace orvu_ui::presence {

struct Peer {
    std::string id;
    std::string name;
    std::string location; // what the peer is looking at, in the application's own words
    Rgba color;
};

class PresenceCtx {
  public:
    static PresenceCtx empty() { return PresenceCtx{}; }
    static PresenceCtx with_peers(std::vector<Peer> peers);

    const std::vector<Peer>& peers() const { return peers_; }
    // The peers at `location`, in their order.
    std::vector<Peer> peers_on(std::string_view location) const;
    // A soft wash in the peer's colour over `device_rect` (already in window coordinates) with
    // a bar along its top edge.
    void draw_peer_mist(Scene& scene, const Theme& theme, const Peer& peer, const Rect& device_rect) const;

  private:
    std::vector<Peer> peers_;
};

} // namespace orvu_ui::presence
