// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/compose/packer/guillotine.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace vantorel::packing {

namespace {

// The longest bin sides, added up, that the priced search takes on.
constexpr std::int64_t MAX_PRICED_SIDES = 200'000;

// Every length from 0 to limit that a sum of the sides makes, ascending: the only places a
// guillotine cut across the bin needs to go.
std::vector<int> cut_positions(const std::vector<int>& sides, int limit)
{
    // Positions are visited in ascending order, so one marked from v is itself extended later and
    // a side may repeat. Sides 3 and 5 with limit 10 give 0, 3, 5, 6, 8, 9, 10. The result starts
    // with 0, which the callers' index lookups rely on; limit must not be negative.
    std::vector<char> reach(std::size_t(limit) + 1, 0);
    reach[0] = 1;
    std::vector<int> out;
    for (int v = 0; v <= limit; ++v) {
        if (!reach[std::size_t(v)])
            continue;
        out.push_back(v);
        for (const int s : sides)
            if (v + s <= limit)
                reach[std::size_t(v + s)] = 1;
    }
    return out;
}

}  // namespace

// Works out for every pair of cut positions how many a x b copies a piece of that size yields,
// then follows the recorded choices from the whole bin down to rectangles in bin coordinates. The
// sides must be positive, since they are divisors and loop steps. The result is empty when no copy
// fits.
std::vector<Rect> block_pattern(int a, int b, int bin_w, int bin_h, bool may_turn, Effort& effort)
{
    // Upright copies stack their widths across and their heights down; turned ones the other way.
    const std::vector<int> widths = may_turn ? std::vector<int>{a, b} : std::vector<int>{a};
    const std::vector<int> heights = may_turn ? std::vector<int>{a, b} : std::vector<int>{b};
    const std::vector<int> xs = cut_positions(widths, bin_w);
    const std::vector<int> ys = cut_positions(heights, bin_h);
    const std::int64_t nx = std::int64_t(xs.size()), ny = std::int64_t(ys.size());
    auto count_grid = [](int w, int h, int rw, int rh) { return std::int64_t(rw / w) * (rh / h); };
    std::vector<Rect> out;
    // With one orientation a grid already holds the most copies, so the table is needed only when
    // copies may turn. It is also skipped when too large: 125 positions each way make 3,906,250
    // and pass, 126 make 4,000,752 and do not.
    if (nx * ny * (nx + ny) > 4'000'000 || !may_turn) {
        // A plain grid in the better orientation.
        int w = a, h = b;
        // For 5 x 3 copies in a 9 x 10 bin the upright grid holds 1 * 3 = 3 and the turned one 3 *
        // 2 = 6, so the sides are swapped. A tie stays upright.
        if (may_turn && count_grid(b, a, bin_w, bin_h) > count_grid(a, b, bin_w, bin_h))
            std::swap(w, h);
        for (int y = 0; y + h <= bin_h; y += h)
            for (int x = 0; x + w <= bin_w; x += w)
                out.push_back({x, y, w, h});
        return out;
    }
    effort.spent += nx * ny * (nx + ny) / 8 + 1;
    // Index of the largest position at most limit. Rounding a remainder down loses no copies,
    // because no sum of sides ends in the gap; position 0 keeps the index from going negative.
    auto down = [](const std::vector<int>& v, int limit) {
        return int(std::upper_bound(v.begin(), v.end(), limit) - v.begin()) - 1;
    };
    // best[ix][iy]: copies in a piece of xs[ix] x ys[iy]; how[...]: 0 grid upright, 1 grid
    // turned, 2 + i a vertical cut at xs[i], -(1 + i) a horizontal cut at ys[i].
    std::vector<std::int64_t> best(std::size_t(nx * ny), 0);
    std::vector<int> how(std::size_t(nx * ny), 0);
    auto at = [ny](std::int64_t ix, std::int64_t iy) { return std::size_t(ix * ny + iy); };
    // Ascending order matters: both parts of a cut are smaller than the piece, so their cells are
    // already final when read.
    for (std::int64_t ix = 0; ix < nx; ++ix) {
        for (std::int64_t iy = 0; iy < ny; ++iy) {
            const int w = xs[std::size_t(ix)], h = ys[std::size_t(iy)];
            std::int64_t v = count_grid(a, b, w, h);
            int choice = 0;
            if (const std::int64_t t = count_grid(b, a, w, h); t > v) {
                v = t;
                choice = 1;
            }
            // Starts at 1 because a cut at position 0 would leave the piece itself, not yet
            // computed. Cuts past the middle add nothing: the remainder, rounded down, is a
            // position in the first half whose own cut leaves at least as much. With sides 3 and 5
            // and w = 10, a cut at 6 leaves 4, usable as 3, the same pair as a cut at 3.
            for (std::int64_t i = 1; i < ix && 2 * xs[std::size_t(i)] <= w; ++i) {
                const std::int64_t c =
                    best[at(i, iy)] + best[at(down(xs, w - xs[std::size_t(i)]), iy)];
                if (c > v) {
                    v = c;
                    choice = 2 + int(i);
                }
            }
            for (std::int64_t i = 1; i < iy && 2 * ys[std::size_t(i)] <= h; ++i) {
                const std::int64_t c =
                    best[at(ix, i)] + best[at(ix, down(ys, h - ys[std::size_t(i)]))];
                if (c > v) {
                    v = c;
                    choice = -(1 + int(i));
                }
            }
            best[at(ix, iy)] = v;
            how[at(ix, iy)] = choice;
        }
    }
    // Lay the pattern out, top-left piece first.
    struct Piece { std::int64_t ix, iy; int ox, oy; };
    // The whole bin, rounded down to positions; what rounding drops stays free at the right and
    // bottom edges.
    std::vector<Piece> stack{{down(xs, bin_w), down(ys, bin_h), 0, 0}};
    while (!stack.empty()) {
        const Piece p = stack.back();
        stack.pop_back();
        const int w = xs[std::size_t(p.ix)], h = ys[std::size_t(p.iy)];
        const int choice = how[at(p.ix, p.iy)];
        if (choice == 0 || choice == 1) {
            const int cw = choice == 0 ? a : b, ch = choice == 0 ? b : a;
            for (int y = 0; y + ch <= h; y += ch)
                for (int x = 0; x + cw <= w; x += cw)
                    out.push_back({p.ox + x, p.oy + y, cw, ch});
        } else if (choice >= 2) {
            const std::int64_t i = choice - 2;
            const int cut = xs[std::size_t(i)];
            // The far part goes on the stack first, so the part nearer the origin is popped and
            // laid out next.
            stack.push_back({down(xs, w - cut), p.iy, p.ox + cut, p.oy});
            stack.push_back({i, p.iy, p.ox, p.oy});
        } else {
            const std::int64_t i = -choice - 1;
            const int cut = ys[std::size_t(i)];
            stack.push_back({p.ix, down(ys, h - cut), p.ox, p.oy + cut});
            stack.push_back({p.ix, i, p.ox, p.oy});
        }
    }
    return out;
}

