// SPDX-License-Identifier: AGPL-3.0-or-later
// Printing and PDF export: exact pages read back with MuPDF, the print tool's command line and
// failures with stand-in tools, and whole prints through the test CUPS queue.
#include "core/store/presets.h"
#include "core/base/errors.h"
#include "core/image/image_io.h"
#include "core/pdf/pdf_writer.h"
#include "core/platform/platform.h"
#include "core/image/png_encode.h"
#include "core/image/png_read.h"
#include "core/output/printing.h"
#include "tests/support/fixtures.h"
#include "tests/support/print_output.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

using namespace vantorel;

namespace {

// The system's temporary folder pointed at a fresh folder for one test, so that whatever a print
// leaves behind shows.
class ScopedTempFolder
{
public:
    QString path() const { return dir_.path(); }
    QStringList entries() const
    {
        return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private:
    TempDir dir_;
    ScopedEnv env_{"TMPDIR", dir_.path().toUtf8()};
};

[[maybe_unused]] QString quoted(const QString& path)
{
    return "'" + path + "'";   // the test folders hold spaces and Arabic letters, never quotes
}

// True once the process has ended (a zombie awaiting its parent counts as ended). A killed
// process ends a moment after the signal was sent, so this waits up to two seconds.
[[maybe_unused]] bool process_gone(const QString& pid)
{
    if (pid.trimmed().isEmpty())
        return true;   // killed before it could even say who it started
    QElapsedTimer timer;
    timer.start();
    do {
        const QByteArray stat = read_all("/proc/" + pid.trimmed() + "/stat");
        const qsizetype close = stat.lastIndexOf(')');
        if (stat.isEmpty() || (close > 0 && stat.mid(close + 2, 1) == "Z"))
            return true;
        QThread::msleep(20);
    } while (timer.elapsed() < 2000);
    return false;
}

// The size of the one file this process holds open in `dir`: the document being written, which
// may have no name yet (Qt writes it as an unnamed file, named only on completion). Linux only;
// -1 elsewhere or when there is no such file.
qint64 open_file_size_in(const QString& dir)
{
#ifdef __linux__
    const QString prefix = QFileInfo(dir).canonicalFilePath() + "/";
    for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        if (fd.symLinkTarget().startsWith(prefix))
            return QFileInfo(fd.absoluteFilePath()).size();
    }
#endif
    (void)dir;
    return -1;
}

struct OutputStopped : std::runtime_error
{
    OutputStopped() : std::runtime_error("stopped") {}
};

// A canvas of the size a print of width_cm x height_cm at 300 DPI has.
[[maybe_unused]] QImage canvas(double width_cm, double height_cm, QRgb colour = qRgb(200, 40, 90))
{
    return solid_image(int(width_cm / 2.54 * 300), int(height_cm / 2.54 * 300), colour);
}

}  // namespace

TEST(ExportPdf, A4PageIsExactAndTheImageCoversItPixelForPixel)
{
    TempDir dir;
    const QString path = dir.file("a4 صفحة.pdf");
    const QImage src = coordinate_image(2480, 3507, QImage::Format_RGB888);
    export_pdf(single_page(src, 21.0, 29.7), path);
    EXPECT_EQ(pdf_check_problems(path), std::nullopt);   // the page's many bands are one stream
    const auto sizes = pdf_page_sizes_pt(path);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_NEAR(sizes[0].width(), 595.2756, 0.0001);
    EXPECT_NEAR(sizes[0].height(), 841.8898, 0.0001);
    // Rendered so that the page is exactly the image's pixel size: edge to edge, nothing moved.
    const QImage back = render_pdf_page(path, 0, 2480 / sizes[0].width(), 3507 / sizes[0].height());
    EXPECT_EQ(back, src);
}

