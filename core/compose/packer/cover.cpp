// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/compose/packer/cover.h"

#include <cstdint>
#include <algorithm>
#include <numeric>

namespace vantorel::packing {

// A tableau simplex with one row per pattern and the objective in row m. Columns hold the n types,
// then one slack per pattern, then the right-hand side. For one pattern of 4 copies and a demand
// of 10, the single pivot on 4 leaves 0.25 as the price and 2.5 under the slack as the sheets.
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
    // Row r starts with its own slack, column n + r, as its basic variable.
    std::iota(basis.begin(), basis.end(), n);
    constexpr double EPS = 1e-9;
    for (int pivots = 0; pivots < 1000; ++pivots) {
        effort.spent += std::int64_t(m * cols);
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
            // A row without a positive entry here puts no limit on the entering column, and
            // dividing by a near-zero one would blow up rounding errors.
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
        // Copied first, because the division below overwrites this cell when c reaches enter.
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
    // The loop accepts entries down to -EPS as done, so the clamp turns such leftovers into zero.
    for (std::size_t r = 0; r < m; ++r)
        cover.sheets[r] = std::max(0.0, tab[at(m, n + r)]);
    // A type that is not basic in any row has the value zero, hence the fill before the basic ones
    // are read.
    cover.price.assign(n, 0.0);
    for (std::size_t r = 0; r < m; ++r)
        if (basis[r] < n)
            cover.price[basis[r]] = std::max(0.0, tab[at(r, cols - 1)]);
    return cover;
}

}  // namespace vantorel::packing
