// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/image/resample.h"

#include "core/base/big_buffers.h"
#include "core/base/cpu_features.h"
#include "core/base/worker_pool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <vector>


namespace vantorel {

namespace {

constexpr double LANCZOS_SUPPORT = 3.0;
// Fixed-point weights: 8-bit samples times weights summed in 32 bits with headroom for the
// negative lobes.
constexpr int PRECISION_BITS = 32 - 8 - 2;

double sinc(double x)
{
    if (x == 0.0)
        return 1.0;
    x *= std::numbers::pi;
    return std::sin(x) / x;
}

double lanczos(double x)
{
    if (-LANCZOS_SUPPORT <= x && x < LANCZOS_SUPPORT)
        return sinc(x) * sinc(x / LANCZOS_SUPPORT);
    return 0.0;
}

// Taps of one axis: for output pixel i, source samples [first[i], first[i] + count[i]) with
// weights weights[i * ksize ...].
struct Taps
{
    int ksize = 0;
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int32_t> weights;
    // For the three- and four-channel vector loops (see with_pair_weights): per output pixel
    // and group of four taps, 16 high parts, then 16 low parts.
    std::vector<int16_t> pair_weights;
};

// Taps of output pixels [out0, out1) of an axis resampled from [in0, in1) onto out_size pixels;
// entry i of the result belongs to output pixel out0 + i. A window's taps are exactly those of
// the same pixels in the whole axis, so a window of the resample equals the same window cut
// from the whole resample.
Taps compute_taps(int in_size, double in0, double in1, int out_size, int out0, int out1)
{
    const double scale = (in1 - in0) / out_size;
    const double filter_scale = std::max(scale, 1.0);   // widen the support when shrinking
    const double support = LANCZOS_SUPPORT * filter_scale;
    const int n_out = out1 - out0;
    Taps t;
    t.ksize = int(std::ceil(support)) * 2 + 1;
    t.first.resize(std::size_t(n_out));
    t.count.resize(std::size_t(n_out));
    t.weights.assign(std::size_t(n_out) * std::size_t(t.ksize), 0);
    std::vector<double> k(std::size_t(t.ksize));
    const double inv = 1.0 / filter_scale;
    for (int i = 0; i < n_out; ++i) {
        const int xx = out0 + i;
        const double center = in0 + (xx + 0.5) * scale;
        int xmin = int(center - support + 0.5);
        if (xmin < 0)
            xmin = 0;
        int xmax = int(center + support + 0.5);
        if (xmax > in_size)
            xmax = in_size;
        const int n = std::max(0, std::min(xmax - xmin, t.ksize));
        double sum = 0.0;
        for (int x = 0; x < n; ++x) {
            k[std::size_t(x)] = lanczos((x + xmin - center + 0.5) * inv);
            sum += k[std::size_t(x)];
        }
        int32_t* w = &t.weights[std::size_t(i) * std::size_t(t.ksize)];
        for (int x = 0; x < n; ++x) {
            const double v = sum != 0.0 ? k[std::size_t(x)] / sum : 0.0;
            w[x] = int32_t(v < 0 ? v * (1 << PRECISION_BITS) - 0.5 : v * (1 << PRECISION_BITS) + 0.5);
        }
        t.first[std::size_t(i)] = xmin;
        t.count[std::size_t(i)] = n;
    }
    return t;
}

Taps compute_taps(int in_size, double in0, double in1, int out_size)
{
    return compute_taps(in_size, in0, in1, out_size, 0, out_size);
}

// The vector loops of three and four channels multiply 16-bit samples by 16-bit weights, two
// taps at once (pmaddwd), so each weight w is split into w >> 15 and w & 0x7fff, both within 16
// bits (|w| is below 2^23): sum(p * w) = sum(p * high) * 2^15 + sum(p * low), exactly, in 32-bit
// arithmetic that wraps alike however it is grouped. A group of four taps is laid out as the loop
// reads its pixels: taps 0 and 1 in the low 128 bits, 2 and 3 in the high, as (w0, w1) once per
// channel (a zero pair for a missing fourth); taps past the pixel's count weigh zero.
Taps with_pair_weights(Taps t, int channels)
{
    const int groups = (t.ksize + 3) / 4;
    const std::size_t n_out = t.first.size();
    t.pair_weights.assign(n_out * std::size_t(groups) * 32, 0);
    for (std::size_t xx = 0; xx < n_out; ++xx) {
        const int32_t* w = &t.weights[xx * std::size_t(t.ksize)];
        for (int x = 0; x < t.count[xx]; ++x) {
            int16_t* group = &t.pair_weights[(xx * std::size_t(groups) + std::size_t(x / 4)) * 32];
            const int half = (x % 4) / 2, in_pair = x % 2;
            const auto high = int16_t(w[x] >> 15), low = int16_t(w[x] & 0x7fff);
            for (int c = 0; c < channels; ++c) {
                group[half * 8 + c * 2 + in_pair] = high;
                group[16 + half * 8 + c * 2 + in_pair] = low;
            }
        }
    }
    return t;
}

// The taps of a horizontal pass over rows of `channels` samples per pixel.
Taps horizontal_taps(int channels, int in_size, double in0, double in1, int out_size, int out0,
                     int out1)
{
    Taps t = compute_taps(in_size, in0, in1, out_size, out0, out1);
    return channels >= 3 ? with_pair_weights(std::move(t), channels) : t;
}

inline uint8_t clip8(int32_t v)
{
    v >>= PRECISION_BITS;
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

constexpr int32_t ROUND_HALF = 1 << (PRECISION_BITS - 1);

// One output row of the horizontal pass, any channel count.
template <int C>
void horizontal_row(const uint8_t* in, uint8_t* out, int out_w, const Taps& taps, bool mirror)
{
    for (int xx = 0; xx < out_w; ++xx) {
        const int32_t* w = &taps.weights[std::size_t(xx) * std::size_t(taps.ksize)];
        const uint8_t* p = in + std::size_t(taps.first[std::size_t(xx)]) * C;
        const int n = taps.count[std::size_t(xx)];
        int32_t acc[C];
        for (int c = 0; c < C; ++c)
            acc[c] = ROUND_HALF;
        for (int x = 0; x < n; ++x)
            for (int c = 0; c < C; ++c)
                acc[c] += int32_t(p[x * C + c]) * w[x];
        uint8_t* o = out + std::size_t(mirror ? out_w - 1 - xx : xx) * C;
        for (int c = 0; c < C; ++c)
            o[c] = clip8(acc[c]);
    }
}

// One output row of the vertical pass: n source rows weighted into row_bytes samples.
void vertical_row(const uint8_t* const* rows, const int32_t* w, int n, int row_bytes, uint8_t* out,
                  int32_t* acc)
{
    std::fill(acc, acc + row_bytes, ROUND_HALF);
    for (int y = 0; y < n; ++y) {
        const uint8_t* in = rows[y];
        const int32_t wy = w[y];
        for (int i = 0; i < row_bytes; ++i)
            acc[i] += int32_t(in[i]) * wy;
    }
    for (int i = 0; i < row_bytes; ++i)
        out[i] = clip8(acc[i]);
}

#ifdef VANTOREL_X86_SIMD
// The same sums with AVX2: integer arithmetic in the same order of magnitude, so the results are
// bit for bit those of the plain loops above.

// Three or four channels: taps in fours from one 16-byte load, shuffled into 16-bit pairs per
// channel and multiplied two taps at a time by the split weights of with_pair_weights; single
// taps near the end of the row, where a wide load would reach past it. in_bytes is the source
// row's length.
template <int C>
VANTOREL_AVX2_FUNCTION void horizontal_row_pairs_avx2(const uint8_t* in, std::size_t in_bytes,
                                                      uint8_t* out, int out_w, const Taps& taps,
                                                      bool mirror)
{
    // Low half: (c0 of tap 0, c0 of tap 1, c1 of tap 0, ...) as 16-bit lanes; high half the same
    // of taps 2 and 3. Three channels leave the fourth pair zero.
    const __m256i pick = C == 3
        ? _mm256_setr_epi8(0, -1, 3, -1, 1, -1, 4, -1, 2, -1, 5, -1, -1, -1, -1, -1,
                           6, -1, 9, -1, 7, -1, 10, -1, 8, -1, 11, -1, -1, -1, -1, -1)
        : _mm256_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1,
                           8, -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1);
    const int groups = (taps.ksize + 3) / 4;
    for (int xx = 0; xx < out_w; ++xx) {
        const int32_t* w = &taps.weights[std::size_t(xx) * std::size_t(taps.ksize)];
        const int16_t* pw = &taps.pair_weights[std::size_t(xx) * std::size_t(groups) * 32];
        const std::size_t first_byte = std::size_t(taps.first[std::size_t(xx)]) * C;
        const uint8_t* p = in + first_byte;
        const int n = taps.count[std::size_t(xx)];
        const std::size_t room = in_bytes - first_byte;
        __m256i high = _mm256_setzero_si256(), low = _mm256_setzero_si256();
        int x = 0;
        for (; x < n && std::size_t(x) * C + 16 <= room; x += 4, pw += 32) {
            const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x * C));
            const __m256i px = _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(four), pick);
            high = _mm256_add_epi32(high, _mm256_madd_epi16(
                px, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pw))));
            low = _mm256_add_epi32(low, _mm256_madd_epi16(
                px, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pw + 16))));
        }
        const __m256i acc = _mm256_add_epi32(_mm256_slli_epi32(high, 15), low);
        __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
        for (; x < n; ++x) {
            const __m128i one =
                _mm_setr_epi32(p[x * C], p[x * C + 1], p[x * C + 2], C == 4 ? p[x * C + 3] : 0);
            sum = _mm_add_epi32(sum, _mm_mullo_epi32(one, _mm_set1_epi32(w[x])));
        }
        sum = _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(ROUND_HALF)), PRECISION_BITS);
        sum = _mm_packus_epi16(_mm_packs_epi32(sum, sum), sum);
        // Straight from the register: no round trip through memory.
        const auto px = uint32_t(_mm_cvtsi128_si32(sum));
        uint8_t* o = out + std::size_t(mirror ? out_w - 1 - xx : xx) * C;
        if constexpr (C == 4) {
            std::memcpy(o, &px, 4);
        } else {
            const auto rg = uint16_t(px);
            std::memcpy(o, &rg, 2);
            o[2] = uint8_t(px >> 16);
        }
    }
}

