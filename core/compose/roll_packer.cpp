// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/compose/roll_packer.h"

#include "core/compose/packer.h"
#include "core/compose/packer/bin.h"
#include "core/compose/packer/deep.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <stdexcept>

namespace vantorel {

// How the roll is packed
//
// The roll is a strip of fixed width cut into pages of at most page_length. Rectangles of one
// size (either way round) form a type, and the strategies work on counts per type, since shop
// jobs are many copies of a few sizes. Two families run, each in several variants:
//
//   lowest gap  a skyline of the page's filled depth; the lowest stretch of it is filled with the
//               copy that fits its width best (by one of several choices: widest, largest, ...),
//               beside the left edge or the taller or shorter neighbour. A stretch nothing fits is
//               raised to its lower neighbour. Copies of few sizes fill the width almost exactly
//               this way: a column of turned mug wraps beside five upright ones.
//   first fit   maximal free rectangles per page; the copies in one order (largest first by one
//               measure), each on the first page that takes it, placed by one rule (highest
//               bottom edge, snuggest fit, smallest hole).
//
// A job longer than one page is also handed to the sheet packer, with pages as its bins: it
// fills every page but the last as full as it can, which a strip packer working down the roll
// does not aim for. Whichever arrangement wins, the last page's copies are packed again on their
// own as a strip, and the copies along each page's lowest edge are moved into gaps higher up (on
// their own page, or on another where that costs less length) while that shortens the roll.

namespace {

// Rectangles, the work-step count (skyline stretches and free rectangles visited, so that the
// effort, and therefore the result, does not depend on the machine) and a page's maximal free
// rectangles are the sheet packer's own.
using packing::Effort;
using packing::Fit;
using packing::FreeRects;
using packing::Rect;

// All rectangles of one size, either way round.
struct Type
{
    int w, h;             // as first added
    int count = 0;
    bool fits[2] = {false, false};   // upright, turned: on an empty page
    std::int64_t area() const { return std::int64_t(w) * h; }
    int width(int turn) const { return turn ? h : w; }
    int height(int turn) const { return turn ? w : h; }
    bool square() const { return w == h; }
};

struct Job
{
    std::vector<Type> types;
    int width = 0, page_length = 0, page_cost = 0;
};

struct Slot
{
    int type;
    Rect r;
};

struct Solution
{
    std::vector<std::vector<Slot>> pages;
    std::vector<int> extents;   // per page: max bottom edge
    std::int64_t length = INT64_MAX;
    bool valid = false;
};

void finish(const Job& job, Solution& s)
{
    s.length = std::int64_t(s.pages.size()) * job.page_cost;
    for (int e : s.extents)
        s.length += e;
    s.valid = true;
}

// Shorter roll first; of equal length, fewer pages.
bool better(const Solution& a, const Solution& b)
{
    if (!a.valid)
        return false;
    if (!b.valid)
        return true;
    if (a.length != b.length)
        return a.length < b.length;
    return a.pages.size() < b.pages.size();
}

// Which way round a type may go.
enum class Turn {
    Free,      // either
    Upright,   // as added, unless only turned fits
    Turned,    // turned, unless only upright fits
    Snug,      // the way that leaves the least of the width over when repeated across it
};
constexpr Turn TURNS[] = {Turn::Free, Turn::Upright, Turn::Turned, Turn::Snug};

bool allowed(const Job& job, const Type& t, int turn, Turn plan)
{
    if (!t.fits[turn] || (turn == 1 && t.square()))
        return false;
    auto preferred = [&]() -> int {
        switch (plan) {
        case Turn::Free: return turn;
        case Turn::Upright: return 0;
        case Turn::Turned: return 1;
        case Turn::Snug:
            if (!t.fits[0] || !t.fits[1])
                return turn;
            return job.width % t.width(1) < job.width % t.width(0) ? 1 : 0;
        }
        return turn;
    };
    const int want = preferred();
    return turn == want || !t.fits[want] || t.square();
}

// The order in which types are offered: larger first by one measure.
enum class Order { Area, Height, Width, LongSide, Perimeter };
constexpr Order ORDERS[] = {Order::Area, Order::Height, Order::Width, Order::LongSide,
                            Order::Perimeter};

std::vector<int> type_order(const std::vector<Type>& types, Order order)
{
    auto key = [order](const Type& t) -> std::int64_t {
        switch (order) {
        case Order::Area: return t.area();
        case Order::Height: return t.h;
        case Order::Width: return t.w;
        case Order::LongSide: return std::max(t.w, t.h);
        case Order::Perimeter: return std::int64_t(t.w) + t.h;
        }
        return 0;
    };
    std::vector<int> idx(types.size());
    std::iota(idx.begin(), idx.end(), 0);
    std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) {
        const Type& ta = types[std::size_t(a)];
        const Type& tb = types[std::size_t(b)];
        if (key(ta) != key(tb))
            return key(ta) > key(tb);
        return ta.area() > tb.area();
    });
    return idx;
}

