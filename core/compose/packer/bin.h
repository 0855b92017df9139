// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// One bin's free space as its maximal free rectangles, the rules for where in a bin a rectangle
// goes, and the work steps that bound the packer's effort. See packer.cpp for how the pieces fit;
// the roll packer keeps its pages' free space the same way.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

namespace vantorel::packing {

struct Rect
{
    int x, y, w, h;
    int bottom() const { return y + h; }
};

inline bool contains(const Rect& outer, const Rect& inner)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w
           && inner.y + inner.h <= outer.y + outer.h;
}

inline bool intersects(const Rect& a, const Rect& b)
{
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

inline std::int64_t overlap(int a0, int a1, int b0, int b1)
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

struct Fit
{
    Rect r{0, 0, 0, 0};
    std::int64_t primary = INT64_MAX;
    std::int64_t secondary = INT64_MAX;
    bool ok = false;
};

// Work steps spent by one pack(), against its budget. Counted in free-rectangle visits so that the
// effort, and therefore the result, does not depend on the machine's speed.
struct Effort
{
    std::int64_t spent = 0;
    std::int64_t budget = 0;
    bool exhausted() const { return spent >= budget; }
    bool past(double share) const { return double(spent) >= share * double(budget); }

    // The deep searches end early once they stall: after as many steps without progress as it
    // took to make the last progress, and at least half the budget. A search stuck at
    // its best (a small job, or one already as good as it gets) stays stuck, so it ends in a
    // fraction of its budget, and one that keeps improving keeps it all. The steps are counted,
    // not timed, so the end, like the result, does not depend on the machine.
    std::int64_t progress_at = 0;
    void progressed() { progress_at = spent; }
    bool stalled() const { return spent - progress_at >= std::max(budget / 2, progress_at); }
};

// The free space of a bin as the list of its maximal free rectangles (every largest empty
// rectangle, possibly overlapping one another). Placing a rectangle cuts every free rectangle it
// touches into up to four pieces and drops the pieces that lie inside another free rectangle.
class FreeRects
{
public:
    FreeRects(int w, int h) { free_.push_back({0, 0, w, h}); }

    // Empty again, keeping the lists' room: a search fills thousands of trial bins.
    void reset(int w, int h)
    {
        free_.clear();
        fresh_.clear();
        free_.push_back({0, 0, w, h});
    }

    const std::vector<Rect>& rects() const { return free_; }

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
        effort.spent += std::int64_t(fresh_.size()) * std::int64_t(kept + fresh_.size()) / 4 + 1;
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
    }

private:
    std::vector<Rect> free_;
    std::vector<Rect> fresh_;   // scratch for place()
};

class Bin
{
public:
    Bin(int w, int h) : w_(w), h_(h), widest_(w), tallest_(h), free_(w, h) {}

    // An empty w x h bin again, reusing its memory: the searches run on every core at once, and
    // a fresh bin per trial had them all queue on the allocator (on Windows, on the process
    // heap's one lock).
    void reset(int w, int h)
    {
        w_ = widest_ = w;
        h_ = tallest_ = h;
        free_.reset(w, h);
        used_.clear();
        area_ = 0;
    }

    Fit find(int w, int h, bool may_turn, Rule rule, Effort& effort) const
    {
        Fit best;
        // No free rectangle is wider than widest_ or taller than tallest_: a cheap refusal for
        // the nearly full bins that most searches meet.
        if (!(w <= widest_ && h <= tallest_) && !(may_turn && h <= widest_ && w <= tallest_)) {
            ++effort.spent;
            return best;
        }
        effort.spent += std::int64_t(free_.rects().size())
                        * (rule == Rule::Contact ? 1 + std::int64_t(used_.size()) : 1);
        for (const Rect& f : free_.rects()) {
            consider(f, w, h, rule, best);
            if (may_turn && w != h)
                consider(f, h, w, rule, best);
        }
        return best;
    }

    void place(const Rect& r, Effort& effort)
    {
        free_.place(r, effort);
        used_.push_back(r);
        area_ += std::int64_t(r.w) * r.h;
        widest_ = tallest_ = 0;
        for (const Rect& f : free_.rects()) {
            widest_ = std::max(widest_, f.w);
            tallest_ = std::max(tallest_, f.h);
        }
    }

    std::int64_t area() const { return area_; }

private:
    void consider(const Rect& f, int w, int h, Rule rule, Fit& best) const
    {
        if (f.w < w || f.h < h)
            return;
        const std::int64_t left_w = f.w - w, left_h = f.h - h;
        std::int64_t primary = 0, secondary = 0;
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
            primary = std::int64_t(f.w) * f.h - std::int64_t(w) * h;
            secondary = std::min(left_w, left_h);
            break;
        case Rule::TopLeft:
            primary = std::int64_t(f.y) + h;
            secondary = f.x;
            break;
        case Rule::Contact:
            primary = -contact(f.x, f.y, w, h);
            secondary = std::int64_t(f.y) + h;
            break;
        }
        if (primary < best.primary || (primary == best.primary && secondary < best.secondary))
            best = {{f.x, f.y, w, h}, primary, secondary, true};
    }

    std::int64_t contact(int x, int y, int w, int h) const
    {
        std::int64_t score = 0;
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
    FreeRects free_;
    std::vector<Rect> used_;
    std::int64_t area_ = 0;
};

}  // namespace vantorel::packing