// 32 samples per step held in four registers across all taps: no accumulator array traffic.
VANTOREL_AVX2_FUNCTION void vertical_row_avx2(const uint8_t* const* rows, const int32_t* w, int n,
                                              int row_bytes, uint8_t* out)
{
    const __m256i round = _mm256_set1_epi32(ROUND_HALF);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int i = 0;
    for (; i + 32 <= row_bytes; i += 32) {
        __m256i a0 = round, a1 = round, a2 = round, a3 = round;
        for (int y = 0; y < n; ++y) {
            const __m256i wv = _mm256_set1_epi32(w[y]);
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[y] + i));
            const __m128i lo = _mm256_castsi256_si128(v), hi = _mm256_extracti128_si256(v, 1);
            a0 = _mm256_add_epi32(a0, _mm256_mullo_epi32(_mm256_cvtepu8_epi32(lo), wv));
            a1 = _mm256_add_epi32(a1, _mm256_mullo_epi32(_mm256_cvtepu8_epi32(_mm_srli_si128(lo, 8)), wv));
            a2 = _mm256_add_epi32(a2, _mm256_mullo_epi32(_mm256_cvtepu8_epi32(hi), wv));
            a3 = _mm256_add_epi32(a3, _mm256_mullo_epi32(_mm256_cvtepu8_epi32(_mm_srli_si128(hi, 8)), wv));
        }
        a0 = _mm256_srai_epi32(a0, PRECISION_BITS);
        a1 = _mm256_srai_epi32(a1, PRECISION_BITS);
        a2 = _mm256_srai_epi32(a2, PRECISION_BITS);
        a3 = _mm256_srai_epi32(a3, PRECISION_BITS);
        // The packs work within 128-bit lanes; the permutation puts the samples back in order.
        const __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(a0, a1), _mm256_packs_epi32(a2, a3));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_permutevar8x32_epi32(packed, order));
    }
    for (; i < row_bytes; ++i) {
        int32_t a = ROUND_HALF;
        for (int y = 0; y < n; ++y)
            a += int32_t(rows[y][i]) * w[y];
        out[i] = clip8(a);
    }
}
#endif