// ---- lowest gap (skyline) -----------------------------------------------------------------------

// Which copy fills the lowest stretch.
enum class Choice {
    WidestTall,   // the widest that fits, of equal widths the taller
    WidestFlat,   // the widest, of equal widths the flatter
    Largest,      // the largest area
    Tallest,      // the tallest, of equal heights the widest
    Ranked,       // the first type in area order that fits, its wider way round
};
constexpr Choice CHOICES[] = {Choice::WidestTall, Choice::WidestFlat, Choice::Largest,
                              Choice::Tallest, Choice::Ranked};

// Where in the stretch a narrower copy goes.
enum class Side { Left, TallNeighbour, ShortNeighbour };
constexpr Side SIDES[] = {Side::TallNeighbour, Side::Left, Side::ShortNeighbour};

struct GapPlan
{
    Choice choice;
    Side side;
    Turn turn;
};

// A stretch of the skyline: [x, x + w) is filled down to y.
struct Stretch
{
    int x, y, w;
};

void merge_level(std::vector<Stretch>& sky)
{
    std::size_t out = 0;
    for (std::size_t i = 1; i < sky.size(); ++i) {
        if (sky[i].y == sky[out].y)
            sky[out].w += sky[i].w;
        else
            sky[++out] = sky[i];
    }
    sky.resize(out + 1);
}

// Key of a candidate for one choice: larger is better.
std::pair<std::int64_t, std::int64_t> choice_key(Choice choice, int w, int h)
{
    switch (choice) {
    case Choice::WidestTall: return {w, h};
    case Choice::WidestFlat: return {w, -h};
    case Choice::Largest: return {std::int64_t(w) * h, w};
    case Choice::Tallest: return {h, w};
    case Choice::Ranked: return {w, h};
    }
    return {w, h};
}

