// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/base/errors.h"
#include "core/image/image_io.h"
#include "core/compose/two_zone.h"
#include "core/image/resample.h"
#include "tests/support/cli_run.h"
#include "tests/support/fixtures.h"
#include "tests/support/print_output.h"

#include <QFile>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdint>

using namespace vantorel;

namespace {

// The bounding rectangle of the pixels that are not (near) white.
QRect non_white_rect(const QImage& image)
{
    // Starts as a null rectangle, which a union ignores, so an image with no dark enough pixel
    // returns an empty rectangle.
    QRect r;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // One channel below 240 is enough to count, so pure red or blue is found although its
            // other channels or its brightest one alone would not tell it from white.
            if (qRed(p) < 240 || qGreen(p) < 240 || qBlue(p) < 240)
                r |= QRect(x, y, 1, 1);
        }
    return r;
}

// Left half red, right half blue: which part of the source a zone shows is visible by colour.
QImage red_blue(int w, int h)
{
    QImage img = solid_image(w, h, Qt::red);
    // The painter is a temporary that ends with this statement, so painting is finished before the
    // image is returned. With an odd width the extra column is blue.
    QPainter(&img).fillRect(w / 2, 0, w - w / 2, h, Qt::blue);
    return img;
}

}  // namespace

// The line is size x ratio rounded half to even, then kept between 1 and size - 1, and zone B gets
// what remains. A width of 5 at 0.5 gives 2.5, so A is 2 wide and B 3; a ratio of 7 on 100 gives
// 99 and 1.
TEST(ComputeZoneBoxes, SplitsAtTheRoundedLineAndKeepsEveryZoneAPixel)
{
    struct Case
    {
        const char* name;
        int w, h;
        double ratio;
        SplitDirection direction;
        QSize size_a;
        QPoint offset_a;
        QSize size_b;
        QPoint offset_b;
    };
    // In each row the two sizes add up to the canvas along the split and B's offset equals A's
    // size, so the zones neither overlap nor leave a gap.
    const Case cases[] = {
        {"vertical halves", 1000, 500, 0.5, SplitDirection::Vertical, {500, 500}, {0, 0}, {500, 500}, {500, 0}},
        {"horizontal halves", 1000, 600, 0.5, SplitDirection::Horizontal, {1000, 300}, {0, 0}, {1000, 300}, {0, 300}},
        {"2.5 rounds down to even", 5, 10, 0.5, SplitDirection::Vertical, {2, 10}, {0, 0}, {3, 10}, {2, 0}},
        {"3.5 rounds up to even", 7, 10, 0.5, SplitDirection::Vertical, {4, 10}, {0, 0}, {3, 10}, {4, 0}},
        {"horizontal 2.5", 10, 5, 0.5, SplitDirection::Horizontal, {10, 2}, {0, 0}, {10, 3}, {0, 2}},
        {"ratio 0 keeps A a pixel", 100, 50, 0.0, SplitDirection::Vertical, {1, 50}, {0, 0}, {99, 50}, {1, 0}},
        {"ratio 1 keeps B a pixel", 100, 50, 1.0, SplitDirection::Vertical, {99, 50}, {0, 0}, {1, 50}, {99, 0}},
        {"ratio 0 horizontal", 50, 100, 0.0, SplitDirection::Horizontal, {50, 1}, {0, 0}, {50, 99}, {0, 1}},
        {"ratio beyond 1", 100, 50, 7.0, SplitDirection::Vertical, {99, 50}, {0, 0}, {1, 50}, {99, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ZoneBoxes b = compute_zone_boxes(c.w, c.h, c.ratio, c.direction);
        EXPECT_EQ(b.size_a, c.size_a);
        EXPECT_EQ(b.offset_a, c.offset_a);
        EXPECT_EQ(b.size_b, c.size_b);
        EXPECT_EQ(b.offset_b, c.offset_b);
    }
}

// A 2000 x 1000 source in a 500 x 500 zone: the visible window, the size it is resized to and
// where it lands in the zone (the white bands around it).
TEST(CropZoomed, FramesTheWorkedExamples)
{
    struct Case
    {
        double zoom, pan_x, pan_y;
        QRect box;   // left, top, right, bottom after rounding, as QRect(left, top, w, h)
        QSize resized;
        QPoint pasted;
    };
    // At zoom 1 the window is the largest square, 1000 x 1000, and pan 0.5 takes half of the spare
    // 1000 columns: left 500. At 0.75 the window would be 1333.3 square; its height is cut to the
    // source's 1000, so the part becomes 500 x 375 with (500 - 375) / 2 = 62.5, rounded to 62,
    // above it. At 0.5 the pan shares out the 250 spare rows.
    const Case cases[] = {
        {1.0, 0.5, 0.5, QRect(500, 0, 1000, 1000), {500, 500}, {0, 0}},
        {1.0, 0.0, 0.0, QRect(0, 0, 1000, 1000), {500, 500}, {0, 0}},
        {1.0, 1.0, 0.5, QRect(1000, 0, 1000, 1000), {500, 500}, {0, 0}},
        {2.0, 0.5, 0.5, QRect(750, 250, 500, 500), {500, 500}, {0, 0}},
        {0.75, 0.5, 0.5, QRect(333, 0, 1334, 1000), {500, 375}, {0, 62}},
        {0.5, 0.5, 0.5, QRect(0, 0, 2000, 1000), {500, 250}, {0, 125}},
        {0.5, 0.0, 0.0, QRect(0, 0, 2000, 1000), {500, 250}, {0, 0}},
        {0.5, 1.0, 1.0, QRect(0, 0, 2000, 1000), {500, 250}, {0, 250}},
    };
    // Grey 90 lies well under the near-white threshold, so the bounding rectangle measures exactly
    // the area the source covers.
    const QImage grey = solid_image(2000, 1000, QColor(90, 90, 90));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " pan " << c.pan_x << "," << c.pan_y);
        const CropBox b = compute_zoom_pan_crop_box(2000, 1000, 500, 500, c.zoom, c.pan_x, c.pan_y);
        // The edges are rounded, not the width. At zoom 0.75 they are 333.3 and 1666.7, giving 333
        // and 1667 and a width of 1334, whereas 1333.3 rounded alone would give 1333.
        const std::int64_t left = round_half_even(b.left), top = round_half_even(b.top);
        EXPECT_EQ(QRect(int(left), int(top), int(round_half_even(b.left + b.width) - left),
                        int(round_half_even(b.top + b.height) - top)),
                  c.box);

        const QImage zone = crop_zoomed(grey, 500, 500, c.zoom, c.pan_x, c.pan_y);
        ASSERT_EQ(zone.size(), QSize(500, 500));
        EXPECT_EQ(zone.format(), QImage::Format_RGB888);
        // The non-white area gives the pasted position and the resized size in one comparison.
        EXPECT_EQ(non_white_rect(zone), QRect(c.pasted, c.resized));
    }
}