// One horizontal row in the fastest form the machine has; the source row is in_w pixels long.
void filter_row(int channels, const uint8_t* in, int in_w, uint8_t* out, int out_w, const Taps& taps,
                bool mirror)
{
    switch (channels) {
    case 1: horizontal_row<1>(in, out, out_w, taps, mirror); break;
    case 3:
#ifdef VANTOREL_X86_SIMD
        if (use_avx2()) {
            horizontal_row_pairs_avx2<3>(in, std::size_t(in_w) * 3, out, out_w, taps, mirror);
            break;
        }
#endif
        horizontal_row<3>(in, out, out_w, taps, mirror);
        break;
    default:
#ifdef VANTOREL_X86_SIMD
        if (use_avx2()) {
            horizontal_row_pairs_avx2<4>(in, std::size_t(in_w) * 4, out, out_w, taps, mirror);
            break;
        }
#endif
        horizontal_row<4>(in, out, out_w, taps, mirror);
        break;
    }
}

// Rows per worker so that each gets a few million multiply-adds: waking a worker costs more
// than a small preview's whole pass, and a busy machine punishes many tiny workers.
std::int64_t rows_per_worker(std::int64_t row_work)
{
    constexpr std::int64_t MIN_WORK_PER_WORKER = std::int64_t(4) << 20;
    return std::max<std::int64_t>(1, MIN_WORK_PER_WORKER / std::max<std::int64_t>(1, row_work));
}