Solution lowest_gap(const Job& job, const GapPlan& plan, const std::vector<int>& rank,
                    std::vector<int> counts, Effort& effort)
{
    Solution s;
    std::int64_t left = std::accumulate(counts.begin(), counts.end(), std::int64_t(0));
    while (left > 0) {
        std::vector<Stretch> sky{{0, 0, job.width}};
        std::vector<Slot> page;
        int extent = 0;
        while (left > 0) {
            effort.spent += std::int64_t(sky.size()) + 2 * std::int64_t(rank.size());
            std::size_t i = 0;
            for (std::size_t k = 1; k < sky.size(); ++k)
                if (sky[k].y < sky[i].y)
                    i = k;
            const Stretch g = sky[i];
            int best_t = -1, best_w = 0, best_h = 0;
            std::pair<std::int64_t, std::int64_t> best_key{INT64_MIN, INT64_MIN};
            for (int t : rank) {
                if (counts[std::size_t(t)] == 0)
                    continue;
                const Type& type = job.types[std::size_t(t)];
                for (int turn = 0; turn < 2; ++turn) {
                    if (!allowed(job, type, turn, plan.turn))
                        continue;
                    const int w = type.width(turn), h = type.height(turn);
                    if (w > g.w || g.y + h > job.page_length)
                        continue;
                    const auto key = choice_key(plan.choice, w, h);
                    if (key > best_key) {
                        best_key = key;
                        best_t = t;
                        best_w = w;
                        best_h = h;
                    }
                }
                if (plan.choice == Choice::Ranked && best_t >= 0)
                    break;
            }
            if (best_t < 0) {
                if (sky.size() == 1)
                    break;   // nothing left fits this page
                // Nothing fits the stretch: it is lost, raised to its lower neighbour.
                const int left_y = i > 0 ? sky[i - 1].y : INT_MAX;
                const int right_y = i + 1 < sky.size() ? sky[i + 1].y : INT_MAX;
                sky[i].y = std::min(left_y, right_y);
                merge_level(sky);
                continue;
            }
            // Walls count as the tallest neighbours.
            const int left_y = i > 0 ? sky[i - 1].y : INT_MAX;
            const int right_y = i + 1 < sky.size() ? sky[i + 1].y : INT_MAX;
            bool at_right = false;
            if (plan.side == Side::TallNeighbour)
                at_right = right_y > left_y;
            else if (plan.side == Side::ShortNeighbour)
                at_right = right_y < left_y;
            const int x = at_right ? g.x + g.w - best_w : g.x;
            std::vector<Stretch> parts;
            if (at_right) {
                parts.push_back({g.x, g.y, g.w - best_w});
                parts.push_back({x, g.y + best_h, best_w});
            } else {
                parts.push_back({x, g.y + best_h, best_w});
                parts.push_back({x + best_w, g.y, g.w - best_w});
            }
            parts.erase(std::remove_if(parts.begin(), parts.end(), [](const Stretch& p) { return p.w == 0; }),
                        parts.end());
            sky.erase(sky.begin() + std::int64_t(i));
            sky.insert(sky.begin() + std::int64_t(i), parts.begin(), parts.end());
            merge_level(sky);
            page.push_back({best_t, {x, g.y, best_w, best_h}});
            extent = std::max(extent, g.y + best_h);
            --counts[std::size_t(best_t)];
            --left;
        }
        if (page.empty())
            break;   // cannot happen: every type counted fits an empty page
        s.pages.push_back(std::move(page));
        s.extents.push_back(extent);
    }
    finish(job, s);
    return s;
}

// ---- maximal free rectangles --------------------------------------------------------------------

// Where a rectangle goes among a page's free rectangles: the lowest score.
enum class Rule {
    BottomLeft,   // highest bottom edge, then leftmost: fills the page from the top down
    ShortSide,    // smallest leftover along the shorter side
    Area,         // smallest free rectangle that holds it
};
constexpr Rule RULES[] = {Rule::BottomLeft, Rule::ShortSide, Rule::Area};

// The free space of one page as its list of maximal free rectangles.
class FreeSpace
{
public:
    FreeSpace(int w, int h) : free_(w, h) {}

    // The best place for a w x h rectangle whose bottom edge stays at most `limit`.
    void consider(int w, int h, int limit, Rule rule, Fit& best, Effort& effort) const
    {
        effort.spent += std::int64_t(free_.rects().size());
        for (const Rect& f : free_.rects()) {
            if (f.w < w || f.h < h || f.y + h > limit)
                continue;
            std::int64_t primary = 0, secondary = 0;
            const std::int64_t left_w = f.w - w, left_h = f.h - h;
            switch (rule) {
            case Rule::BottomLeft:
                primary = std::int64_t(f.y) + h;
                secondary = f.x;
                break;
            case Rule::ShortSide:
                primary = std::min(left_w, left_h);
                secondary = std::int64_t(f.y) + h;
                break;
            case Rule::Area:
                primary = std::int64_t(f.w) * f.h - std::int64_t(w) * h;
                secondary = std::int64_t(f.y) + h;
                break;
            }
            if (primary < best.primary || (primary == best.primary && secondary < best.secondary))
                best = {{f.x, f.y, w, h}, primary, secondary, true};
        }
    }

    void place(const Rect& r, Effort& effort) { free_.place(r, effort); }

private:
    FreeRects free_;
};

