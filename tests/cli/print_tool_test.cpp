// SPDX-License-Identifier: AGPL-3.0-or-later
// vantorel-print, the CUPS print tool with the Windows tool's command line.
// POSIX only: the stand-in tools are shell scripts and the spooler is CUPS.
#ifndef _WIN32
#include "core/pdf/pdf_writer.h"
#include "core/platform/platform.h"
#include "core/output/printing.h"
#include "tests/support/fixtures.h"
#include "tests/support/print_output.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vantorel;

namespace {

platform::ProcessResult run_tool(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {(build_dir() + "/vantorel-print").toStdString()};
    argv.insert(argv.end(), args.begin(), args.end());
    return platform::run_process(argv, 60000);
}

}  // namespace

TEST(VantorelPrint, RefusesAnyOtherCommandLine)
{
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
    struct Case { QString file; std::string printer; const char* message; };
    const Case cases[] = {
        {dir.file("missing.pdf"), "P", "cannot read"},
        {dir.file("not a pdf.pdf"), "P", "cannot read"},
        {dir.file("good.pdf"), "no-such-printer", "unknown printer \"no-such-printer\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const auto r = run_tool({"-print-to", c.printer, "-print-settings", "fit,noscale", "-silent", c.file.toStdString()});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.stderr_text.find(c.message), std::string::npos) << r.stderr_text;
    }
}

TEST(VantorelPrint, HandsTheJobToCupsAtItsOwnSize)
{
    const auto server = test_print_server();
    if (!server)
        GTEST_SKIP() << NO_PRINT_SERVER;
    TempDir dir;
    // A landscape custom size that the queue's own media list does not hold.
    const QString pdf = dir.file("job مهمة.pdf");
    export_pdf(pages_of_size(images_of({solid_image(1181, 590, Qt::red), solid_image(1181, 590, Qt::blue)}), 10.0, 5.0), pdf);
    PrintCapture capture(*server);
    const auto r = run_tool({"-print-to", server->printer.toStdString(), "-print-settings", "fit,noscale", "-silent",
                             pdf.toStdString()});
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    EXPECT_EQ(r.stderr_text, "");
    const auto sizes = pdf_page_sizes_pt(capture.wait_for_pdfs(1).at(0));
    ASSERT_EQ(sizes.size(), 2u);
    for (const QSizeF& s : sizes) {
        EXPECT_NEAR(s.width(), cm_to_pt(10.0), 1.0);
        EXPECT_NEAR(s.height(), cm_to_pt(5.0), 1.0);
    }
}

#endif  // _WIN32
