// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/image/png_encode.h"

#include "core/image/deflate_walker.h"
#include "core/image/png_read.h"

#include "core/base/cpu_features.h"
#include "core/base/errors.h"
#include "core/image/image_io.h"
#include "core/image/colour.h"
#include "core/base/worker_pool.h"

#include <zlib.h>
#ifdef VANTOREL_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <algorithm>
#include <new>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>


namespace vantorel {

namespace {

using u8 = unsigned char;

std::uint32_t adler32_of(std::uint32_t adler, const void* data, std::size_t size)
{
#ifdef VANTOREL_HAVE_LIBDEFLATE
    return libdeflate_adler32(adler, data, size);
#else
    return std::uint32_t(adler32_z(adler, static_cast<const Bytef*>(data), size));
#endif
}

void put_u32(u8* p, std::uint32_t v)
{
    p[0] = u8(v >> 24);
    p[1] = u8(v >> 16);
    p[2] = u8(v >> 8);
    p[3] = u8(v);
}


// Rows are filtered in buffers with ROW_PAD bytes before and after them: zeros in front stand for
// the pixel left of the first (so the vector loops need no special first pixel), and the vector
// loops may read and write past the last byte.
constexpr std::size_t ROW_PAD = 32;

// A row buffer of n bytes with its padding; the front padding is zero.
struct RowBuffer
{
    std::vector<u8> bytes;
    explicit RowBuffer(std::size_t n) : bytes(n + 2 * ROW_PAD, 0) {}
    u8* row() { return bytes.data() + ROW_PAD; }
};

#ifdef VANTOREL_X86_SIMD
// RGB32 / ARGB32 pixels (B, G, R, A in memory) to packed R, G, B: four pixels per step, each
// step's 16-byte store reaching 4 bytes into the next step's (or the row buffer's padding).
VANTOREL_AVX2_FUNCTION void rgb32_to_rgb_avx2(const u8* in, int w, u8* out)
{
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    int x = 0;
    for (; x + 4 <= w; x += 4) {
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x), _mm_shuffle_epi8(px, order));
    }
    for (; x < w; ++x) {
        out[3 * x] = in[4 * x + 2];
        out[3 * x + 1] = in[4 * x + 1];
        out[3 * x + 2] = in[4 * x];
    }
}
#endif

// One source row as packed R, G, B bytes. RGB32 and ARGB32 are read straight from the image (the
// stored colour, alpha ignored, exactly what to_rgb888 gives); everything else was converted to
// RGB888 before encoding started. `out` is a padded row buffer. With an output profile the row
// is converted here, so the conversion runs in bands beside the compression.
void read_plain_rgb_row(const QImage& image, int y, u8* out);

void read_rgb_row(const QImage& image, int y, u8* out, const ColourTransform* colour)
{
    read_plain_rgb_row(image, y, out);
    if (colour)
        colour->apply(out, out, image.width());
}

void read_plain_rgb_row(const QImage& image, int y, u8* out)
{
    const int w = image.width();
    if (image.format() == QImage::Format_RGB888) {
        std::memcpy(out, image.constScanLine(y), std::size_t(w) * 3);
        return;
    }
#ifdef VANTOREL_X86_SIMD
    if (use_avx2()) {
        rgb32_to_rgb_avx2(image.constScanLine(y), w, out);
        return;
    }
#endif
    const auto* px = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) {
        const QRgb p = px[x];
        out[3 * x] = u8(p >> 16);
        out[3 * x + 1] = u8(p >> 8);
        out[3 * x + 2] = u8(p);
    }
}

// The five PNG filters for 3 bytes per pixel: residual = byte - prediction, modulo 256. `prev`
// is the row above (zeros above the first row). Each writes n residual bytes into out.
void filter_sub(const u8* cur, std::size_t n, u8* out)
{
    for (std::size_t i = 0; i < std::min<std::size_t>(3, n); ++i)
        out[i] = cur[i];
    for (std::size_t i = 3; i < n; ++i)
        out[i] = u8(cur[i] - cur[i - 3]);
}

