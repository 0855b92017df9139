// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/base/errors.h"
#include "core/image/image_io.h"
#include "core/image/canvas.h"
#include "core/image/png_encode.h"
#include "core/image/resample.h"
#include "tests/support/fixtures.h"

#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <stdexcept>

#include <zlib.h>

#include <gtest/gtest.h>

using namespace vantorel;

// Checks the path from an image file to a print canvas: centimetres become pixels, a box of the
// target's shape is cut from the source, and that box is resampled, mirrored if asked, and in some
// tests encoded as PNG. The early tests pin the arithmetic and the resampler on images in memory;
// later ones write files to a temporary folder and go through the loaders. The JPEG tests take a
// canvas made from the whole decoded image as the reference for the one decoded piecemeal. Damaged
// files and impossible sizes must end in an ImageError.
TEST(CmToPx, DividesBeforeMultiplyingAndTruncates)
{
    struct Case { double length_cm; int dpi; int expected_px; };
    // 29.7 / 2.54 * 300 is 3507.87 and must give 3507, not 3508. 21.59 / 2.54 * 96 is exactly 816
    // on paper, so a rounding error just below it, as another order of operations may bring, would
    // truncate to 815.
    const Case cases[] = {{21.0, 300, 2480}, {29.7, 300, 3507}, {10.0, 300, 1181}, {2.54, 300, 300},
                          {21.0, 96, 793},   {29.7, 96, 1122},  {21.59, 96, 816}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length_cm << " cm at " << c.dpi << " DPI");
        EXPECT_EQ(cm_to_px(c.length_cm, c.dpi), c.expected_px);
    }
}

TEST(RoundHalfEven, RoundsHalvesToEven)
{
    // 2.5 and 3.5 separate this rule from rounding halves up, which would give 3 and 4; -2.5
    // separates it from rounding halves away from zero. 2.6 is no half and goes to the nearest
    // integer.
    EXPECT_EQ(round_half_even(2.5), 2);
    EXPECT_EQ(round_half_even(3.5), 4);
    EXPECT_EQ(round_half_even(-2.5), -2);
    EXPECT_EQ(round_half_even(2.6), 3);
}

TEST(FillBox, CentresTheLargestBoxOfTheTargetShape)
{
    // A 1000 x 1000 source on a 20 x 10 cm canvas loses its top and bottom quarters.
    const CropBox b = fill_box(1000, 1000, 2362, 1181);
    EXPECT_DOUBLE_EQ(b.left, 0.0);
    // The target is exactly 2:1, so the box is 1000 x 500 and the 500 rows left over are split
    // evenly, 250 above and 250 below.
    EXPECT_NEAR(b.top, 250.0, 0.3);
    EXPECT_DOUBLE_EQ(b.width, 1000.0);
    EXPECT_NEAR(b.height, 500.0, 0.5);
    const CropBox same = fill_box(400, 200, 200, 100);   // same ratio: only resampled
    EXPECT_EQ(same.left, 0.0);
    EXPECT_EQ(same.top, 0.0);
    EXPECT_EQ(same.width, 400.0);
    EXPECT_EQ(same.height, 200.0);
}

TEST(Resample, CropToFillOfThreeStripesKeepsTheMiddleOne)
{
    QImage src(3, 1, QImage::Format_RGB32);
    src.setPixel(0, 0, qRgb(255, 0, 0));
    src.setPixel(1, 0, qRgb(0, 255, 0));
    src.setPixel(2, 0, qRgb(0, 0, 255));
    // The box is the single pixel at x = 1. The result must be pure green, so the filter may not
    // reach past the box's edges, where it would blend in red and blue.
    const QImage out = resample(src, fill_box(3, 1, 1, 1), 1, 1);
    EXPECT_EQ(out.pixel(0, 0), qRgb(0, 255, 0));
}

