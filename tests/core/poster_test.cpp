// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/base/errors.h"
#include "core/image/image_io.h"
#include "core/compose/poster.h"
#include "core/image/resample.h"
#include "tests/support/fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

#include <set>

using namespace vantorel;

namespace {

const QRgb GREY = qRgb(128, 128, 128);

std::set<int> grey_columns(const QImage& tile, int y)
{
    std::set<int> xs;
    for (int x = 0; x < tile.width(); ++x)
        if (tile.pixel(x, y) == GREY)
            xs.insert(x);
    return xs;
}

std::set<int> grey_rows(const QImage& tile, int x)
{
    std::set<int> ys;
    for (int y = 0; y < tile.height(); ++y)
        if (tile.pixel(x, y) == GREY)
            ys.insert(y);
    return ys;
}

// The 8-bit blend, a over b with weight alpha / 255, rounded.
int blend(int b, int a, int alpha)
{
    const int t = b * (255 - alpha) + a * alpha + 128;
    return ((t >> 8) + t) >> 8;
}
QColor blend(QColor b, QColor a, int alpha)
{
    return QColor(blend(b.red(), a.red(), alpha), blend(b.green(), a.green(), alpha),
                  blend(b.blue(), a.blue(), alpha));
}

}  // namespace

TEST(PosterLayout, DerivedSizesAndTileRectangles)
{
    const PosterLayout p = poster_layout(21.0, 29.7, 2, 2, 5.0);
    EXPECT_EQ(p.sheet_w_px, 2480);
    EXPECT_EQ(p.sheet_h_px, 3507);
    EXPECT_EQ(p.overlap_px, 59);
    EXPECT_EQ(QSize(p.total_w_px, p.total_h_px), QSize(4901, 6955));
    EXPECT_EQ(p.tile_rect(0), QRect(0, 0, 2480, 3507));
    EXPECT_EQ(p.tile_rect(1), QRect(2421, 0, 2480, 3507));     // (0, 1)
    EXPECT_EQ(p.tile_rect(2), QRect(0, 3448, 2480, 3507));     // (1, 0)
    EXPECT_EQ(p.tile_rect(3).bottomRight(), QPoint(4900, 6954));

    const PosterLayout abutting = poster_layout(21.0, 29.7, 2, 2, 0.0);
    EXPECT_EQ(QSize(abutting.total_w_px, abutting.total_h_px), QSize(4960, 7014));
    EXPECT_EQ(abutting.tile_rect(1).left(), 2480);
    EXPECT_EQ(abutting.tile_rect(2).top(), 3507);

    EXPECT_EQ(poster_layout(21.0, 29.7, 2, 2, 1.0).overlap_px, 11);
    EXPECT_EQ(poster_layout(21.0, 29.7, 2, 2, 30.0).overlap_px, 354);
    EXPECT_EQ(poster_layout(21.0, 29.7, 2, 2, -3.0).overlap_px, 0);

    EXPECT_THROW(poster_layout(0.0, 29.7, 2, 2, 5.0), VantorelError);
    EXPECT_THROW(poster_layout(21.0, 29.7, 0, 2, 5.0), VantorelError);
    EXPECT_THROW(poster_layout(1.0, 29.7, 2, 1, 10.0), VantorelError);   // overlap = the sheet
    EXPECT_THROW(poster_layout(1e9, 29.7, 2, 2, 0.0), VantorelError);    // no int holds it
    // Counts and lengths that once overflowed: "-2147479015 sheets", a million-page job.
    EXPECT_THROW(poster_layout(21.0, 29.7, 46341, 46341, 0.0), VantorelError);
    EXPECT_THROW(poster_layout(21.0, 29.7, 1000, 1000, 0.0), VantorelError);
    EXPECT_EQ(poster_layout(1.0, 1.0, 50, 50, 0.0).tile_count(), MAX_POSTER_SHEETS);
    EXPECT_THROW(poster_layout(21.0, 29.7, 2, 2, 1e308), VantorelError);    // wider than the sheet
    EXPECT_EQ(poster_layout(21.0, 29.7, 1, 1, 1e308).total_w_px, 2480);     // one sheet: no seam
    EXPECT_THROW(poster_layout(21.0, 29.7, 2, 2, std::nan("")), VantorelError);
}