// Output rows [b, e) of the vertical pass: src rows are offset by row0 (src row r stands for
// source row row0 + r).
void vertical_rows(const uint8_t* src_bits, qsizetype src_stride, int row0, const Taps& taps,
                   int row_bytes, uint8_t* dst_bits, qsizetype dst_stride, std::int64_t b,
                   std::int64_t e)
{
    std::vector<int32_t> acc(static_cast<std::size_t>(row_bytes));
    std::vector<const uint8_t*> rows(static_cast<std::size_t>(taps.ksize));
    for (std::int64_t yy = b; yy < e; ++yy) {
        const int32_t* w = &taps.weights[std::size_t(yy) * std::size_t(taps.ksize)];
        const int first = taps.first[std::size_t(yy)] - row0;
        const int n = taps.count[std::size_t(yy)];
        for (int y = 0; y < n; ++y)
            rows[std::size_t(y)] = src_bits + qsizetype(first + y) * src_stride;
        uint8_t* out = dst_bits + qsizetype(yy) * dst_stride;
#ifdef VANTOREL_X86_SIMD
        if (use_avx2()) {
            vertical_row_avx2(rows.data(), w, n, row_bytes, out);
            continue;
        }
#endif
        vertical_row(rows.data(), w, n, row_bytes, out, acc.data());
    }
}

// Vertical pass: src rows are offset by row0 (src row r stands for source row row0 + r).
void vertical_pass(const QImage& src, QImage& dst, int row0, const Taps& taps, int channels)
{
    const int row_bytes = dst.width() * channels;
    // Taken once, before the threads: QImage's own accessors check for sharing on every call.
    const uint8_t* const src_bits = src.constBits();
    const qsizetype src_stride = src.bytesPerLine();
    uint8_t* const dst_bits = dst.bits();
    const qsizetype dst_stride = dst.bytesPerLine();
    parallel_for(dst.height(), [&](std::int64_t b, std::int64_t e) {
        vertical_rows(src_bits, src_stride, row0, taps, row_bytes, dst_bits, dst_stride, b, e);
    }, rows_per_worker(std::int64_t(row_bytes) * taps.ksize));
}

