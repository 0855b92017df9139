// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/base/units.h"

#include <cmath>

namespace vantorel {

int cm_to_px(double length_cm, int dpi)
{
    return static_cast<int>(length_cm / 2.54 * dpi);
}

std::int64_t round_half_even(double v)
{
    return std::llrint(v);   // the default rounding mode rounds halves to even
}

}  // namespace vantorel