TEST(Resample, KeepsFlatColourAndColourModes)
{
    struct Case { QImage::Format format; QColor color; };
    // The last colour is fully transparent but still has red, green and blue values. The
    // comparison below includes them, so a filter that multiplied colour by alpha and lost it at
    // alpha 0 would fail.
    const Case cases[] = {{QImage::Format_Grayscale8, QColor(90, 90, 90)},
                          {QImage::Format_RGB32, QColor(10, 200, 30)},
                          {QImage::Format_RGB888, QColor(10, 200, 30)},
                          {QImage::Format_ARGB32, QColor(10, 200, 30, 0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.format));
        const QImage src = solid_image(37, 23, c.color, c.format);
        // One target shrinks the image and the other enlarges it, each with its own ratio, so both
        // filter directions and a crop are exercised. Weights that did not add up to one would
        // shift the flat colour.
        for (const QSize target : {QSize(5, 7), QSize(100, 81)}) {
            const QImage out = resample(src, fill_box(37, 23, target.width(), target.height()),
                                        target.width(), target.height());
            ASSERT_EQ(out.format(), c.format);
            ASSERT_EQ(out.size(), target);
            for (int y = 0; y < out.height(); ++y)
                for (int x = 0; x < out.width(); ++x)
                    ASSERT_EQ(out.pixelColor(x, y).rgba(), src.pixelColor(0, 0).rgba()) << x << "," << y;
        }
    }
}

TEST(Resample, MirrorIsTheLeftRightFlip)
{
    const QImage src = coordinate_image(64, 40);
    // The box is the middle 40 x 40 pixels, from x = 12 to 52. Being centred, it covers the same
    // columns whether the flip comes before or after the crop.
    const CropBox box = fill_box(64, 40, 30, 30);
    const QImage plain = resample(src, box, 30, 30, false);
    const QImage mirrored = resample(src, box, 30, 30, true);
    EXPECT_EQ(mirrored, plain.mirrored(true, false));
    // Also when only the vertical pass runs (mirror done afterwards).
    const QImage tall = resample(src, {0, 0, 64, 40}, 64, 20, true);
    EXPECT_EQ(tall, resample(src, {0, 0, 64, 40}, 64, 20, false).mirrored(true, false));
}

TEST(Canvas, SizesModesAndMirror)
{
    TempDir dir;
    const QString photo = save_image(coordinate_image(600, 400), dir.file("صورة 1.png"));
    QImage alpha = coordinate_image(300, 300, QImage::Format_ARGB32);
    // One pixel is really transparent, so the alpha channel that the ARGB32 canvas must keep has
    // something to carry.
    alpha.setPixel(0, 0, qRgba(1, 2, 3, 0));
    const QString transparent = save_image(alpha, dir.file("alpha.png"));
    const QString grey = save_image(solid_image(50, 50, QColor(80, 80, 80), QImage::Format_Grayscale8),
                                    dir.file("grey.png"));

    const QImage a4 = prepare_canvas(photo, 21.0, 29.7, false, 96);
    EXPECT_EQ(a4.size(), QSize(793, 1122));
    const QImage mirrored = prepare_canvas(photo, 21.0, 29.7, true, 96);
    EXPECT_EQ(mirrored, a4.mirrored(true, false));
    // Without a DPI argument the canvas is made at 300: 10 / 2.54 * 300 is 1181.1 and 5 / 2.54 *
    // 300 is 590.55, both truncated.
    EXPECT_EQ(prepare_canvas(photo, 10.0, 5.0, false).size(), QSize(1181, 590));
    EXPECT_EQ(prepare_canvas(transparent, 2.54, 2.54, false).format(), QImage::Format_ARGB32);
    EXPECT_EQ(prepare_canvas(grey, 2.54, 2.54, false).format(), QImage::Format_Grayscale8);
}

