// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Guillotine patterns: layouts whose every cut runs straight across the piece being cut, as the
// shop's sheets are cut. Both searches are exact over the sums of the sides involved, the only
// positions a cut needs.
#include "core/compose/packer/solution.h"

#include <cstdint>
#include <vector>

namespace vantorel::packing {

// The most copies of one size a bin holds with guillotine cuts (every cut straight across the
// piece being cut), and where they go. Sheets are cut with a guillotine anyway, and for one size
// these patterns find the mixed layouts greedy placement misses: 6 mug wraps turned on A3
// instead of 5. Exact over the sums of the two sides (the only positions a cut needs); skipped
// for sizes so small that those sums would be too many, where a plain grid is as good.
std::vector<Rect> block_pattern(int a, int b, int bin_w, int bin_h, bool may_turn, Effort& effort);

// The guillotine pattern of greatest worth, each copy of type t worth price[t] (copies of any
// number, either way round where allowed): exact over the sums of the sides involved, the only
// places a cut needs to go. Empty when that grid would cost more than max_cost steps.
std::vector<Slot> most_valuable_pattern(const Job& job, const std::vector<std::int64_t>& price,
                                        std::int64_t max_cost, Effort& effort);

}  // namespace vantorel::packing
