// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/pdf/nup.h"
#include "tests/support/cli_run.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/print_output.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vantorel;

namespace {


// Runs the nup command on small generated PDFs and reads the result back from the written file or
// the print job. Each source page has a colour of its own, so one pixel from the middle of a cell
// tells which page was placed there. The sampling points come from _cell_geometry, which must get
// the same pages per sheet, sheet size and resolution as the command line. Failing commands are
// checked for their status, their message and an untouched output file. The helper below looks for
// one message in stderr, by which the first test skips itself when no PDF writer is present.
bool writer_missing(const CliRun& r) { return r.err.contains("not available yet"); }

}  // namespace

TEST(NupCli, WritesOneSheetPerChunkInListOrder)
{
    ScopedAppData appdata;
    TempDir dir;
    const QString pdf = dir.file("مستند.pdf");
    write_coloured_pdf(pdf, 5);
    const QString out = dir.file("ناتج n-up.pdf");
    // The list "5, 1-3" expands to 5, 1, 2, 3 in that order. Two pages to a sheet make two sheets,
    // and page 4 appears on neither.
    const CliRun r = run_cli({"nup", pdf, "--per-sheet", "2", "--sheet", "a4", "--pages", "5, 1-3", "--dpi",
                       "40", "-o", out, "--progress"});
    if (writer_missing(r))
        GTEST_SKIP() << "PDF writer not merged yet";
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    // Progress goes to stderr and counts sheets, not source pages; stdout stays empty even with
    // --progress.
    EXPECT_TRUE(r.err.contains("page 1/2\npage 2/2\n")) << r.err.toStdString();
    ASSERT_EQ(get_pdf_page_count(out), 2);
    EXPECT_EQ(pdf_check_problems(out), std::nullopt);
    // The written pages are the composed sheets: page 5 first, then 1; then 2 and 3.
    const std::vector<QImage> pages = _render_pages_by_indices(out, {0, 1}, 40);
    // The command line gives no margin or spacing, so 0.3 and 0.2 have to agree with what the
    // command uses by itself. If those change, the points below move off the cell centres.
    const CellGeometry g = _cell_geometry(2, 21.0, 29.7, 40, 0.3, 0.2);
    // Centre of the first cell; the second centre lies one cell width and one gap to the right in
    // the same row.
    const QPoint first(g.margin_px + g.cell_w / 2, g.margin_px + g.cell_h / 2);
    const QPoint second(first.x() + g.cell_w + g.spacing_px, first.y());
    // The differences of the three channels are added up, and the sum must stay below 9: 3 + 3 + 2
    // passes, 3 + 3 + 3 does not. Small colour shifts from writing and rendering are thus
    // accepted.
    auto close = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 9;
    };
    // Colours are counted from zero, so page 5 has index 4 and page 1 has index 0.
    EXPECT_TRUE(close(pages[0].pixelColor(first), fixture_page_colour(4)));
    EXPECT_TRUE(close(pages[0].pixelColor(second), fixture_page_colour(0)));
    EXPECT_TRUE(close(pages[1].pixelColor(first), fixture_page_colour(1)));
    EXPECT_TRUE(close(pages[1].pixelColor(second), fixture_page_colour(2)));
}

TEST(NupCli, WrongCommandLinesAndUnreadableDocuments)
{
    ScopedAppData appdata;
    TempDir dir;
    const QString pdf = dir.file("five.pdf");
    write_coloured_pdf(pdf, 5);
    // The output exists before any command runs, so a command that empties or replaces it before
    // finding its error is noticed.
    const QString out = dir.file("kept.pdf");
    {
        // The inner block closes the file, which puts its bytes on disk before the first command
        // starts.
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old contents");
    }
    const QString damaged = dir.file("damaged.pdf");
    write_damaged_pdf(damaged);

    struct Case { const char* name; QStringList args; int code; QString err_has; };
    // Status 2 is for a wrong command line, including a page list that does not fit the document;
    // status 1 is for a document that cannot be read. In "page outside" the range 2-9 starts
    // inside the five pages, and the message has to name 9, its far end.
    const Case cases[] = {
        {"page outside", {"nup", pdf, "--per-sheet", "2", "--sheet", "21x29.7", "--pages", "2-9", "-o", out}, 2,
         "رقم الصفحة 9 غير موجود في هذا المستند — المستند يحتوي على 5 صفحة فقط"},
        {"malformed list", {"nup", pdf, "--per-sheet", "2", "--sheet", "21x29.7", "--pages", "5-", "-o", out}, 2,
         "صيغة غير صحيحة في '5-' — النطاق يجب أن يكون مثل '5-8'"},
        {"no per-sheet", {"nup", pdf, "--sheet", "21x29.7", "-o", out}, 2, "--per-sheet"},
        {"zero per-sheet", {"nup", pdf, "--per-sheet", "0", "--sheet", "21x29.7", "-o", out}, 2, "--per-sheet"},
        {"bad sheet", {"nup", pdf, "--per-sheet", "2", "--sheet", "nosuchsheet", "-o", out}, 2, "nosuchsheet"},
        {"not a pdf output", {"nup", pdf, "--per-sheet", "2", "--sheet", "21x29.7", "-o", dir.file("x.png")}, 2, ".pdf"},
        {"damaged", {"nup", damaged, "--per-sheet", "2", "--sheet", "21x29.7", "-o", out}, 1, damaged},
        {"missing", {"nup", dir.file("none.pdf"), "--per-sheet", "2", "--sheet", "21x29.7", "-o", out}, 1, "none.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = run_cli(c.args);
        EXPECT_EQ(r.exit_code, c.code) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.err_has)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        // The file is opened anew after every case, so the failing case is the one named in the
        // trace.
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("old contents"));
    }
}