TEST(CropZoomed, ShowsTheWindowThePanChooses)
{
    const QImage source = red_blue(2000, 1000);
    struct Case { double pan_x; QRgb left_quarter, right_quarter; };
    // The window is 1000 columns wide and the colours meet at source column 1000. Pan 0 shows
    // columns 0 to 999, all red; 0.5 shows 500 to 1499, half of each; 1 shows 1000 to 1999, all
    // blue.
    const Case cases[] = {{0.0, qRgb(255, 0, 0), qRgb(255, 0, 0)},
                          {0.5, qRgb(255, 0, 0), qRgb(0, 0, 255)},
                          {1.0, qRgb(0, 0, 255), qRgb(0, 0, 255)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pan_x " << c.pan_x);
        const QImage zone = crop_zoomed(source, 500, 500, 1.0, c.pan_x, 0.5);
        // Sampling at the quarter points keeps clear of the colour change at zone column 250,
        // where resizing may blend the two.
        EXPECT_EQ(zone.pixel(125, 250), c.left_quarter);
        EXPECT_EQ(zone.pixel(375, 250), c.right_quarter);
    }
}

TEST(CropZoomed, TinySourceZoomedFarInStillFillsTheZone)
{
    // The visible window is a fraction of one source pixel; the zone shows that pixel.
    const QImage source = solid_image(3, 2, QColor(20, 40, 60));
    // Filling takes a scale of 300 / 2 = 150, or 600 with zoom 4, so the window is 0.67 x 0.5
    // source pixels. Pan 1 pushes it against the far corner, where rounding must neither empty it
    // nor carry it past the image.
    const QImage zone = crop_zoomed(source, 400, 300, 4.0, 1.0, 1.0);
    ASSERT_EQ(zone.size(), QSize(400, 300));
    EXPECT_EQ(zone.pixel(399, 299), qRgb(20, 40, 60));
    EXPECT_EQ(zone.pixel(0, 0), qRgb(20, 40, 60));
}

TEST(CropZoomed, CropsToTheCutBeforeResizing)
{
    // A sharp-edged photo: the rows and columns just outside the cut differ strongly from those
    // inside, so a filter that read beyond the cut would colour the zone's edge.
    QImage photo(400, 300, QImage::Format_RGB888);
    // Tiles of 7 x 5 pixels in contrasting colours put a hard edge near most cuts, so a single row
    // or column read from outside changes the result.
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixelColor(x, y, ((x / 7 + y / 5) % 2) ? QColor(250, 20, 10) : QColor(10, 200, 240));
    struct Case { int zone_w, zone_h; double zoom, pan_x, pan_y; };
    const Case cases[] = {{120, 100, 1.7, 0.3, 0.6}, {90, 160, 2.4, 1.0, 0.0}, {200, 80, 1.0, 0.5, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zone_w << "x" << c.zone_h << " zoom " << c.zoom);
        // The expected zone is rebuilt from the same framing that is meant to drive crop_zoomed:
        // the cut, the size of the resized part and its offset in the zone.
        const ZoneFraming f = compute_zone_framing(photo.width(), photo.height(), c.zone_w, c.zone_h,
                                                   c.zoom, c.pan_x, c.pan_y);
        const QRect cut(int(f.cut.left), int(f.cut.top), int(f.cut.width), int(f.cut.height));
        // The copy holds nothing but the cut, so the resampling filter cannot reach any pixel
        // beyond it.
        const QImage cropped = photo.copy(cut);
        const QImage expected_part =
            resample(cropped, CropBox{0, 0, double(cut.width()), double(cut.height())},
                     f.part_size.width(), f.part_size.height());
        const QImage zone = crop_zoomed(photo, c.zone_w, c.zone_h, c.zoom, c.pan_x, c.pan_y);
        // Every pixel of the zone that the part covers, edge rows and columns included.
        for (int y = 0; y < zone.height(); ++y)
            for (int x = 0; x < zone.width(); ++x) {
                // Moves the zone's coordinates into the part's. Pixels the part does not cover
                // belong to the white bands and are skipped.
                const QPoint in_part = QPoint(x, y) - f.offset;
                if (!expected_part.rect().contains(in_part))
                    continue;
                // Compared without tolerance: both sides should run the same resampling on the
                // same pixels.
                ASSERT_EQ(zone.pixel(x, y), expected_part.convertToFormat(QImage::Format_RGB888).pixel(in_part))
                    << "at " << x << "," << y;
            }
    }
}

TEST(ComposeSplitImages, PutsZoneAFirstInEitherDirection)
{
    const QImage a = solid_image(300, 200, Qt::red);
    const QImage b = solid_image(200, 300, Qt::blue, QImage::Format_Grayscale8);   // grey 29
    const QImage vertical = compose_split_images(a, b, 200, 100, 0.3, SplitDirection::Vertical);
    ASSERT_EQ(vertical.size(), QSize(200, 100));
    EXPECT_EQ(vertical.format(), QImage::Format_RGB888);
    // The line falls at 200 x 0.3 = 60, so column 59 is the last of zone A and column 60 the first
    // of zone B.
    EXPECT_EQ(vertical.pixel(59, 50), qRgb(255, 0, 0));
    const QRgb grey = vertical.pixel(60, 50);
    // A greyscale source must come out with three equal channels on the RGB canvas, and dark,
    // since blue turns into a low grey.
    EXPECT_TRUE(qRed(grey) == qGreen(grey) && qGreen(grey) == qBlue(grey) && qRed(grey) < 100);
    EXPECT_EQ(vertical.pixel(199, 99), grey);

    const QImage horizontal = compose_split_images(a, b, 200, 100, 0.3, SplitDirection::Horizontal);
    // Split the other way, the line falls at 100 x 0.3 = 30: row 29 still belongs to A and row 30
    // to B.
    EXPECT_EQ(horizontal.pixel(100, 29), qRgb(255, 0, 0));
    EXPECT_EQ(horizontal.pixel(100, 30), grey);
}

TEST(ComposeSplitImages, DropsAlphaInsteadOfBlendingOntoWhite)
{
    // This format stores colour without multiplying it by alpha, so a fully transparent pixel
    // still carries the 10, 200, 30 expected below.
    QImage transparent(100, 100, QImage::Format_ARGB32);
    transparent.fill(qRgba(10, 200, 30, 0));
    QImage half(100, 100, QImage::Format_ARGB32);
    half.fill(qRgba(200, 10, 90, 128));
    const QImage canvas = compose_split_images(transparent, half, 200, 100);
    EXPECT_EQ(canvas.pixel(50, 50), qRgb(10, 200, 30));
    // Blending onto white at alpha 128 would lift the red channel from 200 to about 227; the
    // stored colour has to arrive unchanged.
    EXPECT_EQ(canvas.pixel(150, 50), qRgb(200, 10, 90));
}

// Zoom and pan are relative, so a small preview copy and the full-size file frame alike.
TEST(ComposeSplitImages, SameFramingAtAnyResolution)
{
    QImage large = solid_image(1600, 800, Qt::white);
    // The square must lie inside the window that zoom and pan select. Zone A is 720 x 600 on the
    // large canvas, so the scale is 0.75 x 1.7 = 1.275 and the window starts near column 311, row
    // 264, and is about 565 x 471.
    QPainter(&large).fillRect(600, 300, 80, 80, Qt::black);
    const QImage small = large.scaled(400, 200, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const ZonePan pan{0.3, 0.8};
    // Zone B is plain white, so the measured rectangle comes from the square in zone A alone.
    const QImage other = solid_image(50, 50, Qt::white);
    // Source and canvas both shrink by four for the preview, so its coordinates should be a
    // quarter of the print's.
    const QImage print = compose_split_images(large, other, 1200, 600, 0.6, SplitDirection::Vertical, 1.7, pan);
    const QImage preview = compose_split_images(small, other, 300, 150, 0.6, SplitDirection::Vertical, 1.7, pan);
    const QRect p = non_white_rect(print), q = non_white_rect(preview);
    // Without this check, a framing that lost the square in both images would compare two empty
    // rectangles and pass.
    ASSERT_FALSE(q.isEmpty());
    // The 1.5 pixel allowance covers rounding of the cut and the soft edges that scaling leaves
    // around the square.
    EXPECT_NEAR(p.left() / 4.0, q.left(), 1.5);
    EXPECT_NEAR(p.top() / 4.0, q.top(), 1.5);
    EXPECT_NEAR(p.right() / 4.0, q.right(), 1.5);
    EXPECT_NEAR(p.bottom() / 4.0, q.bottom(), 1.5);
}

TEST(ComposeSplitZones, ComposesTheFilesAtThePixelRule)
{
    TempDir dir;
    // Non-Latin letters and a space in the names check that paths reach the image reader intact.
    const QString a = save_image(solid_image(400, 300, Qt::red), dir.file("المنطقة أ.png"));
    const QString b = save_image(solid_image(300, 400, Qt::blue), dir.file("zone b.jpg"), 95);
    const QImage canvas = compose_split_zones(a, b, 10.0, 5.0);
    // Fractions of a pixel are dropped: 5 cm at 300 DPI is 590.55 and gives 590, and at 96 DPI 10
    // cm is 377.95 and gives 377.
    EXPECT_EQ(canvas.size(), QSize(1181, 590));
    EXPECT_EQ(canvas.pixel(100, 300), qRgb(255, 0, 0));
    // Zone B comes from a JPEG, which does not keep colours exactly, so it is checked within
    // limits while the PNG in zone A must match exactly.
    EXPECT_LT(qRed(canvas.pixel(1000, 300)), 10);
    EXPECT_GT(qBlue(canvas.pixel(1000, 300)), 240);
    EXPECT_EQ(compose_split_zones(a, b, 10.0, 5.0, 0.5, SplitDirection::Vertical, 96).size(), QSize(377, 188));
}

// A 20 x 10 cm wrap is 2362 x 1181 px at 300 DPI. At 0.3 the vertical line sits at
// round(708.6) = 709 px, so zone A is 709 px wide although 6 cm alone is 708 px; the horizontal
// line at round(354.3) = 354 px.
TEST(TwoZoneResolutionWarning, AsksForTheZonesPrintedPixels)
{
    struct Case
    {
        const char* name;
        SplitDirection direction;
        QSize a_px, b_px;
        bool warning;
    };
    // Zone B needs the rest of the canvas: 2362 - 709 = 1653 columns side by side, or 1181 - 354 =
    // 827 rows one above the other. A single missing pixel in either dimension must raise the
    // warning.
    const Case cases[] = {
        {"side by side, exactly enough", SplitDirection::Vertical, {709, 1181}, {1653, 1181}, false},
        {"zone A a pixel narrow of its printed width", SplitDirection::Vertical, {708, 1181},
         {1653, 1181}, true},
        {"zone B a pixel low", SplitDirection::Vertical, {709, 1181}, {1653, 1180}, true},
        {"one above the other, exactly enough", SplitDirection::Horizontal, {2362, 354}, {2362, 827},
         false},
        {"zone B a pixel narrow", SplitDirection::Horizontal, {2362, 354}, {2361, 827}, true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoZoneDesign design;
        design.path_a = save_image(solid_image(c.a_px.width(), c.a_px.height(), Qt::red), dir.file("a.png"));
        design.path_b = save_image(solid_image(c.b_px.width(), c.b_px.height(), Qt::blue), dir.file("b.png"));
        design.split_ratio = 0.3;
        design.direction = c.direction;
        EXPECT_EQ(two_zone_resolution_warning(design, 20.0, 10.0), c.warning);
    }
    TwoZoneDesign gone;
    gone.path_a = dir.file("gone.png");
    // b.png is left over from the last case, so the missing first image alone causes the error.
    gone.path_b = dir.file("b.png");
    EXPECT_THROW(two_zone_resolution_warning(gone, 20.0, 10.0), ImageError);
}

// JPEGs decode only the part of the photo a zone shows; the canvas is the one the whole decoded
// photo gives, pixel for pixel.
TEST(ComposeSplitZones, PartialJpegDecodeGivesTheWholeDecodesPixels)
{
    TempDir dir;
    const QString colour = save_image(coordinate_image(900, 600), dir.file("photo.jpg"), 90);
    // A greyscale JPEG takes part as well, so partial decoding is checked for one channel and for
    // three.
    const QString grey = save_image(coordinate_image(500, 700).convertToFormat(QImage::Format_Grayscale8),
                                    dir.file("grey.jpg"), 90);
    // The whole photos are read back from the saved files, so both sides carry the same JPEG
    // losses and any difference comes from partial decoding.
    const QImage colour_img = load_image(colour), grey_img = load_image(grey);
    struct Case { const char* name; double ratio; SplitDirection direction; double zoom_a; ZonePan pan_a;
                  double zoom_b; ZonePan pan_b; };
    // Pans of 0 and 1 push the cut against the photo's borders, where a partial decode has no
    // surplus pixels on one side; zooms below 1 leave bands around the photo.
    const Case cases[] = {
        {"crop to fill, centred", 0.5, SplitDirection::Vertical, 1.0, {}, 1.0, {}},
        {"zoomed in at the far edges", 0.37, SplitDirection::Vertical, 3.2, {1.0, 0.0}, 2.5, {0.0, 1.0}},
        {"fitted with white bands", 0.6, SplitDirection::Horizontal, 0.45, {0.2, 0.9}, 0.6, {1.0, 0.3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage partial = compose_split_zones(colour, grey, 8.0, 5.0, c.ratio, c.direction, 150,
                                                   c.zoom_a, c.pan_a, c.zoom_b, c.pan_b);
        // The canvas size is taken from the first result, so both calls split at the same pixel.
        const QImage whole = compose_split_images(colour_img, grey_img, partial.width(), partial.height(),
                                                  c.ratio, c.direction, c.zoom_a, c.pan_a, c.zoom_b, c.pan_b);
        EXPECT_EQ(partial, whole);
    }
}

TEST(ComposeSplitZones, FailsNamingTheUnreadableFile)
{
    TempDir dir;
    const QString good = save_image(solid_image(40, 30, Qt::red), dir.file("good.png"));
    const QString missing = dir.file("missing.png");
    QFile junk_file(dir.file("not an image.png"));
    ASSERT_TRUE(junk_file.open(QIODevice::WriteOnly));
    junk_file.write("this is text");
    junk_file.close();
    const QString junk = junk_file.fileName();
    // A canvas without room for two zones is refused before any file is read.
    EXPECT_THROW(compose_split_zones(good, good, 0.005, 5.0), VantorelError);
    // 0.005 cm at 300 DPI is about 0.6 of a pixel, while a split needs at least one pixel for each
    // zone along its direction. Here that direction is the height.
    EXPECT_THROW(compose_split_zones(good, good, 5.0, 0.005, 0.5, SplitDirection::Horizontal), VantorelError);
    // In each pair one file is good, so the message has to name the bad one, whether it comes
    // first or second and whether it is absent or not an image.
    for (const auto& [path_a, path_b, named] :
         {std::tuple{missing, good, missing}, std::tuple{good, junk, junk}}) {
        // A plain throw assertion could not look at the message, so the error is caught by hand;
        // ADD_FAILURE covers the case where nothing is thrown.
        try {
            compose_split_zones(path_a, path_b, 10.0, 5.0);
            ADD_FAILURE() << "no error for " << named.toStdString();
        } catch (const ImageError& e) {
            EXPECT_TRUE(e.text().contains(named)) << e.what();
        }
    }
}

TEST(CliSplit, WritesTheMirroredTwoZoneTransfer)
{
    ScopedAppData app_data;
    TempDir dir;
    const QString a = save_image(solid_image(400, 300, Qt::red), dir.file("أ a.png"));
    const QString b = save_image(solid_image(300, 400, Qt::blue), dir.file("b.png"));
    const QString out = dir.file("مخرج out.png");

    ASSERT_EQ(run_cli({"split", a, b, "--size", "10x5", "--ratio", "0.3", "-o", out}).exit_code, 0);
    QImage image(out);
    ASSERT_EQ(image.size(), QSize(1181, 590));
    // The image stores its resolution as whole dots per metre, so 300 DPI, 11811.02, is compared
    // with a tolerance of one.
    EXPECT_NEAR(image.dotsPerMeterX(), 300 / 0.0254, 1);
    // Mirrored as a whole: zone A (30 %) is on the right.
    EXPECT_EQ(image.pixel(1180, 300), qRgb(255, 0, 0));
    // Zone A is round(1181 x 0.3) = 354 wide, and after mirroring it begins at column 827. Column
    // 825 is therefore in zone B, just short of the line.
    EXPECT_EQ(image.pixel(1181 - 354 - 2, 300), qRgb(0, 0, 255));

    ASSERT_EQ(run_cli({"split", a, b, "--size", "10x5", "--direction", "horizontal", "--no-mirror",
                       "--zoom-b", "0.5", "--pan-b", "0,0", "--dpi", "96", "-o", out})
                  .exit_code,
              0);
    image = QImage(out);
    ASSERT_EQ(image.size(), QSize(377, 188));
    EXPECT_NEAR(image.dotsPerMeterX(), 96 / 0.0254, 1);
    // Without mirroring, and split at row 94, row 10 lies in zone A.
    EXPECT_EQ(image.pixel(200, 10), qRgb(255, 0, 0));
    // Zone B (377 x 94) at half its fill zoom, flush left: blue at the left, white at the right.
    EXPECT_EQ(image.pixel(5, 150), qRgb(0, 0, 255));
    // Filling 377 columns from a 300 wide image takes a scale of 1.257; at half of that the image
    // is about 188 wide, so column 370 lies in the white band. It is still about 251 tall, more
    // than the zone's 94 rows, so there is no band below.
    EXPECT_EQ(image.pixel(370, 150), qRgb(255, 255, 255));
}

TEST(CliSplit, WritesAPdfOfTheProductSize)
{
    ScopedAppData app_data;
    TempDir dir;
    const QString a = save_image(solid_image(400, 300, Qt::red), dir.file("a.png"));
    const QString b = save_image(solid_image(300, 400, Qt::blue), dir.file("b.png"));
    const QString out = dir.file("كوب mug.pdf");
    // A preset key stands for the size: the 11 oz mug is 20 x 9.5 cm.
    const CliRun run = run_cli({"split", a, b, "--size", "mug_11oz", "-o", out});
    ASSERT_EQ(run.exit_code, 0) << run.err.toStdString();
    const std::vector<QSizeF> pages = pdf_page_sizes_pt(out);
    ASSERT_EQ(pages.size(), 1u);
    // The tolerance is finer than a pixel, so the page must follow the product's centimetres: 20
    // cm is 566.93 pt, whereas the 2362 whole pixels of the image would make 566.88 pt.
    EXPECT_NEAR(pages[0].width(), 20 * 72 / 2.54, 0.01);
    EXPECT_NEAR(pages[0].height(), 9.5 * 72 / 2.54, 0.01);
}

TEST(CliSplit, RefusesBadArgumentsAndKeepsTheOutputOnFailure)
{
    ScopedAppData app_data;
    TempDir dir;
    const QString a = save_image(solid_image(40, 30, Qt::red), dir.file("a.png"));
    const QString out = dir.file("out.png");
    // The output already exists with known content, so any case that opens it for writing before
    // failing would be noticed.
    QFile existing(out);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("previous result");
    existing.close();

    // Exit code 2 stands for arguments that are refused, and 1 for a failure while doing the work,
    // here an input image that is not there.
    struct Case { const char* name; QStringList args; int exit_code; };
    const Case cases[] = {
        {"one image", {"split", a, "--size", "10x5", "-o", out}, 2},
        {"no size", {"split", a, a, "-o", out}, 2},
        {"bad direction", {"split", a, a, "--size", "10x5", "--direction", "diagonal", "-o", out}, 2},
        {"ratio beyond 1", {"split", a, a, "--size", "10x5", "--ratio", "1.5", "-o", out}, 2},
        {"zero zoom", {"split", a, a, "--size", "10x5", "--zoom-a", "0", "-o", out}, 2},
        {"pan outside 0..1", {"split", a, a, "--size", "10x5", "--pan-b", "0.5,2", "-o", out}, 2},
        {"pan with one number", {"split", a, a, "--size", "10x5", "--pan-a", "0.5", "-o", out}, 2},
        {"missing image", {"split", a, dir.file("missing.png"), "--size", "10x5", "-o", out}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun run = run_cli(c.args);
        EXPECT_EQ(run.exit_code, c.exit_code);
        // A refusal must also explain itself on the error stream, not just through the exit code.
        EXPECT_FALSE(run.err.isEmpty());
        ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
        EXPECT_EQ(existing.readAll(), QByteArray("previous result"));
        // Closed in every round, because a QFile that is still open cannot be opened again, and
        // reopening starts reading from the beginning.
        existing.close();
    }
}