// A single design goes into its page as the PNG it was compressed to while decoding: that PNG is
// made with the output's own options (resolution tag, profile), so the file is the one its
// composed image would have given.
TEST(ExportPdf, APageMadeStraightIntoItsPngGetsTheOutputsOptions)
{
    const QImage img = coordinate_image(118, 59, QImage::Format_RGB888);
    OutputAdjustment profiled;
    profiled.profile = OutputProfile::open("/usr/share/color/icc/colord/AdobeRGB1998.icc", RenderingIntent::Perceptual);
    for (const OutputAdjustment& adjustment : {OutputAdjustment{}, profiled}) {
        SCOPED_TRACE(adjustment.profile ? "with a profile" : "without");
        TempDir dir;
        export_pdf(single_page(img, 1.0, 0.5), dir.file("image.pdf"), {}, adjustment);
        std::vector<PngEncodeOptions> asked;
        export_pdf(single_png_page([&](const PngEncodeOptions& options) {
                       asked.push_back(options);
                       return encode_rgb_png(img, options);
                   }, 1.0, 0.5),
                   dir.file("png.pdf"), {}, adjustment);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].dpi, 300);
        EXPECT_EQ(asked[0].profile, adjustment.profile);
        EXPECT_EQ(read_all(dir.file("png.pdf")), read_all(dir.file("image.pdf")));
    }
}

TEST(ExportPdf, StoredColoursPrintUnderTransparencyAndOtherModesConvertPlainly)
{
    QImage transparent(300, 300, QImage::Format_ARGB32);
    transparent.fill(qRgba(255, 0, 0, 0));   // invisible red
    transparent.setPixel(10, 10, qRgba(0, 0, 255, 255));
    const QImage gray = coordinate_image(300, 300).convertToFormat(QImage::Format_Grayscale8);
    for (const QImage& img : {transparent, gray}) {
        SCOPED_TRACE(img.format());
        TempDir dir;
        export_pdf(single_page(img, 2.54, 2.54), dir.file("p.pdf"));
        EXPECT_EQ(render_pdf_page(dir.file("p.pdf"), 0, 300.0 / 72, 300.0 / 72), to_rgb888(img));
    }
    TempDir dir;
    export_pdf(single_page(transparent, 2.54, 2.54), dir.file("p.pdf"));
    EXPECT_EQ(render_pdf_page(dir.file("p.pdf"), 0, 300.0 / 72, 300.0 / 72).pixel(0, 0), qRgb(255, 0, 0));
}

TEST(ExportPdf, IntermediatePngIsTagged300Dpi)
{
    const PngView view = parse_png(print_page_png(solid_image(20, 10, Qt::red)));
    EXPECT_NEAR(view.dpi_x, 300.0, 0.001);
    EXPECT_NEAR(view.dpi_y, 300.0, 0.001);
    EXPECT_EQ(view.color_type, 2);
}

TEST(ExportMultiPagePdf, ReportsEachPageAndStreamsThemToDiskInOrder)
{
    TempDir dir;
    const QString path = dir.file("three.pdf");
    std::vector<QImage> images;
    QRandomGenerator rng(7);
    for (int i = 0; i < 3; ++i) {
        QImage img(300, 600, QImage::Format_RGB32);   // noise: about 540 KB of image data each
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                img.setPixel(x, y, rng.generate() | 0xff000000u);
        images.push_back(img);
    }
    // After each page: the document so far is on disk beside the output, growing; the output
    // path itself appears only when the document is complete.
    std::vector<int> calls;
    std::vector<qint64> on_disk;
    export_pdf(pages_of_size(images_of(images), 2.54, 5.08), path, [&](int n) {
        calls.push_back(n);
        EXPECT_FALSE(QFile::exists(path));
        on_disk.push_back(open_file_size_in(dir.path()));
    });
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(on_disk.size(), 3u);
#ifdef __linux__
    EXPECT_GT(on_disk[0], 500000);   // the first page's image is written, not held back
    EXPECT_GT(on_disk[1], on_disk[0]);
    EXPECT_GT(on_disk[2], on_disk[1]);
#endif
    const auto sizes = pdf_page_sizes_pt(path);
    ASSERT_EQ(sizes.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(sizes[std::size_t(i)].width(), 72.0, 0.001);
        EXPECT_NEAR(sizes[std::size_t(i)].height(), 144.0, 0.001);
        EXPECT_EQ(render_pdf_page(path, i, 300.0 / 72, 300.0 / 72), to_rgb888(images[std::size_t(i)]));
    }
}

