// SPDX-License-Identifier: AGPL-3.0-or-later
// The banded PNG encoder against independent decoders (Qt's libpng-based reader and libspng):
// every combination must decode to the very pixels given.
#include "core/base/cpu_features.h"
#include "core/base/errors.h"
#include "core/image/image_io.h"
#include "core/image/png_encode.h"
#include "core/image/png_read.h"
#include "tests/support/fixtures.h"

#include <QRandomGenerator>

#include <algorithm>

#include <gtest/gtest.h>
#include <spng.h>
#include <zlib.h>

using namespace vantorel;

namespace {

// The same size and seed give the same image, so a failure can be repeated. x counts bytes, not
// pixels: in row y the first w - y of the 3 * w bytes are noise and the rest a ramp. From row w
// down there is no noise left.
QImage noise_image(int w, int h, quint32 seed)
{
    QImage img(w, h, QImage::Format_RGB888);
    QRandomGenerator rng(seed);
    for (int y = 0; y < h; ++y) {
        uchar* row = img.scanLine(y);
        for (int x = 0; x < 3 * w; ++x)
            row[x] = uchar(x + y < w ? rng.bounded(256) : (x * 7 + y) & 0xff);   // noise and a ramp
    }
    return img;
}

// Returns a null image on any failure; that never equals a real source, so callers need no
// separate error check. The context reads straight from png's memory, which must stay alive until
// the context is freed.
QImage decode_with_spng(const QByteArray& png)
{
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, png.constData(), std::size_t(png.size()));
    spng_ihdr ihdr{};
    size_t out_size = 0;
    QImage img;
    if (spng_get_ihdr(ctx, &ihdr) == 0 && spng_decoded_image_size(ctx, SPNG_FMT_RGB8, &out_size) == 0) {
        img = QImage(int(ihdr.width), int(ihdr.height), QImage::Format_RGB888);
        std::vector<unsigned char> buf(out_size);
        if (spng_decode_image(ctx, buf.data(), out_size, SPNG_FMT_RGB8, 0) == 0) {
            // spng packs its rows, while QImage pads them to a multiple of 4 bytes: 97 pixels take
            // 291 bytes here and 292 there. One copy of the whole buffer would shift every row
            // after the first.
            for (int y = 0; y < img.height(); ++y)
                std::memcpy(img.scanLine(y), buf.data() + std::size_t(y) * ihdr.width * 3, ihdr.width * 3);
        } else {
            img = QImage();
        }
    }
    spng_ctx_free(ctx);
    return img;
}

}  // namespace