void filter_up(const u8* cur, const u8* prev, std::size_t n, u8* out)
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = u8(cur[i] - prev[i]);
}

void filter_average(const u8* cur, const u8* prev, std::size_t n, u8* out)
{
    for (std::size_t i = 0; i < std::min<std::size_t>(3, n); ++i)
        out[i] = u8(cur[i] - (prev[i] >> 1));
    for (std::size_t i = 3; i < n; ++i)
        out[i] = u8(cur[i] - ((int(cur[i - 3]) + int(prev[i])) >> 1));
}

void filter_paeth(const u8* cur, const u8* prev, std::size_t n, u8* out)
{
    // Left and upper-left are zero in the first pixel, where Paeth predicts the byte above.
    for (std::size_t i = 0; i < std::min<std::size_t>(3, n); ++i)
        out[i] = u8(cur[i] - prev[i]);
    for (std::size_t i = 3; i < n; ++i) {
        const int a = cur[i - 3], b = prev[i], c = prev[i - 3];
        const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        const int pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        out[i] = u8(cur[i] - pred);
    }
}

// libpng's heuristic: the residuals read as signed bytes, summed by magnitude.
std::uint32_t residual_cost(const u8* r, std::size_t n)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += std::uint32_t(std::abs(int(static_cast<signed char>(r[i]))));
    return sum;
}

// The filter of the smallest cost, the lowest filter number among equals (None 0, Sub 1, Up 2,
// Average 3, Paeth 4).
int cheapest(const std::uint32_t (&cost)[5])
{
    int best = 0;
    for (int f = 1; f < 5; ++f)
        if (cost[f] < cost[best])
            best = f;
    return best;
}

void filter_row_plain(const u8* cur, const u8* prev, std::size_t n, PngFilterMode mode, u8* out,
                      u8* scratch)
{
    switch (mode) {
    case PngFilterMode::None:
        out[0] = 0;
        std::memcpy(out + 1, cur, n);
        return;
    case PngFilterMode::Up:
        out[0] = 2;
        filter_up(cur, prev, n, out + 1);
        return;
    case PngFilterMode::Paeth:
        out[0] = 4;
        filter_paeth(cur, prev, n, out + 1);
        return;
    case PngFilterMode::Adaptive:
        break;
    }
    // scratch holds four candidate rows; the winner is copied once.
    u8* cand[5] = {const_cast<u8*>(cur), scratch, scratch + n, scratch + 2 * n, scratch + 3 * n};
    filter_sub(cur, n, cand[1]);
    filter_up(cur, prev, n, cand[2]);
    filter_average(cur, prev, n, cand[3]);
    filter_paeth(cur, prev, n, cand[4]);
    std::uint32_t cost[5];
    for (int f = 0; f < 5; ++f)
        cost[f] = residual_cost(cand[f], n);
    const int best = cheapest(cost);
    out[0] = u8(best);
    std::memcpy(out + 1, cand[best], n);
}

#ifdef VANTOREL_X86_SIMD
// The same filters 32 bytes at a time. cur and prev are padded row buffers, so the bytes left of
// the first pixel read as the zeros the filters assume there. Integer arithmetic on the same
// bytes: residuals, costs and so the chosen filter are exactly those of the plain loops.

struct Neighbours
{
    __m256i x, a, b, c;   // the byte, left, above, upper left
};

VANTOREL_AVX2_FUNCTION inline Neighbours load_neighbours(const u8* cur, const u8* prev, std::size_t i)
{
    return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cur + i)),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cur + i - 3)),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(prev + i)),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(prev + i - 3))};
}

VANTOREL_AVX2_FUNCTION inline __m256i average_residual(const Neighbours& n)
{
    // avg_epu8 rounds up; the filter rounds down, which differs where a + b is odd.
    const __m256i up_rounded = _mm256_avg_epu8(n.a, n.b);
    const __m256i odd = _mm256_and_si256(_mm256_xor_si256(n.a, n.b), _mm256_set1_epi8(1));
    return _mm256_sub_epi8(n.x, _mm256_sub_epi8(up_rounded, odd));
}

