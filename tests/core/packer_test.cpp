// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/compose/packer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <tuple>

using namespace vantorel;

namespace {

struct Job
{
    int bin_w, bin_h, bins;
    std::vector<std::tuple<int, int, int>> rects;   // w, h, id
};

PackResult pack(const Job& job, bool turn = true, std::int64_t budget = PACKER_DEFAULT_WORK_BUDGET)
{
    RectPacker packer(turn);
    packer.set_work_budget(budget);
    for (const auto& [w, h, id] : job.rects)
        packer.add_rect(w, h, id);
    packer.add_bins(job.bin_w, job.bin_h, job.bins);
    return packer.pack();
}

bool same(const PackResult& a, const PackResult& b)
{
    if (a.packed.size() != b.packed.size() || a.unplaced_ids != b.unplaced_ids
        || a.bins_used != b.bins_used)
        return false;
    for (std::size_t i = 0; i < a.packed.size(); ++i) {
        const PackedRect& p = a.packed[i];
        const PackedRect& q = b.packed[i];
        if (std::tie(p.bin, p.x, p.y, p.w, p.h, p.id) != std::tie(q.bin, q.x, q.y, q.w, q.h, q.id))
            return false;
    }
    return true;
}

// Everything a caller relies on: inside the bin, as added or turned, disjoint, every id once,
// bins numbered 0.. in order, and a rectangle left out only when it cannot fit or the bins ran out.
void expect_sound(const Job& job, const PackResult& r, bool turn)
{
    std::map<int, std::pair<int, int>> size_of;
    for (const auto& [w, h, id] : job.rects)
        size_of[id] = {w, h};
    std::set<int> seen;
    int last_bin = -1;
    std::map<int, std::vector<PackedRect>> by_bin;
    for (const PackedRect& p : r.packed) {
        ASSERT_TRUE(seen.insert(p.id).second) << "id " << p.id << " placed twice";
        ASSERT_GE(p.bin, last_bin) << "bins not grouped in order";
        ASSERT_LE(p.bin, last_bin + 1) << "a bin number skipped";
        last_bin = p.bin;
        const auto [w, h] = size_of.at(p.id);
        const bool straight = p.w == w && p.h == h;
        ASSERT_TRUE(straight || (turn && p.w == h && p.h == w)) << "id " << p.id << " resized";
        ASSERT_GE(p.x, 0);
        ASSERT_GE(p.y, 0);
        ASSERT_LE(p.x + p.w, job.bin_w);
        ASSERT_LE(p.y + p.h, job.bin_h);
        for (const PackedRect& q : by_bin[p.bin])
            ASSERT_FALSE(p.x < q.x + q.w && q.x < p.x + p.w && p.y < q.y + q.h && q.y < p.y + p.h)
                << "ids " << p.id << " and " << q.id << " overlap in bin " << p.bin;
        by_bin[p.bin].push_back(p);
    }
    EXPECT_EQ(r.bins_used, last_bin + 1);
    EXPECT_LE(r.bins_used, job.bins);
    for (int id : r.unplaced_ids) {
        ASSERT_TRUE(seen.insert(id).second) << "id " << id << " both placed and left out";
        const auto [w, h] = size_of.at(id);
        const bool fits = w > 0 && h > 0
                          && ((w <= job.bin_w && h <= job.bin_h)
                              || (turn && h <= job.bin_w && w <= job.bin_h));
        EXPECT_TRUE(!fits || r.bins_used == job.bins) << "id " << id << " left out with bins to spare";
    }
    EXPECT_EQ(seen.size(), size_of.size());
}

// Shop-like jobs: a few sizes, many copies each, now and then one too large.
Job random_job(unsigned seed)
{
    std::mt19937 rng(seed);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Job job{uniform(800, 4200), uniform(800, 4200), uniform(1, 40), {}};
    const int sizes = uniform(1, 7);
    int id = 0;
    for (int s = 0; s < sizes; ++s) {
        const int w = uniform(60, job.bin_w + 100), h = uniform(60, job.bin_h + 100);
        for (int c = uniform(1, 90); c > 0; --c)
            job.rects.emplace_back(w, h, id++);
    }
    return job;
}

}  // namespace