// Both passes over output rows in chunks, one chunk per worker: each filters horizontally just
// the source rows its own output rows read (a few more than its share, where the filters of
// neighbouring chunks overlap) into a buffer of its own, then runs the vertical pass from there.
// Memory is a few hundred filtered rows per worker instead of every filtered row of the source,
// and the rows are still in cache when the vertical pass reads them. The arithmetic is the same
// as the two whole passes', so is every byte.
// The output is out_w x out_h pixels at dst_bits, rows dst_stride bytes apart.
void fused_passes(const QImage& src, const Taps& htaps, const Taps& vtaps, uint8_t* dst_bits,
                  qsizetype dst_stride, int out_w, int out_h, int channels, bool mirror)
{
    const std::size_t row_bytes = std::size_t(out_w) * std::size_t(channels);
    // Source rows per output row, for the work estimate.
    const double rows_ratio = std::max(1.0, double(src.height()) / std::max(1, out_h));
    const auto row_work = std::int64_t(double(row_bytes) * vtaps.ksize
                                       + rows_ratio * double(out_w) * htaps.ksize * channels);
    parallel_for(out_h, [&](std::int64_t b, std::int64_t e) {
        int r0 = src.height(), r1 = 0;
        for (std::int64_t yy = b; yy < e; ++yy) {
            const int n = vtaps.count[std::size_t(yy)];
            if (n <= 0)
                continue;
            r0 = std::min(r0, vtaps.first[std::size_t(yy)]);
            r1 = std::max(r1, vtaps.first[std::size_t(yy)] + n);
        }
        // Kept by the worker for the next call; a rare huge one is given back at once.
        constexpr std::size_t KEPT_BUFFER_BYTES = std::size_t(4) << 20;
        thread_local std::vector<uint8_t> buffer;
        buffer.resize(std::size_t(std::max(0, r1 - r0)) * row_bytes);
        for (int r = r0; r < r1; ++r)
            filter_row(channels, src.constScanLine(r), src.width(),
                       buffer.data() + std::size_t(r - r0) * row_bytes, out_w, htaps, mirror);
        std::vector<int32_t> acc(row_bytes);
        std::vector<const uint8_t*> rows(static_cast<std::size_t>(vtaps.ksize));
        for (std::int64_t yy = b; yy < e; ++yy) {
            const int32_t* w = &vtaps.weights[std::size_t(yy) * std::size_t(vtaps.ksize)];
            const int first = vtaps.first[std::size_t(yy)] - r0;
            const int n = vtaps.count[std::size_t(yy)];
            for (int y = 0; y < n; ++y)
                rows[std::size_t(y)] = buffer.data() + std::size_t(first + y) * row_bytes;
            uint8_t* out = dst_bits + qsizetype(yy) * dst_stride;
#ifdef VANTOREL_X86_SIMD
            if (use_avx2()) {
                vertical_row_avx2(rows.data(), w, n, int(row_bytes), out);
                continue;
            }
#endif
            vertical_row(rows.data(), w, n, int(row_bytes), out, acc.data());
        }
        if (buffer.capacity() > KEPT_BUFFER_BYTES)
            std::vector<uint8_t>().swap(buffer);
    }, rows_per_worker(row_work));
}

int channels_of(QImage::Format f)
{
    switch (f) {
    case QImage::Format_Grayscale8: return 1;
    case QImage::Format_RGB888: return 3;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32: return 4;
    default: return 0;
    }
}

void mirror_rows(QImage& img, int channels)
{
    const int w = img.width();
    uint8_t* const bits = img.bits();
    const qsizetype stride = img.bytesPerLine();
    parallel_for(img.height(), [&](std::int64_t b, std::int64_t e) {
        for (std::int64_t y = b; y < e; ++y) {
            uint8_t* row = bits + qsizetype(y) * stride;
            for (int x = 0; x < w / 2; ++x)
                std::swap_ranges(row + x * channels, row + (x + 1) * channels,
                                 row + (w - 1 - x) * channels);
        }
    }, 64);
}

}  // namespace

CropBox fill_box(int src_w_px, int src_h_px, int dst_w_px, int dst_h_px)
{
    const double src_ratio = double(src_w_px) / src_h_px;
    const double dst_ratio = double(dst_w_px) / dst_h_px;
    if (src_ratio == dst_ratio)
        return {0.0, 0.0, double(src_w_px), double(src_h_px)};
    if (src_ratio > dst_ratio) {   // too wide: trim the sides
        const double w = dst_ratio * src_h_px;
        return {(src_w_px - w) / 2, 0.0, w, double(src_h_px)};
    }
    const double h = src_w_px / dst_ratio;   // too tall: trim top and bottom
    return {0.0, (src_h_px - h) / 2, double(src_w_px), h};
}

struct BandedResample::Plan
{
    QImage::Format format;
    int channels = 0;
    int dst_w = 0, dst_h = 0;
    bool mirror = false;
    bool need_h = false, need_v = false;
    Taps htaps, vtaps;
    int src_w = 0;
    int row0 = 0, row1 = 0;   // the source rows the vertical pass reads
    QImage mid;               // horizontally filtered rows [row0, row1)
    uint8_t* mid_bits = nullptr;   // taken once: concurrent writers never touch the QImage
    qsizetype mid_stride = 0;
    // For finish_rows(): the result, its bits, and for each output row count r the source row
    // below which rows [0, r) read.
    QImage out;
    uint8_t* out_bits = nullptr;
    qsizetype out_stride = 0;
    std::vector<int> needed_below;
};