Fit find_place(const Job& job, const FreeSpace& space, const Type& type, Turn plan, int limit,
               Rule rule, Effort& effort)
{
    Fit best;
    for (int turn = 0; turn < 2; ++turn)
        if (allowed(job, type, turn, plan))
            space.consider(type.width(turn), type.height(turn), limit, rule, best, effort);
    return best;
}

Solution first_fit(const Job& job, const std::vector<int>& order, Rule rule,
                   const std::vector<int>& counts, Effort& effort)
{
    Solution s;
    std::vector<FreeSpace> spaces;
    // Pages before first_open[t] are known to refuse type t: free space only shrinks.
    std::vector<std::size_t> first_open(job.types.size(), 0);
    for (int t : order) {
        const Type& type = job.types[std::size_t(t)];
        for (int k = 0; k < counts[std::size_t(t)]; ++k) {
            bool placed = false;
            for (std::size_t p = first_open[std::size_t(t)]; p <= spaces.size() && !placed; ++p) {
                if (p == spaces.size()) {
                    spaces.emplace_back(job.width, job.page_length);
                    s.pages.emplace_back();
                    s.extents.push_back(0);
                }
                const Fit f = find_place(job, spaces[p], type, Turn::Free, job.page_length, rule, effort);
                if (!f.ok) {
                    first_open[std::size_t(t)] = p + 1;
                    continue;
                }
                spaces[p].place(f.r, effort);
                s.pages[p].push_back({t, f.r});
                s.extents[p] = std::max(s.extents[p], f.r.bottom());
                placed = true;
            }
        }
    }
    finish(job, s);
    return s;
}

// ---- improvements -------------------------------------------------------------------------------

FreeSpace space_of(const Job& job, const std::vector<Slot>& placed_slots, Effort& effort)
{
    FreeSpace space(job.width, job.page_length);
    for (const Slot& slot : placed_slots)
        space.place(slot.r, effort);
    return space;
}

// Moves the copies along a page's lowest edge into gaps higher up, on the same page or on
// another where that adds less length than it saves, while the roll gets shorter. A page whose
// copies all move away is dropped.
void lift_lowest_copies(const Job& job, Solution& s, Effort& effort)
{
    std::vector<std::optional<FreeSpace>> spaces(s.pages.size());
    for (std::size_t p = s.pages.size(); p-- > 0;) {
        while (!effort.exhausted() && p < s.pages.size()) {
            const int extent = s.extents[p];
            std::vector<Slot> moving, staying;
            for (const Slot& slot : s.pages[p])
                (slot.r.bottom() == extent ? moving : staying).push_back(slot);
            std::stable_sort(moving.begin(), moving.end(), [](const Slot& a, const Slot& b) {
                return std::int64_t(a.r.w) * a.r.h > std::int64_t(b.r.w) * b.r.h;
            });
            // Tentative spaces: this page without the moving copies, the others as they are.
            std::map<std::size_t, FreeSpace> trial;
            trial.emplace(p, space_of(job, staying, effort));
            std::vector<int> extents = s.extents;
            extents[p] = 0;
            for (const Slot& slot : staying)
                extents[p] = std::max(extents[p], slot.r.bottom());
            std::vector<std::vector<Slot>> added(s.pages.size());
            bool all = true;
            for (const Slot& m : moving) {
                const Type& type = job.types[std::size_t(m.type)];
                std::size_t best_q = 0;
                Fit best;
                std::int64_t best_cost = INT64_MAX;
                for (std::size_t q = 0; q < s.pages.size(); ++q) {
                    auto it = trial.find(q);
                    if (it == trial.end()) {
                        if (!spaces[q])
                            spaces[q] = space_of(job, s.pages[q], effort);
                        it = trial.emplace(q, *spaces[q]).first;
                    }
                    // On its own page a copy must end above the old lowest edge, or nothing is won.
                    const int limit = q == p ? extent - 1 : job.page_length;
                    const Fit f = find_place(job, it->second, type, Turn::Free, limit,
                                             Rule::BottomLeft, effort);
                    if (!f.ok)
                        continue;
                    const std::int64_t cost = std::max(0, f.r.bottom() - extents[q]);
                    if (cost < best_cost || (cost == best_cost && f.primary < best.primary)) {
                        best_cost = cost;
                        best = f;
                        best_q = q;
                    }
                }
                if (!best.ok) {
                    all = false;
                    break;
                }
                trial.at(best_q).place(best.r, effort);
                added[best_q].push_back({m.type, best.r});
                extents[best_q] = std::max(extents[best_q], best.r.bottom());
            }
            if (!all)
                break;
            std::int64_t length = 0;
            for (std::size_t q = 0; q < s.pages.size(); ++q)
                if (q != p || !staying.empty() || !added[p].empty())
                    length += extents[q] + job.page_cost;
            if (length >= s.length)
                break;
            // Keep it.
            s.pages[p] = std::move(staying);
            for (std::size_t q = 0; q < s.pages.size(); ++q) {
                s.pages[q].insert(s.pages[q].end(), added[q].begin(), added[q].end());
                if (!added[q].empty() || q == p)
                    spaces[q] = std::move(trial.at(q));
            }
            s.extents = extents;
            if (s.pages[p].empty()) {
                s.pages.erase(s.pages.begin() + std::int64_t(p));
                s.extents.erase(s.extents.begin() + std::int64_t(p));
                spaces.erase(spaces.begin() + std::int64_t(p));
            }
            finish(job, s);
        }
    }
}

