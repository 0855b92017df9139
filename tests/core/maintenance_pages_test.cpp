// SPDX-License-Identifier: AGPL-3.0-or-later
// The printer-care pages, pixel for pixel: the nozzle grid and the purge bars against their
// rules stated the other way round (which ink, if any, a pixel must have), and the calibration
// page's ruler ticks and square at round(d * 300 / 25.4) px.
#include "core/output/maintenance_pages.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

using namespace vantorel;

namespace {

constexpr QRgb WHITE = qRgb(255, 255, 255);
constexpr QRgb BLACK = qRgb(0, 0, 0);

QRgb pixel(const QImage& page, int x, int y)
{
    const uchar* p = page.constScanLine(y) + 3 * x;
    return qRgb(p[0], p[1], p[2]);
}

// The first pixel that differs from `expected`, as "(x, y) has #rrggbb, not #rrggbb".
std::optional<std::string> first_difference(const QImage& page, const std::function<QRgb(int, int)>& expected)
{
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (pixel(page, x, y) != expected(x, y))
                return QString("(%1, %2) has %3, not %4")
                    .arg(x)
                    .arg(y)
                    .arg(QColor(pixel(page, x, y)).name(), QColor(expected(x, y)).name())
                    .toStdString();
    return std::nullopt;
}

struct InkRun
{
    int start, length;
    QRgb colour;
    int centre() const { return start + length / 2; }
};

// Runs of non-white pixels along a row (vertical = false) or a column, between from and to.
std::vector<InkRun> runs(const QImage& page, bool vertical, int at, int from, int to)
{
    std::vector<InkRun> out;
    for (int i = from; i < to; ++i) {
        const QRgb c = vertical ? pixel(page, at, i) : pixel(page, i, at);
        if (c == WHITE)
            continue;
        if (!out.empty() && out.back().start + out.back().length == i && out.back().colour == c)
            ++out.back().length;
        else
            out.push_back({i, 1, c});
    }
    return out;
}

int px(double mm) { return int(std::lround(mm * 300 / 25.4)); }

void expect_a4_rgb(const QImage& page)
{
    EXPECT_EQ(page.size(), QSize(2480, 3508));
    EXPECT_EQ(page.format(), QImage::Format_RGB888);
}

}  // namespace

TEST(NozzleCheckPage, EveryPixelFollowsTheGrid)
{
    const QImage page = nozzle_check_page();
    expect_a4_rgb(page);
    // Which ink a pixel carries, found from the pixel back to its block, line and tick.
    const auto expected = [](int x, int y) -> QRgb {
        for (int i = 0; i < 4; ++i) {
            const int dy = y - (500 + 700 * i);
            if (dy < 0 || dy / 25 >= 20)
                continue;
            const int j = dy / 25, below_line = dy % 25;
            const bool on_line = below_line <= 1 && x >= 200 && x <= 2280;
            const int tick_dx = x - 200 - 20 * (j % 2);
            const bool on_tick = below_line <= 15 && tick_dx >= 0 && tick_dx < 2000 && tick_dx % 200 <= 1;
            if (on_line || on_tick)
                return INK_COLOURS[i];
        }
        return WHITE;
    };
    EXPECT_EQ(first_difference(page, expected), std::nullopt);
}

TEST(NozzleCheckPage, HasEightyLinesAndEightHundredTicks)
{
    const QImage page = nozzle_check_page();
    // x = 1100 is clear of every tick: it crosses the lines alone.
    const std::vector<InkRun> lines = runs(page, true, 1100, 0, page.height());
    ASSERT_EQ(lines.size(), 80u);
    EXPECT_EQ(lines.front().start, 500);
    EXPECT_EQ(lines.front().colour, INK_COLOURS[0]);
    EXPECT_EQ(lines.back().start, 3075);
    EXPECT_EQ(lines.back().colour, BLACK);
    int ticks = 0;
    for (const InkRun& line : lines) {
        EXPECT_EQ(line.length, 2) << "line at y = " << line.start;
        for (const InkRun& tick : runs(page, false, line.start + 10, 0, page.width())) {
            EXPECT_EQ(tick.length, 2) << "tick at " << tick.start << ", " << line.start + 10;
            ++ticks;
        }
    }
    EXPECT_EQ(ticks, 800);
    // The last line's ticks end at y = 3090.
    EXPECT_EQ(pixel(page, 220, 3090), BLACK);
    EXPECT_EQ(pixel(page, 220, 3091), WHITE);
}

TEST(ColourPurgePage, FourSolidBarsInsideTheirMargins)
{
    const QImage page = colour_purge_page();
    expect_a4_rgb(page);
    const auto expected = [](int x, int y) -> QRgb {
        for (int i = 0; i < 4; ++i)
            if (x >= 100 + 570 * i && x <= 620 + 570 * i && y >= 300 && y <= 3300)
                return INK_COLOURS[i];
        return WHITE;
    };
    EXPECT_EQ(first_difference(page, expected), std::nullopt);

    const std::vector<InkRun> across = runs(page, false, 1800, 0, page.width());
    ASSERT_EQ(across.size(), 4u);
    EXPECT_EQ(across.front().start, 100);                                          // left margin
    EXPECT_EQ(page.width() - (across.back().start + across.back().length), 149);   // right margin
    EXPECT_EQ(across[1].start - (across[0].start + across[0].length), 49);         // white between bars
    const std::vector<InkRun> down = runs(page, true, 1000, 0, page.height());
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].start, 300);                                                 // top margin
    EXPECT_EQ(page.height() - (down[0].start + down[0].length), 207);              // bottom margin
}

