/*
 * Keeps the list of collaborators, picks those at a location by exact string match, and draws a
 * faint rounded wash in a peer's colour with a solid bar along its top.
 */
#include "platform/orvu_ui/presence.hpp"

#include <algorithm>

namespace orvu_ui::presence {

PresenceCtx PresenceCtx::with_peers(std::vector<Peer> peers) {
    PresenceCtx ctx;
    ctx.peers_ = std::move(peers);
    return ctx;
}

std::vector<Peer> PresenceCtx::peers_on(std::string_view location) const {
    std::vector<Peer> out;
    // Exact string equality, keeping the peers' order; no match gives an empty list.
    std::copy_if(peers_.begin(), peers_.end(), std::back_inserter(out),
                 [&](const Peer& p) { return p.location == location; });
    return out;
}

void PresenceCtx::draw_peer_mist(Scene& scene, const Theme& theme, const Peer& peer, const Rect& device_rect) const {
    const Rect r = device_rect.normalized();
    scene.fill(RoundedRect{r, theme.radius_1}, peer.color.multiply_alpha(0.16f), Affine::identity());
    // The bar is 2 high but never leaves the rect: with y0 = 10 and y1 = 11 it spans 10 to 11.
    scene.fill(Rect{r.x0, r.y0, r.x1, std::min(r.y1, r.y0 + 2.0)}, peer.color, Affine::identity());
}

} // namespace orvu_ui::presence
