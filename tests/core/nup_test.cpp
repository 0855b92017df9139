// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/base/errors.h"
#include "core/pdf/nup.h"
#include "core/store/paths.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdf_fixtures.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <numeric>

using namespace vantorel;

namespace {

// n pages to an A4 sheet at dpi, with the usual margins, spacing and guides.
NupSheet a4(int n, int dpi)
{
    // Margin, spacing and guides are left at the defaults of NupSheet. Tests that sample such a
    // sheet pass 0.3 and 0.2 cm to _cell_geometry themselves, so a changed default would shift
    // their sample points.
    return {.n_per_sheet = n, .sheet_width_cm = 21.0, .sheet_height_cm = 29.7, .dpi = dpi};
}

NupSheet without_guides(NupSheet nup_sheet)
{
    // The parameter is a copy, so the caller's settings keep their guides.
    nup_sheet.draw_cut_guides = false;
    return nup_sheet;
}

// A4 in points of 1/72 inch: 21.0 / 2.54 * 72 and 29.7 / 2.54 * 72.
constexpr double A4_W_PT = 595.2756, A4_H_PT = 841.8898;

// Compares channel by channel, since rendering and scaling can move a colour slightly. Callers
// raise the tolerance for pixels at a page's edge.
bool near_colour(QColor a, QColor b, int tol = 2)
{
    return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol
           && std::abs(a.blue() - b.blue()) <= tol;
}

// Centre of cell i of a sheet composed with geometry g.
QPoint cell_centre(const CellGeometry& g, int i)
{
    // Cells fill row by row from the top left: with two columns, cell 2 is row 1, column 0. One
    // step is a cell plus its spacing, and the margin comes once in front.
    const int r = i / g.cols, c = i % g.cols;
    return {g.margin_px + c * (g.cell_w + g.spacing_px) + g.cell_w / 2,
            g.margin_px + r * (g.cell_h + g.spacing_px) + g.cell_h / 2};
}

QColor at(const QImage& img, QPoint p) { return img.pixelColor(p); }

}  // namespace

TEST(ComputeGrid, NeverMoreRowsThanColumns)
{
    struct Case { int n, rows, cols; };
    // The pairs fit one rule: the smallest column count whose square holds n, then just enough
    // rows. For 7 that is 3 columns and 3 rows; for 10 it is 4 columns, of which 3 rows suffice.
    const Case cases[] = {{1, 1, 1},  {2, 1, 2},  {3, 2, 2},  {4, 2, 2},  {5, 2, 3},  {6, 2, 3},
                          {7, 3, 3},  {9, 3, 3},  {10, 3, 4}, {12, 3, 4}, {13, 4, 4}, {16, 4, 4},
                          {17, 4, 5}, {20, 4, 5}, {21, 5, 5}, {25, 5, 5}, {26, 5, 6}, {30, 5, 6},
                          // The column count's square passes INT_MAX: once a hang.
                          {2147483647, 46341, 46341}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(compute_grid(c.n), std::make_pair(c.rows, c.cols));
    }
}

