// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/compose/packing_report.h"

#include "core/base/units.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

namespace vantorel {

namespace {

// One copy's rectangle with its spacing, in grid units, as the packer saw it.
struct Rect
{
    int w, h;
};

bool fits(Rect r, Rect bin) { return r.w <= bin.w && r.h <= bin.h; }

// Two rectangles that lie apart inside a bin are always divided by a straight vertical or
// horizontal line, so they share a bin exactly when, each in some turn that fits, they stand side
// by side or one above the other.
bool can_share_a_sheet(Rect a, Rect b, Rect bin)
{
    for (const Rect ra : {a, Rect{a.h, a.w}}) {
        if (!fits(ra, bin))
            continue;
        for (const Rect rb : {b, Rect{b.h, b.w}}) {
            if (!fits(rb, bin))
                continue;
            if (ra.w + rb.w <= bin.w || ra.h + rb.h <= bin.h)
                return true;
        }
    }
    return false;
}

}  // namespace

PackingReport packing_report(const std::vector<Design>& items, const std::vector<Page>& pages,
                             double sheet_width_cm, double sheet_height_cm, double margin_cm,
                             double spacing_cm)
{
    PackingReport report;
    report.sheets = int(pages.size());
    report.unplaced = unplaced_copies(items, pages);
    const Rect bin{cm_to_units(sheet_width_cm - 2 * margin_cm),
                   cm_to_units(sheet_height_cm - 2 * margin_cm)};
    if (pages.empty() || bin.w <= 0 || bin.h <= 0)
        return report;

    // Areas in square grid units (64 bits: 200 A3 sheets are about 2e10 of them).
    const std::int64_t sheet_area = std::int64_t(bin.w) * bin.h;
    std::int64_t with_spacing = 0;
    double copies_cm2 = 0.0;
    std::map<int, int> on_sheets;
    for (const Page& page : pages) {
        for (const Placement& p : page) {
            with_spacing += std::int64_t(cm_to_units(p.width_cm + spacing_cm))
                            * cm_to_units(p.height_cm + spacing_cm);
            copies_cm2 += p.width_cm * p.height_cm;
            ++on_sheets[p.id];
        }
    }
    report.area_bound = int((with_spacing + sheet_area - 1) / sheet_area);
    const double usable_cm2 = double(sheet_area) / (double(SCALE) * SCALE);
    report.used_percent =
        double(round_half_even(copies_cm2 / (report.sheets * usable_cm2) * 100.0 * 10.0)) / 10.0;

    // Copies that pairwise cannot share a sheet each need their own. All placed copies of a design
    // too large to sit twice on a sheet count; of any other design at most one. Designs are taken
    // greedily, most copies first, while each still conflicts with all taken so far: a set of
    // conflicting copies of any size proves the bound, the largest found makes it tighter.
    struct Candidate
    {
        Rect rect;
        int weight;
    };
    std::vector<Candidate> candidates;
    for (const Design& d : items) {
        int& left = on_sheets[d.id];
        const int here = std::min(left, std::max(0, d.copies));
        left -= here;
        if (here == 0)
            continue;
        const Rect r{cm_to_units(d.width_cm + spacing_cm), cm_to_units(d.height_cm + spacing_cm)};
        candidates.push_back({r, can_share_a_sheet(r, r, bin) ? 1 : here});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.weight > b.weight; });
    std::vector<Rect> taken;
    int apart = 0;
    for (const Candidate& c : candidates) {
        const bool conflicts_with_all = std::none_of(taken.begin(), taken.end(), [&](Rect t) {
            return can_share_a_sheet(t, c.rect, bin);
        });
        if (conflicts_with_all) {
            taken.push_back(c.rect);
            apart += c.weight;
        }
    }
    report.lower_bound = std::max(report.area_bound, apart);
    return report;
}

double roll_used_percent(const std::vector<Page>& pages, const std::vector<double>& page_lengths_cm,
                         double roll_width_cm, double margin_cm)
{
    double copies_cm2 = 0.0, usable_cm2 = 0.0;
    for (std::size_t k = 0; k < pages.size() && k < page_lengths_cm.size(); ++k) {
        usable_cm2 += (roll_width_cm - 2 * margin_cm) * (page_lengths_cm[k] - 2 * margin_cm);
        for (const Placement& p : pages[k])
            copies_cm2 += p.width_cm * p.height_cm;
    }
    return usable_cm2 > 0 ? std::round(1000.0 * copies_cm2 / usable_cm2) / 10 : 0.0;
}

}  // namespace vantorel
