// SPDX-License-Identifier: AGPL-3.0-or-later
// The resampler against a plain double-precision Lanczos-3 written out here, and its vector and
// plain code paths against each other.
#include "core/image/resample.h"
#include "core/base/cpu_features.h"
#include "tests/support/fixtures.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

using namespace vantorel;

namespace {

// The sinc function windowed by a sinc three times as wide, and zero outside -3 to 3.
double lanczos3(double x)
{
    const auto sinc = [](double v) {
        // At 0 the quotient would be 0/0, and the NaN would spread through the sum into all the
        // weights of that output pixel.
        return v == 0.0 ? 1.0 : std::sin(v * std::numbers::pi) / (v * std::numbers::pi);
    };
    return -3.0 <= x && x < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
}

// Normalised weights of one axis, in double precision: the reference the fixed-point taps
// approximate.
std::vector<std::vector<std::pair<int, double>>> reference_taps(int in_size, double in0, double in1,
                                                                int out_size)
{
    // Source pixels per output pixel. When shrinking, the filter is stretched by this factor so
    // that no source pixel is skipped; when enlarging it stays at its natural width. Shrinking 211
    // to 23 gives a scale of about 9.17 and a support of about 27.5 pixels on each side.
    const double scale = (in1 - in0) / out_size;
    const double filter_scale = std::max(scale, 1.0);
    const double support = 3.0 * filter_scale;
    std::vector<std::vector<std::pair<int, double>>> taps(static_cast<std::size_t>(out_size));
    for (int i = 0; i < out_size; ++i) {
        const double center = in0 + (i + 0.5) * scale;
        // The taps are limited by the image, not by the crop box, so pixels just outside the box
        // still count. For the first case below, output pixel 0 has its centre at 10.955 and
        // support 3.51, which gives source pixels 7 to 13 although the box starts at 10.37.
        const int lo = std::max(0, int(center - support + 0.5));
        const int hi = std::min(in_size, int(center + support + 0.5));
        double sum = 0.0;
        for (int x = lo; x < hi; ++x) {
            // The centre of source pixel x lies at x + 0.5, hence the added half.
            const double w = lanczos3((x - center + 0.5) / filter_scale);
            taps[std::size_t(i)].push_back({x, w});
            sum += w;
        }
        // Makes the weights add up to 1, also where the image's edge cuts some taps off, so a flat
        // area keeps its value.
        for (auto& t : taps[std::size_t(i)])
            t.second /= sum;
    }
    return taps;
}

// One channel of the reference: horizontal pass rounded to 8 bits, then vertical.
std::vector<int> reference_channel(const QImage& src, int channel, const CropBox& box, int dst_w,
                                   int dst_h)
{
    const auto value = [&](int x, int y) {
        const QRgb p = src.pixel(x, y);
        const int v[] = {qRed(p), qGreen(p), qBlue(p), qAlpha(p)};
        return v[channel];
    };
    const auto hx = reference_taps(src.width(), box.left, box.left + box.width, dst_w);
    const auto vy = reference_taps(src.height(), box.top, box.top + box.height, dst_h);
    // Rounds to nearest and then limits the result: the filter's negative lobes can push a sum
    // below 0 or above 255 beside a hard edge.
    const auto clip = [](double v) { return std::clamp(int(std::floor(v + 0.5)), 0, 255); };
    // Output width by source height: the vertical taps are indexed by source row, so the
    // horizontal pass has to fill every source row first.
    std::vector<int> mid(std::size_t(dst_w) * std::size_t(src.height()));
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < dst_w; ++x) {
            double acc = 0.0;
            for (const auto& [sx, w] : hx[std::size_t(x)])
                acc += value(sx, y) * w;
            mid[std::size_t(y) * std::size_t(dst_w) + std::size_t(x)] = clip(acc);
        }
    std::vector<int> out(std::size_t(dst_w) * std::size_t(dst_h));
    for (int y = 0; y < dst_h; ++y)
        for (int x = 0; x < dst_w; ++x) {
            double acc = 0.0;
            for (const auto& [sy, w] : vy[std::size_t(y)])
                acc += mid[std::size_t(sy) * std::size_t(dst_w) + std::size_t(x)] * w;
            out[std::size_t(y) * std::size_t(dst_w) + std::size_t(x)] = clip(acc);
        }
    return out;
}

