// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Offline maximal-rectangles packing of many rectangles into many equal bins, with 90° turns.
//
// Everything is in integer units, so the geometry is exact. All rectangles and the bins are added
// first and packed once: knowing the whole job lets the packer try several placement rules and
// orders and keep the arrangement that needs the fewest bins.
//
// The result is deterministic: the same rectangles and bins, added in the same order, always give
// the same arrangement. The effort spent is bounded by a count of work steps, never by a clock,
// so a slow or busy machine gives the same layout as a fast one.
#include <atomic>
#include <cstdint>
#include <vector>

namespace vantorel {

// One rectangle as placed: its bin (0, 1, 2 ... in the order the arrangement fills them, fullest
// first), its top-left corner inside the bin, its extent as placed (the added width and height, or
// the two swapped when it was turned) and the id it was added with.
struct PackedRect
{
    int bin = 0;
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    int id = 0;
};

struct PackResult
{
    std::vector<PackedRect> packed;   // grouped by bin, bins in ascending order
    std::vector<int> unplaced_ids;    // too large for a bin, or beyond what the bins hold; in added order
    int bins_used = 0;
};

// Default effort: every strategy runs to the end on shop jobs of a few hundred copies of a few
// dozen sizes; a job of hundreds of different sizes stops early and keeps the best arrangement
// found, so re-arranging after every edit stays interactive.
constexpr std::int64_t PACKER_DEFAULT_WORK_BUDGET = 10'000'000;

class RectPacker
{
public:
    explicit RectPacker(bool allow_rotation = true) : allow_rotation_(allow_rotation) {}

    // A rectangle of the caller's; ids need not be unique or ordered. A side of zero or less never
    // fits and is reported unplaced.
    void add_rect(int width, int height, int id);

    // `count` bins of one size. Calling it again adds more bins of the same size; another size
    // throws std::logic_error (all bins are alike).
    void add_bins(int width, int height, int count);

    // Upper bound on the work steps (free-rectangle visits) spent searching; at least one complete
    // arrangement is always made, whatever the budget.
    void set_work_budget(std::int64_t steps) { work_budget_ = steps; }

    // After the quick search, a deeper one: many more orders and placements, and attempts to
    // empty the last bins, run over the worker pool in pieces of fixed work, so the result is
    // the same on any number of cores. Kept only when it saves a bin.
    void set_deep_search(bool deep) { deep_ = deep; }

    // While the deep search runs, a flag that, once set, stops it soon; its result then means
    // nothing and is thrown away by the caller.
    void set_cancel_flag(const std::atomic<bool>* cancel) { cancel_ = cancel; }

    // The most threads the deep search uses at once (0: the pool's); the layout is the same.
    void set_search_threads(int threads) { threads_ = threads; }

    // Packs everything added so far. Runs once; a second call throws std::logic_error.
    PackResult pack();

private:
    struct Input { int w, h, id; };
    bool allow_rotation_;
    std::vector<Input> rects_;
    int bin_w_ = 0;
    int bin_h_ = 0;
    int bin_count_ = 0;
    std::int64_t work_budget_ = PACKER_DEFAULT_WORK_BUDGET;
    bool deep_ = false;
    const std::atomic<bool>* cancel_ = nullptr;
    int threads_ = 0;
    bool packed_ = false;
};

}  // namespace vantorel