struct Plans
{
    std::vector<GapPlan> gaps;
    std::vector<std::vector<int>> orders;
};

// Every strategy on the given counts while the budget's share lasts; the shortest roll.
Solution best_of_strategies(const Job& job, const Plans& plans, const std::vector<int>& counts,
                            double share, Effort& effort)
{
    Solution best;
    auto offer = [&](Solution s) {
        if (better(s, best))
            best = std::move(s);
    };
    for (const GapPlan& plan : plans.gaps)
        if (!best.valid || !effort.past(share))
            offer(lowest_gap(job, plan, plans.orders[0], counts, effort));
    for (Rule rule : RULES)
        for (const std::vector<int>& order : plans.orders)
            if (!effort.past(share))
                offer(first_fit(job, order, rule, counts, effort));
    return best;
}

// The pages as bins of the sheet packer, fullest first: every page but the last as full as it
// can be. Invalid when the sheet packer leaves a copy out within `pages` bins.
Solution pages_filled_as_sheets(const Job& job, int pages, Effort& effort)
{
    RectPacker packer(true);
    for (std::size_t t = 0; t < job.types.size(); ++t)
        for (int k = 0; k < job.types[t].count; ++k)
            packer.add_rect(job.types[t].w, job.types[t].h, int(t));
    packer.add_bins(job.width, job.page_length, pages);
    // Its own steps count against this budget too: the part it may spend is given, then counted.
    const std::int64_t share = std::max<std::int64_t>(1, (effort.budget - effort.spent) / 3);
    packer.set_work_budget(share);
    const PackResult r = packer.pack();
    effort.spent += share;
    Solution s;
    if (!r.unplaced_ids.empty())
        return s;
    s.pages.resize(std::size_t(r.bins_used));
    s.extents.assign(std::size_t(r.bins_used), 0);
    for (const PackedRect& p : r.packed) {
        s.pages[std::size_t(p.bin)].push_back({p.id, {p.x, p.y, p.w, p.h}});
        s.extents[std::size_t(p.bin)] = std::max(s.extents[std::size_t(p.bin)], p.y + p.h);
    }
    finish(job, s);
    return s;
}