// Paeth's choice on 16 of the bytes, widened to 16 bits.
VANTOREL_AVX2_FUNCTION inline __m256i paeth_predict16(__m256i a, __m256i b, __m256i c)
{
    const __m256i pa = _mm256_abs_epi16(_mm256_sub_epi16(b, c));
    const __m256i pb = _mm256_abs_epi16(_mm256_sub_epi16(a, c));
    const __m256i pc = _mm256_abs_epi16(_mm256_sub_epi16(_mm256_add_epi16(a, b), _mm256_add_epi16(c, c)));
    // a where pa <= pb and pa <= pc; else b where pb <= pc; else c.
    const __m256i take_a = _mm256_andnot_si256(
        _mm256_or_si256(_mm256_cmpgt_epi16(pa, pb), _mm256_cmpgt_epi16(pa, pc)), _mm256_set1_epi16(-1));
    const __m256i take_b = _mm256_andnot_si256(_mm256_cmpgt_epi16(pb, pc), _mm256_set1_epi16(-1));
    const __m256i b_or_c = _mm256_blendv_epi8(c, b, take_b);
    return _mm256_blendv_epi8(b_or_c, a, take_a);
}

VANTOREL_AVX2_FUNCTION inline __m256i paeth_residual(const Neighbours& n)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo = paeth_predict16(_mm256_unpacklo_epi8(n.a, zero), _mm256_unpacklo_epi8(n.b, zero),
                                       _mm256_unpacklo_epi8(n.c, zero));
    const __m256i hi = paeth_predict16(_mm256_unpackhi_epi8(n.a, zero), _mm256_unpackhi_epi8(n.b, zero),
                                       _mm256_unpackhi_epi8(n.c, zero));
    // The unpacks and the pack work within 128-bit lanes alike, so the bytes come back in place.
    return _mm256_sub_epi8(n.x, _mm256_packus_epi16(lo, hi));
}

// Sum of |residual| over 32 signed bytes into four 64-bit lanes. |-128| is 128: abs_epi8 leaves
// 0x80, which the unsigned sum reads as 128.
VANTOREL_AVX2_FUNCTION inline __m256i add_cost(__m256i sum, __m256i residual)
{
    return _mm256_add_epi64(sum, _mm256_sad_epu8(_mm256_abs_epi8(residual), _mm256_setzero_si256()));
}

VANTOREL_AVX2_FUNCTION inline std::uint32_t lanes_total(__m256i v)
{
    std::uint64_t lanes[4];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), v);
    // Truncated to 32 bits, as the plain sum is.
    return std::uint32_t(lanes[0] + lanes[1] + lanes[2] + lanes[3]);
}

// Writes the residuals of filter f for bytes [0, n) into out (which may take 32 bytes beyond).
VANTOREL_AVX2_FUNCTION void write_filtered_avx2(int f, const u8* cur, const u8* prev, std::size_t n, u8* out)
{
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const Neighbours nb = load_neighbours(cur, prev, i);
        __m256i r;
        switch (f) {
        case 0: r = nb.x; break;
        case 1: r = _mm256_sub_epi8(nb.x, nb.a); break;
        case 2: r = _mm256_sub_epi8(nb.x, nb.b); break;
        case 3: r = average_residual(nb); break;
        default: r = paeth_residual(nb); break;
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), r);
    }
    const u8* const left = cur - 3;         // the padding in front reads as zeros
    const u8* const upper_left = prev - 3;
    for (; i < n; ++i) {
        const int x = cur[i], a = left[i], b = prev[i], c = upper_left[i];
        int pred = 0;
        switch (f) {
        case 0: pred = 0; break;
        case 1: pred = a; break;
        case 2: pred = b; break;
        case 3: pred = (a + b) >> 1; break;
        default: {
            const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
            pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        }
        }
        out[i] = u8(x - pred);
    }
}

