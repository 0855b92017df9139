// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// How well an arrangement of a multi-design job uses its paper, in figures an operator (or the
// shop's order system) can judge: the sheets used, how few sheets the same copies could possibly
// need, the share of the usable paper the copies cover, and every copy that is on no sheet.
//
// The bound and the share are over the copies that were placed, so the bound never exceeds the
// sheets used and the share never exceeds 100 %; copies left out are listed on their own.
#include "core/compose/layout.h"

#include <vector>

namespace vantorel {

struct PackingReport
{
    int sheets = 0;
    // Total area of the placed copies with their spacing over the usable area of one sheet,
    // rounded up: no arrangement of those copies needs fewer sheets.
    int area_bound = 0;
    // At least area_bound, at most sheets: also counts copies no two of which can share a sheet
    // (each needs a sheet of its own, whatever their area).
    int lower_bound = 0;
    // Placed copies' area without spacing over sheets x usable area, in per cent, one decimal;
    // 0 without sheets.
    double used_percent = 0.0;
    std::vector<UnplacedCopies> unplaced;   // per design id in list order; empty when all fit
};

// The report of `pages`, the arrangement auto_arrange made of `items` on this sheet with these
// margins and spacing.
PackingReport packing_report(const std::vector<Design>& items, const std::vector<Page>& pages,
                             double sheet_width_cm, double sheet_height_cm,
                             double margin_cm = LAYOUT_MARGIN_CM,
                             double spacing_cm = LAYOUT_SPACING_CM);

// The share of the usable roll the copies cover, for an arrangement on a roll roll_width_cm wide
// cut into pages of page_lengths_cm (one per page): the copies' area without spacing over each
// page's area inside its margins, in per cent, one decimal (halves away from zero); 0 without
// pages. Pages of a roll have their own lengths, so the sheets' figure (one usable area times
// the sheets) does not apply.
double roll_used_percent(const std::vector<Page>& pages, const std::vector<double>& page_lengths_cm,
                         double roll_width_cm, double margin_cm = LAYOUT_MARGIN_CM);

}  // namespace vantorel