// The last page holds what the full pages left: packed on its own as a strip it may come out
// shorter.
void shorten_last_page(const Job& job, const Plans& plans, Solution& s, Effort& effort)
{
    if (s.pages.empty())
        return;
    std::vector<int> last(job.types.size(), 0);
    for (const Slot& slot : s.pages.back())
        ++last[std::size_t(slot.type)];
    const double share = std::min(1.0, double(effort.spent) / double(effort.budget) + 0.1);
    Solution tail = best_of_strategies(job, plans, last, share, effort);
    if (tail.valid && tail.pages.size() == 1 && tail.extents[0] < s.extents.back()) {
        s.pages.back() = std::move(tail.pages[0]);
        s.extents.back() = tail.extents[0];
        finish(job, s);
    }
}

// The deep search on the last page (the only one, on a strip): all its copies into one page
// shorter than it is now, in many orders, kept only when it is shorter.
void shorten_last_page_deeply(const Job& job, Solution& s, const std::atomic<bool>* cancel,
                              int threads)
{
    if (s.pages.empty())
        return;
    packing::Job strip;
    strip.bin_w = job.width;
    strip.bin_h = job.page_length;
    strip.max_bins = 1;
    strip.may_turn = true;
    std::vector<int> counts(job.types.size(), 0);
    std::int64_t area = 0;
    int floor = 1;
    for (const Slot& slot : s.pages.back()) {
        ++counts[std::size_t(slot.type)];
        area += std::int64_t(slot.r.w) * slot.r.h;
        const Type& t = job.types[std::size_t(slot.type)];
        // Whichever way round it goes, the page is at least as long as the copy's shorter fitting
        // side.
        int least = INT_MAX;
        for (int turn = 0; turn < 2; ++turn)
            if (t.fits[turn])
                least = std::min(least, t.height(turn));
        floor = std::max(floor, least);
    }
    floor = std::max<std::int64_t>(floor, (area + job.width - 1) / job.width);
    for (const Type& t : job.types) {
        packing::Type pt{t.w, t.h};
        pt.fits = t.fits[0] || t.fits[1];
        strip.types.push_back(pt);
    }
    packing::DeepEffort deep;
    deep.cancel = cancel;
    deep.threads = threads;
    deep.steps_per_search = 16'000'000;
    std::vector<packing::Slot> found =
        packing::deep_strip(strip, counts, s.extents.back(), floor, deep);
    if (found.empty() || (cancel && cancel->load()))
        return;
    std::vector<Slot> page;
    int extent = 0;
    for (const packing::Slot& f : found) {
        page.push_back({f.type, {f.r.x, f.r.y, f.r.w, f.r.h}});
        extent = std::max(extent, f.r.bottom());
    }
    if (extent >= s.extents.back())
        return;
    s.pages.back() = std::move(page);
    s.extents.back() = extent;
    finish(job, s);
}

}  // namespace

RollPacker::RollPacker(int width, int page_length, int page_cost)
    : width_(width), page_length_(page_length), page_cost_(page_cost)
{
}

void RollPacker::add_rect(int width, int height, int id)
{
    if (packed_)
        throw std::logic_error("RollPacker: rectangles added after packing");
    rects_.push_back({width, height, id});
}