TEST(PngEncode, DecodesToTheSamePixelsWithEveryFilterLevelAndBandSplit)
{
    // libdeflate picks stored blocks for the noise, Huffman blocks for the ramp, fixed codes for
    // small bands; every band but the last is made non-final by walking those blocks.
    const PngCompressor lib = PngCompressor::Libdeflate, zlib = PngCompressor::Zlib;
    struct Case { const char* name; int w, h; PngCompressor compressor; PngFilterMode filter; int level; int strategy; int threads; };
    // With bands of 64 rows, 701 rows end in a band of 61, 128 rows split evenly and 1000 rows end
    // in one of 40. Some cases ask for more threads than there are rows or bands to share out.
    const Case cases[] = {
        {"1x1", 1, 1, lib, PngFilterMode::Adaptive, 1, 0, 0},
        {"one row, many threads", 37, 1, lib, PngFilterMode::Paeth, 1, 0, 8},
        {"odd width, bands of 64 rows", 97, 701, lib, PngFilterMode::Adaptive, 1, 0, 5},
        {"band edge exactly on 64", 20, 128, lib, PngFilterMode::Up, 6, 0, 2},
        {"thin bands, strongest level", 3, 1000, lib, PngFilterMode::None, 12, 0, 16},
        {"wide, stored noise", 2000, 300, lib, PngFilterMode::Adaptive, 2, 0, 3},
        {"zlib 1x1", 1, 1, zlib, PngFilterMode::Adaptive, 3, 0, 0},
        {"zlib bands", 97, 701, zlib, PngFilterMode::Adaptive, 3, 0, 5},
        {"zlib single thread", 63, 200, zlib, PngFilterMode::Paeth, 9, 0, 1},
        {"zlib no filter, rle", 50, 300, zlib, PngFilterMode::None, 1, 3, 4},
        {"zlib filtered strategy", 50, 300, zlib, PngFilterMode::Adaptive, 4, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The seed comes from the size, so 97 x 701 gets 97701 and both compressors are given the
        // same picture.
        const QImage src = noise_image(c.w, c.h, quint32(c.w * 1000 + c.h));
        PngEncodeOptions o;
        o.compressor = c.compressor;
        o.filter = c.filter;
        o.zlib_level = c.level;
        o.zlib_strategy = c.strategy;
        o.threads = c.threads;
        const QByteArray png = encode_rgb_png(src, o);
        QImage qt;
        ASSERT_TRUE(qt.loadFromData(png, "PNG"));
        // The reader may choose another pixel format, and QImage's comparison also looks at the
        // format, hence the conversion.
        EXPECT_EQ(qt.convertToFormat(QImage::Format_RGB888), src);
        EXPECT_EQ(decode_with_spng(png), src);
    }
}

// The AVX2 filters must choose and write exactly what the plain loops do, so files stay the same
// byte for byte on every machine: rows shorter than a vector, widths no multiple of it, RGB32
// rows read by shuffles, smooth rows where the filters tie, and noise with residuals of -128.
TEST(PngEncode, VectorFiltersGiveThePlainLoopsBytes)
{
    if (!avx2_available())
        GTEST_SKIP() << "no AVX2 on this machine";
    struct Case { const char* name; int w, h; QImage::Format format; PngFilterMode filter; };
    const Case cases[] = {
        {"one pixel", 1, 3, QImage::Format_RGB888, PngFilterMode::Adaptive},
        {"under one vector", 10, 40, QImage::Format_RGB888, PngFilterMode::Adaptive},
        {"odd width", 97, 130, QImage::Format_RGB888, PngFilterMode::Adaptive},
        {"RGB32 rows", 203, 90, QImage::Format_RGB32, PngFilterMode::Adaptive},
        {"ARGB32, Paeth", 77, 60, QImage::Format_ARGB32, PngFilterMode::Paeth},
        {"Up", 45, 60, QImage::Format_RGB888, PngFilterMode::Up},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage src = noise_image(c.w, c.h, quint32(c.w * 31 + c.h)).convertToFormat(c.format);
        // Extremes side by side give residuals of -128 and 127; a flat stripe makes filters tie.
        for (int y = 0; y < c.h; y += 7)
            for (int x = 0; x < c.w; ++x)
                src.setPixel(x, y, (x & 1) ? qRgb(255, 0, 255) : qRgb(0, 255, 127));
        for (int y = 3; y < c.h; y += 11)
            for (int x = 0; x < c.w; ++x)
                src.setPixel(x, y, qRgb(90, 90, 90));
        // Rows where each byte is near the mean of its left and upper neighbours: Average wins,
        // and its rounding down matters wherever the two sum to an odd number.
        QRandomGenerator rng(9);
        for (int y = 1; y < c.h; y += 5)
            for (int x = 1; x < c.w; ++x) {
                const QRgb a = src.pixel(x - 1, y), b = src.pixel(x, y - 1);
                const auto mean = [&](int shift) {
                    return std::clamp(((int(a >> shift & 255) + int(b >> shift & 255)) >> 1)
                                          + int(rng.bounded(3)) - 1, 0, 255);
                };
                src.setPixel(x, y, qRgb(mean(16), mean(8), mean(0)));
            }
        PngEncodeOptions o;
        o.filter = c.filter;
        force_plain_loops(false);
        const QByteArray vector = encode_rgb_png(src, o);
        force_plain_loops(true);
        const QByteArray plain = encode_rgb_png(src, o);
        force_plain_loops(false);
        EXPECT_EQ(vector, plain);
    }
}

TEST(PngEncode, BandsFormOneZlibStreamWithTheRightChecksum)
{
    // Some decoders overlook a wrong Adler-32 or data after the final block; zlib does not.
    for (const PngCompressor compressor : {PngCompressor::Libdeflate, PngCompressor::Zlib}) {
        SCOPED_TRACE(compressor == PngCompressor::Libdeflate ? "libdeflate" : "zlib");
        PngEncodeOptions o;
        o.compressor = compressor;
        o.threads = 7;
        const int w = 211, h = 1000;   // 16 bands
        const QByteArray png = encode_rgb_png(noise_image(w, h, 5), o);
        const PngView view = parse_png(png);
        EXPECT_GT(view.idat.size(), 8u);
        QByteArray stream;
        for (const auto& span : view.idat)
            stream.append(span.data, qsizetype(span.size));
        // A row is one filter byte and 3 * 211 colour bytes, 634 in all, so 1000 rows make 634000.
        // The spare byte lets a stream that is one byte too long show up in raw_size.
        std::vector<unsigned char> raw(std::size_t(h) * (3 * w + 1) + 1);
        uLongf raw_size = uLongf(raw.size());
        // uncompress returns Z_OK only if the stream reaches its end and the Adler-32 matches, so
        // a band wrongly marked as final or a badly combined checksum fails here.
        EXPECT_EQ(uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef*>(stream.constData()),
                             uLong(stream.size())), Z_OK);
        EXPECT_EQ(raw_size, uLongf(h) * (3 * w + 1));
    }
}