TEST(Canvas, OrientationTagIsNeverApplied)
{
    // A JPEG whose EXIF says "rotate 90": the canvas must follow the stored pixels.
    TempDir dir;
    // The sides differ, so a rotation applied by mistake would show as 100 x 200.
    const QString path = save_image(coordinate_image(200, 100), dir.file("tagged.jpg"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray jpeg = f.readAll();
    // APP1 "Exif": little-endian TIFF with one IFD entry, Orientation (0x0112) = 6.
    const QByteArray tiff("II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0", 26);
    // Both literals hold zero bytes, so their lengths are given explicitly; otherwise the text
    // would end at the first zero.
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray app1("\xFF\xE1", 2);
    // The segment length is big-endian and counts its own two bytes but not the marker: 6 + 26 + 2
    // = 34, stored as 00 22.
    app1 += char((payload.size() + 2) >> 8);
    app1 += char((payload.size() + 2) & 0xFF);
    // Offset 2 is just behind the start-of-image marker, which has to remain the first two bytes
    // of the file.
    jpeg.insert(2, app1 + payload);
    f.seek(0);
    f.write(jpeg);
    // Closing flushes the rewritten bytes, which the readers below fetch through their own file
    // handles.
    f.close();
    QImageReader probe(path);
    // Without this check a malformed tag would be ignored by every reader and the test would pass
    // for nothing.
    ASSERT_EQ(probe.transformation(), QImageIOHandler::TransformationRotate90);   // the tag is there
    EXPECT_EQ(read_image_size(path), QSize(200, 100));
    EXPECT_EQ(load_image(path).size(), QSize(200, 100));
}

TEST(ResolutionWarning, ExactSizeIsEnoughOnePixelShortWarns)
{
    TempDir dir;
    struct Case { int w, h; bool warns; };
    // The limit is the truncated canvas size at 300 DPI, 2480 x 3507. Each side counts by itself,
    // so one missing pixel in either the width or the height is enough to warn.
    const Case cases[] = {{2480, 3507, false}, {2479, 3507, true}, {2480, 3506, true}, {2000, 3000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const QString path = save_image(solid_image(c.w, c.h, Qt::white, QImage::Format_Grayscale8),
                                        dir.file(QString("r%1x%2.png").arg(c.w).arg(c.h)));
        EXPECT_EQ(check_resolution_warning(path, 21.0, 29.7), c.warns);
    }
}

TEST(DetermineOrientation, TurnsFlexibleSizesToTheImage)
{
    TempDir dir;
    const QString landscape = save_image(solid_image(300, 200, Qt::red), dir.file("l.png"));
    const QString portrait = save_image(solid_image(200, 300, Qt::red), dir.file("p.png"));
    const QString square = save_image(solid_image(200, 200, Qt::red), dir.file("s.png"));
    using P = std::pair<double, double>;
    EXPECT_EQ(determine_orientation(landscape, 20, 30, false), P(30, 20));
    EXPECT_EQ(determine_orientation(portrait, 20, 30, false), P(20, 30));
    // A square image has no direction of its own and gets the landscape form.
    EXPECT_EQ(determine_orientation(square, 20, 30, false), P(30, 20));
    // A quarter turn swaps the image's sides before the comparison, so a portrait photo counts as
    // landscape at 90, 270 and -90 degrees; 180 leaves it portrait.
    EXPECT_EQ(determine_orientation(portrait, 20, 30, false, 90), P(30, 20));
    EXPECT_EQ(determine_orientation(portrait, 20, 30, false, 270), P(30, 20));
    EXPECT_EQ(determine_orientation(portrait, 20, 30, false, -90), P(30, 20));
    EXPECT_EQ(determine_orientation(portrait, 20, 30, false, 180), P(20, 30));
    // Locked or square sizes never open the file (it does not exist).
    EXPECT_EQ(determine_orientation(dir.file("missing.png"), 20, 30, true), P(20, 30));
    EXPECT_EQ(determine_orientation(dir.file("missing.png"), 25, 25, false), P(25, 25));
}

TEST(ApplyRotation, RightAnglesMovePixelsExactly)
{
    const QImage img = coordinate_image(400, 300);
    // Equal data pointers prove that no pixels were copied, which comparing the images by content
    // would not show. 360 has to be reduced to 0 for the same result.
    EXPECT_EQ(apply_rotation(img, 0).constBits(), img.constBits());   // the very same image
    EXPECT_EQ(apply_rotation(img, 360).constBits(), img.constBits());
    const QImage r90 = apply_rotation(img, 90);
    ASSERT_EQ(r90.size(), QSize(300, 400));
    for (int y = 0; y < 300; ++y)   // the former left column becomes the top row
        ASSERT_EQ(r90.pixel(299 - y, 0), img.pixel(0, y));
    // A half turn equals flipping both axes, and negative angles wrap around, so -90 is the same
    // turn as 270.
    EXPECT_EQ(apply_rotation(img, 180), img.mirrored(true, true));
    EXPECT_EQ(apply_rotation(img, -90), apply_rotation(img, 270));
}

TEST(ImageErrors, BadFilesAreClearErrors)
{
    TempDir dir;
    const QString empty = dir.file("empty.png");
    // Opening for writing creates the file, and the temporary QFile closes it at once with nothing
    // in it.
    QFile(empty).open(QIODevice::WriteOnly);
    const QString text = dir.file("notes.png");
    { QFile f(text); f.open(QIODevice::WriteOnly); f.write("this is not an image at all"); }
    const QString truncated = dir.file("cut.jpg");
    {
        save_image(coordinate_image(300, 300), truncated, 90);
        QFile f(truncated);
        f.open(QIODevice::ReadWrite);
        f.resize(f.size() / 3);
    }
    const QString huge = dir.file("huge.png");
    {
        // A valid PNG header claiming 100000 x 100000 pixels, and nothing behind it.
        QImage tiny(1, 1, QImage::Format_RGB32);
        save_image(tiny, huge);
        QFile f(huge);
        f.open(QIODevice::ReadWrite);
        QByteArray b = f.readAll();
        // Width and height are big-endian 32-bit numbers at offsets 16 and 20 of a PNG; 00 01 86
        // A0 is 100000.
        const char dims[] = {0, 1, char(0x86), char(0xA0), 0, 1, char(0x86), char(0xA0)};
        b.replace(16, 8, QByteArray(dims, 8));
        // The header chunk's checksum covers its 4-byte type and 13 data bytes, 17 from offset 12,
        // and is stored at offset 29. It is renewed so that the file is refused for its size and
        // not for a wrong checksum.
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(b.constData() + 12), 17);
        for (int i = 0; i < 4; ++i)
            b[29 + i] = char((crc >> (24 - 8 * i)) & 0xFF);
        // readAll left the position at the end, where the write would append and leave the old
        // header in place.
        f.seek(0);
        f.write(b);
    }
    const QString truncated_png = dir.file("cut.png");
    {
        save_image(coordinate_image(300, 300), truncated_png);
        QFile f(truncated_png);
        f.open(QIODevice::ReadWrite);
        f.resize(f.size() / 2);
    }
    // A missing, empty, foreign, cut or oversized file gives the same kind of error, and each
    // message must name its file.
    for (const QString& path : {empty, text, dir.file("missing.png"), truncated, truncated_png, huge}) {
        SCOPED_TRACE(path.toStdString());
        try {
            prepare_canvas(path, 5, 5, true);
            // Reached only if the call returns, since an ImageError would already have left the
            // block.
            ADD_FAILURE() << "no error";
        } catch (const ImageError& e) {
            EXPECT_NE(e.text().indexOf(path), -1) << e.what();
            EXPECT_EQ(e.kind(), ErrorKind::UnreadableImage) << e.what();
            EXPECT_EQ(e.path().toStdString(), path.toStdString());
        }
    }
}

namespace {

// A photograph-like test picture: ramps, a few hard edges and noise.
QImage photo_like(int w, int h, QImage::Format format, bool noisy = true)
{
    QImage img(w, h, QImage::Format_RGB32);
    // The seed is fixed and quint32 wraps around on overflow, so every run on every platform draws
    // the same noise.
    quint32 state = 12345;
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            // The top five bits give 0 to 31, hence noise from -16 to 15, added alike to the three
            // channels.
            const int n = noisy ? int(state >> 27) - 16 : 0;
            // A checkerboard of 97 x 61 pixel cells, added to green only; its borders are the hard
            // edges.
            const int edge = (x / 97 + y / 61) % 2 ? 60 : 0;
            row[x] = qRgb(std::clamp(x * 255 / w + n, 0, 255), std::clamp(y * 255 / h + edge + n, 0, 255),
                          std::clamp(((x + y) / 7) % 256 + n, 0, 255));
        }
    }
    return img.convertToFormat(format);
}

QString save_jpeg(const QImage& image, const QString& path, bool progressive = false)
{
    QImageWriter writer(path, "jpeg");
    writer.setQuality(92);
    writer.setProgressiveScanWrite(progressive);
    // A failed write throws, so no test goes on with a missing or partial source file.
    if (!writer.write(image))
        throw std::runtime_error(writer.errorString().toStdString());
    return path;
}

// The result is in levels of 0 to 255, averaged over the three channels. Rows are fetched one by
// one because QImage pads them to four bytes. The second image must be at least as large as the
// first, whose sides set the loops.
double mean_abs_difference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB888), y = b.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int i = 0; i < x.width() * 3; ++i)
            sum += std::abs(int(x.constScanLine(r)[i]) - int(y.constScanLine(r)[i]));
    return sum / (double(x.width()) * x.height() * 3);
}

}  // namespace

