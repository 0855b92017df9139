// SPDX-License-Identifier: AGPL-3.0-or-later
// Output profiles and per-printer size correction through vantorel-cli as real processes: a print
// to the real test queue with a correction, measured in the PDF the queue writes; outputs without
// a profile unchanged; the refusals.
#include "core/image/colour.h"
#include "core/image/image_io.h"
#include "tests/support/cli_run.h"
#include "tests/support/fixtures.h"
#include "tests/support/print_output.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <gtest/gtest.h>

using namespace vantorel;

namespace {

const QString ADOBE_RGB = QStringLiteral("/usr/share/color/icc/colord/AdobeRGB1998.icc");

// A 20 x 20 cm design at 300 DPI (2362 px) holding a centred black square of 10 cm (1181 px).
QImage square_design()
{
    QImage img(2362, 2362, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.fillRect(QRect(590, 590, 1181, 1181), Qt::black);
    return img;
}

// The dark square's width and height in a page rendered at 300 DPI.
QSize dark_extent(const QImage& page)
{
    int x0 = page.width(), x1 = -1, y0 = page.height(), y1 = -1;
    for (int y = 0; y < page.height(); ++y) {
        const uchar* row = page.constScanLine(y);
        for (int x = 0; x < page.width(); ++x)
            if (row[3 * x] < 128) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    }
    return x1 < 0 ? QSize() : QSize(x1 - x0 + 1, y1 - y0 + 1);
}

}  // namespace

TEST(CalibrateCli, EveryPrintToThePrinterIsScaledByItsCorrection)
{
    const auto second = test_print_server_second_queue();
    if (!second)
        GTEST_SKIP() << NO_PRINT_SERVER;
    ScopedAppData appdata;
    TempDir dir;
    const QString design = save_image(square_design(), dir.file("square.png"));

    const CliRun set = run_cli({"calibrate", "--printer", second->printer, "--measured", "99.6x100.3"});
    ASSERT_EQ(set.exit_code, 0) << set.err.toStdString();
    const CliRun listed = run_cli({"printers"});
    EXPECT_TRUE(listed.out.contains(second->printer + "\tmeasured 99.6x100.3 %\n")) << listed.out.toStdString();

    PrintCapture capture(*second);
    const CliRun r = run_cli({"canvas", design, "--size", "20x20", "--no-mirror", "--print", "--printer",
                              second->printer});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    const QString pdf = capture.wait_for_pdfs(1).at(0);
    const std::vector<QSizeF> pages = pdf_page_sizes_pt(pdf);
    ASSERT_EQ(pages.size(), 1u);
    const double side_pt = 20.0 * 72 / 2.54;
    EXPECT_NEAR(pages[0].width(), side_pt, 1.0);   // the page keeps the product's size
    EXPECT_NEAR(pages[0].height(), side_pt, 1.0);
    const QImage page = render_pdf_page(pdf, 0, 300 / 72.0, 300 / 72.0);
    const QSize square = dark_extent(page);
    EXPECT_NEAR(square.width(), 1181 * 100 / 99.6, 1.0);
    EXPECT_NEAR(square.height(), 1181 * 100 / 100.3, 1.0);

    // A saved PDF is never corrected.
    const QString saved = dir.file("saved.pdf");
    ASSERT_EQ(run_cli({"canvas", design, "--size", "20x20", "--no-mirror", "-o", saved}).exit_code, 0);
    const QSize unscaled = dark_extent(render_pdf_page(saved, 0, 300 / 72.0, 300 / 72.0));
    EXPECT_NEAR(unscaled.width(), 1181, 1.0);
    EXPECT_NEAR(unscaled.height(), 1181, 1.0);
}

TEST(CalibrateCli, RefusesWhatNoPrintShouldGet)
{
    const auto second = test_print_server_second_queue();
    if (!second)
        GTEST_SKIP() << NO_PRINT_SERVER;
    ScopedAppData appdata;
    TempDir dir;
    write_all(dir.file("bad.icc"), "not a profile");
    struct Case { const char* name; QStringList args; int exit_code; const char* err_has; };
    const Case cases[] = {
        {"too short", {"calibrate", "--printer", second->printer, "--measured", "94.9x100"}, 2, "95..105"},
        {"too long", {"calibrate", "--printer", second->printer, "--measured", "100x105.5"}, 2, "95..105"},
        {"not a size", {"calibrate", "--printer", second->printer, "--measured", "100"}, 2, "bad --measured"},
        {"nothing to set", {"calibrate", "--printer", second->printer}, 2, "--measured"},
        {"no printer", {"calibrate", "--measured", "100x100"}, 2, "--printer"},
        {"unknown printer", {"calibrate", "--printer", "No Such Queue", "--measured", "100x100"}, 1, "No Such Queue"},
        {"damaged profile", {"calibrate", "--printer", second->printer, "--profile", dir.file("bad.icc")}, 1,
         "bad.icc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = run_cli(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_TRUE(r.err.contains(c.err_has)) << r.err.toStdString();
    }
    // Nothing was kept: the printer prints as before.
    EXPECT_FALSE(run_cli({"printers"}).out.contains("measured"));
    EXPECT_FALSE(QFile::exists(appdata.path() + "/Vantorel/settings.ini")
                 && read_all(appdata.path() + "/Vantorel/settings.ini").contains("profile"));
}

// Without --profile the design's pixels go out as they are. With one, the colours change and the proof
// is written; an unusable profile prints and writes nothing.
TEST(ProfileCli, ConvertsOnlyWhenAskedAndRefusesUnusableProfiles)
{
    ScopedAppData appdata;
    TempDir dir;
    QImage design(300, 200, QImage::Format_RGB32);
    design.fill(QColor(30, 160, 90));
    const QString image = save_image(design, dir.file("design.png"));
    const QString plain = dir.file("plain.png"), converted = dir.file("converted.png");
    const QString proof = dir.file("proof.png"), pdf = dir.file("converted.pdf");

    ASSERT_EQ(run_cli({"canvas", image, "--size", "2x2", "--no-mirror", "-o", plain}).exit_code, 0);
    EXPECT_EQ(to_rgb888(load_image(plain)).pixelColor(5, 5), QColor(30, 160, 90));
    const CliRun r = run_cli({"canvas", image, "--size", "2x2", "--no-mirror", "-o", converted, "--profile",
                              ADOBE_RGB, "--intent", "relative", "--proof", proof});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    const QColor out = load_image(converted).pixelColor(5, 5);
    EXPECT_NE(out, QColor(30, 160, 90));
    EXPECT_GT(out.green(), 0);
    // The proof shows on an sRGB screen what Adobe RGB prints: the design's own colour, nearly.
    const QColor shown = load_image(proof).pixelColor(5, 5);
    EXPECT_NEAR(shown.red(), 30, 2);
    EXPECT_NEAR(shown.green(), 160, 2);
    EXPECT_NEAR(shown.blue(), 90, 2);
    ASSERT_EQ(run_cli({"canvas", image, "--size", "2x2", "--no-mirror", "-o", pdf, "--profile", ADOBE_RGB,
                       "--intent", "relative"}).exit_code, 0);
    EXPECT_EQ(render_pdf_page(pdf, 0, 236 / (2 * 72 / 2.54), 236 / (2 * 72 / 2.54)).pixelColor(5, 5), out);

    write_all(dir.file("cmyk.icc"), read_all("/usr/share/color/icc/ghostscript/default_cmyk.icc"));
    struct Case { const char* name; QStringList extra; int exit_code; QString err_has; };
    const Case cases[] = {
        {"missing profile", {"--profile", dir.file("none.icc")}, 1, QDir::toNativeSeparators(dir.file("none.icc"))},
        {"CMYK profile", {"--profile", dir.file("cmyk.icc")}, 1, "not an RGB profile"},
        {"bad intent", {"--profile", ADOBE_RGB, "--intent", "absolute"}, 2, "bad --intent"},
        {"intent alone", {"--intent", "relative"}, 2, "--intent goes with --profile"},
        {"proof without profile", {"--proof", proof}, 2, "--proof needs --profile"},
    };
    const QString target = dir.file("target.pdf");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun bad = run_cli(QStringList{"canvas", image, "--size", "2x2", "-o", target} + c.extra);
        EXPECT_EQ(bad.exit_code, c.exit_code);
        EXPECT_TRUE(bad.err.contains(c.err_has)) << bad.err.toStdString();
        EXPECT_FALSE(QFile::exists(target));
    }
}

// Sheets composed from several files on a colour-managed output: a design that carries its own
// profile is brought from it to sRGB as it loads and the sheet then goes through the output's
// profile, which lands within a level or two of converting it straight from its own (an 8-bit sRGB
// step between); a plain design is taken as sRGB; without a profile nothing changes.
TEST(ProfileCli, ComposedSourcesComeFromTheirOwnProfiles)
{
    ScopedAppData appdata;
    TempDir dir;
    const QString output = QStringLiteral("/usr/share/color/icc/colord/ProPhotoRGB.icc");
    const QByteArray adobe = read_all(ADOBE_RGB);
    const QColor stored(120, 150, 110);   // inside sRGB's gamut once converted: no clipping
    QImage tagged_image = solid_image(400, 400, stored);
    tagged_image.setColorSpace(QColorSpace::fromIccProfile(adobe));
    const QString tagged = save_image(tagged_image, dir.file("adobe.png"));
    const QString plain = save_image(solid_image(400, 400, QColor(200, 60, 30)), dir.file("plain.png"));
    const auto converted = [&](QColor c, const QByteArray& icc) {
        return output_transform(output, RenderingIntent::RelativeColorimetric, icc)
            ->applied(solid_image(1, 1, c))
            .pixelColor(0, 0);
    };
    const auto job = [&](const QString& image) {
        const QString path = dir.file(QFileInfo(image).baseName() + ".json");
        write_all(path, ("{\"sheet\": \"a4\", \"designs\": [{\"image_path\": \"" + image
                         + "\", \"size\": \"19x27\", \"mirror\": false}]}").toUtf8());
        return path;
    };
    const QStringList managed{"--profile", output, "--intent", "relative"};

    struct Case { const char* name; QStringList args; bool pdf; QPoint at; QColor expected; int tolerance; };
    // gang: one design filling the sheet's middle; split: zone A on the left, B on the right.
    const Case cases[] = {
        {"gang, own profile", QStringList{"gang", job(tagged)} + managed, true, {1240, 1754},
         converted(stored, adobe), 2},
        {"gang, plain design", QStringList{"gang", job(plain)} + managed, true, {1240, 1754},
         converted(QColor(200, 60, 30), {}), 0},
        {"gang, no profile", {"gang", job(tagged)}, true, {1240, 1754}, stored, 0},
        {"split zone A, own profile",
         QStringList{"split", tagged, plain, "--size", "4x2", "--no-mirror"} + managed, false, {100, 118},
         converted(stored, adobe), 2},
        {"split zone B, plain", QStringList{"split", tagged, plain, "--size", "4x2", "--no-mirror"} + managed,
         false, {370, 118}, converted(QColor(200, 60, 30), {}), 0},
        {"split, no profile", {"split", tagged, plain, "--size", "4x2", "--no-mirror"}, false, {100, 118},
         stored, 0},
    };
    const QColor from_adobe = converted(stored, adobe), from_srgb = converted(stored, {});
    ASSERT_GT(std::abs(from_adobe.red() - from_srgb.red()) + std::abs(from_adobe.green() - from_srgb.green())
                  + std::abs(from_adobe.blue() - from_srgb.blue()),
              8)
        << "the embedded profile must matter, or the cases show nothing";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = dir.file(c.pdf ? "out.pdf" : "out.png");
        QFile::remove(out);
        const CliRun r = run_cli(c.args + QStringList{"-o", out});
        ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
        const QImage page = c.pdf ? render_pdf_page(out, 0, 300 / 72.0, 300 / 72.0) : load_image(out);
        const QColor got = page.pixelColor(c.at);
        EXPECT_LE(std::abs(got.red() - c.expected.red()), c.tolerance) << got.name().toStdString();
        EXPECT_LE(std::abs(got.green() - c.expected.green()), c.tolerance) << got.name().toStdString();
        EXPECT_LE(std::abs(got.blue() - c.expected.blue()), c.tolerance) << got.name().toStdString();
    }
}