TEST(PngEncode, ConvertsEveryModeLikeToRgb888AndKeepsColourUnderTransparency)
{
    QImage argb(3, 2, QImage::Format_ARGB32);
    argb.fill(qRgba(10, 200, 30, 0));   // fully transparent, colour stored underneath
    argb.setPixel(1, 1, qRgba(250, 5, 6, 128));
    QImage gray = coordinate_image(17, 9).convertToFormat(QImage::Format_Grayscale8);
    // Premultiplying by zero alpha wipes out the stored colour, so this image legitimately encodes
    // differently from argb. That is why the loop compares with to_rgb888 of the same image and
    // not with fixed colours.
    QImage premultiplied = argb.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const std::pair<const char*, QImage> images[] = {
        {"RGB32", coordinate_image(17, 9)},
        {"ARGB32", argb},
        {"ARGB32 premultiplied", premultiplied},
        {"Grayscale8", gray},
        {"RGB888", coordinate_image(5, 5, QImage::Format_RGB888)},
    };
    for (const auto& [name, img] : images) {
        SCOPED_TRACE(name);
        QImage back;
        ASSERT_TRUE(back.loadFromData(encode_rgb_png(img), "PNG"));
        EXPECT_EQ(back.convertToFormat(QImage::Format_RGB888), to_rgb888(img));
    }
    QImage back;
    ASSERT_TRUE(back.loadFromData(encode_rgb_png(argb), "PNG"));
    EXPECT_FALSE(back.hasAlphaChannel());
    // Pixel (0, 0) has zero alpha. Its stored colour must come through, not the black or white
    // that blending onto a background would give.
    EXPECT_EQ(back.pixel(0, 0), qRgb(10, 200, 30));
}

TEST(PngEncode, WritesThePhysicalResolutionTag)
{
    const QByteArray png = encode_rgb_png(coordinate_image(4, 4));
    const PngView view = parse_png(png);
    // PNG stores whole pixels per metre: 300 / 0.0254 = 11811.02 is written as 11811, which reads
    // back as 299.9994 dpi. The tolerance covers that rounding.
    EXPECT_NEAR(view.dpi_x, 300.0, 0.001);
    EXPECT_NEAR(view.dpi_y, 300.0, 0.001);
    QImage back;
    ASSERT_TRUE(back.loadFromData(png, "PNG"));
    EXPECT_EQ(back.dotsPerMeterX(), 11811);
    EXPECT_EQ(back.dotsPerMeterY(), 11811);
}

TEST(PngEncode, ParseRefusesDamagedFiles)
{
    const QByteArray good = encode_rgb_png(coordinate_image(30, 30));
    QByteArray flipped = good;
    flipped[70] = char(flipped[70] ^ 0x01);   // inside a chunk: its CRC no longer matches
    // The closing IEND chunk takes 12 bytes, so cutting 20 also damages the chunk before it.
    const std::pair<const char*, QByteArray> bad[] = {
        {"empty", QByteArray()},
        {"not a PNG", QByteArray("GIF89a............")},
        {"truncated", good.left(good.size() - 20)},
        {"flipped bit", flipped},
    };
    for (const auto& [name, bytes] : bad) {
        SCOPED_TRACE(name);
        EXPECT_THROW(parse_png(bytes), ImageError);
    }
    // The encoder has a refusal of its own: a null image has no rows to write.
    EXPECT_THROW(encode_rgb_png(QImage()), ImageError);
}
