// SPDX-License-Identifier: AGPL-3.0-or-later
// The drawing rule every composition shares: half-open rectangles, clipped, outlines inward.
#include "core/image/raster.h"

#include <QImage>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace vantorel;

namespace {

// A new QImage holds uninitialised pixels, so the fill is required. White then serves as the mark
// for "untouched" in drawn(), which means the tests have to draw in some other colour.
QImage white_rgb888(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB888);
    img.fill(Qt::white);
    return img;
}

// The pixels that are not white, as a picture: '#' drawn, '.' untouched.
std::string drawn(const QImage& img)
{
    // One text line per row, top row first, each closed by a newline, so expected pictures need
    // the final \n as well.
    std::string s;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x)
            s += img.pixel(x, y) == qRgb(255, 255, 255) ? '.' : '#';
        s += '\n';
    }
    return s;
}

}  // namespace

TEST(Raster, FillCoversTheHalfOpenRectangleClippedToTheImage)
{
    struct Case { const char* name; QRect rect; const char* expected; };
    // QRect(-2, -1, 3, 2) spans columns -2 to 0 and rows -1 to 0, which leaves the single pixel
    // (0, 0) inside the image. A negative width draws nothing; it is not flipped into a positive
    // one.
    const Case cases[] = {
        {"inside", QRect(1, 1, 2, 2), "....\n.##.\n.##.\n....\n"},
        {"over the top-left corner", QRect(-2, -1, 3, 2), "#...\n....\n....\n....\n"},
        {"past the right edge", QRect(3, 2, 5, 9), "....\n....\n...#\n...#\n"},
        {"no width", QRect(1, 1, 0, 3), "....\n....\n....\n....\n"},
        {"negative width", QRect(3, 0, -2, 2), "....\n....\n....\n....\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage img = white_rgb888(4, 4);
        fill_rect(img, c.rect, Qt::black);
        EXPECT_EQ(drawn(img), c.expected);
    }
}

// Neighbouring boxes share an edge coordinate but no pixel: their outlines never overlap, so
// each cut guide stays inside its own copy.
TEST(Raster, OutlinesOfTouchingBoxesStayInsideEach)
{
    // The first box owns columns 0 to 3, the second 4 to 7. The colours tell which outline drew
    // columns 3 and 4, something the '#' picture below cannot show.
    QImage img = white_rgb888(8, 4);
    draw_outline(img, QRect(0, 0, 4, 4), Qt::red, 1);
    draw_outline(img, QRect(4, 0, 4, 4), Qt::blue, 1);
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(img.pixel(3, y), qRgb(255, 0, 0)) << y;
        EXPECT_EQ(img.pixel(4, y), qRgb(0, 0, 255)) << y;
    }
    EXPECT_EQ(drawn(img), "########\n#..##..#\n#..##..#\n########\n");
}

TEST(Raster, OutlineGrowsInwardAndNoWiderThanTheBox)
{
    struct Case { const char* name; QRect rect; int width_px; const char* expected; };
    // In the 5 x 5 box the bands take rows and columns 0, 1, 3 and 4, leaving the centre pixel. A
    // width of 4 in a 3 x 2 box fills the box and stops at its edges.
    const Case cases[] = {
        {"2 px in a 5 x 5 box", QRect(0, 0, 5, 5), 2, "#####\n#####\n##.##\n#####\n#####\n"},
        {"wider than the box", QRect(1, 1, 3, 2), 4, ".....\n.###.\n.###.\n.....\n.....\n"},
        {"no width", QRect(0, 0, 5, 5), 0, ".....\n.....\n.....\n.....\n.....\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage img = white_rgb888(5, 5);
        draw_outline(img, c.rect, Qt::black, c.width_px);
        EXPECT_EQ(drawn(img), c.expected);
    }
}

// A translucent outline is blended once per pixel: its corners are no darker than its sides.
TEST(Raster, BlendedOutlineTouchesEachPixelOnce)
{
    QImage img(6, 6, QImage::Format_RGB32);
    img.fill(Qt::white);
    blend_outline(img, QRect(0, 0, 6, 6), QColor(0, 0, 0, 128), 2);
    // Column 3 of the top row lies clear of both 2 px corners, so it gives the colour of a single
    // blend.
    const QRgb side = img.pixel(3, 0);
    // Without this check an outline that drew nothing would pass, since white equals white at each
    // point below.
    EXPECT_NE(side, qRgb(255, 255, 255));
    // Four corner points and one on the left side. Half-transparent black over white gives about
    // 127; a corner blended twice would drop to about 63.
    for (const QPoint p : {QPoint(0, 0), QPoint(1, 1), QPoint(5, 5), QPoint(4, 1), QPoint(0, 3)})
        EXPECT_EQ(img.pixel(p), side) << p.x() << "," << p.y();
    EXPECT_EQ(img.pixel(2, 2), qRgb(255, 255, 255));
}

TEST(Raster, PasteCopiesColourChannelsOnlyInsideTheClip)
{
    QImage argb(3, 1, QImage::Format_ARGB32);
    argb.setPixel(0, 0, qRgba(10, 20, 30, 0));    // transparent: its stored colour shows
    argb.setPixel(1, 0, qRgba(40, 50, 60, 128));
    argb.setPixel(2, 0, qRgba(70, 80, 90, 255));
    QImage grey(3, 1, QImage::Format_Grayscale8);
    grey.fill(77);
    // The expected colours of the part's pixels 0 and 1, with alpha dropped: even the fully
    // transparent pixel arrives as opaque 10, 20, 30.
    struct Case { const char* name; const QImage* part; QRgb first, second; };
    const Case cases[] = {{"ARGB32", &argb, qRgb(10, 20, 30), qRgb(40, 50, 60)},
                          {"Grayscale8", &grey, qRgb(77, 77, 77), qRgb(77, 77, 77)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage img = white_rgb888(4, 2);
        // Starts left of the image; the clip keeps the part's middle pixel out of column 1.
        paste(img, *c.part, QPoint(-1, 1), QRect(0, 0, 1, 2));
        // The part covers columns -1 to 1. The image edge cuts off its first pixel and the clip
        // its third, so the middle one lands in column 0.
        EXPECT_EQ(drawn(img), "....\n#...\n");
        EXPECT_EQ(img.pixel(0, 1), c.second);
        img = white_rgb888(4, 2);
        // No clip given: the image bounds alone apply, and the part's third pixel falls off the
        // right edge.
        paste(img, *c.part, QPoint(2, 0));
        EXPECT_EQ(drawn(img), "..##\n....\n");
        EXPECT_EQ(img.pixel(2, 0), c.first);
    }
}

TEST(Raster, DashesStartEveryPeriodAndTheLastIsCutAtTheEnd)
{
    using Spans = std::vector<std::pair<double, double>>;
    // The period is dash plus gap, here 20. A sixth dash would begin at 100, exactly at the end,
    // and is left out instead of being returned empty.
    EXPECT_EQ(dash_spans(100, 10, 10), (Spans{{0, 10}, {20, 30}, {40, 50}, {60, 70}, {80, 90}}));
    EXPECT_EQ(dash_spans(105, 10, 10).back(), (std::pair<double, double>{100, 105}));
    // The second dash would start at 8, beyond 7.5, so one remains.
    EXPECT_EQ(dash_spans(7.5, 4, 4), (Spans{{0, 4}}));
    EXPECT_TRUE(dash_spans(0, 10, 10).empty());
}
