// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Sheet patterns and the linear programme that mixes them.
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
#include "core/compose/packer/solution.h"

#include <cstddef>
#include <set>
#include <vector>

namespace vantorel::packing {

// Sheet patterns: what one bin holds of each type, with a layout that holds it. They are collected
// from every arrangement tried, for mixing.
constexpr std::size_t MAX_PATTERNS = 400;

struct Pattern
{
    std::vector<int> used;   // per type
    std::vector<Slot> layout;
};

class PatternPool
{
public:
    explicit PatternPool(std::size_t types) : types_(types) {}

    void add(const std::vector<Slot>& layout)
    {
        if (layout.empty() || pool_.size() >= MAX_PATTERNS)
            return;
        std::vector<int> used(types_, 0);
        for (const Slot& s : layout)
            ++used[std::size_t(s.type)];
        if (!known_.insert(used).second)
            return;
        pool_.push_back({std::move(used), layout});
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
                         Effort& effort);

}  // namespace vantorel::packing
