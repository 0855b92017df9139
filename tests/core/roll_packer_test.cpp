// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/compose/roll_packer.h"
#include "tests/support/designs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <tuple>
#include <random>

using namespace vantorel;

namespace {

// Checks roll layouts at two levels: arrange_on_roll with designs in centimetres, and RollPacker
// itself with whole-number rectangles given to add_rect and placed by pack. Small hand-worked jobs
// pin exact positions and lengths, while seeded random jobs check the rules a layout must keep:
// copies inside the margins, spaced apart, none lost, and the same answer twice. The deep search
// is measured against strips whose optimum follows from their area, against the quick search, and
// across thread counts. Budget, search mode, threads and cancel flag are set before pack runs.
constexpr double EPS = 1e-9;

}  // namespace

TEST(RollPacker, CopiesKeepTheMarginFromEveryEdgeAndPagesEndBelowTheLowestCopy)
{
    // Three 20 cm mug wraps with 0.2 cm between them fill the 60.4 cm between a 61 cm roll's
    // margins exactly: the spacing after the rightmost copy needs no paper. The page ends 0.3 cm
    // below the copies, and no shorter arrangement exists.
    const RollLayout row = arrange_on_roll({design(5, 20.0, 9.5, 3)}, 61.0, 250.0);
    // The size checks are fatal because the lines below index pages[0] and xs[2].
    ASSERT_EQ(row.pages.size(), 1u);
    ASSERT_EQ(row.pages[0].size(), 3u);
    std::vector<double> xs;
    for (const Placement& p : row.pages[0]) {
        EXPECT_EQ(p.id, 5);
        EXPECT_EQ(p.rotation, 0);
        EXPECT_NEAR(p.y_cm, 0.3, EPS);
        xs.push_back(p.x_cm);
    }
    // Sorted by position, so the test does not depend on the order in which the copies are
    // returned.
    std::sort(xs.begin(), xs.end());
    EXPECT_NEAR(xs[0], 0.3, EPS);
    // The rightmost copy ends at 0.3 + 3 x 20 + 2 x 0.2 = 60.7 cm, which is the roll's width less
    // its margin.
    EXPECT_NEAR(xs[2] + 20.0, 61.0 - 0.3, EPS);
    EXPECT_NEAR(row.page_lengths_cm[0], 0.3 + 9.5 + 0.3, EPS);
    EXPECT_NEAR(row.length_cm, 10.1, EPS);
    // A lower bound equal to the length reached is what shows that nothing shorter exists.
    EXPECT_NEAR(row.lower_bound_cm, 10.1, 1e-6);

    EXPECT_TRUE(arrange_on_roll({}, 61.0, 250.0).pages.empty());
    // A design with zero copies counts as an empty job: no page, not a page of bare margins 0.6 cm
    // long.
    const RollLayout none = arrange_on_roll({design(0, 5, 5, 0)}, 61.0, 250.0);
    EXPECT_TRUE(none.pages.empty());
    EXPECT_EQ(none.length_cm, 0.0);
    EXPECT_EQ(none.lower_bound_cm, 0.0);
}

TEST(RollPacker, ALongJobContinuesOnTheNextPage)
{
    // Pages of at most 30 cm hold three rows of three mug wraps (29.5 cm); the tenth goes on a
    // page of its own, as long as one copy needs.
    const RollLayout layout = arrange_on_roll({design(0, 20.0, 9.5, 10)}, 61.0, 30.0);
    ASSERT_EQ(layout.pages.size(), 2u);
    EXPECT_EQ(layout.pages[0].size(), 9u);
    EXPECT_EQ(layout.pages[1].size(), 1u);
    // 0.3 + 3 x 9.5 + 2 x 0.2 + 0.3 = 29.5 cm; a fourth row would need 39.2 cm, more than the 30
    // allowed.
    EXPECT_NEAR(layout.page_lengths_cm[0], 29.5, EPS);
    EXPECT_NEAR(layout.page_lengths_cm[1], 10.1, EPS);
    // The job's length is the sum of its pages, 29.5 + 10.1, each with its own top and bottom
    // margin.
    EXPECT_NEAR(layout.length_cm, 39.6, EPS);
}