TEST(CellGeometry, A4SheetsAtPrintAndPreviewResolution)
{
    struct Case { const char* name; int n; double w_cm, h_cm; int dpi; CellGeometry expected; };
    // The expected values are rows, columns, sheet width and height, margin, spacing, then cell
    // width and height. Two up at 300 DPI: 2480 less two margins of 35 and one gap of 23 leaves
    // 2387, halved and cut down to 1193; the height is 3507 - 70 = 3437. Lengths are cut down as
    // well: 0.2 cm is 23.6 px and becomes 23.
    const Case cases[] = {
        {"2 up at 300", 2, 21.0, 29.7, 300, {1, 2, 2480, 3507, 35, 23, 1193, 3437}},
        {"4 up at 300", 4, 21.0, 29.7, 300, {2, 2, 2480, 3507, 35, 23, 1193, 1707}},
        {"30 up at 300", 30, 21.0, 29.7, 300, {5, 6, 2480, 3507, 35, 23, 382, 669}},
        {"2 up at 96", 2, 21.0, 29.7, 96, {1, 2, 793, 1122, 11, 7, 382, 1100}},
        // Margins and gaps eat the whole sheet: cells still get one pixel.
        {"30 up on a stamp", 30, 0.5, 0.5, 96, {5, 6, 18, 18, 11, 7, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(_cell_geometry(c.n, c.w_cm, c.h_cm, c.dpi, 0.3, 0.2), c.expected);
    }
}

TEST(CountNupSheets, RoundsUpAndIsZeroForNoPages)
{
    EXPECT_EQ(count_nup_sheets_for_pages({}, 4), 0);
    // Five pages at two to a sheet need a third sheet that is half empty.
    EXPECT_EQ(count_nup_sheets_for_pages({0, 1, 2, 3, 4}, 2), 3);
    EXPECT_EQ(count_nup_sheets_for_pages({0, 1, 2, 3}, 4), 1);
}

TEST(PdfPages, CountsAndThumbnailsFollowPageShapeAndRotation)
{
    TempDir dir;
    const QString pdf = dir.file("صفحات مختلفة.pdf");
    write_fixture_pdf(pdf, {{A4_W_PT, A4_H_PT, Qt::red},
                            {A4_H_PT, A4_W_PT, Qt::green},               // landscape
                            {300, 300, Qt::blue},                        // square
                            {A4_W_PT, A4_H_PT, Qt::yellow, 90}});        // portrait turned by /Rotate
    EXPECT_EQ(get_pdf_page_count(pdf), 4);
    const std::vector<QImage> thumbs = render_pdf_thumbnails(pdf);
    ASSERT_EQ(thumbs.size(), 4u);
    // The longer side becomes 140 px and the other follows the page's shape: 595.3 / 841.9 * 140
    // is about 99. The last page is stored as portrait, but its /Rotate entry makes it landscape,
    // so its thumbnail matches the second.
    const QSize expected[] = {{99, 140}, {140, 99}, {140, 140}, {140, 99}};
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(thumbs[i].format(), QImage::Format_RGB888);
        EXPECT_EQ(std::max(thumbs[i].width(), thumbs[i].height()), 140);
        EXPECT_NEAR(thumbs[i].width(), expected[i].width(), 1);
        EXPECT_NEAR(thumbs[i].height(), expected[i].height(), 1);
        EXPECT_TRUE(near_colour(thumbs[i].pixelColor(thumbs[i].width() / 2, thumbs[i].height() / 2),
                                colours[i]));
    }
    // Page 1 is landscape, so the requested limit of 40 applies to its width.
    EXPECT_EQ(render_pdf_thumbnails(pdf, 40)[1].width(), 40);
}

TEST(PdfPages, RendersListedPagesInListedOrderWithAnnotations)
{
    TempDir dir;
    const QString pdf = dir.file("annotated.pdf");
    FixturePage annotated{A4_W_PT, A4_H_PT, Qt::white};
    annotated.annotation = true;
    write_fixture_pdf(pdf, {{A4_W_PT, A4_H_PT, Qt::green}, annotated, {200, 100, Qt::blue}});
    // The list leaves out page 0, goes backwards and repeats page 2. The result has one image per
    // entry, in that order, so a repeated index gives an equal image twice.
    const std::vector<QImage> pages = _render_pages_by_indices(pdf, {2, 1, 2}, 144);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].size(), QSize(400, 200));   // 200 x 100 pt at 2 px per point
    EXPECT_TRUE(near_colour(pages[0].pixelColor(10, 10), Qt::blue));
    EXPECT_EQ(pages[2], pages[0]);
    // The annotation's square sits 20 pt from the top-left corner, 100 pt wide.
    EXPECT_TRUE(near_colour(pages[1].pixelColor(2 * 70, 2 * 70), Qt::red));
    // The point 300, 400 pt lies outside the annotation, which ends 120 pt from the corner, and
    // shows the white page beneath.
    EXPECT_TRUE(near_colour(pages[1].pixelColor(2 * 300, 2 * 400), Qt::white));
}