BandedResample::BandedResample(QImage::Format src_format, QSize src_size, const CropBox& box,
                               int dst_w, int dst_h, bool mirror)
    : plan_(new Plan)
{
    Plan& p = *plan_;
    if (dst_w <= 0 || dst_h <= 0 || src_size.isEmpty()) {
        delete plan_;
        throw std::invalid_argument("resample: target size must be positive");
    }
    p.format = src_format;
    p.src_w = src_size.width();
    p.channels = channels_of(src_format);
    p.dst_w = dst_w;
    p.dst_h = dst_h;
    p.mirror = mirror;
    p.need_h = dst_w != src_size.width() || box.left != 0.0 || box.width != src_size.width();
    p.need_v = dst_h != src_size.height() || box.top != 0.0 || box.height != src_size.height();
    p.vtaps = compute_taps(src_size.height(), box.top, box.top + box.height, dst_h);
    // Only the source rows the vertical pass reads are filtered horizontally.
    p.row0 = 0;
    p.row1 = src_size.height();
    if (p.need_v) {
        p.row0 = p.vtaps.first.front();
        p.row1 = p.vtaps.first.back() + p.vtaps.count.back();
        for (int i = 0; i < dst_h; ++i) {
            p.row0 = std::min(p.row0, p.vtaps.first[std::size_t(i)]);
            p.row1 = std::max(p.row1, p.vtaps.first[std::size_t(i)] + p.vtaps.count[std::size_t(i)]);
        }
    }
    if (p.need_h) {
        p.htaps = horizontal_taps(p.channels, src_size.width(), box.left, box.left + box.width,
                                  dst_w, 0, dst_w);
        p.mid = new_big_image(dst_w, p.row1 - p.row0, src_format);
        if (p.mid.isNull()) {
            delete plan_;
            throw std::bad_alloc();
        }
        p.mid_bits = p.mid.bits();
        p.mid_stride = p.mid.bytesPerLine();
    }
}

BandedResample::~BandedResample()
{
    delete plan_;
}

void BandedResample::filter_rows(const QImage& src, int row_begin, int row_end)
{
    const Plan& p = *plan_;
    if (!p.need_h)
        return;
    const int begin = std::max(row_begin, p.row0), end = std::min(row_end, p.row1);
    for (int y = begin; y < end; ++y)
        filter_row(src.constScanLine(y), y);
}

void BandedResample::filter_row(const uchar* row, int y)
{
    const Plan& p = *plan_;
    if (!p.need_h || y < p.row0 || y >= p.row1)
        return;
    // Callers pass disjoint rows, so concurrent calls never write the same row.
    uint8_t* out = p.mid_bits + qsizetype(y - p.row0) * p.mid_stride;
    vantorel::filter_row(p.channels, row, p.src_w, out, p.dst_w, p.htaps, p.mirror);
}

bool BandedResample::finish_reads_source() const
{
    return !plan_->need_h;
}

void BandedResample::filter_all_rows(const QImage& src)
{
    const Plan& p = *plan_;
    if (!p.need_h)
        return;
    const std::int64_t rows = p.row1 - p.row0;
    parallel_for(rows, [&](std::int64_t b, std::int64_t e) { filter_rows(src, int(p.row0 + b), int(p.row0 + e)); },
                 rows_per_worker(std::int64_t(p.dst_w) * p.htaps.ksize * p.channels));
}

QImage BandedResample::finish(const QImage& src)
{
    Plan& p = *plan_;
    const QImage& mid = p.need_h ? p.mid : src;
    const int row0 = p.need_h ? p.row0 : 0;
    QImage out;
    if (p.need_v) {
        out = new_big_image(p.dst_w, p.dst_h, p.format);
        if (out.isNull())
            throw std::bad_alloc();
        vertical_pass(mid, out, row0, p.vtaps, p.channels);
    } else {
        out = p.need_h ? p.mid : src.copy();
    }
    if (p.mirror && !p.need_h)
        mirror_rows(out, p.channels);
    return out;
}

bool BandedResample::streams() const
{
    return plan_->need_h && plan_->need_v;
}