TEST(CalibrationPage, MillimetresLandOnTheRoundedPixel)
{
    struct Case { double d_mm; int expected_px; };
    // 210 and 297 mm are the page's own width and height.
    const Case cases[] = {{0, 0}, {1, 12}, {10, 118}, {100, 1181}, {150, 1772}, {210, 2480}, {297, 3508}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.d_mm << " mm");
        EXPECT_EQ(calibration_mm_to_px(c.d_mm), c.expected_px);
    }
}

TEST(CalibrationPage, RulerTicksAndSquareSitOnTheirComputedPixels)
{
    const QImage page = calibration_page("SUBLI 805 Series", QDate(2026, 3, 14));
    expect_a4_rgb(page);

    // A line across each ruler at the depth that the millimetre ticks reach, one that only the
    // half-centimetre ticks reach, and one that only the centimetre ticks reach.
    struct Depth { const char* name; double depth_mm; int every_mm; };
    const Depth depths[] = {{"millimetre", 1.0, 1}, {"half centimetre", 2.8, 5}, {"centimetre", 5.0, 10}};
    for (const Depth& d : depths) {
        SCOPED_TRACE(d.name);
        std::vector<int> want_x, want_y, got_x, got_y;
        for (int mm = CAL_TOP_RULER_FROM_MM; mm <= CAL_TOP_RULER_TO_MM; ++mm)
            if (mm % d.every_mm == 0)
                want_x.push_back(px(mm));
        for (int mm = CAL_LEFT_RULER_FROM_MM; mm <= CAL_LEFT_RULER_TO_MM; ++mm)
            if (mm % d.every_mm == 0)
                want_y.push_back(px(mm));
        for (const InkRun& r : runs(page, false, px(CAL_TOP_RULER_Y_MM + d.depth_mm), 0, page.width())) {
            EXPECT_EQ(r.length, 3) << "tick at x = " << r.start;
            got_x.push_back(r.centre());
        }
        // Below the top ruler, so that only the left ruler's ticks are crossed.
        for (const InkRun& r : runs(page, true, px(CAL_LEFT_RULER_X_MM + d.depth_mm), px(25), page.height())) {
            EXPECT_EQ(r.length, 3) << "tick at y = " << r.start;
            got_y.push_back(r.centre());
        }
        EXPECT_EQ(got_x, want_x);
        EXPECT_EQ(got_y, want_y);
    }

    // The square's sides, crossed a quarter of the way in (clear of the diagonals' crossing).
    const int left = px(CAL_SQUARE_LEFT_MM), right = px(CAL_SQUARE_LEFT_MM + CAL_SQUARE_SIDE_MM);
    const int top = px(CAL_SQUARE_TOP_MM), bottom = px(CAL_SQUARE_TOP_MM + CAL_SQUARE_SIDE_MM);
    EXPECT_EQ(right - left, 1181);   // 100 mm
    const std::vector<InkRun> row = runs(page, false, px(CAL_SQUARE_TOP_MM + 25), left - 20, right + 20);
    ASSERT_GE(row.size(), 2u);
    EXPECT_EQ(row.front().centre(), left);
    EXPECT_EQ(row.front().length, 3);
    EXPECT_EQ(row.back().centre(), right);
    const std::vector<InkRun> column = runs(page, true, px(CAL_SQUARE_LEFT_MM + 25), top - 20, bottom + 20);
    ASSERT_GE(column.size(), 2u);
    EXPECT_EQ(column.front().centre(), top);
    EXPECT_EQ(column.back().centre(), bottom);
    EXPECT_EQ(column.back().length, 3);
}

TEST(CalibrationPage, NameAndDateChangeOnlyTheirLines)
{
    const QDate day(2026, 3, 14);
    const QImage page = calibration_page("Vantorel_PDF", day);
    EXPECT_EQ(calibration_page("Vantorel_PDF", day), page);
    EXPECT_NE(calibration_page("\\\\FRONT-DESK\\SUBLI L1800", day), page);
    EXPECT_NE(calibration_page("Vantorel_PDF", day.addDays(1)), page);
    EXPECT_NE(calibration_page("", day), page);
    // A name far too long for its line is shortened, never drawn over the rulers or off the
    // page: everything left of the text column stays as it was.
    const QImage long_name = calibration_page(QString(400, 'W'), day);
    const int text_left = px(34);
    EXPECT_EQ(long_name.copy(0, 0, text_left, page.height()), page.copy(0, 0, text_left, page.height()));
}
