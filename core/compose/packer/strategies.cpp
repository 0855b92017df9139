// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/compose/packer/strategies.h"

#include <cstdint>
#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>

namespace vantorel::packing {

// First fit: each rectangle, in type order, into the first open bin that takes it.
Solution first_fit(const Job& job, const std::vector<int>& order, Rule rule, Effort& effort)
{
    Solution s;
    std::vector<Bin> bins;
    // Bins before first_open[t] are known to refuse type t.
    std::vector<std::size_t> first_open(job.types.size(), 0);
    for (int t : order) {
        const Type& type = job.types[std::size_t(t)];
        if (!type.fits)
            continue;
        for (int k = 0; k < type.count; ++k) {
            bool placed = false;
            for (std::size_t b = first_open[std::size_t(t)]; b < bins.size() && !placed; ++b) {
                const Fit f = bins[b].find(type.w, type.h, job.may_turn, rule, effort);
                if (!f.ok) {
                    first_open[std::size_t(t)] = b + 1;
                    continue;
                }
                bins[b].place(f.r, effort);
                s.bins[b].push_back({t, f.r});
                placed = true;
            }
            if (!placed) {
                if (int(bins.size()) >= job.max_bins)
                    break;   // every bin refuses this size: its other copies are left out too
                bins.emplace_back(job.bin_w, job.bin_h);
                s.bins.emplace_back();
                const Fit f = bins.back().find(type.w, type.h, job.may_turn, rule, effort);
                bins.back().place(f.r, effort);
                s.bins.back().push_back({t, f.r});
            }
            ++s.placed;
        }
    }
    for (const Bin& b : bins)
        s.areas.push_back(b.area());
    sort_bins(s);
    return s;
}

namespace {

struct BinTrial
{
    std::vector<Slot> slots;
    std::vector<int> used;   // per type
    std::int64_t area = 0;
};

// Fills `trial` from an emptied `bin`; both are reused from trial to trial, so that a search
// allocates nothing once they have grown.
void fill_one_bin(const Job& job, const BinPlan& plan, const std::vector<int>& remaining,
                  const std::vector<std::vector<Rect>>& patterns, Effort& effort, Bin& bin,
                  BinTrial& trial, std::vector<char>& refused)
{
    bin.reset(job.bin_w, job.bin_h);
    trial.slots.clear();
    trial.area = 0;
    trial.used.assign(job.types.size(), 0);
    auto put = [&](int t, const Rect& r) {
        bin.place(r, effort);
        trial.slots.push_back({t, r});
        ++trial.used[std::size_t(t)];
        trial.area += std::int64_t(r.w) * r.h;
    };
    auto find = [&](const Type& type, std::size_t t, Rule rule) {
        const Turn turn = plan.turn.empty() ? FREE : plan.turn[t];
        if (turn == UPRIGHT)
            return bin.find(type.w, type.h, false, rule, effort);
        if (turn == TURNED)
            return bin.find(type.h, type.w, false, rule, effort);
        return bin.find(type.w, type.h, job.may_turn, rule, effort);
    };
    if (plan.seed_type >= 0) {
        const std::size_t t = std::size_t(plan.seed_type);
        for (const Rect& r : patterns[t]) {
            if (trial.used[t] >= remaining[t])
                break;
            put(int(t), r);
        }
    }
    if (!plan.global) {
        // Every copy of a type while the bin takes it, then the next type.
        for (int t : plan.order) {
            const Type& type = job.types[std::size_t(t)];
            while (trial.used[std::size_t(t)] < remaining[std::size_t(t)]) {
                const Fit f = find(type, std::size_t(t), plan.rule);
                if (!f.ok)
                    break;
                put(t, f.r);
            }
        }
        return;
    }
    refused.assign(job.types.size(), 0);
    for (;;) {
        int best_t = -1;
        Fit best;
        for (std::size_t t = 0; t < job.types.size(); ++t) {
            if (refused[t] || trial.used[t] >= remaining[t])
                continue;
            const Type& type = job.types[t];
            const Fit f = find(type, t, plan.rule);
            if (!f.ok) {
                refused[t] = 1;
                continue;
            }
            // Ties go to the larger rectangle: small ones are better kept for the gaps.
            if (best_t < 0 || f.primary < best.primary
                || (f.primary == best.primary
                    && (f.secondary < best.secondary
                        || (f.secondary == best.secondary
                            && type.area() > job.types[std::size_t(best_t)].area())))) {
                best = f;
                best_t = int(t);
            }
        }
        if (best_t < 0)
            break;
        put(best_t, best.r);
    }
}

}  // namespace

// Bin by bin: every plan fills a fresh bin from what remains and the fullest result is kept.
// When the budget runs out part-way, the remaining bins use the first plan only.
Solution bin_by_bin(const Job& job, const std::vector<BinPlan>& plans,
                    const std::vector<std::vector<Rect>>& patterns, std::vector<int> remaining,
                    Effort& effort, PatternPool* seen)
{
    Solution s;
    const std::size_t types = job.types.size();
    auto left = [&] {
        for (int r : remaining)
            if (r > 0)
                return true;
        return false;
    };
    Bin bin(job.bin_w, job.bin_h);
    std::vector<BinTrial> trials;   // [0, tried) this bin's; kept for their room
    std::vector<char> refused;
    std::vector<int> most_used;
    while (left() && int(s.bins.size()) < job.max_bins) {
        std::size_t tried = 0;
        std::size_t best = 0;
        const std::size_t plan_count = effort.exhausted() ? 1 : plans.size();
        for (std::size_t p = 0; p < plan_count; ++p) {
            if (p > 0 && effort.exhausted())
                break;   // keep the bins that follow cheap; the first plan always runs
            if (plans[p].seed_type >= 0 && remaining[std::size_t(plans[p].seed_type)] == 0)
                continue;
            if (tried == trials.size())
                trials.emplace_back();
            BinTrial& trial = trials[tried++];
            fill_one_bin(job, plans[p], remaining, patterns, effort, bin, trial, refused);
            if (seen)
                seen->add(trial.slots);
            if (trial.area > trials[best].area)
                best = tried - 1;
        }
        if (tried == 0)
            break;   // every plan's seed type is used up
        const BinTrial& chosen = trials[best];
        if (chosen.slots.empty())
            break;   // nothing left fits (cannot happen for types that fit an empty bin)
        // A trial's outcome depends on a type's count only through min(count, used + 1): once a
        // bin refuses a type, more copies change nothing. So while every type this bin uses keeps
        // more than any trial used of it, the same trials would give the same bin again.
        most_used.assign(types, 0);
        for (std::size_t k = 0; k < tried; ++k)
            for (std::size_t i = 0; i < types; ++i)
                most_used[i] = std::max(most_used[i], trials[k].used[i]);
        int repeats = 1;
        bool bounded = false;
        int extra = INT_MAX;
        for (std::size_t i = 0; i < types; ++i) {
            const int u = chosen.used[i];
            if (u == 0)
                continue;
            bounded = true;
            const int after_first = remaining[i] - u;
            if (remaining[i] < most_used[i] + 1 || after_first < most_used[i] + 1) {
                extra = 0;
                break;
            }
            extra = std::min(extra, (after_first - (most_used[i] + 1)) / u + 1);
        }
        if (bounded)
            repeats += extra;
        repeats = std::min(repeats, job.max_bins - int(s.bins.size()));
        for (int k = 0; k < repeats; ++k) {
            s.bins.push_back(chosen.slots);
            s.areas.push_back(chosen.area);
            s.placed += std::int64_t(chosen.slots.size());
            for (std::size_t i = 0; i < types; ++i)
                remaining[i] -= chosen.used[i];
        }
    }
    sort_bins(s);
    return s;
}

namespace {

// Lays out copies of a pattern, leaving off the copies of types already covered.
void use_pattern(const Pattern& pattern, std::int64_t copies, int max_bins,
                 std::vector<int>& remaining,
                 Solution& s)
{
    for (std::int64_t k = 0; k < copies && int(s.bins.size()) < max_bins; ++k) {
        std::vector<Slot> bin;
        std::int64_t area = 0;
        for (const Slot& slot : pattern.layout) {
            if (remaining[std::size_t(slot.type)] == 0)
                continue;
            --remaining[std::size_t(slot.type)];
            bin.push_back(slot);
            area += std::int64_t(slot.r.w) * slot.r.h;
        }
        if (bin.empty())
            return;
        s.placed += std::int64_t(bin.size());
        s.bins.push_back(std::move(bin));
        s.areas.push_back(area);
    }
}

// What the patterns leave, bin by bin.
void finish_bin_by_bin(const Job& job, const std::vector<BinPlan>& plans,
                       const std::vector<std::vector<Rect>>& block_patterns,
                       const std::vector<int>& remaining, Effort& effort, Solution& s)
{
    Job rest = job;
    rest.max_bins = job.max_bins - int(s.bins.size());
    if (rest.max_bins > 0 && std::any_of(remaining.begin(), remaining.end(), [](int r) { return r > 0; })) {
        Solution tail = bin_by_bin(rest, plans, block_patterns, remaining, effort);
        for (std::size_t b = 0; b < tail.bins.size(); ++b) {
            s.bins.push_back(std::move(tail.bins[b]));
            s.areas.push_back(tail.areas[b]);
        }
        s.placed += tail.placed;
    }
    sort_bins(s);
}

Bin replay(const Job& job, const std::vector<Slot>& slots, Effort& effort)
{
    Bin bin(job.bin_w, job.bin_h);
    for (const Slot& slot : slots)
        bin.place(slot.r, effort);
    return bin;
}

}  // namespace

// The chosen number of sheets of each pattern, each rounded down or up, the patterns used most
// first (so the ones cut short are the rare ones); the rest bin by bin.
Solution mix_patterns(const Job& job, const std::vector<Pattern>& patterns,
                      const std::vector<double>& x, bool round_up, const std::vector<BinPlan>& plans,
                      const std::vector<std::vector<Rect>>& block_patterns,
                      std::vector<int> remaining, Effort& effort)
{
    Solution s;
    std::vector<std::size_t> idx(patterns.size());
    std::iota(idx.begin(), idx.end(), 0);
    std::stable_sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) { return x[a] > x[b]; });
    for (std::size_t p : idx) {
        const std::int64_t copies =
            std::int64_t(round_up ? std::ceil(x[p] - 1e-6) : std::floor(x[p] + 1e-6));
        use_pattern(patterns[p], copies, job.max_bins, remaining, s);
    }
    finish_bin_by_bin(job, plans, block_patterns, remaining, effort, s);
    return s;
}

