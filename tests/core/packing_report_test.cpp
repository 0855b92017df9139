// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/compose/packing_report.h"
#include "tests/support/designs.h"

#include <gtest/gtest.h>

#include <random>

using namespace vantorel;

namespace {

struct Missing
{
    int id, copies;
    bool operator==(const Missing&) const = default;
};

}  // namespace

// A4 throughout: usable 20.4 x 29.1 cm = 593.64 cm², each copy plus 0.2 cm spacing.
TEST(PackingReport, FiguresOfShopJobs)
{
    struct Case
    {
        const char* name;
        std::vector<Design> designs;
        int sheets, area_bound, lower_bound;
        double used_percent;
        std::vector<Missing> unplaced;
    };
    const Case cases[] = {
        // 6 x 81 cm² of coasters on one sheet: 81.87 % of it.
        {"six coasters", {design(0, 9, 9, 6)}, 1, 1, 1, 81.9, {}},
        // 50 x 15.0 x 21.2 cm² is 26.8 sheets of area, but no two A5 puzzles share an A4 sheet.
        {"A5 puzzles", {design(0, 14.8, 21.0, 50)}, 50, 27, 50, 52.4, {}},
        // The keychains sit beside the puzzles, so the puzzles alone set the bound.
        {"A5 puzzles with keychains", {design(0, 14.8, 21.0, 10), design(1, 5, 5, 30)}, 10, 7, 10,
         65.0, {}},
        // Neither 20 x 15 nor 16 x 16 shares a sheet with itself or with the other.
        {"two large kinds", {design(4, 20, 15, 3), design(7, 16, 16, 2)}, 5, 3, 5, 47.6, {}},
        // 20.3 x 29.0 cm needs 20.5 x 29.2 with its spacing: on no sheet; the keychain alone counts.
        {"too large with spacing", {design(0, 20.3, 29.0, 2), design(1, 5, 5, 1)}, 1, 1, 1, 4.2,
         {{0, 2}}},
        // One A5 puzzle to a sheet: the 201st is past the last sheet.
        {"past the last sheet", {design(3, 14.8, 21.0, MAX_SHEETS + 1)}, MAX_SHEETS, 108, MAX_SHEETS,
         52.4, {{3, 1}}},
        {"nothing to place", {design(0, 5, 5, 0)}, 0, 0, 0, 0.0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Page> pages = auto_arrange(c.designs, 21.0, 29.7);
        const PackingReport r = packing_report(c.designs, pages, 21.0, 29.7);
        EXPECT_EQ(r.sheets, c.sheets);
        EXPECT_EQ(r.area_bound, c.area_bound);
        EXPECT_EQ(r.lower_bound, c.lower_bound);
        EXPECT_DOUBLE_EQ(r.used_percent, c.used_percent);
        std::vector<Missing> unplaced;
        for (const UnplacedCopies& u : r.unplaced)
            unplaced.push_back({u.id, u.copies});
        EXPECT_EQ(unplaced, c.unplaced);
    }
}

TEST(PackingReport, BoundNeverAboveTheSheetsOfRandomJobs)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
        const double sheet_w = real(10, 45), sheet_h = real(10, 45);
        std::vector<Design> designs;
        for (int i = 0, n = int(real(1, 7)); i < n; ++i)
            designs.push_back(design(i, real(1, sheet_w), real(1, sheet_h), int(real(0, 40))));
        const std::vector<Page> pages = auto_arrange(designs, sheet_w, sheet_h);
        const PackingReport r = packing_report(designs, pages, sheet_w, sheet_h);
        EXPECT_LE(r.area_bound, r.lower_bound);
        EXPECT_LE(r.lower_bound, r.sheets);
        EXPECT_LE(r.used_percent, 100.0);
        EXPECT_EQ(r.used_percent > 0, r.sheets > 0);
    }
}

// Each page of a roll counts with its own length: usable width (roll - 2 x 0.3 cm) times its
// length less its margins.
TEST(RollUsedPercent, CoversEachPageByItsOwnLength)
{
    const auto copy = [](double w_cm, double h_cm) {
        Placement p;
        p.width_cm = w_cm;
        p.height_cm = h_cm;
        return p;
    };
    struct Case
    {
        const char* name;
        std::vector<Page> pages;
        std::vector<double> lengths_cm;
        double expected;
    };
    const Case cases[] = {
        // 20.4 x 10.4 cm usable, filled by one copy.
        {"one page filled", {{copy(20.4, 10.4)}}, {11.0}, 100.0},
        // 2 x 81 cm² over 20.4 x 9.4 = 191.76 cm²: 84.48 %.
        {"two coasters", {{copy(9, 9), copy(9, 9)}}, {10.0}, 84.5},
        // 81 over 20.4 x 9.4 and 25 over 20.4 x 29.4: 106 / 791.52 cm² = 13.39 %, not the mean of
        // the two pages' shares.
        {"pages of different lengths", {{copy(9, 9)}, {copy(5, 5)}}, {10.0, 30.0}, 13.4},
        {"no pages", {}, {}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(roll_used_percent(c.pages, c.lengths_cm, 21.0), c.expected);
    }
}