TEST(JpegCanvas, PartialDecodeGivesTheWholeDecodeCanvas)
{
    // Only the rows and columns the filter reaches are decoded, through a ring of rows resampled
    // as they come; the canvas must be exactly the one made from the whole decoded file.
    TempDir dir;
    struct Source { const char* name; QString path; };
    const Source sources[] = {
        {"colour 4:2:0", save_jpeg(photo_like(2600, 1800, QImage::Format_RGB32), dir.file("صورة كبيرة.jpg"))},
        {"greyscale", save_jpeg(photo_like(1501, 2997, QImage::Format_Grayscale8), dir.file("grey.jpg"))},
        {"progressive", save_jpeg(photo_like(1203, 1807, QImage::Format_RGB32), dir.file("prog.jpg"), true)},
    };
    struct Target { const char* name; double w_cm, h_cm; bool mirror; };
    // The first two names fit the 2600 x 1800 source. For the 1501 x 2997 one, 10 x 15 cm cuts top
    // and bottom instead, as its ratio of 0.50 is below 0.67.
    const Target targets[] = {{"sides cut", 10.0, 15.0, true},
                              {"top and bottom cut", 20.0, 5.0, false},
                              {"enlarged", 25.0, 25.0, true},
                              {"small corner-free strip", 3.3, 0.9, false}};
    for (const Source& s : sources) {
        const QImage whole = load_image(s.path);
        {
            // The direct decoder gives the general reader's pixels.
            QImageReader qt(s.path);
            // load_image keeps the stored orientation, so the Qt reader must not turn the image
            // either.
            qt.setAutoTransform(false);
            EXPECT_TRUE(normalize_format(qt.read()) == whole) << s.name;
        }
        for (const Target& t : targets) {
            SCOPED_TRACE(testing::Message() << s.name << ", " << t.name);
            const QImage canvas = prepare_canvas(s.path, t.w_cm, t.h_cm, t.mirror);
            const QImage expected = prepare_canvas_from_image(whole, t.w_cm, t.h_cm, t.mirror);
            ASSERT_EQ(canvas.format(), expected.format());
            ASSERT_EQ(canvas.size(), QSize(cm_to_px(t.w_cm), cm_to_px(t.h_cm)));
            // Equality is exact; the mean difference only tells in the failure message whether the
            // canvases are nearly alike or quite different.
            EXPECT_TRUE(canvas == expected) << "mean difference " << mean_abs_difference(canvas, expected);
            // Encoded while it is decoded, the canvas is the same file as encoded afterwards.
            PngEncodeOptions options;
            EXPECT_TRUE(prepare_canvas_png(s.path, t.w_cm, t.h_cm, t.mirror, 300, options)
                        == encode_rgb_png(canvas, options));
        }
    }
}

