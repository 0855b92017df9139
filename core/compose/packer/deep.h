// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The deeper search that follows the quick one, for when there is time: the command line runs it
// to its end, the multi-design window in the background while the operator looks.
//
// Bins: a large-neighbourhood search. The emptiest bin and one to three others are packed again
// together, bin by bin, each bin as full as the plans make it; the result is kept when it needs a
// bin fewer, or when it leaves the emptiest bin emptier still (the free space gathers in one bin
// until that bin can go). Strips: all the pieces into one bin of a shorter and shorter length,
// greedily in many orders, until no order fits.
//
// Both run as a fixed number of searches, every one with its own seed, over the worker pool; each
// has a fixed budget of work steps and ends early once it stalls (Effort::stalled). The best
// result, ties to the lowest seed, wins. So the answer does not depend on the number of cores or
// on their speed, only the time to reach it does.
#include "core/compose/packer/solution.h"
#include "core/compose/packer/strategies.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace vantorel::packing {

struct DeepEffort
{
    int searches = 16;                       // independent seeds
    std::int64_t steps_per_search = 6'000'000;
    const std::atomic<bool>* cancel = nullptr;   // set: stop soon, the result is thrown away
    int threads = 0;                         // at most this many at once; 0: the pool's
};

// A better arrangement than `start` (fewer bins, or the same bins with the emptiest emptier), or
// `start` itself.
Solution deep_bins(const Job& job, const Solution& start, const std::vector<BinPlan>& plans,
                   const DeepEffort& deep);

// One bin of bin_w wide and at most `length` long holding every copy of `counts`; shortest found
// below `length` (exclusive) and at least `floor`. Empty when none is found.
std::vector<Slot> deep_strip(const Job& job, const std::vector<int>& counts, int length, int floor,
                             const DeepEffort& deep);

}  // namespace vantorel::packing
