#include "core/image/png_encode.h"

#include "core/base/errors.h"
#include "core/image/image_io.h"
#include "core/base/worker_pool.h"

#include <zlib.h>
#ifdef VANTOREL_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vantorel {

namespace {

using u8 = unsigned char;

std::uint32_t crc32_of(std::uint32_t crc, const void* data, std::size_t size)
{
#ifdef VANTOREL_HAVE_LIBDEFLATE
    return libdeflate_crc32(crc, data, size);
#else
    return std::uint32_t(crc32_z(crc, static_cast<const Bytef*>(data), size));
#endif
}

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

std::uint32_t get_u32(const char* p)
{
    const auto* q = reinterpret_cast<const u8*>(p);
    return (std::uint32_t(q[0]) << 24) | (std::uint32_t(q[1]) << 16) | (std::uint32_t(q[2]) << 8) | q[3];
}

// One source row as packed R, G, B bytes. RGB32 and ARGB32 are read straight from the image (the
// stored colour, alpha ignored, exactly what to_rgb888 gives); everything else was converted to
// RGB888 before encoding started.
void read_rgb_row(const QImage& image, int y, u8* out)
{
    const int w = image.width();
    if (image.format() == QImage::Format_RGB888) {
        std::memcpy(out, image.constScanLine(y), std::size_t(w) * 3);
        return;
    }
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

// Writes the filter byte and the residuals of one row (1 + n bytes) into out.
void filter_row(const u8* cur, const u8* prev, std::size_t n, PngFilterMode mode, u8* out, u8* scratch)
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
    int best = 0;
    std::uint32_t best_cost = residual_cost(cand[0], n);
    for (int f = 1; f < 5; ++f) {
        const std::uint32_t cost = residual_cost(cand[f], n);
        if (cost < best_cost) {
            best_cost = cost;
            best = f;
        }
    }
    out[0] = u8(best);
    std::memcpy(out + 1, cand[best], n);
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

void compress_band_zlib(const QImage& image, Band& band, bool last, const PngEncodeOptions& options)
{
    const std::size_t n = std::size_t(image.width()) * 3;
    const std::size_t line = n + 1;
    constexpr int ROWS_PER_STEP = 16;   // filtered rows handed to deflate at a time

    z_stream zs{};
    if (deflateInit2(&zs, options.zlib_level, Z_DEFLATED, -15, 8, options.zlib_strategy) != Z_OK)
        throw ImageError("PNG encoding: cannot start the compressor");
    std::unique_ptr<z_stream, void (*)(z_stream*)> guard(&zs, [](z_stream* s) { deflateEnd(s); });

    band.raw_size = line * std::size_t(band.y1 - band.y0);
    const std::size_t bound = deflateBound(&zs, uLong(band.raw_size)) + 16;
    band.data.reset(new u8[bound]);
    zs.next_out = band.data.get();
    zs.avail_out = uInt(bound);

    std::vector<u8> rows(2 * n + line * ROWS_PER_STEP + 4 * n);
    u8* prev = rows.data();
    u8* cur = prev + n;
    u8* filtered = cur + n;
    u8* scratch = filtered + line * ROWS_PER_STEP;
    if (band.y0 > 0)
        read_rgb_row(image, band.y0 - 1, prev);
    else
        std::memset(prev, 0, n);

    std::uint32_t adler = 1;
    for (int y = band.y0; y < band.y1;) {
        const int step_end = std::min(band.y1, y + ROWS_PER_STEP);
        u8* out = filtered;
        for (; y < step_end; ++y) {
            read_rgb_row(image, y, cur);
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
// ---------------------------------------------------------------------------------------------
// libdeflate compresses several times faster than zlib, and smaller, but only whole buffers
// into complete streams whose last block carries the final flag. To chain such a stream into the
// page's one zlib stream, the flag of its last block is cleared and an empty stored block
// (the bytes of a sync flush) pads it to a byte boundary. Finding that last block means walking
// the stream's blocks: DeflateWalker decodes the Huffman codes just far enough to step over
// every symbol, writing nothing.

class DeflateWalker
{
public:
    DeflateWalker(const u8* data, std::size_t size) : data_(data), size_(size) {}

    // The bit offsets where the final block begins and where the stream ends. False for
    // anything that is not a well-formed stream filling exactly `size` bytes.
    bool walk(std::size_t& last_block_bit, std::size_t& end_bit)
    {
        for (;;) {
            const std::size_t start = pos_;
            const bool final_block = take(1) != 0;
            const std::uint32_t type = take(2);
            bool ok = false;
            if (type == 0)
                ok = stored_block();
            else if (type == 1)
                ok = fixed_tables() && symbols();
            else if (type == 2)
                ok = dynamic_tables() && symbols();
            if (!ok || pos_ > size_ * 8)
                return false;
            if (final_block) {
                last_block_bit = start;
                end_bit = pos_;
                return (end_bit + 7) / 8 == size_;
            }
        }
    }

private:
    struct Table
    {
        std::vector<std::uint16_t> entries;   // symbol << 4 | code length; 0: no code
        int bits = 0;
    };

    // Up to 57 bits from pos_, zeros past the end.
    std::uint64_t peek() const
    {
        const std::size_t byte = pos_ >> 3;
        std::uint64_t v = 0;
        if (byte + 8 <= size_) {
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(&v, data_ + byte, 8);
            } else {
                for (int i = 7; i >= 0; --i)
                    v = (v << 8) | data_[byte + std::size_t(i)];
            }
        } else {
            for (std::size_t i = size_; i-- > byte;)
                v = (v << 8) | data_[i];
        }
        return v >> (pos_ & 7);
    }

    std::uint32_t take(int n)
    {
        const auto v = std::uint32_t(peek() & ((std::uint64_t(1) << n) - 1));
        pos_ += std::size_t(n);
        return v;
    }

    // Canonical Huffman codes from their lengths, as a table indexed by the next `bits` bits
    // (codes are stored most significant bit first inside the least-significant-first stream).
    static bool build(const std::uint8_t* lengths, int count, Table& t)
    {
        int per_length[16] = {};
        for (int i = 0; i < count; ++i)
            ++per_length[lengths[i]];
        per_length[0] = 0;
        int left = 1, max_length = 0;
        for (int len = 1; len <= 15; ++len) {
            left = (left << 1) - per_length[len];
            if (left < 0)
                return false;   // over-subscribed
            if (per_length[len])
                max_length = len;
        }
        int next[16] = {};
        for (int len = 1, code = 0; len <= 15; ++len) {
            code = (code + per_length[len - 1]) << 1;
            next[len] = code;
        }
        t.bits = std::max(1, max_length);
        t.entries.assign(std::size_t(1) << t.bits, 0);
        for (int sym = 0; sym < count; ++sym) {
            const int len = lengths[sym];
            if (!len)
                continue;
            int code = next[len]++, reversed = 0;
            for (int i = 0; i < len; ++i, code >>= 1)
                reversed = (reversed << 1) | (code & 1);
            for (std::size_t i = std::size_t(reversed); i < t.entries.size(); i += std::size_t(1) << len)
                t.entries[i] = std::uint16_t(sym << 4 | len);
        }
        return true;
    }

    // The next symbol, or -1 for bits that are no code.
    int decode(const Table& t)
    {
        const std::uint16_t e = t.entries[peek() & ((std::uint64_t(1) << t.bits) - 1)];
        if (!(e & 15))
            return -1;
        pos_ += e & 15;
        return e >> 4;
    }

    bool stored_block()
    {
        pos_ = (pos_ + 7) & ~std::size_t(7);
        if (pos_ / 8 + 4 > size_)
            return false;
        const std::uint32_t len = take(16), nlen = take(16);
        if ((len ^ 0xffffu) != nlen)
            return false;
        pos_ += std::size_t(len) * 8;
        return true;
    }

    bool fixed_tables()
    {
        std::uint8_t lengths[288 + 32];
        std::fill(lengths, lengths + 144, 8);
        std::fill(lengths + 144, lengths + 256, 9);
        std::fill(lengths + 256, lengths + 280, 7);
        std::fill(lengths + 280, lengths + 288, 8);
        std::fill(lengths + 288, lengths + 320, 5);
        return build(lengths, 288, litlen_) && build(lengths + 288, 32, dist_);
    }

    bool dynamic_tables()
    {
        const int hlit = int(take(5)) + 257, hdist = int(take(5)) + 1, hclen = int(take(4)) + 4;
        static const int ORDER[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        std::uint8_t clen[19] = {};
        for (int i = 0; i < hclen; ++i)
            clen[ORDER[i]] = std::uint8_t(take(3));
        Table cl;
        if (!build(clen, 19, cl))
            return false;
        std::uint8_t lengths[288 + 32] = {};
        for (int i = 0; i < hlit + hdist;) {
            const int sym = decode(cl);
            int repeat = 0, value = 0;
            if (sym < 0)
                return false;
            if (sym < 16) {
                lengths[i++] = std::uint8_t(sym);
                continue;
            }
            if (sym == 16) {
                if (i == 0)
                    return false;
                value = lengths[i - 1];
                repeat = 3 + int(take(2));
            } else if (sym == 17) {
                repeat = 3 + int(take(3));
            } else {
                repeat = 11 + int(take(7));
            }
            if (i + repeat > hlit + hdist)
                return false;
            std::fill(lengths + i, lengths + i + repeat, std::uint8_t(value));
            i += repeat;
        }
        if (lengths[256] == 0)
            return false;   // no end-of-block code
        return build(lengths, hlit, litlen_) && build(lengths + hlit, hdist, dist_);
    }

    bool symbols()
    {
        static const std::uint8_t LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static const std::uint8_t DISTANCE_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        const std::size_t end = size_ * 8;
        for (;;) {
            if (pos_ > end)
                return false;
            const int sym = decode(litlen_);
            if (sym < 0)
                return false;
            if (sym < 256)
                continue;
            if (sym == 256)
                return true;
            if (sym > 285)
                return false;
            pos_ += LENGTH_EXTRA[sym - 257];
            const int d = decode(dist_);
            if (d < 0 || d >= 30)
                return false;
            pos_ += DISTANCE_EXTRA[d];
        }
    }

    const u8* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    Table litlen_, dist_;
};

// Filters rows [y0, y1) into one buffer and compresses it with libdeflate; a band that is not
// the last is then made non-final and byte-aligned as described above. False when the stream
// cannot be walked (never for libdeflate's own output), so that the caller falls back to zlib.
bool compress_band_libdeflate(const QImage& image, Band& band, bool last, const PngEncodeOptions& options)
{
    const std::size_t n = std::size_t(image.width()) * 3;
    const std::size_t line = n + 1;
    band.raw_size = line * std::size_t(band.y1 - band.y0);
    std::unique_ptr<u8[]> filtered(new u8[band.raw_size]);
    std::vector<u8> rows(2 * n + 4 * n);
    u8* prev = rows.data();
    u8* cur = prev + n;
    u8* scratch = cur + n;
    if (band.y0 > 0)
        read_rgb_row(image, band.y0 - 1, prev);
    else
        std::memset(prev, 0, n);
    u8* out = filtered.get();
    for (int y = band.y0; y < band.y1; ++y, out += line) {
        read_rgb_row(image, y, cur);
        filter_row(cur, prev, n, options.filter, out, scratch);
        std::swap(prev, cur);
    }
    band.adler = adler32_of(1, filtered.get(), band.raw_size);

    std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
        libdeflate_alloc_compressor(std::clamp(options.zlib_level, 1, 12)), libdeflate_free_compressor);
    if (!compressor)
        throw ImageError("PNG encoding: cannot start the compressor");
    const std::size_t bound = libdeflate_deflate_compress_bound(compressor.get(), band.raw_size) + 8;
    band.data.reset(new u8[bound]);
    band.size = libdeflate_deflate_compress(compressor.get(), filtered.get(), band.raw_size, band.data.get(), bound);
    if (band.size == 0)
        return false;
    if (last)
        return true;

    std::size_t last_block_bit = 0, end_bit = 0;
    if (!DeflateWalker(band.data.get(), band.size).walk(last_block_bit, end_bit))
        return false;
    u8* d = band.data.get();
    d[last_block_bit >> 3] = u8(d[last_block_bit >> 3] & ~(1u << (last_block_bit & 7)));
    if (end_bit & 7)
        d[end_bit >> 3] = u8(d[end_bit >> 3] & ((1u << (end_bit & 7)) - 1));   // zero past the end
    // An empty stored block: header bits 000 (not final, stored), padding to the byte, then
    // LEN 0 and its complement.
    const std::size_t aligned = (end_bit + 3 + 7) / 8;
    for (std::size_t i = band.size; i < aligned; ++i)
        d[i] = 0;
    const u8 empty[4] = {0x00, 0x00, 0xff, 0xff};
    std::memcpy(d + aligned, empty, 4);
    band.size = aligned + 4;
    return true;
}
#endif

void compress_band(const QImage& image, Band& band, bool last, const PngEncodeOptions& options)
{
#ifdef VANTOREL_HAVE_LIBDEFLATE
    if (options.compressor == PngCompressor::Libdeflate && compress_band_libdeflate(image, band, last, options))
        return;
#endif
    PngEncodeOptions zlib_options = options;
    zlib_options.zlib_level = std::clamp(options.zlib_level, 1, 9);
    compress_band_zlib(image, band, last, zlib_options);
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
    const std::uint32_t crc = crc32_of(0, out.constData() + chunk_type_pos, std::size_t(out.size() - chunk_type_pos));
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

QByteArray encode_rgb_png(const QImage& image, const PngEncodeOptions& options)
{
    if (image.isNull())
        throw ImageError("PNG encoding: the image is empty");
    const QImage::Format f = image.format();
    const QImage source = (f == QImage::Format_RGB888 || f == QImage::Format_RGB32 || f == QImage::Format_ARGB32)
        ? image
        : to_rgb888(image);
    const int w = source.width(), h = source.height();
    const std::size_t line = std::size_t(w) * 3 + 1;

    const int threads = options.threads > 0 ? options.threads : worker_count(h, 64);
    // Several bands per thread even out rows that compress at different speeds; bands of fewer
    // than 64 rows would only add compressor restarts.
    // A band's compressed data must fit one IDAT chunk (under 2 GB): at most 256 MB of rows.
    const int most_rows = int(std::max<std::size_t>(1, (std::size_t(256) << 20) / line));
    const int band_rows = std::min(most_rows, std::max(64, (h + threads * 4 - 1) / (threads * 4)));
    const int band_count = (h + band_rows - 1) / band_rows;
    std::vector<Band> bands(static_cast<std::size_t>(band_count));
    for (int i = 0; i < band_count; ++i) {
        bands[std::size_t(i)].y0 = i * band_rows;
        bands[std::size_t(i)].y1 = std::min(h, (i + 1) * band_rows);
    }
    run_tasks(std::size_t(band_count), [&](std::size_t i) {
        compress_band(source, bands[i], int(i) == band_count - 1, options);
    }, threads);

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
            put_u32(reinterpret_cast<u8*>(base + crc_pos), crc32_of(0, base + start, std::size_t(crc_pos - start)));
        }
    }, 4);
    append_chunk(png, "IEND", nullptr, 0);
    return png;
}

std::size_t PngView::idat_size() const
{
    std::size_t n = 0;
    for (const Span& s : idat)
        n += s.size;
    return n;
}

PngView parse_png(const QByteArray& bytes, const std::string& what)
{
    auto fail = [&](const std::string& problem) { throw ImageError(what + ": " + problem); };
    const char* p = bytes.constData();
    const std::size_t size = std::size_t(bytes.size());
    if (size < 8 || std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) != 0)
        fail("not a PNG file");
    PngView view;
    bool have_header = false, have_end = false;
    std::size_t pos = 8;
    while (pos < size && !have_end) {
        if (size - pos < 12)
            fail("truncated chunk");
        const std::uint32_t length = get_u32(p + pos);
        const char* type = p + pos + 4;
        if (length > 0x7fffffffu || size - pos - 12 < length)
            fail("truncated chunk");
        const char* data = type + 4;
        if (crc32_of(0, type, length + 4) != get_u32(data + length))
            fail("damaged chunk (CRC mismatch)");
        const std::string name(type, 4);
        if (!have_header && name != "IHDR")
            fail("IHDR is not the first chunk");
        if (name == "IHDR") {
            if (have_header || length != 13)
                fail("bad IHDR");
            view.width = int(get_u32(data));
            view.height = int(get_u32(data + 4));
            view.bit_depth = u8(data[8]);
            view.color_type = u8(data[9]);
            view.interlace = u8(data[12]);
            if (view.width <= 0 || view.height <= 0)
                fail("bad image size");
            have_header = true;
        } else if (name == "pHYs" && length == 9 && data[8] == 1) {
            view.dpi_x = get_u32(data) * 0.0254;
            view.dpi_y = get_u32(data + 4) * 0.0254;
        } else if (name == "IDAT") {
            view.idat.push_back({data, length});
        } else if (name == "IEND") {
            have_end = true;
        }
        pos += 12 + length;
    }
    if (!have_header || !have_end)
        fail("truncated file");
    if (view.idat.empty())
        fail("no image data");
    return view;
}

}  // namespace vantorel