TEST(ExportMultiPagePdf, ASequenceThatEndsEarlyGivesThePagesSoFar)
{
    // The producer runs out after two of five: it is not asked again after it ended.
    TempDir dir;
    std::atomic<int> asked = 0;
    ImageProducer producer = [&]() -> std::optional<QImage> {
        if (++asked > 2)
            return std::nullopt;
        return solid_image(30, 30, Qt::green);
    };
    export_pdf(pages_of_size(producer, 1.0, 1.0), dir.file("out.pdf"));
    EXPECT_EQ(pdf_page_sizes_pt(dir.file("out.pdf")).size(), 2u);
    EXPECT_EQ(asked, 3);
}

// Sheet k + 1 is composed while sheet k is written, never further ahead, so two sheets at most
// are alive; a callback that throws (a cancel) stops the job after the sheet being composed.
TEST(ExportMultiPagePdf, ComposesTheNextSheetWhileWritingAndHoldsTwoAtMost)
{
    struct Live
    {
        std::mutex mutex;
        int now = 0, most = 0;
    } live;
    // Sheets whose pixels count themselves: the counter drops when the last copy goes.
    const auto counted_sheet = [&live](QRgb colour) {
        auto* pixels = new QRgb[40 * 40];
        std::fill(pixels, pixels + 40 * 40, colour);
        const std::lock_guard<std::mutex> lock(live.mutex);
        live.most = std::max(live.most, ++live.now);
        return QImage(reinterpret_cast<uchar*>(pixels), 40, 40, 40 * 4, QImage::Format_RGB32,
                      [](void* info) {
                          auto* p = static_cast<std::pair<Live*, QRgb*>*>(info);
                          {
                              const std::lock_guard<std::mutex> lock(p->first->mutex);
                              --p->first->now;
                          }
                          delete[] p->second;
                          delete p;
                      },
                      new std::pair<Live*, QRgb*>(&live, pixels));
    };
    for (const int stop_after : {0, 2}) {
        SCOPED_TRACE(stop_after ? "callback throws after the second page" : "all five pages");
        TempDir dir;
        const QString path = dir.file("five.pdf");
        std::mutex mutex;
        std::condition_variable asked_changed;
        int asked = 0;
        const ImageProducer producer = [&]() -> std::optional<QImage> {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                if (asked == 5)
                    return std::nullopt;
                ++asked;
            }
            asked_changed.notify_all();
            return counted_sheet(qRgb(40 * asked, 0, 0));
        };
        std::vector<int> asked_at_callback;
        const ProgressCallback progress = [&](int written) {
            std::unique_lock<std::mutex> lock(mutex);
            // Without the overlap the next sheet would only be asked for after this returns.
            const bool overlapped = asked_changed.wait_for(lock, std::chrono::seconds(10), [&] {
                return asked == std::min(5, written + 1);
            });
            asked_at_callback.push_back(overlapped ? asked : -1);
            if (written == stop_after)
                throw OutputStopped();
        };
        if (stop_after) {
            EXPECT_THROW(export_pdf(pages_of_size(producer, 1.0, 1.0), path, progress), OutputStopped);
            EXPECT_FALSE(QFile::exists(path));
            EXPECT_EQ(asked, stop_after + 1);   // the sheet composed meanwhile, dropped
            EXPECT_EQ(asked_at_callback, (std::vector<int>{2, 3}));
        } else {
            export_pdf(pages_of_size(producer, 1.0, 1.0), path, progress);
            EXPECT_EQ(pdf_page_sizes_pt(path).size(), 5u);
            EXPECT_EQ(asked_at_callback, (std::vector<int>{2, 3, 4, 5, 5}));
        }
        EXPECT_EQ(live.now, 0);
        EXPECT_LE(live.most, 2);
    }
}

TEST(ExportMultiPagePdf, AFailureLeavesTheOutputAsItWas)
{
    TempDir dir;
    const QString path = dir.file("kept.pdf");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the operator's earlier file");
    }
    int asked = 0;
    ImageProducer failing = [&]() -> std::optional<QImage> {
        if (++asked == 3)
            throw ImageError("sheet 3: source removed");
        return solid_image(30, 30, Qt::blue);
    };
    try {
        export_pdf(pages_of_size(failing, 1.0, 1.0), path);
        ADD_FAILURE() << "no error";
    } catch (const ImageError& e) {
        EXPECT_STREQ(e.what(), "sheet 3: source removed");   // passed on unchanged
    }
    EXPECT_THROW(export_pdf(pages_of_size(images_of({}), 1.0, 1.0), path), VantorelError);
    EXPECT_THROW(export_pdf(single_page(QImage(), 1.0, 1.0), path), ImageError);
    EXPECT_THROW(export_pdf(single_page(solid_image(3, 3, Qt::red), 0.0, 1.0), path), VantorelError);
    EXPECT_EQ(read_all(path), "the operator's earlier file");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.pdf"});
}