TEST(NupCli, RepairedDocumentsLeaveNoRendererChatterOnStderr)
{
    ScopedAppData appdata;
    TempDir dir;
    const QString pdf = dir.file("repaired.pdf");
    write_repairable_pdf(pdf, 3);
    // Reading the count here first shows that the fixture can be repaired to three pages;
    // otherwise the failure below could come from an unreadable file and not from the page list.
    EXPECT_EQ(get_pdf_page_count(pdf), 3);
    // The page count is read (and the file repaired) before the list is found wrong.
    const CliRun r = run_cli({"nup", pdf, "--per-sheet", "2", "--sheet", "21x29.7", "--pages", "7",
                          "-o", dir.file("out.pdf")});
    EXPECT_EQ(r.exit_code, 2);
    // Neither word may appear in any letter case. The check for page 7 after these two shows that
    // stderr did carry the command's own message and was not simply empty.
    EXPECT_FALSE(r.err.contains("warning", Qt::CaseInsensitive)) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("repair", Qt::CaseInsensitive)) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("رقم الصفحة 7")) << r.err.toStdString();
}

TEST(NupCli, PrintsEverySheetAsOneJob)
{
    const auto server = test_print_server();
    if (!server)
        GTEST_SKIP() << NO_PRINT_SERVER;
    ScopedAppData appdata;
    TempDir dir;
    const QString pdf = dir.file("to print.pdf");
    write_coloured_pdf(pdf, 5);
    PrintCapture capture(*server);
    const CliRun r = run_cli({"nup", pdf, "--per-sheet", "2", "--sheet", "21x29.7", "--dpi", "40", "--print"});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    const QStringList jobs = capture.wait_for_pdfs(1);
    const std::vector<QSizeF> sizes = pdf_page_sizes_pt(jobs.at(0));
    // Five pages at two to a sheet need three sheets, the last one half filled. All three must be
    // pages of the single captured PDF, as separate jobs would give one page each.
    ASSERT_EQ(sizes.size(), 3u);
    for (const QSizeF& s : sizes) {
        EXPECT_NEAR(s.width(), 21.0 * 72 / 2.54, 1.0);   // the queue writes whole points
        EXPECT_NEAR(s.height(), 29.7 * 72 / 2.54, 1.0);   // the queue writes whole points
    }
}

TEST(NupCli, MirrorFlipsTheWholeSheetAndIsOffByDefault)
{
    ScopedAppData appdata;
    TempDir dir;
    const QString pdf = dir.file("three.pdf");
    write_coloured_pdf(pdf, 3);
    // Three pages on a 2 x 2 grid: the empty cell makes a flipped sheet tell itself apart.
    const CellGeometry g = _cell_geometry(4, 10.0, 15.0, 30, 0.3, 0.2);
    // Centres of the two columns, and below them of the two rows; each second centre is one cell
    // and one gap further on.
    const int left = g.margin_px + g.cell_w / 2, right = left + g.cell_w + g.spacing_px;
    const int top = g.margin_px + g.cell_h / 2, bottom = top + g.cell_h + g.spacing_px;
    const QColor white(255, 255, 255);
    struct Case { const char* name; QStringList extra; QColor top_left, top_right, bottom_left, bottom_right; };
    // Mirroring swaps the columns and keeps the rows: 1 2 over 3 and empty becomes 2 1 over empty
    // and 3. The empty cell is expected to be white.
    const Case cases[] = {
        {"default: as laid out", {},
         fixture_page_colour(0), fixture_page_colour(1), fixture_page_colour(2), white},
        {"mirrored: every cell at its mirrored place", {"--mirror"},
         fixture_page_colour(1), fixture_page_colour(0), white, fixture_page_colour(2)},
    };
    auto close = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 9;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The number of extra arguments names the file, 0.pdf or 1.pdf, so the two runs do not
        // share an output.
        const QString out = dir.file(QString("%1.pdf").arg(c.extra.size()));
        const CliRun r = run_cli(QStringList{"nup", pdf, "--per-sheet", "4", "--sheet", "10x15", "--dpi", "30",
                                             "-o", out} + c.extra);
        ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
        const QImage page = _render_pages_by_indices(out, {0}, 30).at(0);
        EXPECT_TRUE(close(page.pixelColor(left, top), c.top_left));
        EXPECT_TRUE(close(page.pixelColor(right, top), c.top_right));
        EXPECT_TRUE(close(page.pixelColor(left, bottom), c.bottom_left));
        EXPECT_TRUE(close(page.pixelColor(right, bottom), c.bottom_right));
    }
}
