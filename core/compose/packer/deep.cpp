// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/compose/packer/deep.h"

#include "core/base/worker_pool.h"
#include "core/compose/packer/bin.h"
#include "core/compose/packer/random.h"
#include "core/compose/packer/skyline.h"

#include <algorithm>
#include <functional>
#include <numeric>

namespace vantorel::packing {

namespace {

bool cancelled(const DeepEffort& deep)
{
    return deep.cancel && deep.cancel->load(std::memory_order_relaxed);
}

// The types' indices ordered by a measure, each type's key shaken by up to `shake` of itself, so
// that types of similar size change places.
std::vector<int> shaken_order(const std::vector<Type>& types, Order order, double shake, Random& rng)
{
    std::vector<double> key(types.size());
    for (std::size_t t = 0; t < types.size(); ++t) {
        const Type& ty = types[t];
        double k = 0;
        switch (order) {
        case Order::Area: k = double(ty.area()); break;
        case Order::LongSide: k = std::max(ty.w, ty.h); break;
        case Order::ShortSide: k = std::min(ty.w, ty.h); break;
        case Order::Perimeter: k = double(ty.w) + ty.h; break;
        case Order::Width: k = ty.w; break;
        case Order::Height: k = ty.h; break;
        }
        key[t] = k * (1.0 + shake * (2.0 * rng.unit() - 1.0));
    }
    std::vector<int> idx(types.size());
    std::iota(idx.begin(), idx.end(), 0);
    std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return key[std::size_t(a)] > key[std::size_t(b)]; });
    return idx;
}

// One search of the bins' neighbourhoods from `start`, with its own seed and budget.
Solution search_bins(const Job& job, Solution s, const std::vector<BinPlan>& plans,
                     std::uint64_t seed, const DeepEffort& deep)
{
    Random rng(seed);
    Effort effort;
    effort.budget = deep.steps_per_search;
    const std::vector<std::vector<Rect>> no_patterns(job.types.size());
    std::vector<BinPlan> unseeded;
    for (const BinPlan& p : plans)
        if (p.seed_type < 0)
            unseeded.push_back(p);
    static constexpr Rule rules[] = {Rule::ShortSide, Rule::TopLeft, Rule::Contact, Rule::Area};
    while (s.bins.size() > 1 && !effort.exhausted() && !effort.stalled() && !cancelled(deep)) {
        const std::size_t m = s.bins.size();
        // The emptiest bin, now and then one of the three emptiest, with one to three others.
        std::size_t target = m - 1;
        if (rng.below(4) == 0)
            target = m - 1 - rng.below(std::min<std::size_t>(3, m));
        const std::size_t partners = 1 + rng.below(std::min<std::size_t>(3, m - 1));
        std::vector<std::size_t> chosen{target};
        while (chosen.size() < partners + 1) {
            const std::size_t b = rng.below(m);
            if (std::find(chosen.begin(), chosen.end(), b) == chosen.end())
                chosen.push_back(b);
        }
        std::vector<int> counts(job.types.size(), 0);
        std::int64_t items = 0, old_least = INT64_MAX;
        for (std::size_t b : chosen) {
            for (const Slot& slot : s.bins[b])
                ++counts[std::size_t(slot.type)];
            items += std::int64_t(s.bins[b].size());
            old_least = std::min(old_least, s.areas[b]);
        }
        // A few of the quick plans, and a few walks in shaken orders.
        std::vector<BinPlan> some;
        for (int k = 0; k < 4 && !unseeded.empty(); ++k)
            some.push_back(unseeded[rng.below(unseeded.size())]);
        for (int k = 0; k < 3; ++k) {
            const Order order = ORDERS[rng.below(std::size(ORDERS))];
            some.push_back({false, rules[rng.below(std::size(rules))],
                            shaken_order(job.types, order, 0.3, rng), {}});
        }
        Job part = job;
        part.max_bins = int(chosen.size());
        const Solution packed = bin_by_bin(part, some, no_patterns, counts, effort);
        if (packed.placed < items)
            continue;
        const std::int64_t new_least = packed.bins.size() < chosen.size()
                                           ? -1
                                           : *std::min_element(packed.areas.begin(), packed.areas.end());
        if (new_least >= old_least)
            continue;
        std::sort(chosen.begin(), chosen.end());
        Solution next;
        next.placed = s.placed;
        for (std::size_t b = 0; b < m; ++b) {
            if (std::binary_search(chosen.begin(), chosen.end(), b))
                continue;
            next.bins.push_back(std::move(s.bins[b]));
            next.areas.push_back(s.areas[b]);
        }
        for (std::size_t b = 0; b < packed.bins.size(); ++b) {
            next.bins.push_back(packed.bins[b]);
            next.areas.push_back(packed.areas[b]);
        }
        sort_bins(next);
        s = std::move(next);
        effort.progressed();
    }
    return s;
}