TEST(ExportSizedPages, EveryPageKeepsItsOwnSizeAndAFaultKeepsTheOldFile)
{
    // Pages cut from a roll: one width, each its own length.
    TempDir dir;
    const QString path = dir.file("رول roll.pdf");
    const QImage long_page = coordinate_image(61, 250, QImage::Format_RGB888);
    const QImage short_page = coordinate_image(61, 37, QImage::Format_RGB888);
    std::vector<SizedPage> pages{{long_page, 61.0, 250.0}, {short_page, 61.0, 37.3}};
    std::size_t next = 0;
    std::vector<int> calls;
    export_pdf([&]() -> std::optional<SizedPage> {
        return next < pages.size() ? std::optional<SizedPage>(pages[next++]) : std::nullopt;
    }, path, [&](int n) { calls.push_back(n); });
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    EXPECT_EQ(pdf_check_problems(path), std::nullopt);
    const auto sizes = pdf_page_sizes_pt(path);
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_NEAR(sizes[0].width(), cm_to_pt(61.0), 0.001);
    EXPECT_NEAR(sizes[0].height(), cm_to_pt(250.0), 0.001);
    EXPECT_NEAR(sizes[1].width(), cm_to_pt(61.0), 0.001);
    EXPECT_NEAR(sizes[1].height(), cm_to_pt(37.3), 0.001);
    EXPECT_EQ(render_pdf_page(path, 1, 61 / sizes[1].width(), 37 / sizes[1].height()), short_page);

    // A page without a size, after good ones, fails the document: nothing replaces the file.
    pages.push_back({short_page, 61.0, 0.0});
    next = 0;
    const QByteArray before = read_all(path);
    EXPECT_THROW(export_pdf([&]() -> std::optional<SizedPage> {
        return next < pages.size() ? std::optional<SizedPage>(pages[next++]) : std::nullopt;
    }, path), VantorelError);
    EXPECT_EQ(read_all(path), before);
    EXPECT_THROW(export_pdf([] { return std::optional<SizedPage>(); }, dir.file("none.pdf")),
                 VantorelError);
    EXPECT_FALSE(QFile::exists(dir.file("none.pdf")));
}

// The stand-in tools are shell scripts and the spooler is CUPS.
#ifndef _WIN32

TEST(PrintTool, GetsOneArgumentPerItemAndAValidPdfThatIsDeletedAfterwards)
{
    TempDir tools;
    ScopedTempFolder tmp;
    const QString args_file = tools.file("args.txt"), copy = tools.file("printed.pdf");
    const QString tool = write_tool_script(tools.path(), "fake print tool",
        ("printf '%s\\n' \"$@\" > " + quoted(args_file) + "\ncp \"$6\" " + quoted(copy)).toUtf8());

    print_pages(single_page(canvas(10.0, 5.0), 10.0, 5.0), tool, QString("Office Printer"));

    QStringList args = QString::fromUtf8(read_all(args_file)).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(args.size(), 6);
    const QString pdf = args.takeLast();
    EXPECT_EQ(args, (QStringList{"-print-to", "Office Printer", "-print-settings", "fit,noscale", "-silent"}));
    EXPECT_TRUE(pdf.startsWith(tmp.path() + "/vantorel-")) << pdf.toStdString();
    EXPECT_TRUE(pdf.endsWith(".pdf"));
    const auto sizes = pdf_page_sizes_pt(copy);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_NEAR(sizes[0].width(), cm_to_pt(10.0), 0.001);
    EXPECT_NEAR(sizes[0].height(), cm_to_pt(5.0), 0.001);
    EXPECT_EQ(tmp.entries(), QStringList());
}