TEST(RollPacker, TurnsCopiesWhereThatFillsTheWidth)
{
    // On 111.8 cm, five upright mug wraps leave 10.4 cm: a turned one (9.7 cm with its spacing)
    // stands beside two rows of five. Eleven copies in one band of 20 cm.
    const RollLayout band = arrange_on_roll({design(0, 20.0, 9.5, 11)}, 111.8, 300.0);
    ASSERT_EQ(band.pages.size(), 1u);
    // The turned copy stands 20 cm tall and sets the length; the two rows beside it need just 9.5
    // + 0.2 + 9.5 = 19.2 cm.
    EXPECT_NEAR(band.length_cm, 0.3 + 20.0 + 0.3, EPS);
    int turned = 0;
    for (const Placement& p : band.pages[0])
        turned += p.rotation == 90;
    EXPECT_EQ(turned, 1);

    // A 30 x 10 cm design on a 21 cm roll fits only turned; its content turns with it.
    struct Case { int rotation; int expected; };
    // The quarter turn adds to the rotation the design already has, modulo 360: 270 + 90 gives 0.
    // Width and height are given as they stand after that first rotation, so each case ends up 10
    // cm wide and 30 cm tall.
    for (const Case c : {Case{0, 90}, Case{90, 180}, Case{270, 0}}) {
        SCOPED_TRACE(c.rotation);
        const RollLayout turned_only = arrange_on_roll({design(0, 30.0, 10.0, 2, c.rotation)}, 21.0, 100.0);
        ASSERT_EQ(turned_only.pages.size(), 1u);
        for (const Placement& p : turned_only.pages[0]) {
            EXPECT_EQ(p.rotation, c.expected);
            EXPECT_NEAR(p.width_cm, 10.0, EPS);
            EXPECT_NEAR(p.height_cm, 30.0, EPS);
        }
    }
}