VANTOREL_AVX2_FUNCTION int adaptive_choice_avx2(const u8* cur, const u8* prev, std::size_t n)
{
    __m256i sum[5];
    for (__m256i& v : sum)
        v = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const Neighbours nb = load_neighbours(cur, prev, i);
        sum[0] = add_cost(sum[0], nb.x);
        sum[1] = add_cost(sum[1], _mm256_sub_epi8(nb.x, nb.a));
        sum[2] = add_cost(sum[2], _mm256_sub_epi8(nb.x, nb.b));
        sum[3] = add_cost(sum[3], average_residual(nb));
        sum[4] = add_cost(sum[4], paeth_residual(nb));
    }
    std::uint32_t cost[5];
    for (int f = 0; f < 5; ++f)
        cost[f] = lanes_total(sum[f]);
    if (i < n) {
        // The last bytes of the row through the same formulas, one filter at a time.
        u8 tail[32];
        for (int f = 0; f < 5; ++f) {
            write_filtered_avx2(f, cur + i, prev + i, n - i, tail);
            cost[f] += residual_cost(tail, n - i);
        }
    }
    return cheapest(cost);
}
#endif

// Writes the filter byte and the residuals of one row (1 + n bytes) into out. cur and prev are
// padded row buffers; scratch holds 4 * n bytes.
void filter_row(const u8* cur, const u8* prev, std::size_t n, PngFilterMode mode, u8* out, u8* scratch)
{
#ifdef VANTOREL_X86_SIMD
    if (use_avx2()) {
        int f = 0;
        switch (mode) {
        case PngFilterMode::None: f = 0; break;
        case PngFilterMode::Up: f = 2; break;
        case PngFilterMode::Paeth: f = 4; break;
        case PngFilterMode::Adaptive: f = adaptive_choice_avx2(cur, prev, n); break;
        }
        out[0] = u8(f);
        if (n >= 32) {
            // All but the last 32 bytes by vectors (their stores stay inside the row), then the
            // last 32 again, overlapping: the same bytes come out either way.
            write_filtered_avx2(f, cur, prev, n - 32, out + 1);
            write_filtered_avx2(f, cur + (n - 32), prev + (n - 32), 32, out + 1 + (n - 32));
        } else {
            write_filtered_avx2(f, cur, prev, n, out + 1);
        }
        return;
    }
#endif
    filter_row_plain(cur, prev, n, mode, out, scratch);
}

// A deflate run over rows [y0, y1): raw deflate (no zlib wrapper), ended by a sync flush, or by
// the final block when `last`. Also returns the Adler-32 of the filtered bytes it compressed.
struct Band
{
    int y0 = 0, y1 = 0;
    std::unique_ptr<u8[]> data;   // allocated at the deflate bound, untouched beyond `size`
    std::size_t size = 0;
    std::uint32_t adler = 1;
    std::size_t raw_size = 0;
};