RollPackResult RollPacker::pack()
{
    if (packed_)
        throw std::logic_error("RollPacker: pack() runs once");
    packed_ = true;

    Job job;
    job.width = width_;
    job.page_length = page_length_;
    job.page_cost = page_cost_;

    // Types in order of first appearance; members keeps each type's rectangles in added order.
    std::map<std::pair<int, int>, int> type_of_size;
    std::vector<std::vector<std::size_t>> members;
    std::vector<std::size_t> unfit;
    for (std::size_t i = 0; i < rects_.size(); ++i) {
        const Input& r = rects_[i];
        const bool up = r.w > 0 && r.h > 0 && r.w <= width_ && r.h <= page_length_;
        const bool turned = r.w > 0 && r.h > 0 && r.h <= width_ && r.w <= page_length_;
        if (!up && !turned) {
            unfit.push_back(i);
            continue;
        }
        const auto key = std::make_pair(std::min(r.w, r.h), std::max(r.w, r.h));
        auto [it, fresh] = type_of_size.try_emplace(key, int(job.types.size()));
        if (fresh) {
            Type t{r.w, r.h};
            t.fits[0] = up;
            t.fits[1] = turned;
            job.types.push_back(t);
            members.emplace_back();
        }
        ++job.types[std::size_t(it->second)].count;
        members[std::size_t(it->second)].push_back(i);
    }

    Effort effort;
    effort.budget = work_budget_;
    Solution best;
    if (!job.types.empty()) {
        Plans plans;
        for (Order o : ORDERS)
            plans.orders.push_back(type_order(job.types, o));
        for (Turn turn : TURNS)
            for (Choice choice : CHOICES)
                for (Side side : SIDES)
                    plans.gaps.push_back({choice, side, turn});
        std::vector<int> counts;
        for (const Type& t : job.types)
            counts.push_back(t.count);
        best = best_of_strategies(job, plans, counts, 0.5, effort);
        if (best.pages.size() > 1) {
            Solution filled = pages_filled_as_sheets(job, int(best.pages.size()), effort);
            shorten_last_page(job, plans, best, effort);
            if (filled.valid) {
                shorten_last_page(job, plans, filled, effort);
                if (better(filled, best))
                    best = std::move(filled);
            }
        }
        lift_lowest_copies(job, best, effort);
        if (deep_)
            shorten_last_page_deeply(job, best, cancel_, threads_);
    }

    // Report: pages in order, each top to bottom and left to right; each type's rectangles take
    // its placed_slots in added order.
    RollPackResult result;
    std::vector<std::size_t> next_member(job.types.size(), 0);
    for (std::size_t p = 0; p < best.pages.size(); ++p) {
        std::vector<Slot> placed_slots = best.pages[p];
        std::stable_sort(placed_slots.begin(), placed_slots.end(), [](const Slot& a, const Slot& b) {
            return std::make_pair(a.r.y, a.r.x) < std::make_pair(b.r.y, b.r.x);
        });
        for (const Slot& slot : placed_slots) {
            const std::size_t index = members[std::size_t(slot.type)][next_member[std::size_t(slot.type)]++];
            result.packed.push_back({int(p), slot.r.x, slot.r.y, slot.r.w, slot.r.h, rects_[index].id});
        }
        result.page_extents.push_back(best.extents[p]);
    }
    for (std::size_t i : unfit)
        result.unplaced_ids.push_back(rects_[i].id);
    result.length = best.valid ? best.length : 0;
    return result;
}

// ---- centimetres ---------------------------------------------------------------------------------

namespace {

// The grid extent of a length that must not be exceeded: rounded down, so that a copy placed
// within it never crosses the edge it stands for. The small allowance absorbs floating-point
// error (61.0 - 0.6 + 0.2 computes as just under 60.6).
int units_within(double length_cm)
{
    return int(std::floor(length_cm * SCALE + 1e-6));
}

struct RollGrid
{
    int width, page_length, page_cost;
};

RollGrid roll_grid(double roll_width_cm, double max_page_length_cm, double margin_cm,
                   double spacing_cm)
{
    // The spacing of the rightmost and lowest copies needs no paper: those copies end margin_cm
    // from the edge, as the first ones begin margin_cm from it.
    return {units_within(roll_width_cm - 2 * margin_cm + spacing_cm),
            units_within(max_page_length_cm - 2 * margin_cm + spacing_cm),
            int(round_half_even((2 * margin_cm - spacing_cm) * SCALE))};
}

}  // namespace

bool design_fits_roll(const Design& design, double roll_width_cm, double max_page_length_cm,
                      double margin_cm, double spacing_cm)
{
    const RollGrid grid = roll_grid(roll_width_cm, max_page_length_cm, margin_cm, spacing_cm);
    const int w = cm_to_units(design.width_cm + spacing_cm);
    const int h = cm_to_units(design.height_cm + spacing_cm);
    if (w <= 0 || h <= 0)
        return false;
    return (w <= grid.width && h <= grid.page_length) || (h <= grid.width && w <= grid.page_length);
}

RollLayout arrange_on_roll(const std::vector<Design>& items, double roll_width_cm,
                           double max_page_length_cm, double margin_cm, double spacing_cm)
{
    return arrange_on_roll(items, roll_width_cm, max_page_length_cm, margin_cm, spacing_cm, {});
}

