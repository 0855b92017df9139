// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/base/errors.h"
#include "core/image/image_io.h"
#include "core/image/image_source.h"
#include "core/base/worker_pool.h"
#include "tests/support/fixtures.h"
#include "tests/support/memory_limit.h"

#include <QColorSpace>
#include <QFile>
#include <QImageWriter>

#include <atomic>

#include <gtest/gtest.h>

using namespace vantorel;

namespace {

QString write_jpeg(const QImage& image, const QString& path, bool progressive)
{
    QImageWriter writer(path, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return path;
}

QImage with_srgb_profile(QImage image)
{
    image.setColorSpace(QColorSpace::SRgb);
    return image;
}

}  // namespace

TEST(DecodeScaleDenominator, StrongestScaleThatStillCoversTheTarget)
{
    struct Case { const char* name; QSizeF source; QSize target; int expected; };
    const Case cases[] = {
        {"an eighth is plenty", {6000, 4000}, {700, 500}, 8},
        {"a quarter, an eighth being short", {6000, 4000}, {1123, 794}, 4},
        {"the narrow side decides", {8000, 1000}, {500, 500}, 2},
        {"exactly an eighth", {8000, 4000}, {1000, 500}, 8},
        // 4001 rows decode to 501 at 1/8, the last standing for an eighth of a row: short of 501.
        {"a rounded-up last row does not count", {6000, 4001}, {700, 501}, 4},
        {"a fractional crop box", {1999.5, 1000}, {500, 250}, 2},
        {"larger than the source", {400, 300}, {800, 600}, 1},
        {"no target", {6000, 4000}, {0, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode_scale_denominator(c.source, c.target), c.expected);
    }
}

TEST(ImageSource, ReadsWhatTheHeaderSaysAndDecodesAtAScale)
{
    const TempDir dir;
    const QImage picture = coordinate_image(203, 101);
    struct Case
    {
        QString path;
        QByteArray format;
        bool progressive;
        bool icc;
        QImage::Format decoded;
        QSize at_quarter;   // JPEGs shrink during the DCT, rounding up; other formats decode whole
    };
    const Case cases[] = {
        {write_jpeg(picture, dir.file("baseline.jpg"), false), "jpeg", false, false,
         QImage::Format_RGB32, {51, 26}},
        {write_jpeg(with_srgb_profile(picture), dir.file("progressive.jpg"), true), "jpeg", true,
         true, QImage::Format_RGB32, {51, 26}},
        {save_image(with_srgb_profile(picture), dir.file("profiled.png")), "png", false, true,
         QImage::Format_RGB32, {203, 101}},
        {save_image(picture.convertToFormat(QImage::Format_Grayscale8), dir.file("grey.tif")),
         "tiff", false, false, QImage::Format_Grayscale8, {203, 101}},
        // A name that says PNG does not make a JPEG one.
        {write_jpeg(picture, dir.file("named wrongly.png"), false), "jpeg", false, false,
         QImage::Format_RGB32, {51, 26}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const ImageSource source(c.path);
        EXPECT_EQ(source.format(), c.format);
        EXPECT_EQ(source.size(), QSize(203, 101));
        EXPECT_EQ(source.progressive(), c.progressive);
        EXPECT_EQ(source.has_icc_profile(), c.icc);
        const QImage whole = source.decode();
        EXPECT_EQ(whole.size(), QSize(203, 101));
        EXPECT_EQ(whole.format(), c.decoded);
        EXPECT_EQ(source.decode(4).size(), c.at_quarter);
        // The decode comes from the bytes read once: the file may go meanwhile.
        ASSERT_TRUE(QFile::remove(c.path));
        EXPECT_EQ(source.decode(), whole);
    }
}

TEST(ImageSource, RefusesWhatLoadImageRefuses)
{
    const TempDir dir;
    const QString jpeg = write_jpeg(coordinate_image(64, 48), dir.file("cut.jpg"), false);
    const QByteArray whole = read_all(jpeg);
    write_all(jpeg, whole.left(whole.size() / 2));
    write_all(dir.file("text.png"), "not an image at all");
    write_all(dir.file("empty.png"), "");
    for (const QString name : {"cut.jpg", "text.png", "empty.png", "missing.png"}) {
        SCOPED_TRACE(name.toStdString());
        try {
            const ImageSource source(dir.file(name));
            ADD_FAILURE() << "read";
        } catch (const VantorelError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::UnreadableImage);
            EXPECT_EQ(e.path(), dir.file(name));
        }
    }
}

TEST(ImageSource, JudgesTheHeaderBeforeHoldingTheFile)
{
    if (!AddressSpaceLimit::available())
        GTEST_SKIP() << "no address-space limit on this system or under a sanitizer";
    // A gigabyte that is no image (sparse: it takes no disk) is refused as unreadable, never as
    // memory run short reading it whole.
    const TempDir dir;
    const QString path = dir.file("huge.png");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not an image, only a large file");
        ASSERT_TRUE(file.resize(qint64(1) << 30));
    }
    std::atomic<int> warmed = 0;   // the pool's threads made before the limit, as in a program
    run_tasks(std::size_t(pool_thread_count()) * 2, [&](std::size_t) { ++warmed; });
    const AddressSpaceLimit limit(std::size_t(300) << 20);
    ASSERT_TRUE(limit.ok());
    try {
        const ImageSource source(path);
        ADD_FAILURE() << "read";
    } catch (const VantorelError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::UnreadableImage) << e.what();
    }
}

TEST(ImageSource, NoticesTheFileChangingOnDisk)
{
    const TempDir dir;
    const QString path = save_image(solid_image(60, 40, Qt::red), dir.file("design.png"));
    struct Case { const char* name; void (*change)(const QString& path); bool unchanged; };
    const Case cases[] = {
        {"left alone", [](const QString&) {}, true},
        {"edited elsewhere", [](const QString& p) { save_image_as_edited(solid_image(60, 40, Qt::blue), p); }, false},
        {"cut short", [](const QString& p) { write_all(p, read_all(p).left(20)); }, false},
        {"removed", [](const QString& p) { QFile::remove(p); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        save_image_as_edited(solid_image(60, 40, Qt::red), path);
        const ImageSource source(path);
        c.change(path);
        EXPECT_EQ(source.unchanged_on_disk(), c.unchanged);
    }
}

TEST(ImageSource, ExpectedDecodeTimeFollowsWhatTheDecoderDoes)
{
    // The same photo stored both ways: a progressive file's scans are each a pass over every
    // coefficient, which DCT scaling does not shorten, so a reduced-scale preview of it costs
    // nearly its full decode and several times the baseline file's.
    const TempDir dir;
    const QImage picture = coordinate_image(640, 480);
    const ImageSource baseline(write_jpeg(picture, dir.file("baseline.jpg"), false));
    const ImageSource progressive(write_jpeg(picture, dir.file("progressive.jpg"), true));
    EXPECT_GT(progressive.expected_decode_ms(4), 0.67 * progressive.expected_decode_ms(1));
    EXPECT_LT(baseline.expected_decode_ms(4), 0.5 * baseline.expected_decode_ms(1));
    EXPECT_GT(progressive.expected_decode_ms(4), 3 * baseline.expected_decode_ms(4));
}
