// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Design records for the packing tests: a placeholder image per id, the size and copies given.
#include "core/compose/layout.h"

#include <QString>

namespace vantorel {

inline Design design(int id, double w_cm, double h_cm, int copies, int rotation = 0)
{
    Design d;
    d.id = id;
    d.image_path = QString("design%1.png").arg(id);
    d.width_cm = w_cm;
    d.height_cm = h_cm;
    d.copies = copies;
    d.rotation = rotation;
    return d;
}

}  // namespace vantorel
