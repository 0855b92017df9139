// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/base/errors.h"
#include "core/compose/layout.h"
#include "core/output/printing.h"
#include "tests/support/designs.h"
#include "tests/support/fixtures.h"
#include "tests/support/print_output.h"

#include <QFile>


#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

using namespace vantorel;

namespace {

// Checks two stages of a print job: arranging design copies on sheets, then composing those sheets
// into images. The first group of tests runs auto_arrange on designs given in centimetres and
// examines the pages of placements it returns, with design_fits_sheet and unplaced_copies
// accounting for what was left out. The ComposeSheet group draws placements from image files in a
// temporary directory and inspects pixels, converting centimetres to pixels with the same cm_to_px
// for box positions and sizes. Later tests draw sheets one at a time from sheet_images, and the
// last one joins both stages by sending arranged pages to a PDF.
int placed_count(const std::vector<Page>& pages)
{
    int n = 0;
    for (const Page& p : pages)
        n += int(p.size());
    return n;
}

// The one placement of a single-copy job.
Placement only(const std::vector<Page>& pages)
{
    // These are EXPECT checks because ASSERT macros need a function returning void. If a page or
    // placement is absent, at() below throws, so the calling test fails instead of reading past
    // the end.
    EXPECT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages.at(0).size(), 1u);
    return pages.at(0).at(0);
}

}  // namespace

// A unit is a hundredth of a centimetre, and conversion goes to the nearest unit. Truncating would
// turn 10.0 + 0.2, stored just below 10.2, into 1019 and make a copy that exactly fits look
// different from its space.
TEST(Layout, RoundsCentimetresOntoTheGrid)
{
    EXPECT_EQ(cm_to_units(10.0 + 0.2), 1020);   // just under 1020 in floating point
    EXPECT_EQ(cm_to_units(21.0 - 2 * 0.3), 2040);
    EXPECT_EQ(cm_to_units(29.7 - 2 * 0.3), 2910);
    EXPECT_EQ(cm_to_units(0.125), 12);          // 12.5 units: the even neighbour
    EXPECT_EQ(cm_to_units(0.135), 14);          // 13.5 units
}

// The position equals the default 0.3 cm margin, and the reported size is the design's own: the
// spacing reserved beside a copy must not leak into width_cm or height_cm.
TEST(Layout, PlacesACopyAtTheMarginInItsOwnSize)
{
    const Placement p = only(auto_arrange({design(7, 10.0, 10.0, 1)}, 21.0, 29.7));
    EXPECT_EQ(p.id, 7);
    EXPECT_EQ(p.image_path, "design7.png");
    EXPECT_TRUE(p.mirror);
    EXPECT_EQ(p.rotation, 0);
    EXPECT_NEAR(p.x_cm, 0.3, 1e-9);
    EXPECT_NEAR(p.y_cm, 0.3, 1e-9);
    EXPECT_NEAR(p.width_cm, 10.0, 1e-9);
    EXPECT_NEAR(p.height_cm, 10.0, 1e-9);
}

TEST(Layout, NothingToPlaceGivesNoPages)
{
    EXPECT_TRUE(auto_arrange({}, 21.0, 29.7).empty());
    // Zero and negative copy counts both mean nothing to place, and the result is no pages at all,
    // not one blank page.
    EXPECT_TRUE(auto_arrange({design(0, 5, 5, 0), design(1, 9, 9, 0), design(2, 4, 4, -3)}, 21.0, 29.7)
                    .empty());
}

TEST(Layout, EveryCopyCarriesItsDesignsId)
{
    const std::vector<Page> pages = auto_arrange({design(4, 9.0, 9.0, 3)}, 21.0, 29.7);
    EXPECT_EQ(placed_count(pages), 3);
    for (const Page& page : pages)
        for (const Placement& p : page)
            EXPECT_EQ(p.id, 4);
}