TEST(PdfPages, UnreadableFilesAndPagesOutsideTheDocumentAreErrors)
{
    TempDir dir;
    const QString good = dir.file("good.pdf");
    write_coloured_pdf(good, 3);
    const QString damaged = dir.file("damaged.pdf");
    write_damaged_pdf(damaged);
    const QString text = dir.file("notes.pdf");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("These are notes, not a document.\n");
    }
    const QString truncated = dir.file("truncated.pdf");
    {
        QFile in(good), out(truncated);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
        out.write(in.read(40));   // the header and half an object: nothing MuPDF can mend
    }
    const QString image = save_image(solid_image(20, 20, Qt::red), dir.file("picture.png"));
    const QString empty = dir.file("empty.pdf");
    QFile(empty).open(QIODevice::WriteOnly);

    struct Case { const char* name; QString path; const char* says = ""; };
    std::vector<Case> cases = {{"missing", dir.file("nowhere.pdf")}, {"damaged", damaged},
                               {"truncated", truncated},
                               {"text", text}, {"image", image}, {"empty", empty, "the file is empty"}};
    const QString locked = dir.file("locked.pdf");
    write_encrypted_pdf(good, locked);
    cases.push_back({"password", locked});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            get_pdf_page_count(c.path);
            ADD_FAILURE() << "no error for get_pdf_page_count";
        } catch (const PdfError& e) {
            EXPECT_TRUE(e.text().startsWith(c.path)) << e.what();
            EXPECT_TRUE(e.text().contains(c.says)) << e.what();
        }
        EXPECT_THROW(render_pdf_thumbnails(c.path), PdfError);
        EXPECT_THROW(compose_nup_sheet_for_indices(c.path, {0}, a4(2, 20)), PdfError);
    }
    // Encrypted with an owner password only: anyone may open it, so it is no error.
    const QString owner_only = dir.file("owner only.pdf");
    write_encrypted_pdf(good, owner_only, "");
    EXPECT_EQ(get_pdf_page_count(owner_only), 3);

    try {
        _render_pages_by_indices(good, {0, 3}, 20);
        ADD_FAILURE() << "no error for page 4 of 3";
    } catch (const PdfError& e) {
        EXPECT_TRUE(e.text().contains("page 4")) << e.what();
    }
    EXPECT_THROW(_render_pages_by_indices(good, {-1}, 20), PdfError);
    EXPECT_THROW(compose_nup_sheet_at_for_pages(good, {0, 1, 7}, 1, a4(2, 20)), PdfError);
}

