#pragma once
// The fixed colours the program paints with besides the theme's colour roles: the reference
// highlight colours of formulas and the sheet-tab colours. Kept together so that every colour of
// our own is chosen in one place; the theme's roles and radii come from orvu_ui's tokens.

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/orvu_ui/color.hpp"

namespace plenko::grid {

// Colours of the references of one formula, by colour slot.
inline constexpr std::array<std::uint32_t, 7> kReferenceColours{0x549BF5, 0xE25B5B, 0x3FBB53, 0xB16CF0,
                                                                0xE08A2A, 0x1FBDA8, 0xE263B0};

// Colours a sheet tab can carry, by palette index.
inline constexpr std::array<std::uint32_t, 6> kSheetTabColours{0xE25B5B, 0xE08A2A, 0x3FBB53,
                                                               0x549BF5, 0xB16CF0, 0xE263B0};

// Tints laid over cells and bands, as factors of the colour's own alpha.
inline constexpr float kSelectionTint = 0.15f;
inline constexpr float kReferenceTint = 0.12f;
inline constexpr float kHeaderTint = 0.3f;
inline constexpr float kTextSelectionTint = 0.3f;
inline constexpr float kGridLineAlpha = 0.5f;

} // namespace plenko::grid