// Upright, the design needs 25 cm of a 20.4 cm width. Turning swaps the reported width and height
// and adds 90 degrees to the design's own rotation, modulo 360, so 270 becomes 0.
TEST(Layout, TurnedCopiesAddAQuarterTurnToTheContent)
{
    // 25 x 10 cm on A4 (usable 20.4 x 29.1 cm) fits only turned.
    struct Case { int rotation; int expected; };
    for (const Case c : {Case{0, 90}, Case{90, 180}, Case{270, 0}}) {
        SCOPED_TRACE(c.rotation);
        const Placement p = only(auto_arrange({design(0, 25.0, 10.0, 1, c.rotation)}, 21.0, 29.7));
        EXPECT_EQ(p.rotation, c.expected);
        EXPECT_NEAR(p.width_cm, 10.0, 1e-9);
        EXPECT_NEAR(p.height_cm, 25.0, 1e-9);
    }
}

// With the 0.3 cm margins taken off, the first sheet leaves 1021 x 1020 units and the second 1022
// x 1020. The default 0.2 cm spacing is part of each copy's footprint, which is how 10 cm becomes
// 1020 units.
TEST(Layout, SidesWithinOneUnitNeverCountAsTurned)
{
    // Usable areas one unit narrower than the design is tall: the packer must turn the copy.
    // 10 x 10.01 cm (1020 x 1021 units) turned looks the same and keeps its content upright;
    // 10 x 10.02 cm (1020 x 1022 units) turned is a turn.
    const Placement near = only(auto_arrange({design(0, 10.0, 10.01, 1)}, 10.81, 10.80));
    EXPECT_EQ(near.rotation, 0);
    // The width is still the swapped one, 10.01 cm, although the rotation stays 0: the box follows
    // the packer while the content is left upright.
    EXPECT_NEAR(near.width_cm, 10.01, 1e-9);
    const Placement turned = only(auto_arrange({design(0, 10.0, 10.02, 1)}, 10.82, 10.80));
    EXPECT_EQ(turned.rotation, 90);
    EXPECT_NEAR(turned.width_cm, 10.02, 1e-9);
}

TEST(Layout, LeavesOutWhatDoesNotFitAndSaysSo)
{
    // 20.3 x 29.0 cm needs 2050 x 2920 units against 2040 x 2910: on no page, either way round.
    const std::vector<Design> big{design(0, 20.3, 29.0, 2), design(1, 5, 5, 1)};
    // The design that fits nowhere comes first in the list, so this also shows that it neither
    // stops the later one from being placed nor leaves an empty page before it.
    const std::vector<Page> pages = auto_arrange(big, 21.0, 29.7);
    ASSERT_EQ(placed_count(pages), 1);
    EXPECT_EQ(pages[0][0].id, 1);
    EXPECT_FALSE(design_fits_sheet(big[0], 21.0, 29.7));
    // With spacing this is 2910 x 2040 units, exactly the usable area once turned, so a footprint
    // equal to the space counts as fitting.
    EXPECT_TRUE(design_fits_sheet(design(2, 28.9, 20.2, 1), 21.0, 29.7));   // fits turned
    const std::vector<UnplacedCopies> missing = unplaced_copies(big, pages);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].id, 0);
    EXPECT_EQ(missing[0].copies, 2);

    // A5 puzzles go one to an A4 sheet: the 201st finds no sheet.
    const std::vector<Design> puzzles{design(3, 14.8, 21.0, MAX_SHEETS + 1)};
    const std::vector<Page> full = auto_arrange(puzzles, 21.0, 29.7);
    EXPECT_EQ(full.size(), std::size_t(MAX_SHEETS));
    ASSERT_EQ(unplaced_copies(puzzles, full).size(), 1u);
    EXPECT_EQ(unplaced_copies(puzzles, full)[0].copies, 1);
}