// Every copy, in the given order, into one bin of bin_w by `limit` by one rule; empty when one
// does not fit. `extent` gets the lowest bottom edge, `settle` the sum of all bottom edges (of
// two packings as long, the one whose copies sit higher has more room for the next change).
std::vector<Slot> fill_strip(const Job& job, const std::vector<int>& items, int limit, Rule rule,
                             Effort& effort, int& extent, std::int64_t& settle)
{
    Bin bin(job.bin_w, limit);
    std::vector<Slot> slots;
    extent = 0;
    settle = 0;
    for (int t : items) {
        const Type& type = job.types[std::size_t(t)];
        const Fit f = bin.find(type.w, type.h, job.may_turn, rule, effort);
        if (!f.ok)
            return {};
        bin.place(f.r, effort);
        slots.push_back({t, f.r});
        extent = std::max(extent, f.r.bottom());
        settle += f.r.bottom();
    }
    return slots;
}

// One search for a short strip by restarts: greedy fills in many orders by several rules, each
// success lowering the length to beat.
std::vector<Slot> restart_strip(const Job& job, const std::vector<int>& counts, int length,
                                int floor, std::uint64_t seed, const DeepEffort& deep,
                                const std::function<bool()>& stopped, int& found)
{
    Random rng(seed);
    Effort effort;
    effort.budget = deep.steps_per_search;
    std::vector<Slot> best;
    found = length;
    static constexpr Rule rules[] = {Rule::TopLeft, Rule::Contact, Rule::ShortSide, Rule::Area};
    int attempt = 0;
    while (found - 1 >= floor && !effort.exhausted() && !effort.stalled() && !stopped()) {
        // The first search walks the plain orders first; the others start shaken.
        const bool plain = seed == 0 && attempt < int(std::size(ORDERS) * std::size(rules));
        const Order order = plain ? ORDERS[std::size_t(attempt) / std::size(rules)]
                                  : ORDERS[rng.below(std::size(ORDERS))];
        const Rule rule = plain ? rules[std::size_t(attempt) % std::size(rules)]
                                : rules[rng.below(std::size(rules))];
        ++attempt;
        ++effort.spent;   // every attempt costs, so the search ends even when no fill spends
        std::vector<int> items;
        for (int t : shaken_order(job.types, order, plain ? 0.0 : 0.25, rng))
            for (int k = 0; k < counts[std::size_t(t)]; ++k)
                items.push_back(t);
        int extent = 0;
        std::int64_t settle = 0;
        std::vector<Slot> slots = fill_strip(job, items, found - 1, rule, effort, extent, settle);
        if (!slots.empty()) {
            found = extent;
            best = std::move(slots);
            effort.progressed();
        }
    }
    return best;
}

// One search for a short strip: a walk over the order in which the copies are placed greedily
// (by one rule per search), changing two places at a time and keeping every change that leaves
// the strip no longer.
std::vector<Slot> search_strip(const Job& job, const std::vector<int>& counts, int length,
                               int floor, std::uint64_t seed, const DeepEffort& deep,
                                const std::function<bool()>& stopped, int& found)
{
    Random rng(seed);
    Effort effort;
    effort.budget = deep.steps_per_search;
    static constexpr Rule rules[] = {Rule::TopLeft, Rule::Contact, Rule::TopLeft, Rule::ShortSide};
    const Rule rule = rules[seed % std::size(rules)];
    std::vector<int> order;
    for (int t : shaken_order(job.types, ORDERS[seed / std::size(rules) % std::size(ORDERS)],
                              seed < std::size(rules) * std::size(ORDERS) ? 0.0 : 0.25, rng))
        for (int k = 0; k < counts[std::size_t(t)]; ++k)
            order.push_back(t);
    std::vector<Slot> best;
    found = length;
    int extent = 0;
    std::int64_t settle = 0;
    std::vector<Slot> current = fill_strip(job, order, job.bin_h, rule, effort, extent, settle);
    if (current.empty())
        return best;
    if (extent < found) {
        found = extent;
        best = current;
    }
    const std::size_t n = order.size();
    while (found > floor && n > 1 && !effort.exhausted() && !effort.stalled() && !stopped()) {
        std::vector<int> next = order;
        const std::size_t i = rng.below(n), j = rng.below(n);
        if (next[i] == next[j]) {
            // Costs a step like any other try: a strip whose copies are all of one design has
            // no other kind of pair, and the walk would never end.
            ++effort.spent;
            continue;
        }
        if (rng.below(2) == 0) {
            std::swap(next[i], next[j]);
        } else {
            // One copy moved elsewhere, the ones between shifting by one.
            const int moved = next[i];
            next.erase(next.begin() + std::ptrdiff_t(i));
            next.insert(next.begin() + std::ptrdiff_t(j), moved);
        }
        int e = 0;
        std::int64_t st = 0;
        std::vector<Slot> tried = fill_strip(job, next, extent, rule, effort, e, st);
        if (tried.empty() || e > extent || (e == extent && st > settle))
            continue;
        // An equal strip is a step sideways, kept but no progress.
        if (e < extent || st < settle)
            effort.progressed();
        order = std::move(next);
        extent = e;
        settle = st;
        if (extent < found) {
            found = extent;
            best = std::move(tried);
        }
    }
    return best;
}

}  // namespace