// Tiles are resampled one by one straight from the design; they must be exactly the pieces of
// the whole fitted poster, enlarged or reduced, mirrored or not, in every kept colour mode.
TEST(PosterTiles, EachTileIsExactlyItsPieceOfTheWholePoster)
{
    TempDir dir;
    struct Case { const char* name; QSize design; QImage::Format format; double sheet_w, sheet_h; int cols, rows; double overlap_mm; bool mirror; };
    const Case cases[] = {
        {"enlarged, overlap", {150, 77}, QImage::Format_RGB32, 1.0, 0.8, 3, 2, 2.0, false},
        {"enlarged, overlap, mirrored", {150, 77}, QImage::Format_RGB32, 1.0, 0.8, 3, 2, 2.0, true},
        {"reduced, grey, mirrored", {900, 700}, QImage::Format_Grayscale8, 0.9, 0.7, 2, 3, 0.0, true},
        {"reduced, alpha", {640, 300}, QImage::Format_ARGB32, 1.1, 0.6, 2, 2, 1.5, false},
        {"one sheet", {60, 90}, QImage::Format_RGB32, 0.5, 0.5, 1, 1, 3.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage design = coordinate_image(c.design.width(), c.design.height(), c.format);
        if (c.format == QImage::Format_ARGB32)
            for (int y = 0; y < design.height(); ++y)
                for (int x = 0; x < design.width(); ++x)
                    design.setPixel(x, y, (design.pixel(x, y) & 0x00FFFFFF) | (uint((x * 7 + y) & 255) << 24));
        const QString path = save_image(design, dir.file(QString("design %1.png").arg(c.name)));
        const PosterLayout p = poster_layout(c.sheet_w, c.sheet_h, c.cols, c.rows, c.overlap_mm);
        const QImage source = load_image(path);
        const QImage whole = resample(source, fill_box(source.width(), source.height(), p.total_w_px, p.total_h_px),
                                      p.total_w_px, p.total_h_px, c.mirror);

        const std::vector<QImage> tiles = generate_poster_tiles(path, c.sheet_w, c.sheet_h, c.cols,
                                                                c.rows, c.overlap_mm, false, c.mirror);
        ASSERT_EQ(int(tiles.size()), c.cols * c.rows);
        for (int i = 0; i < p.tile_count(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(tiles[i].format(), whole.format());
            EXPECT_EQ(tiles[i], whole.copy(p.tile_rect(i)));
        }
        EXPECT_EQ(generate_poster_tile(path, c.sheet_w, c.sheet_h, c.cols, c.rows, c.overlap_mm,
                                       false, c.mirror, p.tile_count() - 1),
                  tiles.back());
    }
}

TEST(PosterTiles, LazyTilesComeOneAtATimeAndEnd)
{
    TempDir dir;
    const QString path = save_image(coordinate_image(40, 30), dir.file("small.png"));
    ImageProducer tiles = iter_poster_tiles(path, 0.5, 0.5, 2, 2, 0.0, true, false);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(tiles()) << i;
    EXPECT_FALSE(tiles());
    EXPECT_THROW(iter_poster_tiles(dir.file("missing.png"), 21.0, 29.7, 2, 2, 0.0, false, false), ImageError);
    EXPECT_THROW(generate_poster_preview(dir.file("missing.png"), 21.0, 29.7, 2, 2, 0.0, false), ImageError);
}

TEST(PosterTiles, MarksShowWhereTheNeighboursEdgesFall)
{
    TempDir dir;
    const QString white = save_image(solid_image(60, 80, Qt::white), dir.file("white.png"));

    // 2 x 2 with 5 mm overlap: the top-left tile has a right and a bottom neighbour only.
    const QImage top_left = generate_poster_tile(white, 21.0, 29.7, 2, 2, 5.0, true, false, 0);
    ASSERT_EQ(top_left.size(), QSize(2480, 3507));
    EXPECT_EQ(grey_columns(top_left, 5), (std::set<int>{2421, 2422}));
    EXPECT_EQ(grey_rows(top_left, 5), (std::set<int>{3448, 3449}));
    // Dash 10, gap 10, ends included; the last dash is cut at the tile's edge.
    EXPECT_EQ(top_left.pixel(2421, 0), GREY);
    EXPECT_EQ(top_left.pixel(2421, 10), GREY);
    EXPECT_NE(top_left.pixel(2421, 11), GREY);
    EXPECT_NE(top_left.pixel(2421, 19), GREY);
    EXPECT_EQ(top_left.pixel(2421, 20), GREY);
    EXPECT_EQ(top_left.pixel(2422, 3506), GREY);

    // The middle tile of 3 x 3 has four.
    const QImage middle = generate_poster_tile(white, 21.0, 29.7, 3, 3, 5.0, true, false, 4);
    EXPECT_EQ(grey_columns(middle, 5), (std::set<int>{59, 60, 2421, 2422}));
    EXPECT_EQ(grey_rows(middle, 5), (std::set<int>{59, 60, 3448, 3449}));

    // Without overlap the marks sit just inside the shared edge, on both sides of it.
    const QImage left = generate_poster_tile(white, 21.0, 29.7, 2, 1, 0.0, true, false, 0);
    const QImage right = generate_poster_tile(white, 21.0, 29.7, 2, 1, 0.0, true, false, 1);
    EXPECT_EQ(grey_columns(left, 5), (std::set<int>{2477, 2478}));
    EXPECT_EQ(grey_columns(right, 5), (std::set<int>{2, 3}));
    EXPECT_TRUE(grey_rows(left, 3000).empty());

    // A single sheet has no neighbours.
    const QImage single = generate_poster_tile(white, 5.0, 5.0, 1, 1, 5.0, true, false, 0);
    EXPECT_TRUE(grey_columns(single, 5).empty());
    EXPECT_TRUE(grey_rows(single, 5).empty());
}

TEST(PosterPreview, DarkensWhatThePosterLosesAndFramesTheSheets)
{
    TempDir dir;
    const QColor c(200, 150, 100);
    const QString path = save_image(solid_image(1600, 1200, c), dir.file("wide.png"));
    const QImage preview = generate_poster_preview(path, 21.0, 29.7, 2, 2, 5.0, false);
    ASSERT_EQ(preview.size(), QSize(1200, 900));
    EXPECT_EQ(preview.format(), QImage::Format_RGB888);
    // Active area 634 x 900 at x = 283: dark bands left and right, the design inside.
    const QColor orange(226, 104, 58);
    const QColor dark = blend(c, Qt::black, 160);
    EXPECT_EQ(preview.pixelColor(100, 450), dark);
    EXPECT_EQ(preview.pixelColor(282, 450), dark);
    EXPECT_EQ(preview.pixelColor(1000, 450), dark);
    EXPECT_EQ(preview.pixelColor(283 + 634 + 1, 450), dark);
    EXPECT_EQ(preview.pixelColor(284, 200), orange);   // the active area's 2 px frame
    EXPECT_EQ(preview.pixelColor(300, 200), c);                      // inside the first sheet
    // With overlap an inner seam shows both neighbours' frames, O_px x scale apart, each
    // carrying the other's dashed edge line (dash 4, gap 4 from the top).
    const PosterLayout p = poster_layout(21.0, 29.7, 2, 2, 5.0);
    const double sx = 634.0 / p.total_w_px;
    const int left_frame = int(283 + 2421 * sx), right_frame = int(283 + 2480 * sx);
    const QColor framed = blend(c, orange, 180);
    EXPECT_EQ(preview.pixelColor(left_frame, 14), framed);                    // in a gap
    EXPECT_EQ(preview.pixelColor(left_frame, 12), blend(framed, orange, 130)); // on a dash
    EXPECT_EQ(preview.pixelColor(right_frame, 14), framed);
    EXPECT_EQ(preview.pixelColor(right_frame, 12), blend(framed, orange, 130));
    EXPECT_EQ(preview.pixelColor((left_frame + right_frame) / 2, 14), c);
    // Each sheet's label: a dark box with white text at the sheet's centre.
    const int cx = int(283 + 1240 * sx), cy = int(3507 * 900.0 / 6955 / 2);
    bool white_text = false, dark_box = false;
    for (int y = cy - 12; y <= cy + 12; ++y)
        for (int x = cx - 40; x <= cx + 40; ++x) {
            const QColor px = preview.pixelColor(x, y);
            white_text |= px.red() > 240 && px.green() > 240 && px.blue() > 240;
            dark_box |= px.red() < 80 && px.green() < 80 && px.blue() < 80;
        }
    EXPECT_TRUE(white_text);
    EXPECT_TRUE(dark_box);

    // Mirrored: the whole drawing flips, labels included, so page 1's label is over the
    // top-right sheet and reads mirrored.
    const QImage mirrored = generate_poster_preview(path, 21.0, 29.7, 2, 2, 5.0, true);
    EXPECT_EQ(mirrored, preview.mirrored(true, false));
}

TEST(PosterPreview, DesignOfThePostersShapeHasNoDarkBand)
{
    TempDir dir;
    const QColor c(40, 180, 90);
    // 377 x 535 is 4901 x 6955 divided by 13.
    const QString path = save_image(solid_image(377, 535, c), dir.file("exact.png"));
    const QImage preview = generate_poster_preview(path, 21.0, 29.7, 2, 2, 5.0, false);
    ASSERT_EQ(preview.size(), QSize(377, 535));
    EXPECT_EQ(preview.pixelColor(20, 40), c);
    EXPECT_EQ(preview.pixelColor(360, 520), c);
}

// A window draws from a copy it keeps; whether that copy is the file's preview source or the
// whole decoded design, the picture must be the one drawn from the file.
TEST(PosterPreview, FromAnImageInMemoryMatchesTheFile)
{
    TempDir dir;
    const QString png = save_image(coordinate_image(1600, 1200), dir.file("wide.png"));
    const QString jpeg = save_image(coordinate_image(3000, 2000), dir.file("photo.jpg"), 90);
    for (const QString& path : {png, jpeg}) {
        SCOPED_TRACE(path.toStdString());
        const QImage from_file = generate_poster_preview(path, 21.0, 29.7, 3, 2, 5.0, true);
        EXPECT_EQ(generate_poster_preview_from_image(poster_preview_source(path), 21.0, 29.7, 3, 2, 5.0, true),
                  from_file);
        if (path == png) {   // decoded whole, shrunk inside: the same Lanczos onto the same size
            EXPECT_EQ(generate_poster_preview_from_image(load_image(path), 21.0, 29.7, 3, 2, 5.0, true),
                      from_file);
        }
    }
    EXPECT_EQ(poster_preview_source(jpeg).size(), QSize(1200, 800));
    EXPECT_THROW(generate_poster_preview_from_image(QImage(), 21.0, 29.7, 2, 2, 0.0, false), ImageError);
    EXPECT_THROW(generate_poster_preview_from_image(coordinate_image(40, 30), 0.001, 29.7, 2, 2, 0.0, false),
                 VantorelError);
}
