// SPDX-License-Identifier: AGPL-3.0-or-later
// vantorel-print, the print tool with SumatraPDF's command line, run as the program runs it: its
// command line, its failures, and what reaches the test print server's PDF queue (through CUPS,
// or under Wine through the printer's driver, whose PostScript Wine hands to the same queue).
#include "core/output/maintenance_pages.h"
#include "core/output/printing.h"
#include "core/pdf/pdf_writer.h"
#include "core/platform/platform.h"
#include "tests/support/fixtures.h"
#include "tests/support/print_output.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>

using namespace vantorel;

namespace {

platform::ProcessResult run_tool(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {QDir::toNativeSeparators(build_dir() + "/vantorel-print").toStdString()};
    argv.insert(argv.end(), args.begin(), args.end());
    return platform::run_process(argv, 120000);
}

platform::ProcessResult print_with_tool(const QString& printer, const QString& pdf)
{
    return run_tool({"-print-to", printer.toStdString(), "-print-settings", "fit,noscale", "-silent",
                     QDir::toNativeSeparators(pdf).toStdString()});
}

bool dark(const QImage& image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    return qRed(p) + qGreen(p) + qBlue(p) < 3 * 128;
}

// The centres of the first and the last dark run along a row (or a column) between two
// positions, in pixels: the two sides of the square that line crosses.
std::optional<std::pair<double, double>> outer_line_centres(const QImage& image, bool along_row, int at,
                                                            int from, int to)
{
    std::vector<std::pair<int, int>> runs;   // first and last pixel of each dark run
    for (int i = from; i < to; ++i) {
        if (!(along_row ? dark(image, i, at) : dark(image, at, i)))
            continue;
        if (!runs.empty() && runs.back().second == i - 1)
            runs.back().second = i;
        else
            runs.emplace_back(i, i);
    }
    if (runs.size() < 2)
        return std::nullopt;
    return std::make_pair((runs.front().first + runs.front().second) / 2.0,
                          (runs.back().first + runs.back().second) / 2.0);
}

}  // namespace

TEST(VantorelPrint, RefusesAnyOtherCommandLine)
{
    // The accepted form is -print-to, a printer, -print-settings with fit,noscale, -silent and one
    // file. The rows depart from it, and the refusal must not depend on the file or the printer:
    // neither "a.pdf" nor "P" is set up here.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"-print-to", "P", "-print-settings", "fit,noscale", "a.pdf"},                 // not silent
        {"-print-to", "P", "-print-settings", "fit", "-silent", "a.pdf"},              // would scale
        {"-print-to", "P", "-print-settings", "fit,noscale", "-silent"},               // no file
        {"-print-to", "P", "-print-settings", "fit,noscale", "-silent", "a", "b"},
        {"-print-to", "P", "-print-settings", "fit,noscale", "-silent", "-landscape", "a.pdf"},
        {"-print-to"},
    };
    for (const auto& args : bad) {
        const auto r = run_tool(args);
        EXPECT_EQ(r.exit_code, 2) << r.stderr_text;
        EXPECT_NE(r.stderr_text.find("usage: vantorel-print"), std::string::npos);
    }
}