// Rounding one pattern at a time: the pattern the mix uses most is laid out (as many whole sheets
// as the mix gives it, at least one), and the mix is worked out again for what is left.
Solution mix_patterns_stepwise(const Job& job, const std::vector<Pattern>& patterns,
                               const std::vector<BinPlan>& plans,
                               const std::vector<std::vector<Rect>>& block_patterns,
                               std::vector<int> remaining, Effort& effort)
{
    Solution s;
    while (std::any_of(remaining.begin(), remaining.end(), [](int r) { return r > 0; })
           && int(s.bins.size()) < job.max_bins && !effort.exhausted()) {
        const Cover cover = cover_fractionally(patterns, remaining, effort);
        if (cover.sheets.empty())
            break;
        const std::size_t p = std::size_t(
            std::max_element(cover.sheets.begin(), cover.sheets.end()) - cover.sheets.begin());
        const std::int64_t copies =
            std::max<std::int64_t>(1, std::int64_t(std::floor(cover.sheets[p] + 1e-6)));
        const std::size_t before = s.bins.size();
        use_pattern(patterns[p], copies, job.max_bins, remaining, s);
        if (s.bins.size() == before)
            break;   // the pattern holds nothing still wanted: leave the rest to bin by bin
    }
    finish_bin_by_bin(job, plans, block_patterns, remaining, effort, s);
    return s;
}