void compress_band_zlib(const QImage& image, Band& band, bool last, const PngEncodeOptions& options, const ColourTransform* colour)
{
    const std::size_t n = std::size_t(image.width()) * 3;
    const std::size_t line = n + 1;
    constexpr int ROWS_PER_STEP = 16;   // filtered rows handed to deflate at a time

    z_stream zs{};
    if (deflateInit2(&zs, options.zlib_level, Z_DEFLATED, -15, 8, options.zlib_strategy) != Z_OK)
        throw ImageError(ErrorKind::OutOfMemory, QString(), "PNG encoding: cannot start the compressor");
    std::unique_ptr<z_stream, void (*)(z_stream*)> guard(&zs, [](z_stream* s) { deflateEnd(s); });

    band.raw_size = line * std::size_t(band.y1 - band.y0);
    const std::size_t bound = deflateBound(&zs, uLong(band.raw_size)) + 16;
    band.data.reset(new u8[bound]);
    zs.next_out = band.data.get();
    zs.avail_out = uInt(bound);

    RowBuffer prev_row(n), cur_row(n);
    std::vector<u8> work(line * ROWS_PER_STEP + 4 * n);
    u8* prev = prev_row.row();
    u8* cur = cur_row.row();
    u8* filtered = work.data();
    u8* scratch = filtered + line * ROWS_PER_STEP;
    if (band.y0 > 0)
        read_rgb_row(image, band.y0 - 1, prev, colour);
    else
        std::memset(prev, 0, n);

    std::uint32_t adler = 1;
    for (int y = band.y0; y < band.y1;) {
        const int step_end = std::min(band.y1, y + ROWS_PER_STEP);
        u8* out = filtered;
        for (; y < step_end; ++y) {
            read_rgb_row(image, y, cur, colour);
            filter_row(cur, prev, n, options.filter, out, scratch);
            std::swap(prev, cur);
            out += line;
        }
        const std::size_t chunk = std::size_t(out - filtered);
        adler = adler32_of(adler, filtered, chunk);
        zs.next_in = filtered;
        zs.avail_in = uInt(chunk);
        const int flush = y < band.y1 ? Z_NO_FLUSH : (last ? Z_FINISH : Z_SYNC_FLUSH);
        const int rc = deflate(&zs, flush);
        // The output buffer holds the deflate bound, so one call consumes all input.
        if (zs.avail_in != 0 || (flush == Z_FINISH ? rc != Z_STREAM_END : rc != Z_OK))
            throw ImageError("PNG encoding: the compressor failed");
    }
    band.size = bound - zs.avail_out;
    band.adler = adler;
}

#ifdef VANTOREL_HAVE_LIBDEFLATE
// Filters rows [y0, y1) into one buffer and compresses it with libdeflate; a band that is not
// the last is then made non-final and byte-aligned (deflate_walker.h). False when the stream
// cannot be walked (never for libdeflate's own output), so that the caller falls back to zlib.
bool compress_band_libdeflate(const QImage& image, Band& band, bool last, const PngEncodeOptions& options, const ColourTransform* colour)
{
    const std::size_t n = std::size_t(image.width()) * 3;
    const std::size_t line = n + 1;
    band.raw_size = line * std::size_t(band.y1 - band.y0);
    std::unique_ptr<u8[]> filtered(new u8[band.raw_size]);
    RowBuffer prev_row(n), cur_row(n);
    std::vector<u8> scratch_bytes(4 * n);
    u8* prev = prev_row.row();
    u8* cur = cur_row.row();
    u8* scratch = scratch_bytes.data();
    if (band.y0 > 0)
        read_rgb_row(image, band.y0 - 1, prev, colour);
    else
        std::memset(prev, 0, n);
    u8* out = filtered.get();
    for (int y = band.y0; y < band.y1; ++y, out += line) {
        read_rgb_row(image, y, cur, colour);
        filter_row(cur, prev, n, options.filter, out, scratch);
        std::swap(prev, cur);
    }
    band.adler = adler32_of(1, filtered.get(), band.raw_size);

    std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
        libdeflate_alloc_compressor(std::clamp(options.zlib_level, 1, 12)), libdeflate_free_compressor);
    if (!compressor)
        throw ImageError(ErrorKind::OutOfMemory, QString(), "PNG encoding: cannot start the compressor");
    const std::size_t bound = libdeflate_deflate_compress_bound(compressor.get(), band.raw_size) + 16;
    band.data.reset(new u8[bound]);
    band.size = libdeflate_deflate_compress(compressor.get(), filtered.get(), band.raw_size, band.data.get(), bound - 16);
    if (band.size == 0)
        return false;
    std::memset(band.data.get() + band.size, 0, 16);   // the walker reads this far
    if (last)
        return true;
    return end_deflate_stream_unfinished(band.data.get(), band.size);
}
#endif

void compress_band(const QImage& image, Band& band, bool last, const PngEncodeOptions& options, const ColourTransform* colour)
{
#ifdef VANTOREL_HAVE_LIBDEFLATE
    if (options.compressor == PngCompressor::Libdeflate && compress_band_libdeflate(image, band, last, options, colour))
        return;
#endif
    PngEncodeOptions zlib_options = options;
    zlib_options.zlib_level = std::clamp(options.zlib_level, 1, 9);
    compress_band_zlib(image, band, last, zlib_options, colour);
}

