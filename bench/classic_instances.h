// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Generated instances of the two-dimensional packing literature, for measuring the packer against
// published results rather than against shop jobs alone (90° turns allowed throughout):
//
//   bins    the ten classic classes of bin-packing instances, 20 to 100 items, ten instances of
//           each (class, item count): classes 1-6 uniform item sizes in square bins of 10 to 300,
//           classes 7-10 mixes of four item shapes (wide, tall, large, small) in bins of 100;
//   strips  perfect packings: a W x H rectangle cut recursively into 16 to 197 pieces, by
//           straight cuts and by pinwheel cuts (five pieces no straight cut separates), so the
//           pieces fill a strip of width W to exactly H, the known optimum.
//
// Every instance comes from a fixed seed, so the set is the same on every machine and run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace classic {

// A small, fast generator whose sequence is fixed by its seed on every platform.
class Random
{
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi].
    int uniform(int lo, int hi) { return lo + int(next() % std::uint64_t(hi - lo + 1)); }

private:
    std::uint64_t state_;
};

struct Item
{
    int w, h;
};

struct BinInstance
{
    int cls, n, index;
    int bin_w, bin_h;
    std::vector<Item> items;
};

struct StripInstance
{
    std::string name;
    int width, optimum;
    bool guillotine;   // made by straight cuts only
    std::vector<Item> items;
};

constexpr int BIN_CLASSES = 10;
constexpr int BIN_SIZES[] = {20, 40, 60, 80, 100};
constexpr int INSTANCES_PER_SIZE = 10;

inline BinInstance bin_instance(int cls, int n, int index)
{
    Random rng(0xB1A5ull * 1000003ull + std::uint64_t(cls) * 10007ull + std::uint64_t(n) * 101ull
               + std::uint64_t(index));
    BinInstance inst{cls, n, index, 0, 0, {}};
    struct Uniform { int bin, lo, hi; };
    static const Uniform uniform[] = {{10, 1, 10}, {30, 1, 10},  {40, 1, 35},
                                      {100, 1, 35}, {100, 1, 100}, {300, 1, 100}};
    if (cls <= 6) {
        const Uniform u = uniform[cls - 1];
        inst.bin_w = inst.bin_h = u.bin;
        for (int i = 0; i < n; ++i)
            inst.items.push_back({rng.uniform(u.lo, u.hi), rng.uniform(u.lo, u.hi)});
        return inst;
    }
    const int W = 100, H = 100;
    inst.bin_w = W;
    inst.bin_h = H;
    const int major = cls - 6;   // the type that makes 70 % of the items
    for (int i = 0; i < n; ++i) {
        // 70 % the class's own type, 10 % each of the other three.
        const int r = rng.uniform(0, 9);
        int type = major;
        if (r >= 7) {
            int k = r - 7;   // 0, 1, 2: the other types in order
            for (type = 1; type <= 4; ++type)
                if (type != major && k-- == 0)
                    break;
        }
        Item it{};
        switch (type) {
        case 1: it = {rng.uniform(2 * W / 3, W), rng.uniform(1, H / 2)}; break;
        case 2: it = {rng.uniform(1, W / 2), rng.uniform(2 * H / 3, H)}; break;
        case 3: it = {rng.uniform(W / 2, W), rng.uniform(H / 2, H)}; break;
        default: it = {rng.uniform(1, W / 2), rng.uniform(1, H / 2)}; break;
        }
        inst.items.push_back(it);
    }
    return inst;
}

inline std::vector<BinInstance> bin_instances()
{
    std::vector<BinInstance> out;
    for (int cls = 1; cls <= BIN_CLASSES; ++cls)
        for (int n : BIN_SIZES)
            for (int i = 0; i < INSTANCES_PER_SIZE; ++i)
                out.push_back(bin_instance(cls, n, i));
    return out;
}

