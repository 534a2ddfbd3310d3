/*
 * Checks theme tokens, shell chrome, surfaces and presence through their visible results. For both
 * the light and dark themes, text on the accent and on an accent-tinted chip must reach a contrast
 * ratio of at least 3, and the default Theme's sizes are pinned. Shell drawing is checked by the
 * commands it leaves in a Scene, and presence by which peers a location yields and in what order.
 */
#include <gtest/gtest.h>

#include "platform/orvu_ui/chrome_shell.hpp"
#include "platform/orvu_ui/presence.hpp"
#include "platform/orvu_ui/surface.hpp"
#include "platform/orvu_ui/tokens.hpp"

using namespace orvu_ui;
using tokens::colors::Colors;

TEST(Tokens, ColourHelpersKeepTextReadable) {
    for (const Theme& theme : {Theme::light(), Theme::dark()}) {
        const Colors& c = theme.colors;
        const Rgba ink = Colors::on_accent(c, 3.0f);
        EXPECT_GE(contrast_ratio(ink, c.accent), 3.0);
        const Rgba chip = Colors::accent_chip_on(c, c.surface, 3.0f);
        EXPECT_GE(contrast_ratio(c.text, chip), 3.0);
        EXPECT_NE(chip, c.surface); // it is tinted
        EXPECT_FLOAT_EQ(chip.a, 1.0f);
        EXPECT_NE(surface::edge_on(c.surface), c.surface);
    }
    const Theme t;
    EXPECT_FLOAT_EQ(t.type_size_2, 12.0f);
    EXPECT_FLOAT_EQ(t.spacing_5, 24.0f);
    EXPECT_FLOAT_EQ(t.text_scale, 1.0f);
}

TEST(ChromeShell, SelectionTierIsClearForPlainRows) {
    const Theme t;
    // With both flags false the tier has no fill and no edge; the second flag alone adds a fill,
    // and both together add an edge as well.
    EXPECT_LE(chrome::shell::selection_tier(t, false, false).fill.a, 0.0f);
    EXPECT_FALSE(chrome::shell::selection_tier(t, false, false).edge.has_value());
    EXPECT_GT(chrome::shell::selection_tier(t, false, true).fill.a, 0.0f);
    const auto sel = chrome::shell::selection_tier(t, true, true);
    EXPECT_GT(sel.fill.a, 0.0f);
    EXPECT_TRUE(sel.edge.has_value());
}

TEST(ChromeShell, DrawsIntoTheScene) {
    const Theme t;
    Scene s;
    surface::card(s, Affine::identity(), Rect{0, 0, 40, 20}, t.colors.surface, 4);
    chrome::shell::panel_shadow(s, Affine::identity(), Rect{0, 0, 40, 20}, t, 8, 1.0);
    chrome::shell::fill_scrim(s, Affine::identity(), Rect{0, 0, 100, 100}, t, 0.45);
    const auto& scrim = std::get<scene_cmd::Fill>(s.commands().back());
    EXPECT_FLOAT_EQ(scrim.color.a, 0.45f);
    // Three calls leave at least five commands, so at least one of them records more than one.
    EXPECT_GE(s.commands().size(), 5u);
}

TEST(Presence, PeersByLocationInOrder) {
    using presence::Peer;
    const auto ctx = presence::PresenceCtx::with_peers({Peer{"1", "Ann", "Budget", Rgba::from_hex(0xFF0000)},
                                                        Peer{"2", "Bo", "Sheet2", Rgba::from_hex(0x00FF00)},
                                                        Peer{"3", "Cy", "Budget", Rgba::from_hex(0x0000FF)}});
    // Only peers on "Budget" are returned, in the order they were given: Ann before Cy, with Bo
    // left out.
    const auto on = ctx.peers_on("Budget");
    ASSERT_EQ(on.size(), 2u);
    EXPECT_EQ(on[0].name, "Ann");
    EXPECT_EQ(on[1].name, "Cy");
    EXPECT_TRUE(presence::PresenceCtx::empty().peers_on("Budget").empty());
    Scene s;
    ctx.draw_peer_mist(s, Theme{}, on[0], Rect{0, 0, 50, 20});
    EXPECT_FALSE(s.is_empty());
}
