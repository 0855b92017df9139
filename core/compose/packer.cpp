// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/compose/packer.h"

#include "core/compose/packer/bin.h"
#include "core/compose/packer/cover.h"
#include "core/compose/packer/deep.h"
#include "core/compose/packer/guillotine.h"
#include "core/compose/packer/solution.h"
#include "core/compose/packer/strategies.h"

#include <cstdint>
#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

namespace vantorel {

// How the packer works
//
// Each bin keeps the list of its maximal free rectangles (every largest empty rectangle, possibly
// overlapping one another). Placing a rectangle cuts every free rectangle it touches into up to
// four pieces and drops pieces that lie inside another free rectangle. A rectangle fits a bin
// exactly when it fits one of those free rectangles, and since free space only shrinks, a size a
// bin once refused it refuses for good: the strategies below lean on that to skip work.
//
// Shop jobs are many copies of a few sizes, so rectangles are grouped into types (one per size,
// either way round) and the strategies work on counts per type. Two families of strategies run:
//
//   first fit   the rectangles in one order, each into the first bin that takes it (opening a new
//               bin when none does), placed inside the bin by one rule;
//   bin by bin  bins are filled one at a time: several single-bin packings of everything still
//               to place are tried and the one that fills the bin most is kept. They walk the
//               types in one order by one rule, or take the best (type, place) at every step, or
//               keep every type one way round, or start from one type's best guillotine block
//               pattern and fill its gaps with the rest. A bin filled from plenty of every type
//               repeats as std::int64_t as the counts stay plentiful, so std::int64_t runs of identical sheets
//               cost one computation.
//
// For jobs of a few sizes a third strategy mixes whole-sheet patterns: the bins the first two
// found, and the most valuable guillotine patterns at the prices of a linear programme that
// chooses how many sheets of each pattern to use (see packer/cover.h).
//
// The arrangement with the fewest bins wins (after the most rectangles placed, when the bins run
// out); among equals the one whose bins are fuller first, i.e. whose last sheets are emptiest.
// Finally the packer tries to empty the last bins into the gaps of the others.
//
// Where each part lives: packer/bin.h the free space of one bin and the placement rules;
// packer/solution.h the job's types and how arrangements compare; packer/guillotine.h the
// guillotine patterns; packer/cover.h the pattern pool and the linear programme;
// packer/strategies.h the strategies themselves. This file runs them and reports the best.

namespace {

using namespace packing;

// Types whose block patterns start a bin-by-bin plan: the largest by area.
constexpr std::size_t MAX_SEEDED_TYPES = 8;

// Most kinds of sizes for which patterns are mixed: shop jobs have a handful; a job of dozens of
// sizes has too few copies of each for a mix of whole sheets to pay.
constexpr std::size_t MAX_MIXED_TYPES = 12;
// Pricing rounds at most, the largest grid one round may search (in work steps), and the
// fixed-point scale of the prices (a whole sheet is worth PRICE_SCALE).
constexpr int MAX_PRICING_ROUNDS = 100;
constexpr std::int64_t MAX_PRICING_COST = 1'000'000;
constexpr std::int64_t PRICE_SCALE = 1'000'000;

}  // namespace

void RectPacker::add_rect(int width, int height, int id)
{
    if (packed_)
        throw std::logic_error("RectPacker: rectangles added after packing");
    rects_.push_back({width, height, id});
}

void RectPacker::add_bins(int width, int height, int count)
{
    if (packed_)
        throw std::logic_error("RectPacker: bins added after packing");
    if (bin_count_ > 0 && (width != bin_w_ || height != bin_h_))
        throw std::logic_error("RectPacker: all bins must have one size");
    bin_w_ = width;
    bin_h_ = height;
    bin_count_ += std::max(0, count);
}

PackResult RectPacker::pack()
{
    using namespace packing;
    if (packed_)
        throw std::logic_error("RectPacker: pack() runs once");
    packed_ = true;

    Job job;
    job.bin_w = bin_w_;
    job.bin_h = bin_h_;
    job.max_bins = bin_count_;
    job.may_turn = allow_rotation_;

    // Group the rectangles into types; members keeps each type's rectangles in added order.
    std::vector<int> type_of(rects_.size(), -1);
    std::vector<std::vector<int>> members;
    std::vector<std::pair<std::pair<int, int>, int>> keys;   // sorted (size key, type)
    for (std::size_t i = 0; i < rects_.size(); ++i) {
        const Input& r = rects_[i];
        const std::pair<int, int> key = allow_rotation_
                                            ? std::make_pair(std::min(r.w, r.h), std::max(r.w, r.h))
                                            : std::make_pair(r.w, r.h);
        auto it = std::lower_bound(keys.begin(), keys.end(), std::make_pair(key, INT_MIN));
        int t;
        if (it != keys.end() && it->first == key) {
            t = it->second;
        } else {
            t = int(job.types.size());
            Type type{r.w, r.h};
            const bool straight = r.w > 0 && r.h > 0 && r.w <= bin_w_ && r.h <= bin_h_;
            const bool turned = allow_rotation_ && r.w > 0 && r.h > 0 && r.h <= bin_w_ && r.w <= bin_h_;
            type.fits = job.max_bins > 0 && (straight || turned);
            job.types.push_back(type);
            members.emplace_back();
            keys.insert(it, {key, t});
        }
        ++job.types[std::size_t(t)].count;
        members[std::size_t(t)].push_back(int(i));
        type_of[i] = t;
    }

    Effort effort;
    effort.budget = work_budget_;
    Solution best;
    const bool mixing = job.types.size() <= MAX_MIXED_TYPES;
    PatternPool pool(job.types.size());
    auto offer = [&](Solution s) {
        if (mixing)
            for (const std::vector<Slot>& bin : s.bins)
                pool.add(bin);
        if (better(s, best))
            best = std::move(s);
    };

    std::vector<std::vector<int>> orders;
    for (Order o : ORDERS)
        orders.push_back(type_order(job.types, o));

    if (!job.types.empty() && job.max_bins > 0) {
        // First fit: cheap, and often already as good as it gets.
        for (Rule rule : RULES)
            for (const std::vector<int>& order : orders)
                if (!best.valid || !effort.exhausted())
                    offer(first_fit(job, order, rule, effort));

        // Bin by bin over every rule and order, plus the global best fit of each rule.
        std::vector<BinPlan> plans;
        for (Rule rule : RULES)
            for (const std::vector<int>& order : orders)
                plans.push_back({false, rule, order, {}});
        for (Rule rule : RULES)
            plans.push_back({true, rule, {}, {}});
        // Every type one way round: all upright, all turned, or each the way an empty sheet
        // holds more of it.
        std::vector<std::vector<Turn>> turns;
        if (job.may_turn) {
            std::vector<Turn> upright, turned, fuller;
            for (const Type& t : job.types) {
                const std::int64_t straight =
                    std::int64_t(job.bin_w / std::max(1, t.w)) * (job.bin_h / std::max(1, t.h));
                const std::int64_t across =
                    std::int64_t(job.bin_w / std::max(1, t.h)) * (job.bin_h / std::max(1, t.w));
                upright.push_back(t.w <= job.bin_w && t.h <= job.bin_h ? UPRIGHT : FREE);
                turned.push_back(t.h <= job.bin_w && t.w <= job.bin_h ? TURNED : FREE);
                fuller.push_back(straight > across ? UPRIGHT : across > straight ? TURNED : FREE);
            }
            turns = {upright, turned, fuller};
        }
        for (const std::vector<Turn>& turn : turns)
            for (Rule rule : {Rule::ShortSide, Rule::TopLeft, Rule::Area})
                for (std::size_t o : {0u, 1u})
                    plans.push_back({false, rule, orders[o], turn});
        // Each type's best block pattern first, the gaps filled with everything else; for the
        // largest types only, since a small type's pattern leaves no room for anything else.
        std::vector<std::vector<Rect>> patterns(job.types.size());
        std::size_t seeded = 0;
        for (int index : orders[0]) {
            const std::size_t t = std::size_t(index);
            if (!job.types[t].fits || seeded++ >= MAX_SEEDED_TYPES)
                continue;
            patterns[t] = block_pattern(job.types[t].w, job.types[t].h, job.bin_w, job.bin_h,
                                        job.may_turn, effort);
            for (Rule rule : {Rule::ShortSide, Rule::TopLeft})
                plans.push_back({false, rule, orders[0], {}, int(t)});
        }
        std::vector<int> counts;
        for (const Type& t : job.types)
            counts.push_back(t.fits ? t.count : 0);
        if (!effort.exhausted())
            offer(bin_by_bin(job, plans, patterns, counts, effort, mixing ? &pool : nullptr));

        if (mixing && !effort.exhausted()) {
            // Column generation: the prices of the best mix so far value the copies, and the
            // most valuable guillotine pattern at those prices joins the pool while it is worth
            // more than a sheet.
            std::vector<Pattern> mix = pool.undominated();
            Cover cover = cover_fractionally(mix, counts, effort);
            for (int round = 0; round < MAX_PRICING_ROUNDS && !cover.sheets.empty()
                                && !effort.exhausted();
                 ++round) {
                std::vector<std::int64_t> price;
                for (double p : cover.price)
                    price.push_back(std::llround(p * PRICE_SCALE));
                const std::vector<Slot> found =
                    most_valuable_pattern(job, price, MAX_PRICING_COST, effort);
                std::int64_t worth = 0;
                for (const Slot& slot : found)
                    worth += price[std::size_t(slot.type)];
                if (worth <= PRICE_SCALE + PRICE_SCALE / 10000)
                    break;
                const std::size_t before = pool.size();
                pool.add(found);
                if (pool.size() == before)
                    break;
                mix = pool.undominated();
                Cover next = cover_fractionally(mix, counts, effort);
                if (next.sheets.empty())
                    break;
                cover = std::move(next);
            }
            const std::vector<double>& x = cover.sheets;
            if (!x.empty())
                for (bool round_up : {false, true})
                    if (!effort.exhausted())
                        offer(mix_patterns(job, mix, x, round_up, plans, patterns, counts, effort));
            if (!x.empty() && !effort.exhausted())
                offer(mix_patterns_stepwise(job, mix, plans, patterns, counts, effort));
        }

        empty_last_bins(job, best, effort);

        if (deep_) {
            DeepEffort deep;
            deep.cancel = cancel_;
            deep.threads = threads_;
            best = deep_bins(job, best, plans, deep);
        }
    }

    // Report: bins in the solution's order; each type's rectangles take their slots in added order.
    PackResult result;
    std::vector<std::size_t> next_member(job.types.size(), 0);
    std::vector<char> placed(rects_.size(), 0);
    for (std::size_t b = 0; b < best.bins.size(); ++b) {
        for (const Slot& slot : best.bins[b]) {
            const int index = members[std::size_t(slot.type)][next_member[std::size_t(slot.type)]++];
            placed[std::size_t(index)] = 1;
            result.packed.push_back({int(b), slot.r.x, slot.r.y, slot.r.w, slot.r.h,
                                     rects_[std::size_t(index)].id});
        }
    }
    for (std::size_t i = 0; i < rects_.size(); ++i)
        if (!placed[i])
            result.unplaced_ids.push_back(rects_[i].id);
    result.bins_used = int(best.bins.size());
    return result;
}

}  // namespace vantorel
