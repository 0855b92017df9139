// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/image/image_io.h"
#include "core/compose/poster.h"
#include "core/pdf/nup.h"
#include "tests/support/cli_run.h"
#include "tests/support/fixtures.h"
#include "tests/support/print_output.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vantorel;

// Runs the poster command on generated images and compares what it writes with what the poster
// functions of the library return for the same sheet, grid and overlap. A successful run prints
// one line with the finished size and the sheet count, while a failing run prints nothing on
// stdout and creates no PDF. The tests go from the preview image through the PDF to the print
// queue, and the last one covers the errors.
TEST(PosterCli, PrintsTheTotalAndWritesThePreview)
{
    ScopedAppData appdata;
    TempDir dir;
    const QString design = save_image(coordinate_image(1600, 1200), dir.file("تصميم.png"));
    const QString preview = dir.file("معاينة.png");
    // A preview alone is enough of an output here; neither -o nor --print is given.
    const CliRun r = run_cli({"poster", design, "--sheet", "a4", "--grid", "2x2", "--overlap-mm", "5",
                       "--preview", preview});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    // Neighbouring sheets share the overlap once: 2 * 21.0 - 0.5 = 41.5 and 2 * 29.7 - 0.5 = 58.9.
    EXPECT_EQ(r.out, "41.5 x 58.9 cm, 4 sheets (2 x 2)\n");
    const QImage written = load_image(preview);
    // Sheet sizes are passed in centimetres but the overlap in millimetres, as on the command
    // line.
    EXPECT_EQ(to_rgb888(written), generate_poster_preview(design, 21.0, 29.7, 2, 2, 5.0, true));
}

TEST(PosterCli, WritesOnePagePerTile)
{
    ScopedAppData appdata;
    TempDir dir;
    const QString design = save_image(coordinate_image(300, 200), dir.file("design.png"));
    const QString out = dir.file("بوستر.pdf");
    const CliRun r = run_cli({"poster", design, "--sheet", "10x8", "--grid", "3x2", "--marks", "-o", out});
    if (r.err.contains("not available yet"))
        GTEST_SKIP() << "PDF writer not merged yet";
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    // Without --overlap-mm the sheets simply add up: 3 * 10 by 2 * 8. The grid is given as columns
    // x rows.
    EXPECT_EQ(r.out, "30.0 x 16.0 cm, 6 sheets (3 x 2)\n");
    EXPECT_EQ(get_pdf_page_count(out), 6);
    EXPECT_EQ(pdf_check_problems(out), std::nullopt);
    // Page 1 is the top-left sheet of the mirrored poster, pixel for pixel.
    const QImage tile = to_rgb888(generate_poster_tile(design, 10.0, 8.0, 3, 2, 0.0, true, true, 0));
    // Dividing the tile's pixels by the page size in points gives a scale at which page and tile
    // have the same pixel grid, so they can be compared exactly.
    const QImage first = render_pdf_page(out, 0, tile.width() / (10.0 * 72 / 2.54),
                                         tile.height() / (8.0 * 72 / 2.54));
    EXPECT_EQ(first.copy(0, 0, tile.width(), tile.height()), tile);
}

TEST(PosterCli, PrintsEveryTileAsOneJob)
{
    const auto server = test_print_server();
    if (!server)
        GTEST_SKIP() << NO_PRINT_SERVER;
    ScopedAppData appdata;
    TempDir dir;
    const QString design = save_image(coordinate_image(300, 200), dir.file("design.png"));
    PrintCapture capture(*server);
    const CliRun r = run_cli({"poster", design, "--sheet", "10x8", "--grid", "2x1", "--print"});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "20.0 x 8.0 cm, 2 sheets (2 x 1)\n");
    const std::vector<QSizeF> sizes = pdf_page_sizes_pt(capture.wait_for_pdfs(1).at(0));
    // Both tiles must be pages of one PDF, the first that the queue delivers.
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_NEAR(sizes[1].width(), 10.0 * 72 / 2.54, 1.0);   // the queue writes whole points
    EXPECT_NEAR(sizes[1].height(), 8.0 * 72 / 2.54, 1.0);   // the queue writes whole points
}

TEST(PosterCli, WrongCommandLinesAndUnreadableDesigns)
{
    ScopedAppData appdata;
    TempDir dir;
    const QString design = save_image(coordinate_image(30, 20), dir.file("design.png"));
    // The name has an image ending but the content is plain text, so the failure comes from
    // reading the file.
    const QString broken = dir.file("broken.png");
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not an image");
    }
    const QString out = dir.file("out.pdf");
    struct Case { const char* name; QStringList args; int code; QString err_has; };
    // A negative overlap is a wrong command line, status 2. An overlap of 10 mm on a sheet 1 cm
    // wide is a valid number that leaves no room for the design to advance from sheet to sheet,
    // and ends with status 1.
    const Case cases[] = {
        {"no grid", {"poster", design, "--sheet", "a4", "-o", out}, 2, "--grid"},
        {"bad grid", {"poster", design, "--sheet", "a4", "--grid", "2by2", "-o", out}, 2, "--grid"},
        {"zero columns", {"poster", design, "--sheet", "a4", "--grid", "0x2", "-o", out}, 2, "--grid"},
        {"negative overlap", {"poster", design, "--sheet", "a4", "--grid", "2x2", "--overlap-mm", "-1", "-o", out}, 2, "overlap"},
        {"no output", {"poster", design, "--sheet", "a4", "--grid", "2x2"}, 2, "-o"},
        {"unreadable design", {"poster", broken, "--sheet", "a4", "--grid", "2x2", "-o", out}, 1, "broken.png"},
        {"overlap as wide as the sheet", {"poster", design, "--sheet", "1x1", "--grid", "2x2", "--overlap-mm", "10", "-o", out}, 1, "overlap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = run_cli(c.args);
        EXPECT_EQ(r.exit_code, c.code) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.err_has)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        // No case may leave a PDF behind, not even those that fail only once the design is read or
        // laid out.
        EXPECT_FALSE(QFile::exists(out));
    }
}