// Cuts the largest piece again and again until there are `pieces`: a straight cut across it, or
// (when allowed and the piece is large enough) a pinwheel of four pieces around a fifth.
inline std::vector<Item> cut_rectangle(int W, int H, int pieces, bool guillotine, Random& rng)
{
    struct Piece { int w, h; };
    std::vector<Piece> parts{{W, H}};
    while (int(parts.size()) < pieces) {
        std::size_t big = 0;
        for (std::size_t i = 1; i < parts.size(); ++i)
            if (std::int64_t(parts[i].w) * parts[i].h > std::int64_t(parts[big].w) * parts[big].h)
                big = i;
        const Piece p = parts[big];
        if (p.w < 2 && p.h < 2)
            break;
        const bool pinwheel = !guillotine && p.w >= 3 && p.h >= 3 && int(parts.size()) + 4 <= pieces
                              && rng.uniform(0, 2) == 0;
        parts.erase(parts.begin() + std::ptrdiff_t(big));
        if (pinwheel) {
            // Corners x1, x2 across and y1, y2 down with x1 < x2, y1 < y2: the four arms
            // turn around the centre piece (x1..x2) x (y1..y2).
            const int x1 = rng.uniform(1, p.w - 2), x2 = rng.uniform(x1 + 1, p.w - 1);
            const int y1 = rng.uniform(1, p.h - 2), y2 = rng.uniform(y1 + 1, p.h - 1);
            parts.push_back({x2, y1});               // top, from the left edge
            parts.push_back({p.w - x2, y2});         // right, from the top edge
            parts.push_back({p.w - x1, p.h - y2});   // bottom, to the right edge
            parts.push_back({x1, p.h - y1});         // left, to the bottom edge
            parts.push_back({x2 - x1, y2 - y1});     // centre
            continue;
        }
        // Cut across the longer side, somewhere in its middle two thirds when there is room.
        const bool across_w = p.w > p.h || (p.w == p.h && rng.uniform(0, 1) == 0);
        const int side = across_w ? p.w : p.h;
        const int lo = std::max(1, side / 6), hi = std::max(lo, side - std::max(1, side / 6));
        const int at = std::min(side - 1, rng.uniform(lo, hi));
        if (across_w) {
            parts.push_back({at, p.h});
            parts.push_back({p.w - at, p.h});
        } else {
            parts.push_back({p.w, at});
            parts.push_back({p.w, p.h - at});
        }
    }
    std::vector<Item> out;
    for (const Piece& p : parts)
        out.push_back({p.w, p.h});
    return out;
}

// 21 strips in seven groups of three, the sizes of the classic perfect-packing sets: 16 to 197
// pieces in strips of 20 to 160 units wide with optima of 15 to 240. In each group the first is
// cut by straight cuts only, the other two with pinwheels too.
inline std::vector<StripInstance> strip_instances()
{
    struct Group { int pieces, W, H; };
    static const Group groups[] = {{16, 20, 20}, {25, 40, 15},  {28, 60, 30},  {49, 60, 60},
                                   {73, 60, 90}, {97, 80, 120}, {196, 160, 240}};
    std::vector<StripInstance> out;
    int g = 0;
    for (const Group& grp : groups) {
        ++g;
        for (int k = 0; k < 3; ++k) {
            Random rng(0x5791Bull * 7919ull + std::uint64_t(g) * 131ull + std::uint64_t(k));
            StripInstance inst;
            char name[16];
            std::snprintf(name, sizeof name, "P%d.%d", g, k + 1);
            inst.name = name;
            inst.width = grp.W;
            inst.optimum = grp.H;
            inst.guillotine = k == 0;
            inst.items = cut_rectangle(grp.W, grp.H, grp.pieces + k % 2, inst.guillotine, rng);
            out.push_back(std::move(inst));
        }
    }
    return out;
}

// ---- lower bounds ---------------------------------------------------------------------------

inline std::int64_t area_of(const std::vector<Item>& items)
{
    std::int64_t a = 0;
    for (const Item& it : items)
        a += std::int64_t(it.w) * it.h;
    return a;
}

// Bins: total area over a bin's, rounded up.
inline int bin_area_bound(const BinInstance& inst)
{
    const std::int64_t bin = std::int64_t(inst.bin_w) * inst.bin_h;
    return int((area_of(inst.items) + bin - 1) / bin);
}

// Bins: items longer than half the bin in both directions, whichever way round they go, can
// share no bin with one another (their projections would overlap on both axes).
inline int bin_half_bound(const BinInstance& inst)
{
    int count = 0;
    for (const Item& it : inst.items) {
        const bool upright = 2 * it.w > inst.bin_w && 2 * it.h > inst.bin_h;
        const bool turned = 2 * it.h > inst.bin_w && 2 * it.w > inst.bin_h;
        count += upright && turned;
    }
    return count;
}

// Strips: total area over the width, rounded up.
inline int strip_area_bound(const StripInstance& inst)
{
    return int((area_of(inst.items) + inst.width - 1) / inst.width);
}

// Strips: items wider than half the strip whichever way round fits lie one above the other, so
// their heights add up (each the lower of its fitting ways round).
inline int strip_half_bound(const StripInstance& inst)
{
    int sum = 0;
    for (const Item& it : inst.items) {
        int height = 0;
        bool wide = true;
        for (const auto& [w, h] : {std::pair{it.w, it.h}, std::pair{it.h, it.w}}) {
            if (w > inst.width)
                continue;
            if (2 * w <= inst.width)
                wide = false;
            height = height == 0 ? h : std::min(height, h);
        }
        if (wide)
            sum += height;
    }
    return sum;
}

}  // namespace classic