TEST(PrintTool, FailuresSayPrintFailedEndTheToolAndLeaveNoTemporaryFile)
{
    TempDir tools;
    const QString pid_file = tools.file("child.pid");
    struct Case { const char* name; QString tool; const char* message; };
    const Case cases[] = {
        {"exit 1", write_tool_script(tools.path(), "fails", "echo 'printer offline' >&2\nexit 1"),
         "Print failed: the print tool ended with exit code 1: printer offline"},
        {"hangs past the limit",
         write_tool_script(tools.path(), "hangs", ("sleep 600 &\necho $! > " + quoted(pid_file) + "\nwait").toUtf8()),
         "Print failed: the print tool did not finish within 1 seconds and was stopped"},
        {"missing", tools.file("no such tool"), "Print failed: cannot run the print tool "},
    };
    const QString own_pdf = tools.file("own file.pdf");
    export_pdf(single_page(canvas(1, 1), 1, 1), own_pdf);
    const char* const entry_points[] = {"one page", "pages", "a finished PDF"};
    for (const Case& c : cases) {
        for (const char* entry : entry_points) {
            SCOPED_TRACE(std::string(c.name) + ", " + entry);
            ScopedTempFolder tmp;
            QFile::remove(pid_file);
            QElapsedTimer timer;
            timer.start();
            try {
                if (entry == entry_points[0])
                    print_pages(single_page(canvas(1, 1), 1, 1), c.tool, QString("P"), 1);
                else if (entry == entry_points[1])
                    print_pages(pages_of_size(images_of({canvas(1, 1), canvas(1, 1)}), 1, 1), c.tool, QString("P"), 1);
                else
                    print_pdf(own_pdf, c.tool, QString("P"), 1);
                ADD_FAILURE() << "no error";
            } catch (const PrintError& e) {
                EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(c.message)) << e.what();
            }
            EXPECT_LT(timer.elapsed(), 10000);
            EXPECT_EQ(tmp.entries(), QStringList());
            if (QFile::exists(pid_file)) {
                EXPECT_TRUE(process_gone(QString::fromUtf8(read_all(pid_file)))) << "the tool's child still runs";
            }
        }
    }
    EXPECT_TRUE(QFile::exists(own_pdf));   // the caller's file stays for the caller
}

TEST(PrintTool, FailuresBeforeTheToolKeepTheirOwnTextAndDoNotRunIt)
{
    TempDir tools;
    ScopedTempFolder tmp;
    const QString ran = tools.file("ran");
    const QString tool = write_tool_script(tools.path(), "tool", ("touch " + quoted(ran)).toUtf8());
    {
        // No spooler to ask, no user default: said as such, not as a missing default printer.
        ScopedEnv server("CUPS_SERVER", tmp.path().toUtf8() + "/no-cupsd.sock");
        ScopedEnv lpdest("LPDEST", std::nullopt), printer("PRINTER", std::nullopt);
        ScopedEnv home("HOME", tools.path().toUtf8());
        EXPECT_EQ(platform::default_printer_name(), std::nullopt);
        for (const bool pages : {false, true}) {
            try {
                if (pages)
                    print_pages(pages_of_size(images_of({canvas(1, 1)}), 1, 1), tool);
                else
                    print_pages(single_page(canvas(1, 1), 1, 1), tool, std::nullopt, PRINT_IMAGE_TIMEOUT_S);
                ADD_FAILURE() << "no error";
            } catch (const PrintError& e) {
                EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("No print server is reachable: "))
                    << e.what();
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains("no-cupsd.sock")) << e.what();
            }
        }
    }
    EXPECT_THROW(print_pages(single_page(QImage(), 1, 1), tool, QString("P")), ImageError);
    EXPECT_THROW(print_pages(pages_of_size(images_of({}), 1, 1), tool, QString("P")), VantorelError);
    EXPECT_FALSE(QFile::exists(ran));
    EXPECT_EQ(tmp.entries(), QStringList());
}