TEST(PdfPages, OnlyPagesThePageTreeHoldsAreCounted)
{
    TempDir dir;
    // claimed is the page count the file states, pages the number it really holds, and counted the
    // result. The result is the smaller of the two: 9 claimed with 3 present gives 3, and 2
    // claimed with 3 present gives 2.
    struct Case { const char* name; long long claimed; int pages; int counted; };
    const Case cases[] = {
        {"a 1 KB file claiming two billion pages", 2000000000, 1, 1},
        {"claims more", 9, 3, 3},
        {"claims fewer: as many as MuPDF can reach", 2, 3, 2},
        {"claims none", 0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString pdf = dir.file(QString("%1.pdf").arg(c.name));
        write_fixture_pdf(pdf, std::vector<FixturePage>(std::size_t(c.pages)), c.claimed);
        EXPECT_EQ(get_pdf_page_count(pdf), c.counted);
        // Thumbnails must agree with the count. A claim of two billion must therefore not set the
        // length of the result or the number of pages tried.
        EXPECT_EQ(render_pdf_thumbnails(pdf, 20).size(), std::size_t(c.counted));
    }
}

TEST(NupSheet, AHugePageIsRenderedForItsCellNotForItsSize)
{
    // 200 x 200 inches, the largest page a PDF allows: 60000 x 60000 pixels at 300 DPI (10.8 GB)
    // for a quarter of an A4 sheet. Rendered at twice the cell instead; an ordinary page beside
    // it keeps its resolution.
    TempDir dir;
    const QString pdf = dir.file("huge.pdf");
    write_fixture_pdf(pdf, {{14400, 14400, Qt::blue}, {A4_W_PT, A4_H_PT, Qt::red}});
    QSize rendered[2];   // each worker writes its own page's entry
    const CellGeometry g = _cell_geometry(4, 21.0, 29.7, 300, 0.3, 0.2);
    // Passes four workers and the cell size as the bound for oversized pages. The callback gets
    // the position in the list, not the page index, and stores only the size of the image.
    render_pages_each(pdf, {0, 1}, 300, [&](std::size_t i, QImage page) { rendered[i] = page.size(); },
                      4, QSize(g.cell_w, g.cell_h));
    // A cell is 1193 x 1707 px here. The page is square, so the cell's narrower side decides, and
    // twice that is 2386 px.
    EXPECT_NEAR(rendered[0].width(), 2 * std::min(g.cell_w, g.cell_h), 2);    // twice the cell
    EXPECT_EQ(rendered[0].width(), rendered[0].height());
    // An A4 page at 300 DPI is about 2480 px wide, larger than its cell too, but it must come out
    // as in a render without a cell bound.
    EXPECT_EQ(rendered[1], _render_pages_by_indices(pdf, {1}, 300)[0].size());   // as before
    const QImage sheet = compose_nup_sheet_for_indices(pdf, {0, 1}, a4(4, 300));
    EXPECT_TRUE(near_colour(at(sheet, cell_centre(g, 0)), Qt::blue));
    EXPECT_TRUE(near_colour(at(sheet, cell_centre(g, 1)), Qt::red));
}

TEST(NupSheet, FivePagesTwoPerSheetLeaveTheLastSecondCellBlank)
{
    TempDir dir;
    const QString pdf = dir.file("five.pdf");
    write_coloured_pdf(pdf, 5);
    const std::vector<int> pages = {0, 1, 2, 3, 4};
    const int dpi = 40;
    const CellGeometry g = _cell_geometry(2, 21.0, 29.7, dpi, 0.3, 0.2);
    // Three sheets hold 2, 2 and 1 pages, so sheet index 2 has only the last page, in its first
    // cell.
    ASSERT_EQ(count_nup_sheets_for_pages(pages, 2), 3);
    const QImage third = compose_nup_sheet_at_for_pages(pdf, pages, 2, a4(2, dpi));
    EXPECT_EQ(third.size(), QSize(g.w_px, g.h_px));
    EXPECT_EQ(third.format(), QImage::Format_RGB888);
    EXPECT_TRUE(near_colour(at(third, cell_centre(g, 0)), fixture_page_colour(4)));
    EXPECT_EQ(third.pixelColor(g.margin_px, g.margin_px), QColor(Qt::black));   // outline
    // The unused cell: blank paper, no outline, up to its very corner.
    const int x0 = g.margin_px + g.cell_w + g.spacing_px;
    for (int y = 0; y < g.h_px; ++y)
        for (int x = x0 - 1; x < g.w_px; ++x)
            ASSERT_EQ(third.pixelColor(x, y), QColor(Qt::white)) << x << "," << y;
    // Past the end: blank.
    const QImage past = compose_nup_sheet_at_for_pages(pdf, pages, 3, a4(2, dpi));
    EXPECT_EQ(past.size(), third.size());
    for (int y = 0; y < past.height(); ++y)
        for (int x = 0; x < past.width(); ++x)
            ASSERT_EQ(past.pixelColor(x, y), QColor(Qt::white)) << x << "," << y;
}

TEST(NupSheet, MirroredSheetIsTheSheetReadRightToLeft)
{
    // Text pages, so a page that was only moved and not turned over would show. Three pages on
    // a sheet of four cells: the empty cell moves to the other side too.
    TempDir dir;
    const QString pdf = dir.file("text.pdf");
    write_text_pdf(pdf, 3);
    const int dpi = 40;
    NupSheet layout = a4(4, dpi);
    const QImage plain = compose_nup_sheet_at_for_pages(pdf, {0, 1, 2}, 0, layout);
    layout.mirror = true;
    const QImage mirrored = compose_nup_sheet_at_for_pages(pdf, {0, 1, 2}, 0, layout);
    ASSERT_EQ(mirrored.size(), plain.size());
    EXPECT_NE(mirrored, plain);
    EXPECT_EQ(mirrored, plain.mirrored(true, false));
}

TEST(NupSheet, PagesFollowTheListNotTheDocument)
{
    TempDir dir;
    const QString pdf = dir.file("order.pdf");
    write_coloured_pdf(pdf, 6);
    const int dpi = 30;
    const CellGeometry g = _cell_geometry(4, 21.0, 29.7, dpi, 0.3, 0.2);
    // The place in the list sets the cell: page 4 comes first, then 0 and 2. Three entries leave
    // the fourth cell as plain paper.
    const QImage sheet = compose_nup_sheet_at_for_pages(pdf, {4, 0, 2}, 0, a4(4, dpi));
    EXPECT_TRUE(near_colour(at(sheet, cell_centre(g, 0)), fixture_page_colour(4)));
    EXPECT_TRUE(near_colour(at(sheet, cell_centre(g, 1)), fixture_page_colour(0)));
    EXPECT_TRUE(near_colour(at(sheet, cell_centre(g, 2)), fixture_page_colour(2)));
    EXPECT_EQ(at(sheet, cell_centre(g, 3)), QColor(Qt::white));
}

TEST(NupSheet, LandscapePageInATallCellIsCentredInsideItsOutline)
{
    TempDir dir;
    const QString pdf = dir.file("landscape.pdf");
    write_fixture_pdf(pdf, {{A4_H_PT, A4_W_PT, Qt::blue}});
    const int dpi = 96;
    const CellGeometry g = _cell_geometry(2, 21.0, 29.7, dpi, 0.3, 0.2);   // 382 x 1100 cells
    const QImage rendered = _render_pages_by_indices(pdf, {0}, dpi)[0];
    // The page fills the cell's width and its height follows from its shape: about 794 / 1123 *
    // 382, or 270 px. The rounding is the one the composer is expected to use; a different one
    // could put the edge rows checked below off by one.
    const int h = int(round_half_even(double(rendered.height()) / rendered.width() * g.cell_w));
    // The space left above and below is split evenly, about 415 px each at a cell height of 1100.
    const int top = g.margin_px + (g.cell_h - h) / 2;
    const QImage sheet = compose_nup_sheet_for_indices(pdf, {0}, a4(2, dpi));
    const int x = g.margin_px + g.cell_w / 2;
    // This white row and the one at top + h enclose the page, so both its position and its height
    // are pinned to the pixel.
    EXPECT_EQ(sheet.pixelColor(x, top - 1), QColor(Qt::white));
    EXPECT_TRUE(near_colour(sheet.pixelColor(x, top), Qt::blue));
    // MuPDF's last row is partly covered (the page is 793.7 px high), so it comes out lighter.
    EXPECT_TRUE(near_colour(sheet.pixelColor(x, top + h - 2), Qt::blue, 10));
    EXPECT_NE(sheet.pixelColor(x, top + h - 1), QColor(Qt::white));
    EXPECT_EQ(sheet.pixelColor(x, top + h), QColor(Qt::white));
    // Full width: the page meets the 2 px outline on both sides.
    EXPECT_TRUE(near_colour(sheet.pixelColor(g.margin_px + 2, top + h / 2), Qt::blue, 40));
    // The page spans the full cell width, so its outer columns lie under the outline. Black here
    // shows that the outline is drawn over the page and not beneath it.
    EXPECT_EQ(sheet.pixelColor(g.margin_px + 1, top + h / 2), QColor(Qt::black));
    EXPECT_EQ(sheet.pixelColor(x, g.margin_px + 1), QColor(Qt::black));
    EXPECT_EQ(sheet.pixelColor(x, g.margin_px + g.cell_h - 2), QColor(Qt::black));
    // The third row inside the cell is white again, so the outline is two pixels thick and the
    // band above the page stays empty.
    EXPECT_EQ(sheet.pixelColor(x, g.margin_px + 2), QColor(Qt::white));
    // Without guides the band is paper again.
    const QImage plain = compose_nup_sheet_for_indices(pdf, {0}, without_guides(a4(2, dpi)));
    EXPECT_EQ(plain.pixelColor(x, g.margin_px + 1), QColor(Qt::white));
}

TEST(NupSheet, CellsOffATinySheetAreClippedNotWritten)
{
    // 30 pages on half a centimetre at 96 DPI: 1 x 1 cells, most of them past the sheet's edge.
    TempDir dir;
    const QString pdf = dir.file("thirty.pdf");
    write_coloured_pdf(pdf, 30);
    std::vector<int> pages(30);
    std::iota(pages.begin(), pages.end(), 0);
    const QImage sheet = compose_nup_sheet_for_indices(
        pdf, pages, {.n_per_sheet = 30, .sheet_width_cm = 0.5, .sheet_height_cm = 0.5, .dpi = 96});
    // Half a centimetre at 96 DPI is 18.9 px, cut down to 18. Cells start at 11 and repeat every 8
    // px (1 px of cell and 7 of gap), so the second column and row would begin at 19, already off
    // the sheet.
    EXPECT_EQ(sheet.size(), QSize(18, 18));
    EXPECT_EQ(sheet.pixelColor(11, 11), QColor(Qt::black));   // the first cell is all outline
    EXPECT_EQ(sheet.pixelColor(0, 0), QColor(Qt::white));
}

TEST(NupSheet, FitRoundsHalvesToEven)
{
    // A 200 x 101 pt page at 72 DPI is 200 x 101 px; fitted 100 px wide it is 50.5 px high,
    // which becomes 50 (rounding halves up would give 51).
    TempDir dir;
    const QString pdf = dir.file("half.pdf");
    write_fixture_pdf(pdf, {{200, 101, Qt::red}});
    const QImage sheet = compose_nup_sheet_for_indices(
        pdf, {0}, {.n_per_sheet = 1, .sheet_width_cm = 3.53, .sheet_height_cm = 10.0, .dpi = 72,
                   .margin_cm = 0.0, .spacing_cm = 0.0, .draw_cut_guides = false});
    // 3.53 cm at 72 DPI is 100.06 px and 10 cm is 283.5 px, both cut down. Without margins the
    // single cell is the whole sheet, so the page is scaled to exactly half its size.
    ASSERT_EQ(sheet.size(), QSize(100, 283));
    int red_rows = 0;
    for (int y = 0; y < sheet.height(); ++y)
        red_rows += near_colour(sheet.pixelColor(50, y), Qt::red) ? 1 : 0;
    // The number of rows is what tells the two roundings apart. The top edge cannot: (283 - 50) /
    // 2 and (283 - 51) / 2 both give 116 in whole numbers.
    EXPECT_EQ(red_rows, 50);
    EXPECT_TRUE(near_colour(sheet.pixelColor(50, 116), Qt::red));   // (283 - 50) / 2
    EXPECT_EQ(sheet.pixelColor(50, 115), QColor(Qt::white));
}

TEST(NupSequence, ComposesEachSheetOnlyWhenAskedFor)
{
    TempDir dir;
    const QString pdf = dir.file("lazy.pdf");
    write_coloured_pdf(pdf, 5);
    EXPECT_FALSE(iter_nup_sheets_for_pages(pdf, {}, a4(2, 20))());

    ImageProducer all = iter_nup_sheets_for_pages(pdf, {0, 1, 2, 3, 4}, a4(2, 20));
    int n = 0;
    while (std::optional<QImage> sheet = all()) {
        EXPECT_EQ(*sheet, compose_nup_sheet_at_for_pages(pdf, {0, 1, 2, 3, 4}, n, a4(2, 20)));
        ++n;
    }
    EXPECT_EQ(n, 3);

    // The second sheet names a page that does not exist: a consumer that stops after the
    // first never meets the error; one that goes on meets it there, and the sequence ends.
    ImageProducer early = iter_nup_sheets_for_pages(pdf, {0, 1, 9, 2}, a4(2, 20));
    EXPECT_TRUE(early());
    ImageProducer failing = iter_nup_sheets_for_pages(pdf, {0, 1, 9, 2}, a4(2, 20));
    EXPECT_TRUE(failing());
    EXPECT_THROW(failing(), PdfError);
    EXPECT_FALSE(failing());
}

// The job holds the document it opened without keeping the operator from deleting the file or
// saving a new version over it meanwhile (a design program writes a new file and renames it over
// the old one), on Windows too; the sheet asked for next is then an error, not a sheet of
// whatever now stands at the path.
TEST(NupSequence, ASourceRemovedOrSavedOverMeanwhileIsAnErrorAtTheNextSheet)
{
    if (running_under_wine())
        GTEST_SKIP() << "Wine keeps a deleted file's name while another handle holds it open, and "
                        "refuses to rename over such a file whatever its sharing (Windows removes "
                        "the name at once and allows the rename with FILE_SHARE_DELETE)";
    TempDir dir;
    const QString other = dir.file("other.pdf");
    write_coloured_pdf(other, 6);
    struct Case { const char* name; std::function<QString(const QString&)> change; };   // why not
    const Case cases[] = {
        {"removed", [](const QString& path) { return QFile::remove(path) ? QString() : QString("not removed"); }},
        {"saved over", [&](const QString& path) {
            ReplacingFile saved(path);
            const QByteArray bytes = read_all(other);
            return saved.open() && saved.write(bytes.constData(), bytes.size()) && saved.commit()
                       ? QString() : saved.error();
        }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString shown = dir.file(QString("shown ") + c.name + ".pdf");
        write_coloured_pdf(shown, 5);
        ImageProducer held = iter_nup_sheets_for_pages(shown, {0, 1, 2}, a4(2, 20));
        EXPECT_TRUE(held());
        const QString failed = c.change(shown);
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
        EXPECT_THROW(held(), PdfError);
    }
}