// Checks rules that must hold for any input rather than fixed positions: copies stay within the
// margins, keep their spacing, reach the requested number, and come out identically on a second
// run.
TEST(Layout, RandomJobsStayInsideAndApart)
{
    for (unsigned seed = 1; seed <= 25; ++seed) {
        // Names the seed in a failure message, so that the failing job can be run again by itself.
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
        const double sheet_w = real(10, 45), sheet_h = real(10, 45);
        const double margin = real(0, 1), spacing = real(0, 0.6);
        std::vector<Design> designs;
        // Gives one to six designs with 0 to 59 copies each and a rotation of 0, 90, 180 or 270.
        // Ids go up in threes, so code that confused an id with a list index would show.
        for (int i = 0, n = int(real(1, 7)); i < n; ++i)
            designs.push_back(design(i * 3, real(1, sheet_w), real(1, sheet_h), int(real(0, 60)),
                                     90 * int(real(0, 4))));
        const std::vector<Page> pages = auto_arrange(designs, sheet_w, sheet_h, margin, spacing);

        std::map<int, int> copies;
        const double eps = 1e-9;
        for (const Page& page : pages) {
            ASSERT_FALSE(page.empty());
            for (std::size_t i = 0; i < page.size(); ++i) {
                const Placement& p = page[i];
                ++copies[p.id];
                ASSERT_GE(p.x_cm, margin - eps);
                ASSERT_GE(p.y_cm, margin - eps);
                // The spacing to the right of a copy must also lie inside the margin. The slack of
                // 0.005 cm is half a unit, the most that rounding a length to the grid can add.
                ASSERT_LE(p.x_cm + p.width_cm + spacing, sheet_w - margin + 0.005);
                ASSERT_LE(p.y_cm + p.height_cm + spacing, sheet_h - margin + 0.005);
                for (std::size_t j = 0; j < i; ++j) {   // apart by at least the spacing
                    const Placement& q = page[j];
                    // Two boxes are apart when, on at least one axis, one ends a full spacing
                    // before the other begins. The four terms are left, right, above and below.
                    const bool apart = p.x_cm + p.width_cm + spacing <= q.x_cm + eps
                                       || q.x_cm + q.width_cm + spacing <= p.x_cm + eps
                                       || p.y_cm + p.height_cm + spacing <= q.y_cm + eps
                                       || q.y_cm + q.height_cm + spacing <= p.y_cm + eps;
                    ASSERT_TRUE(apart) << "copies of " << p.id << " and " << q.id << " touch";
                }
            }
        }
        for (const Design& d : designs) {
            const bool fits = design_fits_sheet(d, sheet_w, sheet_h, margin, spacing);
            // Once the sheet limit is reached, copies that would fit may rightly be missing, so
            // exact counts are compared only below it.
            if (pages.size() < std::size_t(MAX_SHEETS)) {
                EXPECT_EQ(copies[d.id], fits ? std::max(0, d.copies) : 0) << "design " << d.id;
            }
        }
        const std::vector<Page> again = auto_arrange(designs, sheet_w, sheet_h, margin, spacing);
        ASSERT_EQ(again.size(), pages.size());
        for (std::size_t k = 0; k < pages.size(); ++k)
            for (std::size_t i = 0; i < pages[k].size(); ++i) {
                EXPECT_EQ(again[k][i].id, pages[k][i].id);
                // Exact comparison of doubles is intended here: the same input must give the same
                // bits, not merely close positions.
                EXPECT_EQ(again[k][i].x_cm, pages[k][i].x_cm);
                EXPECT_EQ(again[k][i].y_cm, pages[k][i].y_cm);
                EXPECT_EQ(again[k][i].rotation, pages[k][i].rotation);
            }
    }
}

// ---------------------------------------------------------------------------------------------

namespace {

constexpr int TEST_DPI = 100;

Placement at(const QString& path, int id, double x_cm, double y_cm, double w_cm, double h_cm,
             bool mirror = false, int rotation = 0)
{
    return {id, path, mirror, rotation, x_cm, y_cm, w_cm, h_cm};
}

// QRect's right() and bottom() are the last pixels inside the box, left + width - 1 and top +
// height - 1. The edge checks below rely on this.
QRect box_px(const Placement& p)
{
    return QRect(cm_to_px(p.x_cm, TEST_DPI), cm_to_px(p.y_cm, TEST_DPI),
                 cm_to_px(p.width_cm, TEST_DPI), cm_to_px(p.height_cm, TEST_DPI));
}

// Forces alpha to opaque so that comparisons depend on red, green and blue alone.
QRgb px(const QImage& img, int x, int y)
{
    return img.pixel(x, y) | 0xff000000u;
}

// Counts the pixels of one colour.
int count(const QImage& img, QRgb color)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += px(img, x, y) == (color | 0xff000000u);
    return n;
}

const QRgb GREEN = qRgb(0, 200, 0);
const QRgb BLACK = qRgb(0, 0, 0);
const QRgb WHITE = qRgb(255, 255, 255);