TEST(JpegCanvas, PreviewDecodedAtReducedScaleLooksLikeTheFullCanvas)
{
    TempDir dir;
    // Made without noise, because fine detail is what a reduced decode and a full one followed by
    // filtering treat most differently.
    const QString path = save_jpeg(photo_like(3000, 2000, QImage::Format_RGB32, false), dir.file("p.jpg"));
    const QImage preview = prepare_canvas(path, 21.0, 29.7, true, 96);
    ASSERT_EQ(preview.size(), QSize(793, 1122));
    const QImage full = prepare_canvas_from_image(load_image(path), 21.0, 29.7, true, 96);
    // A reduced decode need not match bit for bit, so an average of less than one level in 255 is
    // accepted.
    EXPECT_LT(mean_abs_difference(preview, full), 1.0);

    // Cropped and banded at reduced scale, the decode still gives the whole reduced decode's
    // pixels: the canvas equals the one resampled from a whole 1/2-scale decode.
    const QString big = save_jpeg(photo_like(6000, 4000, QImage::Format_RGB32), dir.file("كبير.jpg"));
    const QImage half = load_image_for_preview(big, 3000, 2000);
    ASSERT_EQ(half.size(), QSize(3000, 2000));
    // The box has the target's shape at full height: 4000 * 793 / 1122 is about 2827 wide,
    // starting near x = 1586. The 4000 rows shrink to 1122, so half scale still leaves 2000 to
    // filter, while a quarter would leave only 1000.
    const CropBox box = fill_box(6000, 4000, 793, 1122);
    // The box is in full-size pixels, so all four values are halved for the half-scale image,
    // fractions included: rounding them would shift the filter and break the exact match.
    const QImage expected = resample(half, {box.left / 2, box.top / 2, box.width / 2, box.height / 2},
                                     793, 1122, true);
    EXPECT_TRUE(prepare_canvas(big, 21.0, 29.7, true, 96) == expected);
    PngEncodeOptions options;
    options.dpi = 96;
    EXPECT_TRUE(prepare_canvas_png(big, 21.0, 29.7, true, 96, options) == encode_rgb_png(expected, options));
}

