// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The packing strategies: first fit, bin by bin over many plans, mixes of sheet patterns, and
// the last pass that empties the final bins into the others' gaps. Each returns a whole
// arrangement of the job; RectPacker::pack keeps the best.
#include "core/compose/packer/bin.h"
#include "core/compose/packer/cover.h"
#include "core/compose/packer/solution.h"

#include <vector>

namespace vantorel::packing {

// First fit: each rectangle, in type order, into the first open bin that takes it.
Solution first_fit(const Job& job, const std::vector<int>& order, Rule rule, Effort& effort);

// Which way round a type may go in a plan.
enum Turn : signed char { FREE = 0, UPRIGHT = 1, TURNED = 2 };

// One way to fill a single bin from the remaining counts.
struct BinPlan
{
    bool global;              // best (type, place) over all types at every step
    Rule rule;
    std::vector<int> order;   // type order for the walk (unused when global)
    std::vector<Turn> turn;   // per type; empty: every type either way round
    int seed_type = -1;       // start the bin with this type's best block pattern
};

// Bin by bin: every plan fills a fresh bin from what remains and the fullest result is kept.
// When the budget runs out part-way, the remaining bins use the first plan only.
Solution bin_by_bin(const Job& job, const std::vector<BinPlan>& plans,
                    const std::vector<std::vector<Rect>>& patterns, std::vector<int> remaining,
                    Effort& effort, PatternPool* seen = nullptr);

// The chosen number of sheets of each pattern, each rounded down or up, the patterns used most
// first (so the ones cut short are the rare ones); the rest bin by bin.
Solution mix_patterns(const Job& job, const std::vector<Pattern>& patterns,
                      const std::vector<double>& x, bool round_up, const std::vector<BinPlan>& plans,
                      const std::vector<std::vector<Rect>>& block_patterns,
                      std::vector<int> remaining, Effort& effort);

// Rounding one pattern at a time: the pattern the mix uses most is laid out (as many whole sheets
// as the mix gives it, at least one), and the mix is worked out again for what is left.
Solution mix_patterns_stepwise(const Job& job, const std::vector<Pattern>& patterns,
                               const std::vector<BinPlan>& plans,
                               const std::vector<std::vector<Rect>>& block_patterns,
                               std::vector<int> remaining, Effort& effort);

// Moves every rectangle of the emptiest bin into the gaps of the others, largest first, when they
// all find room; repeats while it succeeds.
void empty_last_bins(const Job& job, Solution& s, Effort& effort);

}  // namespace vantorel::packing