class ComposeSheet : public testing::Test
{
protected:
    // Must stay declared before green: members are initialised in declaration order, and green's
    // file is saved into this directory. GoogleTest builds a new fixture for each test, so files
    // are not shared between tests.
    TempDir dir;
    QString green = save_image(solid_image(60, 40, QColor(GREEN)), dir.file("green.png"));
};

}  // namespace

TEST_F(ComposeSheet, MakesAWhiteRgbSheetOfThePixelSize)
{
    const QImage sheet = compose_sheet({}, 21.0, 29.7, 96);
    // Fractions of a pixel are dropped: 21 cm at 96 dpi is 793.7 px and 29.7 cm is 1122.5 px.
    EXPECT_EQ(sheet.size(), QSize(793, 1122));
    EXPECT_EQ(sheet.format(), QImage::Format_RGB888);
    EXPECT_EQ(count(sheet, WHITE), 793 * 1122);
}

TEST_F(ComposeSheet, GuidesGrowInwardFromTheCopysBox)
{
    const Placement p = at(green, 0, 1.0, 1.5, 3.0, 2.0);
    const QRect b = box_px(p);
    const QImage sheet = compose_sheet({p}, 6.0, 5.0, TEST_DPI, true, QColor(BLACK), 2);
    // Two black rows and columns on the box's own edge pixels, the copy inside, white outside.
    for (const QPoint q : {b.topLeft(), b.topLeft() + QPoint(1, 1), b.bottomRight(),
                           b.bottomRight() - QPoint(1, 1), QPoint(b.right(), b.top()),
                           QPoint(b.left(), b.bottom())})
        EXPECT_EQ(px(sheet, q.x(), q.y()), BLACK) << q.x() << "," << q.y();
    EXPECT_EQ(px(sheet, b.left() + 2, b.top() + 2), GREEN);
    EXPECT_EQ(px(sheet, b.right() - 2, b.bottom() - 2), GREEN);
    EXPECT_EQ(px(sheet, b.left() - 1, b.top()), WHITE);
    EXPECT_EQ(px(sheet, b.right() + 1, b.bottom() + 1), WHITE);
    // Two full rows at top and bottom, then two columns at each side over the remaining height - 4
    // rows, so the corners are counted once. For the 118 px wide box the rows alone give 2 * 118 *
    // 2 = 472.
    EXPECT_EQ(count(sheet, BLACK), 2 * b.width() * 2 + 2 * (b.height() - 4) * 2);
    EXPECT_EQ(count(sheet, GREEN), (b.width() - 4) * (b.height() - 4));

    const QImage plain = compose_sheet({p}, 6.0, 5.0, TEST_DPI, false);
    EXPECT_EQ(count(plain, GREEN), b.width() * b.height());
}

TEST_F(ComposeSheet, SelectionOutlinesOnlyThatDesignEvenWithoutGuides)
{
    const Placement chosen = at(green, 3, 0.5, 0.5, 2.0, 2.0);
    const Placement other = at(green, 4, 3.0, 0.5, 2.0, 2.0);
    const QRect b = box_px(chosen);
    // The last argument is the id of the selected design, 3, which matches chosen and not other.
    // The guide width of 2 does not set the selection's width: its outline is five pixels, offsets
    // 0 to 4.
    const QImage sheet = compose_sheet({chosen, other}, 6.0, 3.0, TEST_DPI, false, QColor(BLACK),
                                       2, 3);
    EXPECT_EQ(px(sheet, b.left() + 4, b.top() + 4), SELECTION_COLOR);
    EXPECT_EQ(px(sheet, b.left() + 5, b.top() + 5), GREEN);
    EXPECT_EQ(px(sheet, b.right(), b.bottom()), SELECTION_COLOR);
    EXPECT_EQ(count(sheet, SELECTION_COLOR), 2 * b.width() * 5 + 2 * (b.height() - 10) * 5);
    EXPECT_EQ(count(sheet, BLACK), 0);
    const QRect o = box_px(other);
    // The chosen copy loses five pixels on each side to the outline, while the other one stays
    // green over its whole box.
    EXPECT_EQ(count(sheet, GREEN), (b.width() - 10) * (b.height() - 10) + o.width() * o.height());

    // With guides on, the selected copy still gets the selection outline, the other a guide.
    const QImage both = compose_sheet({chosen, other}, 6.0, 3.0, TEST_DPI, true, QColor(BLACK), 2, 3);
    EXPECT_EQ(px(both, b.left(), b.top()), SELECTION_COLOR);
    EXPECT_EQ(px(both, o.left(), o.top()), BLACK);
}

