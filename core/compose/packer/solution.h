// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The job as the strategies see it (rectangles grouped into types of one size), an arrangement
// of it, and the order in which two arrangements compare.
#include "core/compose/packer/bin.h"

#include <cstdint>
#include <vector>

namespace vantorel::packing {

// All rectangles of one size (either way round when turning is allowed).
struct Type
{
    int w, h;            // as first added
    int count = 0;
    bool fits = false;   // fits an empty bin one way or the other
    std::int64_t area() const { return std::int64_t(w) * h; }
};

struct Slot
{
    int type;
    Rect r;
};

struct Solution
{
    std::vector<std::vector<Slot>> bins;
    std::vector<std::int64_t> areas;   // per bin
    std::int64_t placed = 0;
    bool valid = false;
};

struct Job
{
    std::vector<Type> types;
    int bin_w, bin_h, max_bins;
    bool may_turn;
};

// The order in which types are offered: larger first by one measure.
enum class Order { Area, LongSide, ShortSide, Perimeter, Width, Height };
constexpr Order ORDERS[] = {Order::Area,      Order::LongSide, Order::ShortSide,
                            Order::Perimeter, Order::Width,    Order::Height};


// Fullest bins first; a stable order so equal bins keep the order they were filled in.
void sort_bins(Solution& s);

// Most rectangles placed, then fewest bins, then fuller bins first.
bool better(const Solution& a, const Solution& b);

// The types' indices, larger first by the order's measure (then longer side, then shorter side).
std::vector<int> type_order(const std::vector<Type>& types, Order order);

}  // namespace vantorel::packing