void append_chunk_header(QByteArray& out, std::uint32_t length, const char* type)
{
    u8 len[4];
    put_u32(len, length);
    out.append(reinterpret_cast<const char*>(len), 4);
    out.append(type, 4);
}

void append_crc(QByteArray& out, qsizetype chunk_type_pos)
{
    const std::uint32_t crc = png_crc32(0, out.constData() + chunk_type_pos, std::size_t(out.size() - chunk_type_pos));
    u8 c[4];
    put_u32(c, crc);
    out.append(reinterpret_cast<const char*>(c), 4);
}

void append_chunk(QByteArray& out, const char* type, const u8* data, std::uint32_t length)
{
    append_chunk_header(out, length, type);
    const qsizetype type_pos = out.size() - 4;
    out.append(reinterpret_cast<const char*>(data), length);
    append_crc(out, type_pos);
}

}  // namespace

struct PngBandEncoder::Plan
{
    int w = 0, h = 0;
    PngEncodeOptions options;
    std::shared_ptr<const ColourTransform> colour;   // none without an output profile
    std::vector<Band> bands;
};

PngBandEncoder::PngBandEncoder(QSize size, const PngEncodeOptions& options) : plan_(new Plan)
{
    Plan& p = *plan_;
    p.w = size.width();
    p.h = size.height();
    p.options = options;
    if (p.w <= 0 || p.h <= 0) {
        delete plan_;
        throw ImageError(ErrorKind::Failed, QString(), "PNG encoding: the image is empty");
    }
    if (options.profile) {
        try {
            p.colour = options.profile->transform(options.source_icc);
        } catch (...) {
            delete plan_;
            throw;
        }
    }
    const std::size_t line = std::size_t(p.w) * 3 + 1;
    const int threads = options.threads > 0 ? options.threads : worker_count(p.h, 64);
    // Several bands per thread even out rows that compress at different speeds; bands of fewer
    // than 64 rows would only add compressor restarts.
    // A band's compressed data must fit one IDAT chunk (under 2 GB): at most 256 MB of rows.
    const int most_rows = int(std::max<std::size_t>(1, (std::size_t(256) << 20) / line));
    const int band_rows = std::min(most_rows, std::max(64, (p.h + threads * 4 - 1) / (threads * 4)));
    const int band_count = (p.h + band_rows - 1) / band_rows;
    p.bands.resize(static_cast<std::size_t>(band_count));
    for (int i = 0; i < band_count; ++i) {
        p.bands[std::size_t(i)].y0 = i * band_rows;
        p.bands[std::size_t(i)].y1 = std::min(p.h, (i + 1) * band_rows);
    }
}

PngBandEncoder::~PngBandEncoder()
{
    delete plan_;
}

int PngBandEncoder::band_count() const
{
    return int(plan_->bands.size());
}

int PngBandEncoder::rows_needed(int band) const
{
    return plan_->bands[std::size_t(band)].y1;
}

void PngBandEncoder::compress(const QImage& image, int band)
{
    Plan& p = *plan_;
    compress_band(image, p.bands[std::size_t(band)], band == int(p.bands.size()) - 1, p.options, p.colour.get());
}