// Alpha is dropped, not blended: even a fully transparent pixel prints with its stored colour.
// Blending would give white for the first case and a paler red for the second.
TEST_F(ComposeSheet, PastesOpaquelyInRgbWhateverTheSourceMode)
{
    struct Case { const char* name; QImage image; QRgb expected; };
    const Case cases[] = {
        {"transparent.png", solid_image(30, 30, QColor(10, 200, 30, 0), QImage::Format_ARGB32),
         qRgb(10, 200, 30)},
        {"half.png", solid_image(30, 30, QColor(200, 10, 30, 128), QImage::Format_ARGB32),
         qRgb(200, 10, 30)},
        {"grey.png", solid_image(30, 30, QColor(90, 90, 90), QImage::Format_Grayscale8),
         qRgb(90, 90, 90)},
        {"photo.jpg", solid_image(30, 30, QColor(0, 0, 255)), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = save_image(c.image, dir.file(c.name));
        const QImage sheet = compose_sheet({at(path, 0, 0.5, 0.5, 1.0, 1.0)}, 2.0, 2.0, TEST_DPI, false);
        const QRgb got = px(sheet, cm_to_px(1.0, TEST_DPI), cm_to_px(1.0, TEST_DPI));
        // Zero marks the case without an exact colour. It cannot clash with a real expectation,
        // since qRgb always sets the alpha bits.
        if (c.expected)
            EXPECT_EQ(got, c.expected);
        else   // JPEG: near blue, never blended with the white sheet
            EXPECT_TRUE(qBlue(got) > 240 && qRed(got) < 15 && qGreen(got) < 15) << std::hex << got;
    }
}

TEST_F(ComposeSheet, MirrorsAndTurnsTheContent)
{
    // 40 x 40 source: top half red, bottom half blue; then its left column marked green.
    QImage src = solid_image(40, 40, Qt::red);
    for (int y = 20; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            src.setPixel(x, y, qRgb(0, 0, 255));
    const QString path = save_image(src, dir.file("halves.png"));
    // Takes the pixel at a fraction of the copy's width and height. The tests use 0.2 and 0.8
    // across the red and blue halves, well away from the blurred or rounded boundary at 0.5.
    auto sample = [&](bool mirror, int rotation, double fx, double fy) {
        const Placement p = at(path, 0, 0.0, 0.0, 2.0, 2.0, mirror, rotation);
        const QImage sheet = compose_sheet({p}, 2.0, 2.0, TEST_DPI, false);
        const QRect b = box_px(p);
        return px(sheet, b.left() + int(fx * b.width()), b.top() + int(fy * b.height()));
    };
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255);
    EXPECT_EQ(sample(false, 0, 0.5, 0.2), red);
    EXPECT_EQ(sample(false, 0, 0.5, 0.8), blue);
    // A clockwise quarter turn moves the top to the right.
    EXPECT_EQ(sample(false, 90, 0.8, 0.5), red);
    EXPECT_EQ(sample(false, 90, 0.2, 0.5), blue);
    EXPECT_EQ(sample(false, 270, 0.2, 0.5), red);
    EXPECT_EQ(sample(false, 180, 0.5, 0.8), red);
    // Mirrored after turning: the red right half comes back to the left.
    EXPECT_EQ(sample(true, 90, 0.2, 0.5), red);
    // The mirror swaps left and right, so an unturned copy keeps red on top. The turned case above
    // fixes the order: mirroring before a 90 degree turn would leave red on the right.
    EXPECT_EQ(sample(true, 0, 0.5, 0.2), red);
}

TEST_F(ComposeSheet, UnreadableImageFailsTheWholeSheet)
{
    QFile bad(dir.file("broken.png"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not an image");
    // Closing flushes the buffered bytes, so the composer finds a file with bad content rather
    // than an empty one.
    bad.close();
    EXPECT_THROW(compose_sheet({at(green, 0, 0, 0, 1, 1), at(dir.file("broken.png"), 1, 2, 0, 1, 1)},
                               4, 2, TEST_DPI),
                 ImageError);
    EXPECT_THROW(compose_sheet({at(dir.file("missing.png"), 0, 0, 0, 1, 1)}, 4, 2, TEST_DPI),
                 ImageError);
}

TEST_F(ComposeSheet, SheetSequenceComposesEachSheetWhenAsked)
{
    // The second sheet's image appears only after the first sheet was taken: a sequence that
    // composed ahead would fail.
    const QString later = dir.file("later.png");
    ImageProducer sheets = sheet_images({{at(green, 0, 0, 0, 1, 1)}, {at(later, 1, 0, 0, 1, 1)}},
                                        2.0, 2.0, TEST_DPI, false);
    const std::optional<QImage> first = sheets();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), QSize(cm_to_px(2.0, TEST_DPI), cm_to_px(2.0, TEST_DPI)));
    EXPECT_EQ(px(*first, 5, 5), GREEN);
    save_image(solid_image(10, 10, Qt::blue), later);
    const std::optional<QImage> second = sheets();
    ASSERT_TRUE(second);
    EXPECT_EQ(px(*second, 5, 5), qRgb(0, 0, 255));
    // An empty optional marks the end of the sequence.
    EXPECT_FALSE(sheets());
}

// At print resolution a job reads each design once: its fitted copies serve every later sheet,
// which come out as compose_sheet makes them even after the file has gone.
TEST_F(ComposeSheet, PrintJobReadsEachDesignOnce)
{
    const QString photo = save_image(coordinate_image(90, 70), dir.file("photo.png"));
    // The first sheet uses the photo in both fitted forms, 1 x 1 cm upright and 1 x 0.8 cm turned.
    // The later sheets need just these again, at other positions or beside another design, so
    // nothing has to be read anew.
    const std::vector<Page> pages = {
        {at(photo, 0, 0, 0, 1, 1), at(photo, 0, 1.2, 0, 1, 0.8, false, 90)},
        {at(green, 1, 0, 0, 1, 1), at(photo, 0, 1.2, 0, 1, 0.8, false, 90)},
        {at(photo, 0, 0.5, 0.5, 1, 1)},
    };
    // The reference sheets are composed up front because compose_sheet needs the photo's file,
    // which is removed below.
    std::vector<QImage> expected;
    for (const Page& page : pages)
        expected.push_back(compose_sheet(page, 2.5, 2.0, DPI, true));
    ImageProducer sheets = sheet_images(pages, 2.5, 2.0, DPI, true);
    const std::optional<QImage> first = sheets();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, expected[0]);
    // Removal has to wait until the first sheet is taken, since sheets are composed on request and
    // the photo is read then.
    ASSERT_TRUE(QFile::remove(photo));
    for (std::size_t s = 1; s < pages.size(); ++s) {
        const std::optional<QImage> sheet = sheets();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(*sheet, expected[s]) << "sheet " << s;
    }
    EXPECT_FALSE(sheets());
}

TEST_F(ComposeSheet, SheetSequenceWritesOnePdfPagePerSheet)
{
    const std::vector<Page> pages = auto_arrange(
        {Design{0, green, "", 9.0, 9.0, 14, true, 0}}, 21.0, 29.7);
    // A 9 cm copy with spacing takes 920 units, so two fit across 2040 and three down 2910.
    // Fourteen copies at six a sheet fill 6 + 6 + 2.
    ASSERT_EQ(pages.size(), 3u);
    const QString out = dir.file("ورقة sheets.pdf");
    try {
        export_pdf(pages_of_size(sheet_images(pages, 21.0, 29.7, 72, true), 21.0, 29.7), out);
    } catch (const VantorelError& e) {
        // Only an error with this text skips the test; any other one is rethrown unchanged and
        // fails it.
        if (QString(e.what()).contains("not available yet"))
            GTEST_SKIP() << "PDF writer not merged yet";
        throw;
    }
    EXPECT_EQ(pdf_page_sizes_pt(out).size(), 3u);
}
