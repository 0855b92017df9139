#include "core/compose/packer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>
#include <set>
#include <stdexcept>

namespace vantorel {

// How the packer works
//
// Each bin keeps the list of its maximal free rectangles (every largest empty rectangle, possibly
// overlapping one another). Placing a rectangle cuts every free rectangle it touches into up to
// four pieces and drops pieces that lie inside another free rectangle. A rectangle fits a bin
// exactly when it fits one of those free rectangles, and since free space only shrinks, a size a
// bin once refused it refuses for good: the strategies below lean on that to skip work.
//
// Shop jobs are many copies of a few sizes, so rectangles are grouped into types (one per size,
// either way round) and the strategies work on counts per type. Two families of strategies run:
//
//   first fit   the rectangles in one order, each into the first bin that takes it (opening a new
//               bin when none does), placed inside the bin by one rule;
//   bin by bin  bins are filled one at a time: several single-bin packings of everything still
//               to place are tried and the one that fills the bin most is kept. They walk the
//               types in one order by one rule, or take the best (type, place) at every step, or
//               keep every type one way round, or start from one type's best guillotine block
//               pattern and fill its gaps with the rest. A bin filled from plenty of every type
//               repeats as long as the counts stay plentiful, so long runs of identical sheets
//               cost one computation.
//
// For jobs of a few sizes a third strategy mixes whole-sheet patterns: the bins the first two
// found, and the most valuable guillotine patterns at the prices of a linear programme that
// chooses how many sheets of each pattern to use (see "Mixing sheet patterns").
//
// The arrangement with the fewest bins wins (after the most rectangles placed, when the bins run
// out); among equals the one whose bins are fuller first, i.e. whose last sheets are emptiest.
// Finally the packer tries to empty the last bins into the gaps of the others.

namespace {

struct Rect
{
    int x, y, w, h;
};

bool contains(const Rect& outer, const Rect& inner)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w
           && inner.y + inner.h <= outer.y + outer.h;
}

bool intersects(const Rect& a, const Rect& b)
{
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

long overlap(int a0, int a1, int b0, int b1)
{
    return std::max(0, std::min(a1, b1) - std::max(a0, b0));
}

// Where inside a bin a rectangle goes: the free rectangle with the lowest score (first the primary
// score, then the secondary).
enum class Rule {
    ShortSide,   // smallest leftover along the shorter side: snug in one direction
    LongSide,    // smallest leftover along the longer side
    Area,        // smallest free rectangle that holds it
    TopLeft,     // highest bottom edge, then leftmost: fills the sheet from the top down
    Contact,     // longest perimeter touching the bin's edges and placed rectangles
};
constexpr Rule RULES[] = {Rule::ShortSide, Rule::Area, Rule::TopLeft, Rule::LongSide, Rule::Contact};

// The order in which types are offered: larger first by one measure.
enum class Order { Area, LongSide, ShortSide, Perimeter, Width, Height };
constexpr Order ORDERS[] = {Order::Area,      Order::LongSide, Order::ShortSide,
                            Order::Perimeter, Order::Width,    Order::Height};

// Types whose block patterns start a bin-by-bin plan: the largest by area.
constexpr std::size_t MAX_SEEDED_TYPES = 8;

struct Fit
{
    Rect r{0, 0, 0, 0};
    long primary = LONG_MAX;
    long secondary = LONG_MAX;
    bool ok = false;
};

// Work steps spent by one pack(), against its budget. Counted in free-rectangle visits so that the
// effort, and therefore the result, does not depend on the machine's speed.
struct Effort
{
    long spent = 0;
    long budget = 0;
    bool exhausted() const { return spent >= budget; }
};

class Bin
{
public:
    Bin(int w, int h) : w_(w), h_(h), widest_(w), tallest_(h) { free_.push_back({0, 0, w, h}); }

    Fit find(int w, int h, bool may_turn, Rule rule, Effort& effort) const
    {
        Fit best;
        // No free rectangle is wider than widest_ or taller than tallest_: a cheap refusal for
        // the nearly full bins that most searches meet.
        if (!(w <= widest_ && h <= tallest_) && !(may_turn && h <= widest_ && w <= tallest_)) {
            ++effort.spent;
            return best;
        }
        effort.spent += long(free_.size()) * (rule == Rule::Contact ? 1 + long(used_.size()) : 1);
        for (const Rect& f : free_) {
            consider(f, w, h, rule, best);
            if (may_turn && w != h)
                consider(f, h, w, rule, best);
        }
        return best;
    }

    void place(const Rect& r, Effort& effort)
    {
        fresh_.clear();
        std::size_t kept = 0;
        for (std::size_t i = 0; i < free_.size(); ++i) {
            const Rect f = free_[i];
            if (!intersects(f, r)) {
                free_[kept++] = f;
                continue;
            }
            if (r.x > f.x)                           // left of the new rectangle
                fresh_.push_back({f.x, f.y, r.x - f.x, f.h});
            if (r.x + r.w < f.x + f.w)               // right of it
                fresh_.push_back({r.x + r.w, f.y, f.x + f.w - r.x - r.w, f.h});
            if (r.y > f.y)                           // above it
                fresh_.push_back({f.x, f.y, f.w, r.y - f.y});
            if (r.y + r.h < f.y + f.h)               // below it
                fresh_.push_back({f.x, r.y + r.h, f.w, f.y + f.h - r.y - r.h});
        }
        free_.resize(kept);
        // A piece lies inside the free rectangle it was cut from, and no old free rectangle lay
        // inside another, so no surviving old rectangle can lie inside a piece: only the pieces
        // need checking, against the survivors and against each other (of two equal pieces the
        // first is kept).
        effort.spent += long(fresh_.size()) * long(kept + fresh_.size()) / 4 + 1;
        for (std::size_t i = 0; i < fresh_.size(); ++i) {
            const Rect& p = fresh_[i];
            bool redundant = false;
            for (std::size_t j = 0; j < kept && !redundant; ++j)
                redundant = contains(free_[j], p);
            for (std::size_t j = 0; j < fresh_.size() && !redundant; ++j)
                redundant = j != i && contains(fresh_[j], p) && (j < i || !contains(p, fresh_[j]));
            if (!redundant)
                free_.push_back(p);
        }
        used_.push_back(r);
        area_ += long(r.w) * r.h;
        widest_ = tallest_ = 0;
        for (const Rect& f : free_) {
            widest_ = std::max(widest_, f.w);
            tallest_ = std::max(tallest_, f.h);
        }
    }

    long area() const { return area_; }

private:
    void consider(const Rect& f, int w, int h, Rule rule, Fit& best) const
    {
        if (f.w < w || f.h < h)
            return;
        const long left_w = f.w - w, left_h = f.h - h;
        long primary = 0, secondary = 0;
        switch (rule) {
        case Rule::ShortSide:
            primary = std::min(left_w, left_h);
            secondary = std::max(left_w, left_h);
            break;
        case Rule::LongSide:
            primary = std::max(left_w, left_h);
            secondary = std::min(left_w, left_h);
            break;
        case Rule::Area:
            primary = long(f.w) * f.h - long(w) * h;
            secondary = std::min(left_w, left_h);
            break;
        case Rule::TopLeft:
            primary = long(f.y) + h;
            secondary = f.x;
            break;
        case Rule::Contact:
            primary = -contact(f.x, f.y, w, h);
            secondary = long(f.y) + h;
            break;
        }
        if (primary < best.primary || (primary == best.primary && secondary < best.secondary))
            best = {{f.x, f.y, w, h}, primary, secondary, true};
    }

    long contact(int x, int y, int w, int h) const
    {
        long score = 0;
        if (x == 0 || x + w == w_)
            score += h;
        if (y == 0 || y + h == h_)
            score += w;
        for (const Rect& u : used_) {
            if (u.x == x + w || u.x + u.w == x)
                score += overlap(u.y, u.y + u.h, y, y + h);
            if (u.y == y + h || u.y + u.h == y)
                score += overlap(u.x, u.x + u.w, x, x + w);
        }
        return score;
    }

    int w_, h_;
    int widest_, tallest_;   // of the free rectangles
    std::vector<Rect> free_;
    std::vector<Rect> used_;
    std::vector<Rect> fresh_;   // scratch for place()
    long area_ = 0;
};

// All rectangles of one size (either way round when turning is allowed).
struct Type
{
    int w, h;            // as first added
    int count = 0;
    bool fits = false;   // fits an empty bin one way or the other
    long area() const { return long(w) * h; }
};

struct Slot
{
    int type;
    Rect r;
};

struct Solution
{
    std::vector<std::vector<Slot>> bins;
    std::vector<long> areas;   // per bin
    long placed = 0;
    bool valid = false;
};

struct Job
{
    std::vector<Type> types;
    int bin_w, bin_h, max_bins;
    bool may_turn;
};

// Fullest bins first; a stable order so equal bins keep the order they were filled in.
void sort_bins(Solution& s)
{
    std::vector<std::size_t> idx(s.bins.size());
    std::iota(idx.begin(), idx.end(), 0);
    std::stable_sort(idx.begin(), idx.end(),
                     [&](std::size_t a, std::size_t b) { return s.areas[a] > s.areas[b]; });
    Solution sorted;
    for (std::size_t i : idx) {
        sorted.bins.push_back(std::move(s.bins[i]));
        sorted.areas.push_back(s.areas[i]);
    }
    sorted.placed = s.placed;
    sorted.valid = true;
    s = std::move(sorted);
}

// Most rectangles placed, then fewest bins, then fuller bins first.
bool better(const Solution& a, const Solution& b)
{
    if (!b.valid)
        return a.valid;
    if (!a.valid)
        return false;
    if (a.placed != b.placed)
        return a.placed > b.placed;
    if (a.bins.size() != b.bins.size())
        return a.bins.size() < b.bins.size();
    return std::lexicographical_compare(a.areas.begin(), a.areas.end(), b.areas.begin(),
                                        b.areas.end(), std::greater<long>());
}

std::vector<int> type_order(const std::vector<Type>& types, Order order)
{
    auto key = [order](const Type& t) -> long {
        switch (order) {
        case Order::Area: return t.area();
        case Order::LongSide: return std::max(t.w, t.h);
        case Order::ShortSide: return std::min(t.w, t.h);
        case Order::Perimeter: return long(t.w) + t.h;
        case Order::Width: return t.w;
        case Order::Height: return t.h;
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
        if (std::max(ta.w, ta.h) != std::max(tb.w, tb.h))
            return std::max(ta.w, ta.h) > std::max(tb.w, tb.h);
        return std::min(ta.w, ta.h) > std::min(tb.w, tb.h);
    });
    return idx;
}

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

// One way to fill a single bin from the remaining counts.
// Which way round a type may go in a plan.
enum Turn : signed char { FREE = 0, UPRIGHT = 1, TURNED = 2 };

struct BinPlan
{
    bool global;              // best (type, place) over all types at every step
    Rule rule;
    std::vector<int> order;   // type order for the walk (unused when global)
    std::vector<Turn> turn;   // per type; empty: every type either way round
    int seed_type = -1;       // start the bin with this type's best block pattern
};

// The most copies of one size a bin holds with guillotine cuts (every cut straight across the
// piece being cut), and where they go. Sheets are cut with a guillotine anyway, and for one size
// these patterns find the mixed layouts greedy placement misses: 6 mug wraps turned on A3
// instead of 5. Exact over the sums of the two sides (the only positions a cut needs); skipped
// for sizes so small that those sums would be too many, where a plain grid is as good.
std::vector<Rect> block_pattern(int a, int b, int bin_w, int bin_h, bool may_turn, Effort& effort)
{
    auto points = [](int p, int q, int limit, bool both) {
        std::vector<char> reach(std::size_t(limit) + 1, 0);
        reach[0] = 1;
        std::vector<int> out;
        for (int v = 0; v <= limit; ++v) {
            if (!reach[std::size_t(v)])
                continue;
            out.push_back(v);
            if (v + p <= limit)
                reach[std::size_t(v + p)] = 1;
            if (both && v + q <= limit)
                reach[std::size_t(v + q)] = 1;
        }
        return out;
    };
    const std::vector<int> xs = points(a, b, bin_w, may_turn);
    const std::vector<int> ys = points(b, a, bin_h, may_turn);
    const long nx = long(xs.size()), ny = long(ys.size());
    auto count_grid = [](int w, int h, int rw, int rh) { return long(rw / w) * (rh / h); };
    std::vector<Rect> out;
    if (nx * ny * (nx + ny) > 4'000'000 || !may_turn) {
        // A plain grid in the better orientation.
        int w = a, h = b;
        if (may_turn && count_grid(b, a, bin_w, bin_h) > count_grid(a, b, bin_w, bin_h))
            std::swap(w, h);
        for (int y = 0; y + h <= bin_h; y += h)
            for (int x = 0; x + w <= bin_w; x += w)
                out.push_back({x, y, w, h});
        return out;
    }
    effort.spent += nx * ny * (nx + ny) / 8 + 1;
    auto down = [](const std::vector<int>& v, int limit) {
        return int(std::upper_bound(v.begin(), v.end(), limit) - v.begin()) - 1;
    };
    // best[ix][iy]: copies in a piece of xs[ix] x ys[iy]; how[...]: 0 grid upright, 1 grid
    // turned, 2 + i a vertical cut at xs[i], -(1 + i) a horizontal cut at ys[i].
    std::vector<long> best(std::size_t(nx * ny), 0);
    std::vector<int> how(std::size_t(nx * ny), 0);
    auto at = [ny](long ix, long iy) { return std::size_t(ix * ny + iy); };
    for (long ix = 0; ix < nx; ++ix) {
        for (long iy = 0; iy < ny; ++iy) {
            const int w = xs[std::size_t(ix)], h = ys[std::size_t(iy)];
            long v = count_grid(a, b, w, h);
            int choice = 0;
            if (const long t = count_grid(b, a, w, h); t > v) {
                v = t;
                choice = 1;
            }
            for (long i = 1; i < ix && 2 * xs[std::size_t(i)] <= w; ++i) {
                const long c = best[at(i, iy)] + best[at(down(xs, w - xs[std::size_t(i)]), iy)];
                if (c > v) {
                    v = c;
                    choice = 2 + int(i);
                }
            }
            for (long i = 1; i < iy && 2 * ys[std::size_t(i)] <= h; ++i) {
                const long c = best[at(ix, i)] + best[at(ix, down(ys, h - ys[std::size_t(i)]))];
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
    struct Piece { long ix, iy; int ox, oy; };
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
            const long i = choice - 2;
            const int cut = xs[std::size_t(i)];
            stack.push_back({down(xs, w - cut), p.iy, p.ox + cut, p.oy});
            stack.push_back({i, p.iy, p.ox, p.oy});
        } else {
            const long i = -choice - 1;
            const int cut = ys[std::size_t(i)];
            stack.push_back({p.ix, down(ys, h - cut), p.ox, p.oy + cut});
            stack.push_back({p.ix, i, p.ox, p.oy});
        }
    }
    return out;
}

struct BinTrial
{
    std::vector<Slot> slots;
    std::vector<int> used;   // per type
    long area = 0;
};

BinTrial fill_one_bin(const Job& job, const BinPlan& plan, const std::vector<int>& remaining,
                      const std::vector<std::vector<Rect>>& patterns, Effort& effort)
{
    Bin bin(job.bin_w, job.bin_h);
    BinTrial trial;
    trial.used.assign(job.types.size(), 0);
    auto put = [&](int t, const Rect& r) {
        bin.place(r, effort);
        trial.slots.push_back({t, r});
        ++trial.used[std::size_t(t)];
        trial.area += long(r.w) * r.h;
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
        return trial;
    }
    std::vector<char> refused(job.types.size(), 0);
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
    return trial;
}

// Sheet patterns: what one bin holds of each type, with a layout that holds it. They are collected
// from every arrangement tried, for mixing (see "Mixing sheet patterns" below).

// Most kinds of sizes for which patterns are mixed: shop jobs have a handful; a job of dozens of
// sizes has too few copies of each for a mix of whole sheets to pay.
constexpr std::size_t MAX_MIXED_TYPES = 12;
constexpr std::size_t MAX_PATTERNS = 400;
// Pricing rounds at most, the largest grid one round may search (in work steps), and the
// fixed-point scale of the prices (a whole sheet is worth PRICE_SCALE).
constexpr int MAX_PRICING_ROUNDS = 100;
constexpr long MAX_PRICING_COST = 1'000'000;
constexpr long PRICE_SCALE = 1'000'000;
constexpr long MAX_PRICED_SIDES = 200'000;

struct Pattern
{
    std::vector<int> used;   // per type
    std::vector<Slot> slots;
};

class PatternPool
{
public:
    explicit PatternPool(std::size_t types) : types_(types) {}

    void add(const std::vector<Slot>& slots)
    {
        if (slots.empty() || pool_.size() >= MAX_PATTERNS)
            return;
        std::vector<int> used(types_, 0);
        for (const Slot& s : slots)
            ++used[std::size_t(s.type)];
        if (!known_.insert(used).second)
            return;
        pool_.push_back({std::move(used), slots});
    }

    // Patterns no other pattern holds at least as many of every type as.
    std::vector<Pattern> undominated() const
    {
        std::vector<Pattern> out;
        for (std::size_t i = 0; i < pool_.size(); ++i) {
            bool dominated = false;
            for (std::size_t j = 0; j < pool_.size() && !dominated; ++j) {
                if (i == j)
                    continue;
                bool covers = true;
                for (std::size_t t = 0; t < types_ && covers; ++t)
                    covers = pool_[j].used[t] >= pool_[i].used[t];
                dominated = covers && (pool_[j].used != pool_[i].used || j < i);
            }
            if (!dominated)
                out.push_back(pool_[i]);
        }
        return out;
    }

    std::size_t size() const { return pool_.size(); }

private:
    std::size_t types_;
    std::vector<Pattern> pool_;
    std::set<std::vector<int>> known_;
};

// Bin by bin: every plan fills a fresh bin from what remains and the fullest result is kept.
// When the budget runs out part-way, the remaining bins use the first plan only.
Solution bin_by_bin(const Job& job, const std::vector<BinPlan>& plans,
                    const std::vector<std::vector<Rect>>& patterns, std::vector<int> remaining,
                    Effort& effort, PatternPool* seen = nullptr)
{
    Solution s;
    const std::size_t types = job.types.size();
    auto left = [&] {
        for (int r : remaining)
            if (r > 0)
                return true;
        return false;
    };
    while (left() && int(s.bins.size()) < job.max_bins) {
        std::vector<BinTrial> trials;
        std::size_t best = 0;
        const std::size_t plan_count = effort.exhausted() ? 1 : plans.size();
        for (std::size_t p = 0; p < plan_count; ++p) {
            if (p > 0 && effort.exhausted())
                break;   // keep the bins that follow cheap; the first plan always runs
            if (plans[p].seed_type >= 0 && remaining[std::size_t(plans[p].seed_type)] == 0)
                continue;
            trials.push_back(fill_one_bin(job, plans[p], remaining, patterns, effort));
            if (seen)
                seen->add(trials.back().slots);
            if (trials.back().area > trials[best].area)
                best = trials.size() - 1;
        }
        const BinTrial& chosen = trials[best];
        if (chosen.slots.empty())
            break;   // nothing left fits (cannot happen for types that fit an empty bin)
        // A trial's outcome depends on a type's count only through min(count, used + 1): once a
        // bin refuses a type, more copies change nothing. So while every type this bin uses keeps
        // more than any trial used of it, the same trials would give the same bin again.
        std::vector<int> most_used(types, 0);
        for (const BinTrial& t : trials)
            for (std::size_t i = 0; i < types; ++i)
                most_used[i] = std::max(most_used[i], t.used[i]);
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
            s.placed += long(chosen.slots.size());
            for (std::size_t i = 0; i < types; ++i)
                remaining[i] -= chosen.used[i];
        }
    }
    sort_bins(s);
    return s;
}

// Mixing sheet patterns
//
// Filling bin after bin with the fullest sheet repeats one pattern until a type runs out, then
// packs what is left poorly: 100 photo prints with 200 keychains on A4 make sheets of 3 prints +
// 2 keychains and then sheets of keychains alone (43), while 18 of those mixed with 24 sheets of
// 2 prints + 7 keychains hold the same job on 42. This is a cutting-stock problem: the patterns
// found along the way (every bin of every arrangement tried) are collected and a linear programme
// picks how many sheets of each cover the job with the fewest sheets. Its prices, what a copy of
// each type is worth in sheets, then ask for the guillotine pattern of greatest worth; while that
// is worth more than a sheet it joins the patterns and the programme is solved again (column
// generation). Once the search, run to the end, finds no pattern worth more than a sheet, no
// arrangement of guillotine-cut sheets needs fewer sheets than the programme's fractional count. The whole sheets of the choice are
// laid out and what the fractions leave goes bin by bin; a second rounding lays out the most used
// pattern and solves again for the rest, until every copy is placed.

// How many sheets of each pattern cover the demand with the fewest sheets, sheets counted
// fractionally: min sum x subject to sum x_p used_p >= demand, x >= 0. Solved through its dual,
// max demand . y subject to used_p . y <= 1, y >= 0, whose all-slack start is feasible; the x are
// the dual's shadow prices. The first improving column enters and the first row of the least
// ratio leaves, so the pivots, and the answer, are the same on every run; a cap on the pivots
// stops a cycle, should rounding ever make one.
struct Cover
{
    std::vector<double> sheets;   // per pattern; empty when the demand cannot be covered
    std::vector<double> price;    // per type: what one copy is worth, in sheets
};

Cover cover_fractionally(const std::vector<Pattern>& patterns, const std::vector<int>& demand,
                         Effort& effort)
{
    const std::size_t m = patterns.size(), n = demand.size();
    const std::size_t cols = n + m + 1;
    std::vector<double> tab((m + 1) * cols, 0.0);
    auto at = [cols](std::size_t r, std::size_t c) -> std::size_t { return r * cols + c; };
    for (std::size_t r = 0; r < m; ++r) {
        for (std::size_t t = 0; t < n; ++t)
            tab[at(r, t)] = patterns[r].used[t];
        tab[at(r, n + r)] = 1.0;
        tab[at(r, cols - 1)] = 1.0;
    }
    for (std::size_t t = 0; t < n; ++t)
        tab[at(m, t)] = -double(demand[t]);
    std::vector<std::size_t> basis(m);
    std::iota(basis.begin(), basis.end(), n);
    constexpr double EPS = 1e-9;
    for (int pivots = 0; pivots < 1000; ++pivots) {
        effort.spent += long(m * cols);
        std::size_t enter = cols;
        for (std::size_t c = 0; c + 1 < cols && enter == cols; ++c)
            if (tab[at(m, c)] < -EPS)
                enter = c;
        if (enter == cols)
            break;
        std::size_t leave = m;
        double ratio = 0.0;
        for (std::size_t r = 0; r < m; ++r) {
            const double a = tab[at(r, enter)];
            if (a <= EPS)
                continue;
            const double q = tab[at(r, cols - 1)] / a;
            if (leave == m || q < ratio - EPS) {
                leave = r;
                ratio = q;
            }
        }
        if (leave == m)
            return {};   // unbounded: some demanded type is in no pattern
        basis[leave] = enter;
        const double p = tab[at(leave, enter)];
        for (std::size_t c = 0; c < cols; ++c)
            tab[at(leave, c)] /= p;
        for (std::size_t r = 0; r <= m; ++r) {
            const double f = tab[at(r, enter)];
            if (r == leave || f == 0.0)
                continue;
            for (std::size_t c = 0; c < cols; ++c)
                tab[at(r, c)] -= f * tab[at(leave, c)];
        }
    }
    Cover cover;
    cover.sheets.resize(m);
    for (std::size_t r = 0; r < m; ++r)
        cover.sheets[r] = std::max(0.0, tab[at(m, n + r)]);
    cover.price.assign(n, 0.0);
    for (std::size_t r = 0; r < m; ++r)
        if (basis[r] < n)
            cover.price[basis[r]] = std::max(0.0, tab[at(r, cols - 1)]);
    return cover;
}

// The guillotine pattern of greatest worth, each copy of type t worth price[t] (copies of any
// number, either way round where allowed): exact over the sums of the sides involved, the only
// places a cut needs to go. Empty when that grid would cost more than max_cost steps.
std::vector<Slot> most_valuable_pattern(const Job& job, const std::vector<long>& price,
                                        long max_cost, Effort& effort)
{
    struct Item { int type, w, h; };
    std::vector<Item> items;
    for (std::size_t t = 0; t < job.types.size(); ++t) {
        const Type& type = job.types[t];
        if (price[t] <= 0 || !type.fits)
            continue;
        items.push_back({int(t), type.w, type.h});
        if (job.may_turn && type.w != type.h)
            items.push_back({int(t), type.h, type.w});
    }
    // The grids below hold a cell per unit of the bin's sides: fine for sheets, not for a roll.
    if (items.empty() || long(job.bin_w) + job.bin_h > MAX_PRICED_SIDES)
        return {};
    auto points = [&](int limit, bool across) {
        std::vector<char> reach(std::size_t(limit) + 1, 0);
        reach[0] = 1;
        std::vector<int> out;
        for (int v = 0; v <= limit; ++v) {
            if (!reach[std::size_t(v)])
                continue;
            out.push_back(v);
            for (const Item& it : items) {
                const int s = across ? it.w : it.h;
                if (v + s <= limit)
                    reach[std::size_t(v + s)] = 1;
            }
        }
        return out;
    };
    const std::vector<int> xs = points(job.bin_w, true);
    const std::vector<int> ys = points(job.bin_h, false);
    const long nx = long(xs.size()), ny = long(ys.size());
    const long cost = nx * ny * (nx + ny + long(items.size())) / 8 + 1;
    if (cost > max_cost)
        return {};
    effort.spent += cost;
    // below_x[v]: index of the largest point at most v; below_y the same down the bin.
    auto below = [](const std::vector<int>& v, int limit) {
        std::vector<long> out(std::size_t(limit) + 1, 0);
        for (std::size_t i = 0, k = 0; i < out.size(); ++i) {
            while (k + 1 < v.size() && v[k + 1] <= int(i))
                ++k;
            out[i] = long(k);
        }
        return out;
    };
    const std::vector<long> below_x = below(xs, job.bin_w), below_y = below(ys, job.bin_h);
    // best[...]: worth of a piece xs[ix] x ys[iy]; how[...]: -1 empty, 0.. one item (the rest of
    // the piece left free), then vertical cuts at xs[i] as items + i, horizontal at ys[i] as
    // items + nx + i.
    const long n_items = long(items.size());
    std::vector<long> best(std::size_t(nx * ny), 0);
    std::vector<long> how(std::size_t(nx * ny), -1);
    auto at = [ny](long ix, long iy) { return std::size_t(ix * ny + iy); };
    for (long ix = 1; ix < nx; ++ix) {
        for (long iy = 1; iy < ny; ++iy) {
            const int w = xs[std::size_t(ix)], h = ys[std::size_t(iy)];
            long v = 0, choice = -1;
            for (long k = 0; k < n_items; ++k) {
                const Item& it = items[std::size_t(k)];
                if (it.w <= w && it.h <= h && price[std::size_t(it.type)] > v) {
                    v = price[std::size_t(it.type)];
                    choice = k;
                }
            }
            for (long i = 1; i < ix && 2 * xs[std::size_t(i)] <= w; ++i) {
                const long c = best[at(i, iy)] + best[at(below_x[std::size_t(w - xs[std::size_t(i)])], iy)];
                if (c > v) {
                    v = c;
                    choice = n_items + i;
                }
            }
            for (long i = 1; i < iy && 2 * ys[std::size_t(i)] <= h; ++i) {
                const long c = best[at(ix, i)] + best[at(ix, below_y[std::size_t(h - ys[std::size_t(i)])])];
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
    struct Piece { long ix, iy; int ox, oy; };
    std::vector<Piece> stack{{nx - 1, ny - 1, 0, 0}};
    while (!stack.empty()) {
        const Piece p = stack.back();
        stack.pop_back();
        const int w = xs[std::size_t(p.ix)], h = ys[std::size_t(p.iy)];
        const long choice = how[at(p.ix, p.iy)];
        if (choice < 0)
            continue;
        if (choice < n_items) {
            const Item& it = items[std::size_t(choice)];
            out.push_back({it.type, {p.ox, p.oy, it.w, it.h}});
        } else if (choice < n_items + nx) {
            const int cut = xs[std::size_t(choice - n_items)];
            stack.push_back({below_x[std::size_t(w - cut)], p.iy, p.ox + cut, p.oy});
            stack.push_back({choice - n_items, p.iy, p.ox, p.oy});
        } else {
            const int cut = ys[std::size_t(choice - n_items - nx)];
            stack.push_back({p.ix, below_y[std::size_t(h - cut)], p.ox, p.oy + cut});
            stack.push_back({p.ix, choice - n_items - nx, p.ox, p.oy});
        }
    }
    return out;
}

// Lays out copies of a pattern, leaving off the copies of types already covered.
void use_pattern(const Pattern& pattern, long copies, int max_bins, std::vector<int>& remaining,
                 Solution& s)
{
    for (long k = 0; k < copies && int(s.bins.size()) < max_bins; ++k) {
        std::vector<Slot> bin;
        long area = 0;
        for (const Slot& slot : pattern.slots) {
            if (remaining[std::size_t(slot.type)] == 0)
                continue;
            --remaining[std::size_t(slot.type)];
            bin.push_back(slot);
            area += long(slot.r.w) * slot.r.h;
        }
        if (bin.empty())
            return;
        s.placed += long(bin.size());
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
        const long copies = long(round_up ? std::ceil(x[p] - 1e-6) : std::floor(x[p] + 1e-6));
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
        const long copies = std::max(1L, long(std::floor(cover.sheets[p] + 1e-6)));
        const std::size_t before = s.bins.size();
        use_pattern(patterns[p], copies, job.max_bins, remaining, s);
        if (s.bins.size() == before)
            break;   // the pattern holds nothing still wanted: leave the rest to bin by bin
    }
    finish_bin_by_bin(job, plans, block_patterns, remaining, effort, s);
    return s;
}

Bin replay(const Job& job, const std::vector<Slot>& slots, Effort& effort)
{
    Bin bin(job.bin_w, job.bin_h);
    for (const Slot& slot : slots)
        bin.place(slot.r, effort);
    return bin;
}

// Moves every rectangle of the emptiest bin into the gaps of the others, largest first, when they
// all find room; repeats while it succeeds.
void empty_last_bins(const Job& job, Solution& s, Effort& effort)
{
    while (s.bins.size() > 1 && !effort.exhausted()) {
        std::vector<Slot> moving = s.bins.back();
        std::stable_sort(moving.begin(), moving.end(), [](const Slot& a, const Slot& b) {
            return long(a.r.w) * a.r.h > long(b.r.w) * b.r.h;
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
                next.areas[b] += long(f.r.w) * f.r.h;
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

}  // namespace

void RectPacker::add_rect(int width, int height, int id)
{
    if (packed_)
        throw std::logic_error("RectPacker: rectangles added after packing");
    rects_.push_back({width, height, id});
}

void RectPacker::add_bins(int width, int height, int count)
{
    if (packed_)
        throw std::logic_error("RectPacker: bins added after packing");
    if (bin_count_ > 0 && (width != bin_w_ || height != bin_h_))
        throw std::logic_error("RectPacker: all bins must have one size");
    bin_w_ = width;
    bin_h_ = height;
    bin_count_ += std::max(0, count);
}

PackResult RectPacker::pack()
{
    if (packed_)
        throw std::logic_error("RectPacker: pack() runs once");
    packed_ = true;

    Job job;
    job.bin_w = bin_w_;
    job.bin_h = bin_h_;
    job.max_bins = bin_count_;
    job.may_turn = allow_rotation_;

    // Group the rectangles into types; members keeps each type's rectangles in added order.
    std::vector<int> type_of(rects_.size(), -1);
    std::vector<std::vector<int>> members;
    std::vector<std::pair<std::pair<int, int>, int>> keys;   // sorted (size key, type)
    for (std::size_t i = 0; i < rects_.size(); ++i) {
        const Input& r = rects_[i];
        const std::pair<int, int> key = allow_rotation_
                                            ? std::make_pair(std::min(r.w, r.h), std::max(r.w, r.h))
                                            : std::make_pair(r.w, r.h);
        auto it = std::lower_bound(keys.begin(), keys.end(), std::make_pair(key, INT_MIN));
        int t;
        if (it != keys.end() && it->first == key) {
            t = it->second;
        } else {
            t = int(job.types.size());
            Type type{r.w, r.h};
            const bool straight = r.w > 0 && r.h > 0 && r.w <= bin_w_ && r.h <= bin_h_;
            const bool turned = allow_rotation_ && r.w > 0 && r.h > 0 && r.h <= bin_w_ && r.w <= bin_h_;
            type.fits = job.max_bins > 0 && (straight || turned);
            job.types.push_back(type);
            members.emplace_back();
            keys.insert(it, {key, t});
        }
        ++job.types[std::size_t(t)].count;
        members[std::size_t(t)].push_back(int(i));
        type_of[i] = t;
    }

    Effort effort;
    effort.budget = work_budget_;
    Solution best;
    const bool mixing = job.types.size() <= MAX_MIXED_TYPES;
    PatternPool pool(job.types.size());
    auto offer = [&](Solution s) {
        if (mixing)
            for (const std::vector<Slot>& bin : s.bins)
                pool.add(bin);
        if (better(s, best))
            best = std::move(s);
    };

    std::vector<std::vector<int>> orders;
    for (Order o : ORDERS)
        orders.push_back(type_order(job.types, o));

    if (!job.types.empty() && job.max_bins > 0) {
        // First fit: cheap, and often already as good as it gets.
        for (Rule rule : RULES)
            for (const std::vector<int>& order : orders)
                if (!best.valid || !effort.exhausted())
                    offer(first_fit(job, order, rule, effort));

        // Bin by bin over every rule and order, plus the global best fit of each rule.
        std::vector<BinPlan> plans;
        for (Rule rule : RULES)
            for (const std::vector<int>& order : orders)
                plans.push_back({false, rule, order});
        for (Rule rule : RULES)
            plans.push_back({true, rule, {}});
        // Every type one way round: all upright, all turned, or each the way an empty sheet
        // holds more of it.
        std::vector<std::vector<Turn>> turns;
        if (job.may_turn) {
            std::vector<Turn> upright, turned, fuller;
            for (const Type& t : job.types) {
                const long straight = long(job.bin_w / std::max(1, t.w)) * (job.bin_h / std::max(1, t.h));
                const long across = long(job.bin_w / std::max(1, t.h)) * (job.bin_h / std::max(1, t.w));
                upright.push_back(t.w <= job.bin_w && t.h <= job.bin_h ? UPRIGHT : FREE);
                turned.push_back(t.h <= job.bin_w && t.w <= job.bin_h ? TURNED : FREE);
                fuller.push_back(straight > across ? UPRIGHT : across > straight ? TURNED : FREE);
            }
            turns = {upright, turned, fuller};
        }
        for (const std::vector<Turn>& turn : turns)
            for (Rule rule : {Rule::ShortSide, Rule::TopLeft, Rule::Area})
                for (std::size_t o : {0u, 1u})
                    plans.push_back({false, rule, orders[o], turn});
        // Each type's best block pattern first, the gaps filled with everything else; for the
        // largest types only, since a small type's pattern leaves no room for anything else.
        std::vector<std::vector<Rect>> patterns(job.types.size());
        std::size_t seeded = 0;
        for (int index : orders[0]) {
            const std::size_t t = std::size_t(index);
            if (!job.types[t].fits || seeded++ >= MAX_SEEDED_TYPES)
                continue;
            patterns[t] = block_pattern(job.types[t].w, job.types[t].h, job.bin_w, job.bin_h,
                                        job.may_turn, effort);
            for (Rule rule : {Rule::ShortSide, Rule::TopLeft})
                plans.push_back({false, rule, orders[0], {}, int(t)});
        }
        std::vector<int> counts;
        for (const Type& t : job.types)
            counts.push_back(t.fits ? t.count : 0);
        if (!effort.exhausted())
            offer(bin_by_bin(job, plans, patterns, counts, effort, mixing ? &pool : nullptr));

        if (mixing && !effort.exhausted()) {
            // Column generation: the prices of the best mix so far value the copies, and the
            // most valuable guillotine pattern at those prices joins the pool while it is worth
            // more than a sheet.
            std::vector<Pattern> mix = pool.undominated();
            Cover cover = cover_fractionally(mix, counts, effort);
            for (int round = 0; round < MAX_PRICING_ROUNDS && !cover.sheets.empty()
                                && !effort.exhausted();
                 ++round) {
                std::vector<long> price;
                for (double p : cover.price)
                    price.push_back(std::lround(p * PRICE_SCALE));
                const std::vector<Slot> found =
                    most_valuable_pattern(job, price, MAX_PRICING_COST, effort);
                long worth = 0;
                for (const Slot& slot : found)
                    worth += price[std::size_t(slot.type)];
                if (worth <= PRICE_SCALE + PRICE_SCALE / 10000)
                    break;
                const std::size_t before = pool.size();
                pool.add(found);
                if (pool.size() == before)
                    break;
                mix = pool.undominated();
                Cover next = cover_fractionally(mix, counts, effort);
                if (next.sheets.empty())
                    break;
                cover = std::move(next);
            }
            const std::vector<double>& x = cover.sheets;
            if (!x.empty())
                for (bool round_up : {false, true})
                    if (!effort.exhausted())
                        offer(mix_patterns(job, mix, x, round_up, plans, patterns, counts, effort));
            if (!x.empty() && !effort.exhausted())
                offer(mix_patterns_stepwise(job, mix, plans, patterns, counts, effort));
        }

        empty_last_bins(job, best, effort);
    }

    // Report: bins in the solution's order; each type's rectangles take their slots in added order.
    PackResult result;
    std::vector<std::size_t> next_member(job.types.size(), 0);
    std::vector<char> placed(rects_.size(), 0);
    for (std::size_t b = 0; b < best.bins.size(); ++b) {
        for (const Slot& slot : best.bins[b]) {
            const int index = members[std::size_t(slot.type)][next_member[std::size_t(slot.type)]++];
            placed[std::size_t(index)] = 1;
            result.packed.push_back({int(b), slot.r.x, slot.r.y, slot.r.w, slot.r.h,
                                     rects_[std::size_t(index)].id});
        }
    }
    for (std::size_t i = 0; i < rects_.size(); ++i)
        if (!placed[i])
            result.unplaced_ids.push_back(rects_[i].id);
    result.bins_used = int(best.bins.size());
    return result;
}

}  // namespace vantorel