int BandedResample::source_rows_needed(int out_row_end) const
{
    Plan& p = *plan_;
    if (p.needed_below.empty()) {
        p.needed_below.assign(std::size_t(p.dst_h) + 1, p.row0);
        for (int i = 0; i < p.dst_h; ++i)
            p.needed_below[std::size_t(i) + 1] = std::max(
                p.needed_below[std::size_t(i)], p.vtaps.first[std::size_t(i)] + p.vtaps.count[std::size_t(i)]);
    }
    return p.needed_below[std::size_t(std::clamp(out_row_end, 0, p.dst_h))];
}

QImage& BandedResample::output()
{
    Plan& p = *plan_;
    if (p.out.isNull()) {
        if (!streams())
            throw std::logic_error("BandedResample: only a resample of both axes streams");
        (void)source_rows_needed(0);   // made here, before threads ask for it
        p.out = new_big_image(p.dst_w, p.dst_h, p.format);
        if (p.out.isNull())
            throw std::bad_alloc();
        p.out_bits = p.out.bits();
        p.out_stride = p.out.bytesPerLine();
    }
    return p.out;
}

void BandedResample::finish_rows(int out_begin, int out_end)
{
    const Plan& p = *plan_;
    vertical_rows(p.mid_bits, p.mid_stride, p.row0, p.vtaps, p.dst_w * p.channels, p.out_bits,
                  p.out_stride, out_begin, out_end);
}