RollLayout arrange_on_roll(const std::vector<Design>& items, double roll_width_cm,
                           double max_page_length_cm, double margin_cm, double spacing_cm,
                           const ArrangeSearch& search)
{
    const RollGrid grid = roll_grid(roll_width_cm, max_page_length_cm, margin_cm, spacing_cm);
    RollPacker packer(grid.width, grid.page_length, grid.page_cost);
    packer.set_deep_search(search.deep);
    packer.set_cancel_flag(search.cancel);
    packer.set_search_threads(search.threads);
    std::vector<const Design*> design_of;
    std::int64_t area = 0;              // of the copies that fit, with their spacing, in square units
    int largest_short_side = 0; // of the designs that fit: some page holds that copy
    for (const Design& design : items) {
        const int w = cm_to_units(design.width_cm + spacing_cm);
        const int h = cm_to_units(design.height_cm + spacing_cm);
        const bool fits = design_fits_roll(design, roll_width_cm, max_page_length_cm, margin_cm,
                                           spacing_cm);
        for (int c = 0; c < design.copies; ++c) {
            packer.add_rect(w, h, int(design_of.size()));
            design_of.push_back(&design);
        }
        if (fits && design.copies > 0) {
            area += std::int64_t(w) * h * design.copies;
            largest_short_side = std::max(largest_short_side, std::min(w, h));
        }
    }
    const RollPackResult result = packer.pack();

    RollLayout layout;
    layout.pages.resize(result.page_extents.size());
    layout.page_lengths_cm.assign(result.page_extents.size(), 0.0);
    for (const RollRect& r : result.packed) {
        Placement p = placement_from_grid(*design_of[std::size_t(r.id)], r.x, r.y, r.w, r.h,
                                          margin_cm, spacing_cm);
        double& length = layout.page_lengths_cm[std::size_t(r.page)];
        length = std::max(length, p.y_cm + p.height_cm + margin_cm);
        layout.pages[std::size_t(r.page)].push_back(std::move(p));
    }
    for (double length : layout.page_lengths_cm)
        layout.length_cm += length;

    // Every page holds at most width x page_length of the area and adds its margins, less the
    // spacing below its lowest copy, to what its copies cover; and the copy with the largest
    // shorter side lies on some page whichever way round.
    if (area > 0) {
        const double per_page = 2 * margin_cm - spacing_cm;
        const std::int64_t page_area = std::int64_t(grid.width) * grid.page_length;
        const std::int64_t fewest_pages = (area + page_area - 1) / page_area;
        const double covered_cm = double(area) / grid.width / SCALE;
        layout.lower_bound_cm = double(largest_short_side) / SCALE + per_page;
        if (per_page >= 0)
            layout.lower_bound_cm =
                std::max(layout.lower_bound_cm, covered_cm + double(fewest_pages) * per_page);
    }

    layout.unplaced = unplaced_copies(items, layout.pages);
    return layout;
}

SizedPageProducer roll_page_images(std::vector<Page> pages, double roll_width_cm,
                               std::vector<double> page_lengths_cm, int dpi, bool draw_cut_guides,
                               std::optional<RenderingIntent> sources_to_srgb)
{
    if (page_lengths_cm.size() != pages.size())
        throw std::logic_error("roll_page_images: one length per page");
    // Read once per job at print resolution, as a job of sheets is.
    auto job = std::make_shared<JobSheets>(std::move(pages), dpi, draw_cut_guides, sources_to_srgb);
    auto lengths = std::make_shared<std::vector<double>>(std::move(page_lengths_cm));
    auto next = std::make_shared<std::size_t>(0);
    return [=]() -> std::optional<SizedPage> {
        if (*next >= job->count())
            return std::nullopt;
        const double length_cm = (*lengths)[*next];
        SizedPage page{job->sheet(*next, roll_width_cm, length_cm), roll_width_cm, length_cm};
        ++*next;
        return page;
    };
}

}  // namespace vantorel