// The same table as in block_pattern, but over several types and maximising summed price, with a
// single item instead of a grid as the uncut choice. Copies are not limited by any demand, so one
// type may fill the bin. An empty result can also mean that the search was not run, because the
// bin's sides or the cost were over their limits. price needs an entry for every type.
std::vector<Slot> most_valuable_pattern(const Job& job, const std::vector<std::int64_t>& price,
                                        std::int64_t max_cost, Effort& effort)
{
    struct Item { int type, w, h; };
    std::vector<Item> items;
    for (std::size_t t = 0; t < job.types.size(); ++t) {
        const Type& type = job.types[t];
        // A type without a positive price cannot add worth, and leaving it out also thins the cut
        // positions.
        if (price[t] <= 0 || !type.fits)
            continue;
        items.push_back({int(t), type.w, type.h});
        // A square turned is the same item, so a second entry would only add work.
        if (job.may_turn && type.w != type.h)
            items.push_back({int(t), type.h, type.w});
    }
    // The grids below hold a cell per unit of the bin's sides: fine for sheets, not for a roll.
    if (items.empty() || std::int64_t(job.bin_w) + job.bin_h > MAX_PRICED_SIDES)
        return {};
    std::vector<int> widths, heights;
    for (const Item& it : items) {
        widths.push_back(it.w);
        heights.push_back(it.h);
    }
    const std::vector<int> xs = cut_positions(widths, job.bin_w);
    const std::vector<int> ys = cut_positions(heights, job.bin_h);
    const std::int64_t nx = std::int64_t(xs.size()), ny = std::int64_t(ys.size());
    // Estimated before the tables are allocated, so a refused search spends nothing. 100 positions
    // each way and 4 items cost 10,000 * 204 / 8 + 1 = 255,001.
    const std::int64_t cost = nx * ny * (nx + ny + std::int64_t(items.size())) / 8 + 1;
    if (cost > max_cost)
        return {};
    effort.spent += cost;
    // below_x[v]: index of the largest point at most v; below_y the same down the bin.
    auto below = [](const std::vector<int>& v, int limit) {
        // A direct lookup in place of a binary search per cut. For positions 0, 3, 5 and limit 6
        // it holds 0, 0, 0, 1, 1, 2, 2.
        std::vector<std::int64_t> out(std::size_t(limit) + 1, 0);
        for (std::size_t i = 0, k = 0; i < out.size(); ++i) {
            while (k + 1 < v.size() && v[k + 1] <= int(i))
                ++k;
            out[i] = std::int64_t(k);
        }
        return out;
    };
    const std::vector<std::int64_t> below_x = below(xs, job.bin_w), below_y = below(ys, job.bin_h);
    // best[...]: worth of a piece xs[ix] x ys[iy]; how[...]: -1 empty, 0.. one item (the rest of
    // the piece left free), then vertical cuts at xs[i] as items + i, horizontal at ys[i] as
    // items + nx + i.
    const std::int64_t n_items = std::int64_t(items.size());
    std::vector<std::int64_t> best(std::size_t(nx * ny), 0);
    std::vector<std::int64_t> how(std::size_t(nx * ny), -1);
    auto at = [ny](std::int64_t ix, std::int64_t iy) { return std::size_t(ix * ny + iy); };
    // Row and column 0 are pieces without width or height; they keep worth 0 and choice -1, which
    // is what a cut reads when its remainder is too small for any position.
    for (std::int64_t ix = 1; ix < nx; ++ix) {
        for (std::int64_t iy = 1; iy < ny; ++iy) {
            const int w = xs[std::size_t(ix)], h = ys[std::size_t(iy)];
            std::int64_t v = 0, choice = -1;
            for (std::int64_t k = 0; k < n_items; ++k) {
                const Item& it = items[std::size_t(k)];
                // The strict comparison keeps the first of equally priced items, and the cuts
                // below must beat it too, so ties resolve the same way on every run.
                if (it.w <= w && it.h <= h && price[std::size_t(it.type)] > v) {
                    v = price[std::size_t(it.type)];
                    choice = k;
                }
            }
            for (std::int64_t i = 1; i < ix && 2 * xs[std::size_t(i)] <= w; ++i) {
                const std::int64_t c =
                    best[at(i, iy)] + best[at(below_x[std::size_t(w - xs[std::size_t(i)])], iy)];
                if (c > v) {
                    v = c;
                    // The ranges cannot overlap, as i stays below nx. With 3 items and nx = 10,
                    // items are 0 to 2, a vertical cut at xs[4] is 7 and a horizontal one at ys[4]
                    // is 17.
                    choice = n_items + i;
                }
            }
            for (std::int64_t i = 1; i < iy && 2 * ys[std::size_t(i)] <= h; ++i) {
                const std::int64_t c =
                    best[at(ix, i)] + best[at(ix, below_y[std::size_t(h - ys[std::size_t(i)])])];
                if (c > v) {
                    v = c;
                    choice = n_items + nx + i;
                }
            }
            best[at(ix, iy)] = v;
            how[at(ix, iy)] = choice;
        }
    }
    std::vector<Slot> out;
    struct Piece { std::int64_t ix, iy; int ox, oy; };
    // When no item fits the bin, this cell still holds -1 and the result is empty.
    std::vector<Piece> stack{{nx - 1, ny - 1, 0, 0}};
    while (!stack.empty()) {
        const Piece p = stack.back();
        stack.pop_back();
        const int w = xs[std::size_t(p.ix)], h = ys[std::size_t(p.iy)];
        const std::int64_t choice = how[at(p.ix, p.iy)];
        if (choice < 0)
            continue;
        if (choice < n_items) {
            const Item& it = items[std::size_t(choice)];
            // The item sits in the piece's top-left corner at its own size, not the piece's, so
            // the slot may be smaller than the piece.
            out.push_back({it.type, {p.ox, p.oy, it.w, it.h}});
        } else if (choice < n_items + nx) {
            const int cut = xs[std::size_t(choice - n_items)];
            stack.push_back({below_x[std::size_t(w - cut)], p.iy, p.ox + cut, p.oy});
            stack.push_back({choice - n_items, p.iy, p.ox, p.oy});
        } else {
            // Undoes the offset from the table: 17 with 3 items and nx = 10 gives ys[4] again.
            const int cut = ys[std::size_t(choice - n_items - nx)];
            stack.push_back({p.ix, below_y[std::size_t(h - cut)], p.ox, p.oy + cut});
            stack.push_back({p.ix, choice - n_items - nx, p.ox, p.oy});
        }
    }
    return out;
}

}  // namespace vantorel::packing