TEST(JpegCanvas, DecodingAndFilteringTasksShareTheRowsSafely)
{
    // The filter tasks start beside the decoder and wait for its first rows while the decoder
    // is still reading the header and setting up the row hand-over: a small file, made many
    // times, gives every ordering of the two a chance (and a build with ThreadSanitizer a
    // report for any access outside the hand-over's lock). Every run gives the same file.
    TempDir dir;
    const QString path = save_jpeg(photo_like(300, 200, QImage::Format_RGB32), dir.file("small.jpg"));
    PngEncodeOptions options;
    // The reference is made from the fully decoded image and encoded afterwards, so it does not
    // depend on how decoding and encoding tasks interleave.
    const QByteArray expected = encode_rgb_png(prepare_canvas_from_image(load_image(path), 2.0, 1.5, true),
                                               options);
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        // The first differing run ends the test, and the trace gives its number.
        ASSERT_TRUE(prepare_canvas_png(path, 2.0, 1.5, true, 300, options) == expected);
    }
}

TEST(JpegCanvas, DamagedJpegsAreClearErrors)
{
    TempDir dir;
    const QByteArray good = [&] {
        QFile f(save_jpeg(photo_like(64, 48, QImage::Format_RGB32), dir.file("good.jpg")));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // FF C0 opens the baseline frame header. If it is not found, indexOf gives -1 and the
    // assertion stops the test before the offsets below are used.
    const qsizetype sof = good.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    const auto with_size = [&](int w, int h) {
        QByteArray b = good;
        // Behind the marker come two length bytes and one for the precision, then height and
        // width, high byte first: 65000 is FD E8.
        b[sof + 5] = char(h >> 8), b[sof + 6] = char(h), b[sof + 7] = char(w >> 8), b[sof + 8] = char(w);
        return b;
    };
    struct Case { const char* name; QByteArray bytes; };
    const Case cases[] = {
        {"markers only", QByteArray("\xFF\xD8\xFF\xD9", 4)},
        {"header claims 65000 x 65000", with_size(65000, 65000)},
        {"zero width", with_size(0, 48)},
        {"cut inside the header", good.left(sof + 4)},
        {"cut in the data, end marker kept", good.left(good.size() / 2) + QByteArray("\xFF\xD9", 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(QString("bad %1.jpg").arg(c.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        for (const int dpi : {300, 96}) {
            try {
                prepare_canvas(path, 2.0, 3.0, true, dpi);
                ADD_FAILURE() << "no error at " << dpi << " DPI";
            } catch (const ImageError& e) {
                EXPECT_NE(e.text().indexOf(path), -1) << e.what();
            }
            // Made into its file as it is decoded: the encoding tasks waiting for rows that will
            // never come are let go, and the same error comes back.
            try {
                // At 300 DPI this canvas is 2362 x 3543 pixels, far more rows than the 48 of the
                // source, so the encoder has plenty left to wait for when decoding fails.
                prepare_canvas_png(path, 20.0, 30.0, true, dpi, PngEncodeOptions{});
                ADD_FAILURE() << "no error encoding at " << dpi << " DPI";
            } catch (const ImageError& e) {
                EXPECT_NE(e.text().indexOf(path), -1) << e.what();
            }
        }
    }
}

TEST(Canvas, SizeWithoutPixelsIsAnError)
{
    TempDir dir;
    const QString photo = save_image(coordinate_image(60, 40), dir.file("p.png"));
    // 0.001 / 2.54 * 300 is 0.12, which truncates to a width of 0 pixels.
    EXPECT_THROW(prepare_canvas(photo, 0.001, 5.0, false), ImageError);
    // EXPECT_THROW does not hand over the exception, so the call is repeated to look at its kind.
    try {
        prepare_canvas(photo, 0.001, 5.0, false);
    } catch (const ImageError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::SizeTooSmall);   // the size's fault, not the file's
    }
    // A negative side and a null image are refused as well, here without a file in play.
    EXPECT_THROW(prepare_canvas_from_image(coordinate_image(60, 40), 5.0, -2.0, false), ImageError);
    EXPECT_THROW(prepare_canvas_from_image(QImage(), 5.0, 5.0, false), ImageError);
}