// Moves every rectangle of the emptiest bin into the gaps of the others, largest first, when they
// all find room; repeats while it succeeds.
void empty_last_bins(const Job& job, Solution& s, Effort& effort)
{
    while (s.bins.size() > 1 && !effort.exhausted()) {
        std::vector<Slot> moving = s.bins.back();
        std::stable_sort(moving.begin(), moving.end(), [](const Slot& a, const Slot& b) {
            return std::int64_t(a.r.w) * a.r.h > std::int64_t(b.r.w) * b.r.h;
        });
        const std::size_t keep = s.bins.size() - 1;
        std::vector<Bin> bins;
        for (std::size_t b = 0; b < keep; ++b)
            bins.push_back(replay(job, s.bins[b], effort));
        Solution next = s;
        next.bins.pop_back();
        next.areas.pop_back();
        bool all_moved = true;
        for (const Slot& m : moving) {
            bool moved = false;
            // Emptiest bins first: they have the most room and the best chance of a snug gap.
            for (std::size_t b = keep; b-- > 0 && !moved;) {
                const Fit f = bins[b].find(m.r.w, m.r.h, job.may_turn, Rule::ShortSide, effort);
                if (!f.ok)
                    continue;
                bins[b].place(f.r, effort);
                next.bins[b].push_back({m.type, f.r});
                next.areas[b] += std::int64_t(f.r.w) * f.r.h;
                moved = true;
            }
            if (!moved) {
                all_moved = false;
                break;
            }
        }
        if (!all_moved)
            return;
        sort_bins(next);
        s = std::move(next);
    }
}

}  // namespace vantorel::packing