Solution deep_bins(const Job& job, const Solution& start, const std::vector<BinPlan>& plans,
                   const DeepEffort& deep)
{
    if (!start.valid || start.bins.size() < 2 || deep.searches <= 0)
        return start;
    // At the bound nothing can be saved: the placed copies' area over a bin's, and the copies
    // longer than half the bin both ways, whichever way round (no two of them share a bin).
    std::int64_t area = 0, halves = 0;
    for (const std::vector<Slot>& bin : start.bins)
        for (const Slot& slot : bin) {
            area += std::int64_t(slot.r.w) * slot.r.h;
            const int a = slot.r.w, b = slot.r.h;
            halves += 2 * a > job.bin_w && 2 * b > job.bin_h
                      && (!job.may_turn || (2 * b > job.bin_w && 2 * a > job.bin_h));
        }
    const std::int64_t bin_area = std::int64_t(job.bin_w) * job.bin_h;
    if (std::int64_t(start.bins.size()) <= std::max((area + bin_area - 1) / bin_area, halves))
        return start;
    std::vector<Solution> found(std::size_t(deep.searches));
    run_tasks(found.size(), [&](std::size_t i) {
        found[i] = search_bins(job, start, plans, std::uint64_t(i), deep);
    }, deep.threads);
    Solution best = start;
    for (Solution& s : found)
        if (s.placed == best.placed && s.bins.size() < best.bins.size())
            best = std::move(s);
    return best;
}

std::vector<Slot> deep_strip(const Job& job, const std::vector<int>& counts, int length, int floor,
                             const DeepEffort& deep)
{
    if (deep.searches <= 0 || length <= floor)
        return {};
    // As many skyline walks as searches in the free rectangles: the walks reach the perfect
    // packings, the others the strips whose best layout leaves gaps the outline cannot see.
    const std::size_t searches = std::size_t(deep.searches);
    const std::size_t tasks = 2 * searches;
    std::vector<std::vector<Slot>> slots(tasks);
    std::vector<int> lengths(tasks, length);
    // The lowest search to reach the floor wins whatever the later ones find (ties go to the
    // lower), so those stop at once; the earlier ones run on, and the winner is the same
    // however the searches are spread over the cores.
    std::atomic<std::size_t> first_at_floor{tasks};
    run_tasks(tasks, [&](std::size_t i) {
        const auto stopped = [&] {
            return cancelled(deep) || first_at_floor.load(std::memory_order_relaxed) < i;
        };
        if (i < searches) {
            const std::uint64_t seed = i;
            Random rng(seed + 0x5EED);
            std::vector<Copy> start;
            for (int t : shaken_order(job.types, ORDERS[seed % std::size(ORDERS)],
                                      seed < std::size(ORDERS) ? 0.0 : 0.25, rng))
                for (int k = 0; k < counts[std::size_t(t)]; ++k)
                    start.push_back({t, false});
            slots[i] = skyline_strip(job, std::move(start), length, floor, seed,
                                     deep.steps_per_search, stopped, lengths[i]);
        } else {
            // Half the others restart, half walk: restarts find the small optima at once, walks
            // get closer on strips of hundreds of copies.
            const std::size_t k = i - searches;
            slots[i] = k % 2 == 0
                           ? restart_strip(job, counts, length, floor, std::uint64_t(k / 2), deep,
                                           stopped, lengths[i])
                           : search_strip(job, counts, length, floor, std::uint64_t(k / 2), deep,
                                          stopped, lengths[i]);
        }
        if (!slots[i].empty() && lengths[i] <= floor) {
            std::size_t seen = first_at_floor.load();
            while (i < seen && !first_at_floor.compare_exchange_weak(seen, i)) {
            }
        }
    }, deep.threads);
    std::size_t best = tasks;
    for (std::size_t i = 0; i < tasks; ++i)
        if (!slots[i].empty() && (best == tasks || lengths[i] < lengths[best]))
            best = i;
    return best == tasks ? std::vector<Slot>{} : std::move(slots[best]);
}

}  // namespace vantorel::packing
