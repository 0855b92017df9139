// SPDX-License-Identifier: AGPL-3.0-or-later
// The streaming PDF writer, read back by MuPDF and its structure checked (pdf_check_problems).
#include "core/base/errors.h"
#include "core/pdf/pdf_writer.h"
#include "core/platform/platform.h"
#include "core/image/png_encode.h"
#include "core/image/png_read.h"
#include "tests/support/fixtures.h"
#include "tests/support/print_output.h"

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QBuffer>

#include <charconv>
#include <gtest/gtest.h>

using namespace vantorel;

namespace {

// WriteOnly truncates, so the file ends up holding just these bytes, and QFile's destructor
// flushes them on return. A failed ASSERT leaves this helper but not the test that called it.
void write_file(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

TEST(PdfNumber, ReadsBackExactlyWithoutExponent)
{
    // 1e-7 and 1e20 are values that a general conversion tends to print with an exponent, a form
    // PDF numbers do not have. The comma in the search set catches a localized decimal separator.
    for (const double v : {cm_to_pt(21.0), cm_to_pt(29.7), cm_to_pt(10.0), 72.0, 0.1, 1e-7, 1e20}) {
        const std::string text = pdf_number(v);
        SCOPED_TRACE(text);
        EXPECT_EQ(text.find_first_of("eE,"), std::string::npos);
        double back = 0;
        // from_chars ignores the locale and rounds correctly, so exact equality is a fair demand.
        // A failed parse leaves back at 0, which is none of the inputs, and the comparison fails.
        std::from_chars(text.data(), text.data() + text.size(), back);
        EXPECT_EQ(back, v);
    }
    EXPECT_EQ(pdf_number(cm_to_pt(21.0)), "595.275590551181");
}

TEST(PdfWriter, PagesHaveTheExactBoxAndShowTheSourcePixels)
{
    TempDir dir;
    const QString path = dir.file("pages.pdf");
    // 2.54 cm is 300 px at 300 DPI, so rendering at 300 DPI maps image pixels onto device
    // pixels one to one and any change to a pixel shows.
    struct Page { int w_px, h_px; };
    const Page pages[] = {{300, 150}, {300, 150}, {300, 150}};
    const double w_pt = cm_to_pt(2.54), h_pt = cm_to_pt(1.27);
    std::vector<QImage> sources;
    {
        PdfWriter writer(path, w_pt, h_pt);
        for (int i = 0; i < 3; ++i) {
            QImage img = coordinate_image(pages[i].w_px, pages[i].h_px, QImage::Format_RGB888);
            img.setPixel(i, 0, qRgb(255, 255, 255));   // each page a little different
            sources.push_back(img);
            writer.add_png_page(encode_rgb_png(img));
        }
        writer.finish();
    }
    EXPECT_EQ(pdf_check_problems(path), std::nullopt);
    const auto sizes = pdf_page_sizes_pt(path);
    ASSERT_EQ(sizes.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(sizes[std::size_t(i)].width(), 72.0, 0.001);
        EXPECT_NEAR(sizes[std::size_t(i)].height(), 36.0, 0.001);
        const QImage rendered = render_pdf_page(path, i, 300.0 / 72, 300.0 / 72);
        EXPECT_EQ(rendered, sources[std::size_t(i)]);
    }
}

TEST(PdfWriter, WritesTheBoxWithAllItsDigitsAndEmbedsThePngDataUnchanged)
{
    TempDir dir;
    const QString path = dir.file("a4.pdf");
    const QByteArray png = encode_rgb_png(coordinate_image(248, 350));
    {
        PdfWriter writer(path, cm_to_pt(21.0), cm_to_pt(29.7));
        writer.add_png_page(png);
        writer.finish();
    }
    const QByteArray pdf = read_all(path);
    EXPECT_TRUE(pdf.contains("/MediaBox [0 0 595.275590551181 841.8897637795276]"));
    EXPECT_TRUE(pdf.contains("/DecodeParms << /Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns 248 >>"));
    QByteArray idat;
    for (const auto& span : parse_png(png).idat)
        idat.append(span.data, qsizetype(span.size));
    EXPECT_TRUE(pdf.contains(idat));
    EXPECT_EQ(pdf_check_problems(path), std::nullopt);
}

// The structure check every PDF test leans on finds the faults a lenient reader mends.
TEST(PdfCheck, FindsWhatAReaderWouldMendOrSkip)
{
    TempDir dir;
    const QString good = dir.file("good.pdf");
    {
        PdfWriter writer(good, 72.0, 72.0);
        writer.add_png_page(encode_rgb_png(coordinate_image(64, 64)));
        writer.finish();
    }
    ASSERT_EQ(pdf_check_problems(good), std::nullopt);
    const QByteArray bytes = read_all(good);

    // The image's compressed data with bytes in its middle overwritten: same length, every
    // offset still right, only inflating it fails.
    QByteArray broken_stream = bytes;
    const qsizetype data = broken_stream.indexOf("stream\n", broken_stream.indexOf("/Predictor 15"));
    ASSERT_GT(data, 0);
    for (qsizetype i = data + 20; i < data + 60; ++i)
        broken_stream[i] = char(0xA5);
    // Five bytes in front of the first object: every offset in the table now misses its object.
    QByteArray shifted = bytes;
    shifted.insert(shifted.indexOf("1 0 obj"), "12345");

    struct Case { const char* name; QByteArray bytes; };
    const Case cases[] = {{"stream that does not inflate", broken_stream},
                          {"offsets that miss their objects", shifted},
                          {"cut short", bytes.left(bytes.size() * 2 / 3)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file("bad.pdf");
        write_file(path, c.bytes);
        EXPECT_NE(pdf_check_problems(path), std::nullopt);
    }
}

TEST(PdfWriter, EmbedsAPngFromAnotherEncoder)
{
    // Qt's writer (libpng) with its own filters and chunking: the writer only copies the data.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    const QImage src = coordinate_image(300, 300, QImage::Format_RGB888);
    ASSERT_TRUE(QImageWriter(&buffer, "png").write(src));
    TempDir dir;
    const QString path = dir.file("qt.pdf");
    PdfWriter writer(path, 72, 72);
    writer.add_png_page(png);
    // The writer is still alive when the page is rendered, so finish() itself must put the
    // complete file in place, not the destructor.
    writer.finish();
    EXPECT_EQ(render_pdf_page(path, 0, 300.0 / 72, 300.0 / 72), src);
}

TEST(PdfWriter, AnUnfinishedOrFailedDocumentLeavesTheOutputAsItWas)
{
    TempDir dir;
    const QString path = dir.file("existing.pdf");
    write_file(path, "previous contents");
    const QByteArray page = encode_rgb_png(coordinate_image(10, 10));
    {
        PdfWriter writer(path, 72, 72);
        writer.add_png_page(page);
        // destroyed without finish(), as when a later page fails
    }
    {
        PdfWriter writer(path, 72, 72);
        // The throw must also leave the old file alone; the contents are compared once, after all
        // three failures.
        EXPECT_THROW(writer.finish(), PdfError);   // no pages
    }
    {
        PdfWriter writer(path, 72, 72);
        QImage gray_png_image = solid_image(4, 4, Qt::gray, QImage::Format_Grayscale8);
        QByteArray gray;
        QBuffer b(&gray);
        b.open(QIODevice::WriteOnly);
        QImageWriter(&b, "png").write(gray_png_image);
        EXPECT_THROW(writer.add_png_page(gray), ImageError);   // only 8-bit RGB is embedded as is
    }
    EXPECT_EQ(read_all(path), "previous contents");
    // Hidden entries are listed too, so a leftover temporary file would show up even under a dot
    // name.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"existing.pdf"});
}

TEST(PdfWriter, RefusesWhatCannotBeWritten)
{
    TempDir dir;
    EXPECT_THROW(PdfWriter(dir.file("no such folder/out.pdf"), 72, 72), PdfError);
    EXPECT_THROW(PdfWriter(dir.file("out.pdf"), 0, 72), PdfError);
    EXPECT_THROW(PdfWriter(dir.file("out.pdf"), 72, std::numeric_limits<double>::infinity()), PdfError);
    // The first check already proves that this call throws; here the message must name the path.
    try {
        PdfWriter(dir.file("no such folder/out.pdf"), 72, 72);
    } catch (const PdfError& e) {
        EXPECT_NE(std::string(e.what()).find("no such folder/out.pdf"), std::string::npos) << e.what();
    }
}