TEST(RectPacker, RandomJobsPackSoundlyAndReproducibly)
{
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const Job job = random_job(seed);
        const PackResult first = pack(job);
        expect_sound(job, first, true);
        EXPECT_TRUE(same(first, pack(job))) << "same input, different layout";
        if (seed % 6 == 0)
            expect_sound(job, pack(job, false), false);
    }
}

TEST(RectPacker, TinyBudgetStillPlacesEverythingThatFits)
{
    const Job job = random_job(7);
    const PackResult r = pack(job, true, 1);
    expect_sound(job, r, true);
    EXPECT_TRUE(same(r, pack(job, true, 1)));
}

TEST(RectPacker, LeavesOutWhatFitsNowhereAndWhatTheBinsCannotHold)
{
    // Bins of 100 x 50: a 40 x 90 only fits turned; 0 and negative sides never fit; 101 x 101
    // fits neither way; six 100 x 50 rectangles in four bins leave two out.
    Job job{100, 50, 4, {{40, 90, 1}, {0, 10, 2}, {10, -5, 3}, {101, 101, 4}}};
    PackResult r = pack(job);
    expect_sound(job, r, true);
    ASSERT_EQ(r.packed.size(), 1u);
    EXPECT_EQ(r.packed[0].w, 90);
    EXPECT_EQ(r.unplaced_ids, (std::vector<int>{2, 3, 4}));
    EXPECT_TRUE(pack(job, false).packed.empty());

    Job full{100, 50, 4, {}};
    for (int id = 10; id < 16; ++id)
        full.rects.emplace_back(100, 50, id);
    r = pack(full);
    expect_sound(full, r, true);
    EXPECT_EQ(r.bins_used, 4);
    EXPECT_EQ(r.unplaced_ids, (std::vector<int>{14, 15}));
}

TEST(RectPacker, FindsLayoutsGreedyPlacementMisses)
{
    // Mug wraps (20.2 x 9.7 cm with spacing) on A3 less margins: five go upright, six turned.
    Job mugs{2910, 4140, 200, {}};
    for (int id = 0; id < 60; ++id)
        mugs.rects.emplace_back(2020, 970, id);
    const PackResult r = pack(mugs);
    expect_sound(mugs, r, true);
    EXPECT_EQ(r.bins_used, 10);
}

TEST(RectPacker, MixesSheetPatternsToReachTheAreaBound)
{
    // Coasters (9.2 cm square with spacing) and keychains (5.2 cm) on A4 less margins. Sheets of
    // 6 coasters leave no room for a keychain, so filling sheet after sheet ends with sheets of
    // keychains alone; sheets of 5 coasters + 4 keychains and of 3 coasters + 10 keychains, mixed
    // as the counts need, hold each job on the fewest sheets its area allows.
    struct Case { int coasters, keychains, sheets; };
    const Case cases[] = {{15, 30, 4}, {25, 20, 5}, {10, 40, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.coasters << " coasters, " << c.keychains << " keychains");
        Job job{2040, 2910, 200, {}};
        int id = 0;
        std::int64_t area = 0;
        for (int k = 0; k < c.coasters; ++k, area += 920L * 920)
            job.rects.emplace_back(920, 920, id++);
        for (int k = 0; k < c.keychains; ++k, area += 520L * 520)
            job.rects.emplace_back(520, 520, id++);
        ASSERT_EQ((area + 2040L * 2910 - 1) / (2040L * 2910), c.sheets);
        const PackResult r = pack(job);
        expect_sound(job, r, true);
        EXPECT_EQ(r.bins_used, c.sheets);
    }
}

TEST(RectPacker, FullestBinsComeFirst)
{
    Job job{1000, 1000, 10, {}};
    for (int id = 0; id < 5; ++id)
        job.rects.emplace_back(500, 500, id);   // four fill a bin, the fifth goes alone
    const PackResult r = pack(job);
    expect_sound(job, r, true);
    ASSERT_EQ(r.bins_used, 2);
    EXPECT_EQ(r.packed.back().bin, 1);
    EXPECT_EQ(r.packed[3].bin, 0);
}