QByteArray PngBandEncoder::finish()
{
    Plan& p = *plan_;
    std::vector<Band>& bands = p.bands;
    const PngEncodeOptions& options = p.options;
    const int w = p.w, h = p.h;
    std::uint32_t adler = bands[0].adler;
    for (std::size_t i = 1; i < bands.size(); ++i)
        adler = std::uint32_t(adler32_combine(adler, bands[i].adler, z_off_t(bands[i].raw_size)));
    std::size_t total = 8 + 25 + 21 + 12 + 2 + 4;
    for (const Band& b : bands)
        total += 12 + b.size;
    QByteArray png;
    png.reserve(qsizetype(total));
    png.append("\x89PNG\r\n\x1a\n", 8);

    u8 ihdr[13];
    put_u32(ihdr, std::uint32_t(w));
    put_u32(ihdr + 4, std::uint32_t(h));
    ihdr[8] = 8;    // bits per channel
    ihdr[9] = 2;    // RGB
    ihdr[10] = 0;   // deflate
    ihdr[11] = 0;   // adaptive filtering
    ihdr[12] = 0;   // not interlaced
    append_chunk(png, "IHDR", ihdr, 13);

    if (options.dpi > 0) {
        // Pixels per metre, rounded: 300 DPI is 11811, which reads back as 299.9994 DPI, the
        // value every PNG writer stores for 300.
        const auto ppm = std::uint32_t(std::lround(options.dpi / 0.0254));
        u8 phys[9];
        put_u32(phys, ppm);
        put_u32(phys + 4, ppm);
        phys[8] = 1;   // the unit is the metre
        append_chunk(png, "pHYs", phys, 9);
    }

    // The zlib header: deflate with a 32 KB window, the level class in FLEVEL, FCHECK making the
    // pair a multiple of 31.
    const int flevel = options.zlib_level <= 1 ? 0 : options.zlib_level <= 5 ? 1 : options.zlib_level == 6 ? 2 : 3;
    const unsigned cmf = 0x78;
    unsigned flg = unsigned(flevel) << 6;
    flg += 31 - ((cmf * 256 + flg) % 31);
    const u8 zhead[2] = {u8(cmf), u8(flg)};
    u8 ztail[4];
    put_u32(ztail, adler);

    std::vector<qsizetype> chunk_starts;
    for (std::size_t i = 0; i < bands.size(); ++i) {
        const Band& b = bands[i];
        const bool first = i == 0, last = i + 1 == bands.size();
        const std::uint32_t length = std::uint32_t(b.size + (first ? 2 : 0) + (last ? 4 : 0));
        append_chunk_header(png, length, "IDAT");
        chunk_starts.push_back(png.size() - 4);
        if (first)
            png.append(reinterpret_cast<const char*>(zhead), 2);
        png.append(reinterpret_cast<const char*>(b.data.get()), qsizetype(b.size));
        if (last)
            png.append(reinterpret_cast<const char*>(ztail), 4);
        png.append(4, '\0');   // the CRC, filled in below
        bands[i].data.reset();
    }
    char* base = png.data();
    const qsizetype end = png.size();
    parallel_for(std::int64_t(chunk_starts.size()), [&](std::int64_t b, std::int64_t e) {
        for (std::int64_t i = b; i < e; ++i) {
            const qsizetype start = chunk_starts[std::size_t(i)];
            const qsizetype stop = std::size_t(i) + 1 < chunk_starts.size() ? chunk_starts[std::size_t(i) + 1] - 4 : end;
            const qsizetype crc_pos = stop - 4;
            put_u32(reinterpret_cast<u8*>(base + crc_pos), png_crc32(0, base + start, std::size_t(crc_pos - start)));
        }
    }, 4);
    append_chunk(png, "IEND", nullptr, 0);
    return png;
}

QByteArray encode_rgb_png(const QImage& image, const PngEncodeOptions& options)
{
    // An empty page is the caller's fault, never a design file's.
    if (image.isNull())
        throw ImageError(ErrorKind::Failed, QString(), "PNG encoding: the image is empty");
    const QImage::Format f = image.format();
    const QImage source = (f == QImage::Format_RGB888 || f == QImage::Format_RGB32 || f == QImage::Format_ARGB32)
        ? image
        : to_rgb888(image);
    if (source.isNull())   // the conversion's answer to a shortage of memory
        throw std::bad_alloc();
    PngBandEncoder encoder(source.size(), options);
    const int threads = options.threads > 0 ? options.threads : worker_count(source.height(), 64);
    run_tasks(std::size_t(encoder.band_count()), [&](std::size_t i) { encoder.compress(source, int(i)); },
              threads);
    return encoder.finish();
}

}  // namespace vantorel