TEST(VantorelPrint, FailsWithAMessageForAnUnusableFileOrPrinter)
{
    TempDir dir;
    QFile text(dir.file("not a pdf.pdf"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("hello");
    text.close();
    export_pdf(single_page(solid_image(30, 30, Qt::red), 1, 1), dir.file("good.pdf"));
    struct Case { QString file; QString printer; const char* message; };
    const Case cases[] = {
        {dir.file("missing.pdf"), "P", "cannot read"},
        {dir.file("not a pdf.pdf"), "P", "cannot read"},
        {dir.file("good.pdf"), "no-such-printer", "\"no-such-printer\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const auto r = print_with_tool(c.printer, c.file);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.stderr_text.find(c.message), std::string::npos) << r.stderr_text;
    }
}

TEST(VantorelPrint, HandsTheJobToThePrinterAtItsOwnSize)
{
    const auto server = test_print_server();
    if (!server)
        GTEST_SKIP() << NO_PRINT_SERVER;
    TempDir dir;
    // A landscape custom size that the queue's own media list does not hold.
    const QString pdf = dir.file("job مهمة.pdf");
    export_pdf(pages_of_size(images_of({solid_image(1181, 590, Qt::red), solid_image(1181, 590, Qt::blue)}), 10.0, 5.0), pdf);
    PrintCapture capture(*server);
    const auto r = print_with_tool(server->printer, pdf);
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    EXPECT_EQ(r.stderr_text, "");
    const auto sizes = pdf_page_sizes_pt(capture.wait_for_pdfs(1).at(0));
    ASSERT_EQ(sizes.size(), 2u);
    for (const QSizeF& s : sizes) {
        EXPECT_NEAR(s.width(), cm_to_pt(10.0), 1.0);
        EXPECT_NEAR(s.height(), cm_to_pt(5.0), 1.0);
    }
}

// The page a shop measures with a ruler: the printed A4 page keeps its size, and its 10 cm
// square comes out 100 mm each way, where the page put it (nothing shifted by the printer's
// margins).
TEST(VantorelPrint, PrintsTheCalibrationPageAtItsTrueSize)
{
    const auto server = test_print_server();
    if (!server)
        GTEST_SKIP() << NO_PRINT_SERVER;
    TempDir dir;
    const QString pdf = dir.file("معايرة.pdf");
    export_pdf(single_page(calibration_page(server->printer, QDate(2026, 1, 1)),
                           MAINTENANCE_PAGE_WIDTH_CM, MAINTENANCE_PAGE_HEIGHT_CM),
               pdf);
    PrintCapture capture(*server);
    const auto r = print_with_tool(server->printer, pdf);
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    EXPECT_EQ(r.stderr_text, "");
    const QString printed = capture.wait_for_pdfs(1).at(0);

    const auto sizes = pdf_page_sizes_pt(printed);
    ASSERT_EQ(sizes.size(), 1u);
    // The paper is asked for in tenths of a millimetre: 0.1 mm is 0.28 pt.
    EXPECT_NEAR(sizes[0].width(), cm_to_pt(MAINTENANCE_PAGE_WIDTH_CM), 0.3);
    EXPECT_NEAR(sizes[0].height(), cm_to_pt(MAINTENANCE_PAGE_HEIGHT_CM), 0.3);

    constexpr double DPI = 300;
    const QImage page = render_pdf_page(printed, 0, DPI / 72, DPI / 72);
    const auto px = [](double mm) { return int(mm / 25.4 * DPI); };
    const auto mm = [](double pixels) { return pixels * 25.4 / DPI; };
    const double left_mm = CAL_SQUARE_LEFT_MM, top_mm = CAL_SQUARE_TOP_MM, side_mm = CAL_SQUARE_SIDE_MM;
    // A row 10 mm below the square's top meets its two sides (and between them the diagonals);
    // a column 5 mm right of its left side meets the top and the bottom. Both stay clear of the
    // rulers along the paper's edges and of the text below the square.
    const auto across = outer_line_centres(page, true, px(top_mm + 10), px(left_mm - 15), px(left_mm + side_mm + 15));
    const auto down = outer_line_centres(page, false, px(left_mm + 5), px(top_mm - 15), px(top_mm + side_mm + 10));
    ASSERT_TRUE(across && down) << "no square found in " << printed.toStdString();
    EXPECT_NEAR(mm(across->second - across->first), side_mm, 0.5);
    EXPECT_NEAR(mm(down->second - down->first), side_mm, 0.5);
    EXPECT_NEAR(mm(across->first), left_mm, 0.5);
    EXPECT_NEAR(mm(down->first), top_mm, 0.5);
}