TEST(RollPacker, ADesignThatFitsNoPageIsReportedNotDropped)
{
    // Each big design is packed together with a small one that fits, to show that the misfit does
    // not stop the rest of the job.
    struct Case { const char* name; Design big; };
    const Case cases[] = {
        {"wider than the roll either way", design(2, 62.0, 70.0, 3)},
        {"fits across only turned, then longer than a page", design(2, 70.0, 40.0, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With 0.3 cm margins a page offers 60.4 x 49.4 cm. 62 x 70 is too wide both ways; 70 x 40
        // turned is 40 wide but 70 long.
        EXPECT_FALSE(design_fits_roll(c.big, 61.0, 50.0));
        const RollLayout layout = arrange_on_roll({design(1, 5, 5, 2), c.big}, 61.0, 50.0);
        ASSERT_EQ(layout.pages.size(), 1u);
        EXPECT_EQ(layout.pages[0].size(), 2u);
        // One entry stands for the whole design and carries its copy count; there is no entry per
        // copy.
        ASSERT_EQ(layout.unplaced.size(), 1u);
        EXPECT_EQ(layout.unplaced[0].id, 2);
        EXPECT_EQ(layout.unplaced[0].copies, 3);
    }
    EXPECT_TRUE(design_fits_roll(design(0, 60.4, 49.4, 1), 61.0, 50.0));   // to the margins
    EXPECT_TRUE(design_fits_roll(design(0, 49.4, 60.4, 1), 61.0, 50.0));   // turned
}

TEST(RollPacker, RandomJobsStayInsideApartCompleteAndRepeatable)
{
    // The seed in the trace is enough to repeat a failing job with the same build. Another
    // compiler or standard library may draw other numbers, since the distribution's method and the
    // evaluation order of call arguments are left open.
    for (unsigned seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
        const double roll_w = real(15, 120), longest = real(20, 200);
        const double margin = real(0, 1), spacing = real(0, 0.6);
        std::vector<Design> designs;
        // Truncation gives 1 to 6 designs, 0 to 79 copies and rotations 0 to 270. Ids go up in
        // threes, so a list index returned in place of an id would show. Sizes leave room for the
        // margins: on a 15 cm roll a design is at most 12 cm wide and at least 13 cm is usable.
        for (int i = 0, n = int(real(1, 7)); i < n; ++i)
            designs.push_back(design(i * 3, real(1, roll_w * 0.8), real(1, longest * 0.5),
                                     int(real(0, 80)), 90 * int(real(0, 4))));
        const RollLayout layout = arrange_on_roll(designs, roll_w, longest, margin, spacing);

        ASSERT_EQ(layout.page_lengths_cm.size(), layout.pages.size());
        std::map<int, int> copies;
        double total = 0;
        for (std::size_t k = 0; k < layout.pages.size(); ++k) {
            const Page& page = layout.pages[k];
            ASSERT_FALSE(page.empty());
            double lowest = 0;
            for (std::size_t i = 0; i < page.size(); ++i) {
                const Placement& p = page[i];
                ++copies[p.id];
                // Tracks the bottom edge of the lowest copy, from which the page length is checked
                // after the loop.
                lowest = std::max(lowest, p.y_cm + p.height_cm);
                ASSERT_GE(p.x_cm, margin - EPS);
                ASSERT_GE(p.y_cm, margin - EPS);
                ASSERT_LE(p.x_cm + p.width_cm, roll_w - margin + 1e-6);
                // Comparing with the earlier copies alone covers each pair once.
                for (std::size_t j = 0; j < i; ++j) {
                    const Placement& q = page[j];
                    // Two copies are apart when a gap of at least the spacing separates them along
                    // one axis; the other axis may then overlap freely. The tolerance absorbs
                    // floating-point error in the sums.
                    const bool apart = p.x_cm + p.width_cm + spacing <= q.x_cm + 1e-6
                                       || q.x_cm + q.width_cm + spacing <= p.x_cm + 1e-6
                                       || p.y_cm + p.height_cm + spacing <= q.y_cm + 1e-6
                                       || q.y_cm + q.height_cm + spacing <= p.y_cm + 1e-6;
                    ASSERT_TRUE(apart) << "copies of " << p.id << " and " << q.id << " touch on page " << k;
                }
            }
            EXPECT_NEAR(layout.page_lengths_cm[k], lowest + margin, EPS);
            EXPECT_LE(layout.page_lengths_cm[k], longest + 1e-6);
            total += layout.page_lengths_cm[k];
        }
        EXPECT_NEAR(layout.length_cm, total, 1e-6);
        // A bound above the length actually reached would not be a lower bound.
        EXPECT_LE(layout.lower_bound_cm, layout.length_cm + 1e-6);

        std::map<int, int> missing;
        for (const UnplacedCopies& u : layout.unplaced)
            missing[u.id] = u.copies;
        for (const Design& d : designs) {
            const bool fits = design_fits_roll(d, roll_w, longest, margin, spacing);
            // Looking up an id that was never counted yields 0, so a design without placements is
            // compared correctly.
            EXPECT_EQ(copies[d.id], fits ? d.copies : 0) << "design " << d.id;
            EXPECT_EQ(missing[d.id], fits ? 0 : d.copies) << "design " << d.id;
        }

        const RollLayout again = arrange_on_roll(designs, roll_w, longest, margin, spacing);
        ASSERT_EQ(again.pages.size(), layout.pages.size());
        // Repeatability is checked without tolerance: the same input must give bit-identical
        // lengths and positions, in the same order.
        EXPECT_EQ(again.page_lengths_cm, layout.page_lengths_cm);
        for (std::size_t k = 0; k < layout.pages.size(); ++k)
            for (std::size_t i = 0; i < layout.pages[k].size(); ++i) {
                EXPECT_EQ(again.pages[k][i].id, layout.pages[k][i].id);
                EXPECT_EQ(again.pages[k][i].x_cm, layout.pages[k][i].x_cm);
                EXPECT_EQ(again.pages[k][i].y_cm, layout.pages[k][i].y_cm);
                EXPECT_EQ(again.pages[k][i].rotation, layout.pages[k][i].rotation);
            }
    }
}

TEST(RollPacker, AnExhaustedBudgetStillPlacesEverything)
{
    // Whatever the budget, one whole arrangement is made: a budget never costs a copy.
    RollPacker packer(6060, 24960, 40);
    // Every third rectangle is 2020 x 970 and the others are 920 x 920: 100 large and 200 small
    // ones in mixed order.
    for (int i = 0; i < 300; ++i)
        packer.add_rect(i % 3 ? 920 : 2020, i % 3 ? 920 : 970, i);
    packer.set_work_budget(1);
    const RollPackResult r = packer.pack();
    EXPECT_EQ(r.packed.size(), 300u);
    EXPECT_TRUE(r.unplaced_ids.empty());
    for (const RollRect& p : r.packed) {
        ASSERT_LE(p.x + p.w, 6060);
        ASSERT_LE(p.y + p.h, 24960);
        // Page extents are indexed by the page number stored in each rectangle, and at() throws if
        // a rectangle names a page that does not exist.
        ASSERT_LE(p.y + p.h, r.page_extents.at(std::size_t(p.page)));
    }
}

namespace {

struct Piece { int w, h; };

// Packs the pieces on pages 10000 long, far more than these tests need, so the result's length can
// be compared directly. The cancel flag is passed as a pointer and must stay alive until the call
// returns.
RollPackResult pack_strip(int width, const std::vector<Piece>& pieces, bool deep, int threads = 0,
                          const std::atomic<bool>* cancel = nullptr)
{
    RollPacker packer(width, 10000, 0);
    packer.set_deep_search(deep);
    packer.set_search_threads(threads);
    packer.set_cancel_flag(cancel);
    // The id is the piece's index in the list, which lets a failure message point back to the
    // piece.
    for (std::size_t i = 0; i < pieces.size(); ++i)
        packer.add_rect(pieces[i].w, pieces[i].h, int(i));
    return packer.pack();
}

// A perfect strip: 20 x 20 cut into a 14 x 20 pinwheel (four arms around a centre, which no
// straight cut separates) beside a 6 x 20 column cut straight.
const std::vector<Piece> PINWHEEL_STRIP = {{9, 6}, {5, 13}, {9, 7}, {5, 14},
                                          {4, 7}, {6, 8},  {2, 12}, {4, 12}};

}  // namespace

TEST(RollPacker, DeepSearchReachesTheOptimumOfPerfectStrips)
{
    // Rectangles cut from a W x H rectangle (straight cuts, pinwheels) fill a strip W wide to H.
    struct Case { const char* name; int width, optimum; std::vector<Piece> pieces; };
    const Case cases[] = {
        {"halves and quarters", 10, 10, {{5, 10}, {5, 4}, {5, 6}}},
        {"a pinwheel", 5, 5, {{3, 2}, {2, 3}, {3, 2}, {2, 3}, {1, 1}}},
        {"a pinwheel beside straight cuts", 20, 20, PINWHEEL_STRIP},
        {"a mixed cut", 12, 9, {{7, 2}, {5, 5}, {7, 7}, {2, 4}, {3, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::int64_t area = 0;
        for (const Piece& p : c.pieces)
            area += std::int64_t(p.w) * p.h;
        // Equal areas mean a layout of the optimum height has no gap and none can be shorter. The
        // check also catches a mistyped piece before the packer is blamed for it.
        ASSERT_EQ(area, std::int64_t(c.width) * c.optimum);
        const RollPackResult r = pack_strip(c.width, c.pieces, true);
        ASSERT_EQ(r.page_extents.size(), 1u);
        EXPECT_EQ(r.page_extents[0], c.optimum);
        ASSERT_EQ(r.packed.size(), c.pieces.size());
        for (std::size_t i = 0; i < r.packed.size(); ++i) {
            const RollRect& a = r.packed[i];
            EXPECT_LE(a.x + a.w, c.width);
            for (std::size_t j = 0; j < i; ++j) {
                const RollRect& b = r.packed[j];
                // Strict comparisons let pieces share an edge, as they must in a strip without
                // gaps.
                EXPECT_FALSE(a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h)
                    << "ids " << a.id << " and " << b.id << " overlap";
            }
        }
    }
}

// Copies all of one design leave the walk over the placing order no pair to change: every try
// must still cost, or the search never ends (a roll of one design's copies hung the command).
TEST(RollPacker, DeepSearchEndsWhenEveryCopyIsOfOneDesign)
{
    struct Case { const char* name; int width; std::vector<Piece> pieces; };
    const Case cases[] = {
        {"twelve of one size", 21, std::vector<Piece>(12, Piece{4, 4})},
        {"three mug wraps", 21, std::vector<Piece>(3, Piece{20, 9})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RollPackResult deep = pack_strip(c.width, c.pieces, true);
        EXPECT_EQ(deep.packed.size(), c.pieces.size());
        // The deep search may find nothing better, but it must never return a longer layout than
        // the quick one.
        EXPECT_LE(deep.length, pack_strip(c.width, c.pieces, false).length);
    }
}

TEST(RollPacker, DeepSearchGivesOneLayoutOnAnyNumberOfThreadsAndStopsWhenCancelled)
{
    const RollPackResult one = pack_strip(20, PINWHEEL_STRIP, true, 1);
    const RollPackResult many = pack_strip(20, PINWHEEL_STRIP, true, 15);
    ASSERT_EQ(one.packed.size(), many.packed.size());
    for (std::size_t i = 0; i < one.packed.size(); ++i) {
        const RollRect& a = one.packed[i];
        const RollRect& b = many.packed[i];
        // Rectangles are compared in returned order, so the thread count may change neither
        // positions nor sequence.
        EXPECT_EQ(std::tie(a.x, a.y, a.w, a.h, a.id), std::tie(b.x, b.y, b.w, b.h, b.id));
    }
    const RollPackResult quick = pack_strip(20, PINWHEEL_STRIP, false);
    EXPECT_LE(one.length, quick.length);
    // The flag is already set when packing starts, so the deep search has to fall back to the
    // quick layout's length.
    const std::atomic<bool> cancel{true};
    EXPECT_EQ(pack_strip(20, PINWHEEL_STRIP, true, 0, &cancel).length, quick.length);
}