// Through vantorel-print and the test queue: every page comes out at its physical size.
TEST(PrintQueue, PagesKeepTheirPhysicalSize)
{
    const auto server = test_print_server();
    if (!server)
        GTEST_SKIP() << NO_PRINT_SERVER;
    ScopedTempFolder tmp;
    PrintCapture capture(*server);
    print_pages(single_page(canvas(10.0, 5.0), 10.0, 5.0), sumatra_path());            // default printer
    print_pages(single_page(canvas(21.0, 29.7, qRgb(0, 128, 255)), 21.0, 29.7), sumatra_path(), server->printer);
    print_pages(pages_of_size(images_of({canvas(10.0, 5.0), canvas(10.0, 5.0, qRgb(0, 0, 0)), canvas(10.0, 5.0)}),
                              10.0, 5.0),
                sumatra_path());
    EXPECT_EQ(tmp.entries(), QStringList());

    const QStringList pdfs = capture.wait_for_pdfs(3);
    ASSERT_EQ(pdfs.size(), 3);
    struct Job { int pages; double width_cm, height_cm; };
    const Job jobs[] = {{1, 10.0, 5.0}, {1, 21.0, 29.7}, {3, 10.0, 5.0}};
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(pdfs[j].toStdString());
        const auto sizes = pdf_page_sizes_pt(pdfs[j]);
        ASSERT_EQ(int(sizes.size()), jobs[j].pages);
        for (const QSizeF& s : sizes) {
            EXPECT_NEAR(s.width(), cm_to_pt(jobs[j].width_cm), 1.0);
            EXPECT_NEAR(s.height(), cm_to_pt(jobs[j].height_cm), 1.0);
        }
    }
}

// A roll job: pages of the longest length and a shorter last page. A queue's media is one size
// per job, so the print tool hands each run of same-size pages over as a job of its own, in page
// order, and every page comes out at its own length rather than the first page's.
TEST(PrintQueue, RollPagesKeepTheirOwnLengths)
{
    const auto server = test_print_server();
    if (!server)
        GTEST_SKIP() << NO_PRINT_SERVER;
    ScopedTempFolder tmp;
    PrintCapture capture(*server);
    const std::vector<SizedPage> pages{{solid_image(60, 250, qRgb(200, 40, 90)), 61.0, 250.0},
                                       {solid_image(60, 250, qRgb(0, 0, 0)), 61.0, 250.0},
                                       {solid_image(60, 40, qRgb(0, 128, 255)), 61.0, 41.5}};
    std::size_t next = 0;
    print_pages([&]() -> std::optional<SizedPage> {
        return next < pages.size() ? std::optional<SizedPage>(pages[next++]) : std::nullopt;
    }, sumatra_path());
    EXPECT_EQ(tmp.entries(), QStringList());
    const QStringList pdfs = capture.wait_for_pdfs(2);
    const std::vector<std::vector<double>> lengths_cm{{250.0, 250.0}, {41.5}};
    for (std::size_t j = 0; j < lengths_cm.size(); ++j) {
        SCOPED_TRACE(pdfs.at(int(j)).toStdString());
        const auto sizes = pdf_page_sizes_pt(pdfs.at(int(j)));
        ASSERT_EQ(sizes.size(), lengths_cm[j].size());
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            EXPECT_NEAR(sizes[i].width(), cm_to_pt(61.0), 1.0);
            EXPECT_NEAR(sizes[i].height(), cm_to_pt(lengths_cm[j][i]), 1.0);
        }
    }
}

TEST(CliCanvas, WritesAnExactPdfAndPrints)
{
    TempDir dir;
    const QString image = save_image(coordinate_image(1200, 600), dir.file("design تصميم.png"));
    const QString cli = build_dir() + "/vantorel-cli";
    ScopedAppData appdata;
    const auto r = platform::run_process({cli.toStdString(), "canvas", image.toStdString(), "--size", "10x5", "-o",
                                          dir.file("out.pdf").toStdString()}, 60000);
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    const auto sizes = pdf_page_sizes_pt(dir.file("out.pdf"));
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_NEAR(sizes[0].width(), cm_to_pt(10.0), 0.001);
    EXPECT_NEAR(sizes[0].height(), cm_to_pt(5.0), 0.001);

    const auto server = test_print_server();
    if (!server)
        GTEST_SKIP() << NO_PRINT_SERVER;
    PrintCapture capture(*server);
    const auto p = platform::run_process({cli.toStdString(), "canvas", image.toStdString(), "--size", "10x5",
                                          "--print", "--printer", server->printer.toStdString()}, 60000);
    ASSERT_EQ(p.exit_code, 0) << p.stderr_text;
    const auto printed = pdf_page_sizes_pt(capture.wait_for_pdfs(1).at(0));
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_NEAR(printed[0].width(), cm_to_pt(10.0), 1.0);
    EXPECT_NEAR(printed[0].height(), cm_to_pt(5.0), 1.0);
}

#endif  // _WIN32