TEST(RectPacker, MisuseIsRefused)
{
    RectPacker packer;
    packer.add_bins(100, 100, 2);
    EXPECT_THROW(packer.add_bins(100, 90, 1), std::logic_error);
    packer.add_rect(10, 10, 0);
    packer.pack();
    EXPECT_THROW(packer.pack(), std::logic_error);
    EXPECT_THROW(packer.add_rect(1, 1, 1), std::logic_error);
}

namespace {

// Pieces of `bins` whole bins, each cut by straight cuts at the given fractions (per mille) of
// the piece being cut, largest piece first: they fill exactly those bins again.
Job cut_bins(int side, int bins, const std::vector<int>& cuts_per_mille)
{
    Job job{side, side, 50, {}};
    int id = 0;
    for (int b = 0; b < bins; ++b) {
        std::vector<std::pair<int, int>> parts{{side, side}};
        for (std::size_t k = 0; k < cuts_per_mille.size(); ++k) {
            std::size_t big = 0;
            for (std::size_t i = 1; i < parts.size(); ++i)
                if (parts[i].first * parts[i].second > parts[big].first * parts[big].second)
                    big = i;
            auto [w, h] = parts[big];
            parts.erase(parts.begin() + std::ptrdiff_t(big));
            // Each bin cut a little differently, so the pieces do not simply pair up.
            const int f = (cuts_per_mille[k] + 97 * b) % 700 + 150;
            if ((k + std::size_t(b)) % 2 == 0) {
                const int at = std::max(1, w * f / 1000);
                parts.push_back({at, h});
                parts.push_back({w - at, h});
            } else {
                const int at = std::max(1, h * f / 1000);
                parts.push_back({w, at});
                parts.push_back({w, h - at});
            }
        }
        for (const auto& [w, h] : parts)
            job.rects.emplace_back(w, h, id++);
    }
    return job;
}

PackResult pack_deeply(const Job& job, int threads = 0, const std::atomic<bool>* cancel = nullptr)
{
    RectPacker packer(true);
    packer.set_deep_search(true);
    packer.set_search_threads(threads);
    packer.set_cancel_flag(cancel);
    for (const auto& [w, h, id] : job.rects)
        packer.add_rect(w, h, id);
    packer.add_bins(job.bin_w, job.bin_h, job.bins);
    return packer.pack();
}

}  // namespace

TEST(RectPacker, DeepSearchRefillsBinsThatWereCutApart)
{
    // Whole bins cut into pieces: the fewest bins is the count cut, with no room to spare. The
    // quick search needs a bin more on each of these.
    struct Case { int side, bins; std::vector<int> cuts; };
    const Case cases[] = {
        {100, 2, {543, 820, 397, 674, 251, 528}},
        {100, 3, {281, 558, 835, 412}},
        {300, 4, {412, 689, 266, 543, 820}},
        {100, 5, {674, 251, 528}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bins << " bins of " << c.side);
        const Job job = cut_bins(c.side, c.bins, c.cuts);
        const PackResult quick = pack(job);
        const PackResult deep = pack_deeply(job);
        expect_sound(job, deep, true);
        EXPECT_EQ(deep.bins_used, c.bins) << "quick search: " << quick.bins_used;
    }
}

TEST(RectPacker, DeepSearchGivesOneLayoutOnAnyNumberOfThreads)
{
    const Job job = cut_bins(100, 6, {380, 520, 610, 270, 440, 560, 330});
    const PackResult one = pack_deeply(job, 1);
    expect_sound(job, one, true);
    EXPECT_TRUE(same(one, pack_deeply(job, 15)));
    EXPECT_LE(one.bins_used, pack(job).bins_used);
}

TEST(RectPacker, ACancelledDeepSearchKeepsTheQuickLayout)
{
    const Job job = cut_bins(100, 6, {380, 520, 610, 270, 440, 560, 330});
    const std::atomic<bool> cancel{true};
    EXPECT_TRUE(same(pack_deeply(job, 0, &cancel), pack(job)));
}
