// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/compose/packer/skyline.h"

#include "core/compose/packer/random.h"

#include <algorithm>
#include <climits>

namespace vantorel::packing {

namespace {

// The outline of what is placed: stretches left to right, each at one height, neighbours at
// different heights.
class Outline
{
public:
    struct Stretch
    {
        int x, y, w;
    };

    explicit Outline(int width) : parts_{{0, 0, width}} {}

    const std::vector<Stretch>& parts() const { return parts_; }

    // The lowest stretch, the leftmost of equals.
    std::size_t lowest() const
    {
        std::size_t best = 0;
        for (std::size_t i = 1; i < parts_.size(); ++i)
            if (parts_[i].y < parts_[best].y)
                best = i;
        return best;
    }

    // The stretch no copy fits raised to its lower neighbour (or to `top` between the strip's
    // edges): the space below becomes waste.
    void raise(std::size_t i, int top)
    {
        int to = top;
        if (i > 0)
            to = std::min(to, parts_[i - 1].y);
        if (i + 1 < parts_.size())
            to = std::min(to, parts_[i + 1].y);
        parts_[i].y = to;
        merge(i);
    }

    // A copy w wide and h high on stretch i, against its left or right end.
    void place(std::size_t i, bool left, int w, int h)
    {
        const Stretch s = parts_[i];
        if (w == s.w) {
            parts_[i].y += h;
        } else if (left) {
            parts_[i] = {s.x + w, s.y, s.w - w};
            parts_.insert(parts_.begin() + std::ptrdiff_t(i), Stretch{s.x, s.y + h, w});
        } else {
            parts_[i] = {s.x, s.y, s.w - w};
            parts_.insert(parts_.begin() + std::ptrdiff_t(i) + 1, Stretch{s.x + s.w - w, s.y + h, w});
            ++i;
        }
        merge(i);
    }

private:
    // Joins stretch i with its neighbours of the same height.
    void merge(std::size_t i)
    {
        if (i + 1 < parts_.size() && parts_[i + 1].y == parts_[i].y) {
            parts_[i].w += parts_[i + 1].w;
            parts_.erase(parts_.begin() + std::ptrdiff_t(i) + 1);
        }
        if (i > 0 && parts_[i - 1].y == parts_[i].y) {
            parts_[i - 1].w += parts_[i].w;
            parts_.erase(parts_.begin() + std::ptrdiff_t(i));
        }
    }

    std::vector<Stretch> parts_;
};

struct Fill
{
    std::int64_t area = 0;   // of the copies placed
    int extent = 0;          // their lowest bottom edge
};

// Every copy of `sequence` that fits below `limit`, by the outline's rule; the placements go to
// `slots` when given. Copies that fit nowhere are left out, so the placed area measures how near
// the sequence comes to fitting.
Fill fill(const Job& job, const std::vector<Copy>& sequence, int limit, Effort& effort,
          std::vector<Slot>* slots)
{
    Outline outline(job.bin_w);
    std::vector<std::size_t> rest(sequence.size());
    for (std::size_t k = 0; k < rest.size(); ++k)
        rest[k] = k;
    // Copies of one type offered the same way round score alike; only the first is scored.
    std::vector<int> tried(job.types.size() * 2, -1);
    Fill out;
    if (slots)
        slots->clear();
    int step = 0;
    while (!rest.empty()) {
        const std::size_t i = outline.lowest();
        const Outline::Stretch s = outline.parts()[i];
        if (s.y >= limit)
            break;
        const std::vector<Outline::Stretch>& parts = outline.parts();
        // The walls' heights above the stretch; the strip's edges reach the limit.
        const int left_wall = (i > 0 ? parts[i - 1].y : limit) - s.y;
        const int right_wall = (i + 1 < parts.size() ? parts[i + 1].y : limit) - s.y;
        const bool left = left_wall >= right_wall;
        const int tall = std::max(left_wall, right_wall);
        int best_score = -1;
        std::size_t best_k = 0;
        int best_w = 0, best_h = 0;
        effort.spent += std::int64_t(rest.size()) + 1;
        for (std::size_t k = 0; k < rest.size() && best_score < 4; ++k) {
            const Copy& c = sequence[rest[k]];
            const Type& t = job.types[std::size_t(c.type)];
            const std::size_t key = std::size_t(c.type) * 2 + (c.turned_first ? 1 : 0);
            if (tried[key] == step)
                continue;
            tried[key] = step;
            for (int turn = 0; turn < (job.may_turn && t.w != t.h ? 2 : 1); ++turn) {
                const bool across = (turn == 1) != c.turned_first && job.may_turn && t.w != t.h;
                const int w = across ? t.h : t.w, h = across ? t.w : t.h;
                if (w > s.w || h > limit - s.y)
                    continue;
                const int score = w == s.w ? 2 + (h == left_wall) + (h == right_wall) : (h == tall);
                if (score > best_score) {
                    best_score = score;
                    best_k = k;
                    best_w = w;
                    best_h = h;
                }
            }
        }
        ++step;
        if (best_score < 0) {
            outline.raise(i, limit);
            continue;
        }
        const int x = left || best_w == s.w ? s.x : s.x + s.w - best_w;
        outline.place(i, left, best_w, best_h);
        const int type = sequence[rest[best_k]].type;
        rest.erase(rest.begin() + std::ptrdiff_t(best_k));
        out.area += std::int64_t(best_w) * best_h;
        out.extent = std::max(out.extent, s.y + best_h);
        if (slots)
            slots->push_back({type, {x, s.y, best_w, best_h}});
    }
    return out;
}

}  // namespace

std::vector<Slot> skyline_strip(const Job& job, std::vector<Copy> start, int length, int floor,
                                std::uint64_t seed, std::int64_t budget,
                                const std::function<bool()>& stopped, int& found)
{
    found = length;
    std::vector<Slot> best;
    if (start.empty() || length <= floor)
        return best;
    std::int64_t total = 0;
    for (const Copy& c : start)
        total += job.types[std::size_t(c.type)].area();
    Random rng(seed);
    Effort effort;
    effort.budget = budget;
    std::vector<Copy> sequence = std::move(start);
    std::vector<Slot> slots;
    // Without a limit first: the length the sequence gives as it is.
    Fill current = fill(job, sequence, job.bin_h, effort, &slots);
    if (current.area == total && current.extent < found) {
        found = current.extent;
        best = slots;
    }
    int limit = found - 1;
    current = fill(job, sequence, limit, effort, nullptr);
    const std::size_t n = sequence.size();
    while (limit >= floor && !effort.exhausted() && !effort.stalled() && !stopped()) {
        std::vector<Copy> next = sequence;
        const std::size_t i = rng.below(n), j = rng.below(n);
        if (rng.below(3) == 0) {
            next[i].turned_first = !next[i].turned_first;
        } else {
            if (next[i].type == next[j].type)
                continue;
            std::swap(next[i], next[j]);
        }
        const Fill tried = fill(job, next, limit, effort, nullptr);
        if (tried.area < current.area)
            continue;
        if (tried.area > current.area)
            effort.progressed();
        sequence = std::move(next);
        current = tried;
        if (current.area == total) {
            fill(job, sequence, limit, effort, &slots);
            found = current.extent;
            best = slots;
            limit = found - 1;
            current = fill(job, sequence, limit, effort, nullptr);
        }
    }
    return best;
}

}  // namespace vantorel::packing