QImage resample(const QImage& src_in, const CropBox& box, int dst_w, int dst_h, bool mirror)
{
    QImage src = src_in;
    if (channels_of(src.format()) == 0)
        src = src.convertToFormat(src.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const int channels = channels_of(src.format());
    const bool need_h = dst_w != src.width() || box.left != 0.0 || box.width != src.width();
    const bool need_v = dst_h != src.height() || box.top != 0.0 || box.height != src.height();
    if (need_h && need_v && dst_w > 0 && dst_h > 0 && !src.isNull()) {
        const Taps htaps = horizontal_taps(channels, src.width(), box.left, box.left + box.width,
                                           dst_w, 0, dst_w);
        const Taps vtaps = compute_taps(src.height(), box.top, box.top + box.height, dst_h);
        QImage out = new_big_image(dst_w, dst_h, src.format());
        if (out.isNull())
            throw std::bad_alloc();
        fused_passes(src, htaps, vtaps, out.bits(), out.bytesPerLine(), dst_w, dst_h, channels, mirror);
        return out;
    }
    BandedResample resampler(src.format(), src.size(), box, dst_w, dst_h, mirror);
    resampler.filter_all_rows(src);
    return resampler.finish(src);
}

// Source columns [x0, x0 + dst.width()) of rows [y0, ...) copied into dst, mirrored when asked:
// the horizontal pass of an axis that keeps its size and box.
static void copy_columns(const QImage& src, QImage& dst, int x0, int y0, int channels, bool reverse)
{
    const int w = dst.width();
    for (int r = 0; r < dst.height(); ++r) {
        const uint8_t* in = src.constScanLine(y0 + r) + std::size_t(x0) * channels;
        uint8_t* out = dst.scanLine(r);
        if (!reverse) {
            std::copy(in, in + std::size_t(w) * channels, out);
            continue;
        }
        for (int x = 0; x < w; ++x)
            std::copy(in + std::size_t(x) * channels, in + std::size_t(x + 1) * channels,
                      out + std::size_t(w - 1 - x) * channels);
    }
}

QImage resample_window(const QImage& src_in, const CropBox& box, int full_w, int full_h,
                       const QRect& out_window, bool mirror)
{
    if (full_w <= 0 || full_h <= 0)
        throw std::invalid_argument("resample_window: target size must be positive");
    if (out_window.isEmpty() || !QRect(0, 0, full_w, full_h).contains(out_window))
        throw std::invalid_argument("resample_window: window outside the target");
    QImage src = src_in;
    int channels = channels_of(src.format());
    if (channels == 0) {
        src = src.convertToFormat(src.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        channels = 4;
    }
    const QImage::Format format = src.format();

    // A mirrored target's columns [x0, x1) are the unmirrored target's [full_w - x1, full_w - x0),
    // stored in reverse.
    const int col0 = mirror ? full_w - 1 - out_window.right() : out_window.left();
    const int col1 = col0 + out_window.width();
    const int line0 = out_window.top(), line1 = line0 + out_window.height();

    // The same identity shortcuts as the whole resample: an axis that keeps its size and box is
    // copied, not filtered.
    const bool need_h = full_w != src.width() || box.left != 0.0 || box.width != src.width();
    const bool need_v = full_h != src.height() || box.top != 0.0 || box.height != src.height();

    Taps vtaps;
    int row0 = line0, row1 = line1;   // source rows the vertical pass reads
    if (need_v) {
        vtaps = compute_taps(src.height(), box.top, box.top + box.height, full_h, line0, line1);
        row0 = vtaps.first.front();
        row1 = vtaps.first.back() + vtaps.count.back();
        for (std::size_t i = 0; i < vtaps.first.size(); ++i) {
            row0 = std::min(row0, vtaps.first[i]);
            row1 = std::max(row1, vtaps.first[i] + vtaps.count[i]);
        }
        row1 = std::max(row1, row0 + 1);
    }

    if (need_h && need_v) {
        const Taps htaps = horizontal_taps(channels, src.width(), box.left, box.left + box.width,
                                           full_w, col0, col1);
        QImage out = new_big_image(out_window.width(), out_window.height(), format);
        if (out.isNull())
            throw std::bad_alloc();
        fused_passes(src, htaps, vtaps, out.bits(), out.bytesPerLine(), out.width(), out.height(),
                     channels, mirror);
        return out;
    }
    QImage mid = new_big_image(out_window.width(), row1 - row0, format);
    if (mid.isNull())
        throw std::bad_alloc();
    if (need_h) {
        const Taps htaps = horizontal_taps(channels, src.width(), box.left, box.left + box.width,
                                           full_w, col0, col1);
        uint8_t* const mid_bits = mid.bits();
        const qsizetype mid_stride = mid.bytesPerLine();
        parallel_for(mid.height(), [&](std::int64_t b, std::int64_t e) {
            for (std::int64_t r = b; r < e; ++r)
                filter_row(channels, src.constScanLine(int(row0 + r)), src.width(),
                           mid_bits + r * mid_stride, mid.width(), htaps, mirror);
        }, rows_per_worker(std::int64_t(mid.width()) * htaps.ksize * channels));
    } else {
        copy_columns(src, mid, col0, row0, channels, mirror);
    }
    if (!need_v)
        return mid;

    QImage out = new_big_image(out_window.width(), out_window.height(), format);
    if (out.isNull())
        throw std::bad_alloc();
    vertical_pass(mid, out, row0, vtaps, channels);
    return out;
}

}  // namespace vantorel

namespace vantorel {

void resample_into(const QImage& src, const CropBox& box, int dst_w, int dst_h, bool mirror,
                   const RasterView& target, QPoint at)
{
    if (dst_w <= 0 || dst_h <= 0)
        throw std::invalid_argument("resample_into: target size must be positive");
    if (src.format() != QImage::Format_RGB888 || target.format != QImage::Format_RGB888)
        throw std::invalid_argument("resample_into: the image and the target must be RGB888");
    const QRect visible = QRect(at, QSize(dst_w, dst_h)).intersected(target.rect());
    if (visible.isEmpty())
        return;
    const QRect window = visible.translated(-at);
    const bool need_h = dst_w != src.width() || box.left != 0.0 || box.width != src.width();
    const bool need_v = dst_h != src.height() || box.top != 0.0 || box.height != src.height();
    if (!need_h || !need_v || src.isNull()) {
        paste(target, resample_window(src, box, dst_w, dst_h, window, mirror), visible.topLeft(), visible);
        return;
    }
    // The window's columns as resample_window takes them: mirrored, from the other side.
    const int col0 = mirror ? dst_w - 1 - window.right() : window.left();
    const int channels = channels_of(src.format());
    const Taps htaps = horizontal_taps(channels, src.width(), box.left, box.left + box.width, dst_w,
                                       col0, col0 + window.width());
    const Taps vtaps = compute_taps(src.height(), box.top, box.top + box.height, dst_h, window.top(),
                                    window.top() + window.height());
    fused_passes(src, htaps, vtaps, target.row(visible.top()) + std::size_t(visible.left()) * channels,
                 target.bytes_per_line, visible.width(), visible.height(), channels, mirror);
}

}  // namespace vantorel