// The fixed seed gives the same pixels on each run. The image is built as ARGB32 and converted
// only at the end.
QImage noise_image(int w, int h, QImage::Format format, quint32 seed)
{
    QRandomGenerator rng(seed);
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Smooth ramps plus noise: edges and flat parts both, like a photograph.
            const int base = (x * 7 + y * 3) & 255;
            // Red wraps round from 255 to 0 and so makes hard edges, green and alpha are ramps
            // across and down, and blue is pure noise.
            img.setPixel(x, y, qRgba((base + int(rng.bounded(60))) & 255, (x * 255 / w),
                                     int(rng.bounded(256)), (y * 255 / h)));
        }
    return img.convertToFormat(format);
}

}  // namespace

TEST(Resample, MatchesADoublePrecisionLanczosWithinOneLevel)
{
    struct Case { const char* name; int src_w, src_h; CropBox box; int dst_w, dst_h; };
    // The last box ends at 30.5 + 33.5 = 64, exactly the image's size, so its outermost taps are
    // cut off at the right and bottom edges.
    const Case cases[] = {
        {"fractional crop, mild shrink", 97, 61, {10.37, 4.5, 70.2, 50.9}, 60, 43},
        {"strong shrink widens the support", 211, 150, {0.0, 0.0, 211.0, 150.0}, 23, 17},
        {"enlargement", 31, 19, {2.25, 1.5, 20.0, 12.0}, 77, 53},
        {"box touching the far edges", 64, 64, {30.5, 30.5, 33.5, 33.5}, 40, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage src = noise_image(c.src_w, c.src_h, QImage::Format_ARGB32, 7);
        const QImage out = resample(src, c.box, c.dst_w, c.dst_h);
        ASSERT_EQ(out.size(), QSize(c.dst_w, c.dst_h));
        for (int ch = 0; ch < 4; ++ch) {
            const std::vector<int> ref = reference_channel(src, ch, c.box, c.dst_w, c.dst_h);
            int worst = 0;
            for (int y = 0; y < c.dst_h; ++y)
                for (int x = 0; x < c.dst_w; ++x) {
                    const QRgb p = out.pixel(x, y);
                    const int v[] = {qRed(p), qGreen(p), qBlue(p), qAlpha(p)};
                    // Keeps the largest deviation of the channel, so a bad result gives one
                    // failure with its size instead of one for each pixel.
                    worst = std::max(worst, std::abs(v[ch] - ref[std::size_t(y) * c.dst_w + x]));
                }
            EXPECT_LE(worst, 1) << "channel " << ch;
        }
    }
}

TEST(Resample, EveryFormatGivesTheSameSamples)
{
    // Grey and three-channel rows take the plain loops, four-channel rows the vector ones: a
    // grey image copied into every channel must come out identical in all of them.
    const QImage grey = noise_image(173, 121, QImage::Format_Grayscale8, 11);
    const QImage rgb32 = grey.convertToFormat(QImage::Format_RGB32);
    const QImage rgb888 = grey.convertToFormat(QImage::Format_RGB888);
    struct Target { CropBox box; int w, h; bool mirror; };
    const Target targets[] = {{{3.3, 7.9, 150.1, 100.4}, 61, 47, false},
                              {{0, 0, 173, 121}, 301, 203, true},
                              {{20.5, 0, 99, 121}, 33, 121, true}};
    for (const Target& t : targets) {
        const QImage g = resample(grey, t.box, t.w, t.h, t.mirror);
        const QImage a = resample(rgb32, t.box, t.w, t.h, t.mirror);
        const QImage b = resample(rgb888, t.box, t.w, t.h, t.mirror);
        for (int y = 0; y < t.h; ++y)
            for (int x = 0; x < t.w; ++x) {
                // qGray() of three equal channels returns that value unchanged, so reading the
                // grey result this way loses nothing.
                const int v = qGray(g.pixel(x, y));
                ASSERT_EQ(a.pixel(x, y), qRgb(v, v, v)) << x << "," << y;
                ASSERT_EQ(b.pixel(x, y), qRgb(v, v, v)) << x << "," << y;
            }
    }
}

// The AVX2 loops must give exactly the plain loops' bytes: shrinking and enlarging, mirrored,
// tap counts odd and even, rows whose width is no multiple of the vector width.
TEST(Resample, VectorLoopsMatchThePlainLoopsBitForBit)
{
    if (!avx2_available())
        GTEST_SKIP() << "no AVX2 on this machine";
    struct Case { const char* name; QImage::Format format; CropBox box; int w, h; bool mirror; };
    const Case cases[] = {
        {"ARGB32 shrunk", QImage::Format_ARGB32, {3.3, 7.9, 150.1, 100.4}, 37, 29, false},
        {"RGB32 enlarged, mirrored", QImage::Format_RGB32, {0, 0, 173, 121}, 301, 203, true},
        {"RGB888 shrunk a little", QImage::Format_RGB888, {20.5, 0, 99, 121}, 83, 101, true},
        // Taps up to the row's last pixel, where a wide load would reach past the row.
        {"RGB888 shrunk hard to the edges", QImage::Format_RGB888, {0, 0, 173, 121}, 19, 13, false},
        {"RGB888 enlarged, mirrored", QImage::Format_RGB888, {0.5, 0, 172.5, 121}, 350, 40, true},
        {"Grayscale8 narrow", QImage::Format_Grayscale8, {1.25, 2.5, 170, 110}, 7, 95, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage src = noise_image(173, 121, c.format, 23);
        force_plain_loops(false);
        const QImage vector = resample(src, c.box, c.w, c.h, c.mirror);
        force_plain_loops(true);
        const QImage plain = resample(src, c.box, c.w, c.h, c.mirror);
        force_plain_loops(false);
        ASSERT_EQ(vector.format(), plain.format());
        EXPECT_EQ(vector, plain);
    }
}

TEST(Resample, AlphaIsNotPremultiplied)
{
    // Colour under fully transparent pixels survives: channels are filtered independently.
    QImage src(40, 40, QImage::Format_ARGB32);
    // If colours were multiplied by the alpha of 0, they would come out black. As the whole image
    // has one colour and the weights add up to 1, neither the fractional crop nor the mirroring
    // may change a sample.
    src.fill(qRgba(200, 30, 90, 0));
    const QImage out = resample(src, {5.5, 5.5, 20.0, 20.0}, 13, 17, true);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            ASSERT_EQ(out.pixel(x, y), qRgba(200, 30, 90, 0));
}

// Resampling straight into a sheet leaves the bytes a paste of the resampled image leaves,
// wherever it lands: inside, cut off at any edge, mirrored, or at the source's own size (copied).
TEST(Resample, IntoATargetEqualsAPasteOfTheResult)
{
    struct Case { const char* name; CropBox box; int w, h; bool mirror; QPoint at; };
    const Case cases[] = {
        {"inside", {0, 0, 173, 121}, 61, 43, false, {20, 9}},
        {"cut off left and top", {2.5, 3, 150, 100}, 61, 43, false, {-17, -5}},
        {"cut off right and bottom, mirrored", {0, 0, 173, 121}, 90, 70, true, {50, 40}},
        {"enlarged past every edge", {10, 10, 40, 30}, 200, 150, false, {-30, -20}},
        {"same size: copied", {0, 0, 173, 121}, 173, 121, true, {-3, 4}},
        {"nowhere on the target", {0, 0, 173, 121}, 30, 30, false, {130, 0}},
    };
    const QImage src = noise_image(173, 121, QImage::Format_RGB888, 31);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage expected(120, 80, QImage::Format_RGB888);
        expected.fill(Qt::white);
        paste(expected, resample(src, c.box, c.w, c.h, c.mirror), c.at);
        QImage direct(120, 80, QImage::Format_RGB888);
        direct.fill(Qt::white);
        resample_into(src, c.box, c.w, c.h, c.mirror, direct, c.at);
        EXPECT_EQ(direct, expected);
    }
    QImage rgb32(10, 10, QImage::Format_RGB32);
    EXPECT_THROW(resample_into(src, {0, 0, 173, 121}, 5, 5, false, rgb32, {0, 0}), std::invalid_argument);
}
