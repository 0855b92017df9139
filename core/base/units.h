// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The physical units every canvas is made in: the print resolution and the one rule that turns
// centimetres into pixels, and the rounding the geometry relies on.
#include <cstdint>

namespace vantorel {

constexpr int DPI = 300;

// Pixels for a length: divide by 2.54, multiply by the resolution, truncate toward zero, in that
// order (21.0 cm at 300 DPI is 2480 px, 29.7 cm is 3507 px, 2.54 cm exactly 300 px).
int cm_to_px(double length_cm, int dpi = DPI);

// Rounds halves to the nearest even whole number (2.5 -> 2, 3.5 -> 4), like the zone and packer
// geometry needs; std::round would round halves away from zero.
std::int64_t round_half_even(double v);

}  // namespace vantorel
