// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Strips by their skyline: the copies fill the strip from the bottom up, always at the lowest
// stretch of the outline, choosing the copy that fits that stretch best (the stretch's width
// exactly, then the height of the walls either side); among copies that fit equally well, the
// first in the sequence. A walk over the sequence (two copies swapped, or one copy's preferred
// way round changed) keeps each change that places no less of the strip's area below a length,
// and when everything fits, tries one unit shorter. On strips cut from one rectangle this finds
// the perfect packings greedy placement in the free rectangles misses: the walls it matches are
// the cuts the pieces came from.
#include "core/compose/packer/solution.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace vantorel::packing {

// One copy of the sequence: its type, and which way round it is offered first.
struct Copy
{
    int type;
    bool turned_first = false;
};

// The shortest strip found below `length` (exclusive) and at least `floor` from the sequence
// `start`, within `budget` steps; `found` gets its length (`length` when none was found, and
// then the result is empty). The walk draws from `seed` and ends early once `stopped` says so.
std::vector<Slot> skyline_strip(const Job& job, std::vector<Copy> start, int length, int floor,
                                std::uint64_t seed, std::int64_t budget,
                                const std::function<bool()>& stopped, int& found);

}  // namespace vantorel::packing
