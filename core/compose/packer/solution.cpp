// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/compose/packer/solution.h"

#include <cstdint>
#include <algorithm>
#include <functional>
#include <numeric>

namespace vantorel::packing {

// Fullest bins first; a stable order so equal bins keep the order they were filled in.
void sort_bins(Solution& s)
{
    // Sorting positions rather than bins keeps the parallel lists `bins` and `areas` matched, and
    // empty_last_bins relies on the result: it takes the last bin as the emptiest.
    std::vector<std::size_t> idx(s.bins.size());
    std::iota(idx.begin(), idx.end(), 0);
    std::stable_sort(idx.begin(), idx.end(),
                     [&](std::size_t a, std::size_t b) { return s.areas[a] > s.areas[b]; });
    Solution sorted;
    for (std::size_t i : idx) {
        sorted.bins.push_back(std::move(s.bins[i]));
        sorted.areas.push_back(s.areas[i]);
    }
    sorted.placed = s.placed;
    // The strategies finish by calling this, so it is here that their results become valid for
    // better(), even with no bins.
    sorted.valid = true;
    s = std::move(sorted);
}

// Most rectangles placed, then fewest bins, then fuller bins first.
bool better(const Solution& a, const Solution& b)
{
    // Two invalid solutions give false, so neither beats the other.
    if (!b.valid)
        return a.valid;
    if (!a.valid)
        return false;
    if (a.placed != b.placed)
        return a.placed > b.placed;
    if (a.bins.size() != b.bins.size())
        return a.bins.size() < b.bins.size();
    // Needs both lists sorted by sort_bins: the first differing bin decides, so areas 90, 30 beat
    // 80, 40. Equal lists give false.
    return std::lexicographical_compare(a.areas.begin(), a.areas.end(), b.areas.begin(),
                                        b.areas.end(), std::greater<std::int64_t>());
}

std::vector<int> type_order(const std::vector<Type>& types, Order order)
{
    auto key = [order](const Type& t) -> std::int64_t {
        switch (order) {
        case Order::Area: return t.area();
        case Order::LongSide: return std::max(t.w, t.h);
        case Order::ShortSide: return std::min(t.w, t.h);
        // Widened before adding, so two large sides cannot overflow int.
        case Order::Perimeter: return std::int64_t(t.w) + t.h;
        case Order::Width: return t.w;
        case Order::Height: return t.h;
        }
        return 0;
    };
    std::vector<int> idx(types.size());
    std::iota(idx.begin(), idx.end(), 0);
    // Under Area, 60x10 and 30x20 tie at 600 and the longer side puts 60x10 first; 20x30 and 30x20
    // tie throughout and keep their order in `types`.
    std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) {
        const Type& ta = types[std::size_t(a)];
        const Type& tb = types[std::size_t(b)];
        if (key(ta) != key(tb))
            return key(ta) > key(tb);
        if (std::max(ta.w, ta.h) != std::max(tb.w, tb.h))
            return std::max(ta.w, ta.h) > std::max(tb.w, tb.h);
        return std::min(ta.w, ta.h) > std::min(tb.w, tb.h);
    });
    return idx;
}

}  // namespace vantorel::packing
