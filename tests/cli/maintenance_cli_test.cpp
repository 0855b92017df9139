// SPDX-License-Identifier: AGPL-3.0-or-later
// vantorel-cli maintenance and printers as real processes: the pages written as PNG and PDF,
// a print to a named queue that is not the default, the printer list of the test print server,
// and wrong command lines.
#include "core/image/image_io.h"
#include "core/output/maintenance_pages.h"
#include "tests/support/cli_run.h"
#include "tests/support/fixtures.h"
#include "tests/support/print_output.h"

#include <QFile>
#include <QImageReader>

#include <gtest/gtest.h>

using namespace vantorel;

namespace {

// Each test starts vantorel-cli through run_cli and judges it by its exit code, its two output
// streams and the files or print jobs it leaves. Expected pages come from calling the page
// functions directly, so the command must give the same pixels as the library. The A4 size here is
// in PDF points, about 595.28 x 841.89, and serves both the PDF and the print test. Tests that
// need a print queue are skipped when there is none.
constexpr double A4_W_PT = 21.0 * 72 / 2.54, A4_H_PT = 29.7 * 72 / 2.54;

}  // namespace

TEST(MaintenanceCli, WritesEachPageAsA300DpiPngAndAnA4Pdf)
{
    ScopedAppData appdata;
    TempDir dir;
    struct Case { const char* page; QImage expected; };   // the calibration page carries the date
    const Case cases[] = {{"nozzle", nozzle_check_page()},
                          {"purge", colour_purge_page()},
                          {"calibration", QImage()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        const QString png = dir.file(QString(c.page) + " صفحة.png"), pdf = dir.file(QString(c.page) + ".pdf");
        const CliRun to_png = run_cli({"maintenance", c.page, "-o", png});
        ASSERT_EQ(to_png.exit_code, 0) << to_png.err.toStdString();
        EXPECT_EQ(to_png.out, "");
        QImageReader reader(png);
        const QImage written = reader.read();
        // A4 at 300 dots per inch: 21.0 / 2.54 * 300 = 2480.3 and 29.7 / 2.54 * 300 = 3507.9,
        // rounded to whole pixels.
        EXPECT_EQ(written.size(), QSize(2480, 3508));
        // The resolution is stored per metre: 300 / 0.0254 = 11811.02, kept as a whole number.
        EXPECT_EQ(written.dotsPerMeterX(), 11811);   // 300 DPI
        // A null image means the content cannot be known beforehand; such a page is checked for
        // size, resolution and PDF structure only.
        if (!c.expected.isNull()) {
            EXPECT_EQ(to_rgb888(written), c.expected);
        }

        const CliRun to_pdf = run_cli({"maintenance", c.page, "-o", pdf});
        ASSERT_EQ(to_pdf.exit_code, 0) << to_pdf.err.toStdString();
        const std::vector<QSizeF> pages = pdf_page_sizes_pt(pdf);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_NEAR(pages[0].width(), A4_W_PT, 0.01);
        EXPECT_NEAR(pages[0].height(), A4_H_PT, 0.01);
        EXPECT_EQ(pdf_check_problems(pdf), std::nullopt);
        if (!c.expected.isNull()) {
            // The scale is pixels per point, about 4.17 each way, chosen so that one rendered
            // pixel falls on one page pixel. The copy cuts the result to exactly 2480 x 3508
            // should rounding add a row or column.
            EXPECT_EQ(render_pdf_page(pdf, 0, 2480 / A4_W_PT, 3508 / A4_H_PT).copy(0, 0, 2480, 3508), c.expected);
        }
    }
}

TEST(MaintenanceCli, PrintsToTheNamedQueueNotTheDefault)
{
    const auto second = test_print_server_second_queue();
    if (!second)
        GTEST_SKIP() << NO_PRINT_SERVER;
    ScopedAppData appdata;
    PrintCapture capture(*second);
    const CliRun r = run_cli({"maintenance", "calibration", "--print", "--printer", second->printer});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    const std::vector<QSizeF> pages = pdf_page_sizes_pt(capture.wait_for_pdfs(1).at(0));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NEAR(pages[0].width(), A4_W_PT, 1.0);   // the queue writes whole points
    EXPECT_NEAR(pages[0].height(), A4_H_PT, 1.0);
}

TEST(MaintenanceCli, WrongCommandLinesWriteNothing)
{
    ScopedAppData appdata;
    TempDir dir;
    // One path serves the whole table, so a file written by one case would also fail the cases
    // after it.
    const QString out = dir.file("out.png");
    struct Case { const char* name; QStringList args; QString err_has; };
    const Case cases[] = {
        {"unknown page", {"maintenance", "clean", "-o", out}, "unknown page: clean"},
        {"no page", {"maintenance", "-o", out}, "give one page"},
        {"two pages", {"maintenance", "nozzle", "purge", "-o", out}, "give one page"},
        {"no output", {"maintenance", "nozzle"}, "-o OUT or --print"},
        {"both outputs", {"maintenance", "nozzle", "-o", out, "--print"}, "not both"},
        {"printer without print", {"maintenance", "nozzle", "-o", out, "--printer", "X"}, "--printer goes with --print"},
        {"unknown option", {"maintenance", "nozzle", "-o", out, "--dpi", "96"}, "unknown option"},
        {"printers takes nothing", {"printers", "--all"}, "unknown option"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = run_cli(c.args);
        // Exit status 2 stands for a wrong command line, and stdout has to stay empty with it.
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_TRUE(r.err.contains(c.err_has)) << r.err.toStdString();
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(QFile::exists(out));
    }
}

TEST(PrintersCli, ListsTheQueuesAndMarksTheDefault)
{
    const auto server = test_print_server();
    const auto second = test_print_server_second_queue();
    // Both queues are needed, as the expected text is the complete list and not a part of it.
    if (!server || !second)
        GTEST_SKIP() << NO_PRINT_SERVER;
    const CliRun r = run_cli({"printers"});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    // The spooler's order: the second queue's name sorts first.
    EXPECT_EQ(r.out, second->printer + "\n" + server->printer + "\tdefault\n");
}

TEST(PrintersCli, NoPrinterPrintsNothing)
{
    TempDir dir;
    // The socket path lies in a new, empty folder, so no print server answers there. LPDEST and
    // PRINTER could name a default queue and HOME could bring in the user's own CUPS settings, so
    // these are replaced too.
    ScopedEnv cups("CUPS_SERVER", dir.path().toUtf8() + "/no-cupsd.sock");
    ScopedEnv lpdest("LPDEST", std::nullopt), printer("PRINTER", std::nullopt), home("HOME", dir.path().toUtf8());
    const CliRun r = run_cli({"printers"});
    // Having no printer is a normal result: success with both streams empty.
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}
