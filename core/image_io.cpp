#include "core/image_io.h"

#include "core/errors.h"
#include "core/jpeg_decode.h"
#include "core/parallel.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <zlib.h>

namespace {

void prepare_reader(QImageReader& reader)
{
    reader.setAutoTransform(false);                       // orientation tags are never applied
    reader.setAllocationLimit(IMAGE_ALLOCATION_LIMIT_MB);
}

[[noreturn]] void fail(const QString& path, const QString& why)
{
    throw ImageError("cannot read image " + path + ": " + why);
}

void check_readable_file(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        fail(path, "no such file");
    if (!info.isFile())
        fail(path, "not a file");
    if (info.size() == 0)
        fail(path, "the file is empty");
}

bool jpeg_is_complete(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    const uchar* data = file.map(0, size);
    if (!data)
        return true;   // cannot tell; let the decoder decide
    const bool complete = jpeg_bytes_complete(data, size);
    file.unmap(const_cast<uchar*>(data));
    return complete;
}

QImage read_checked(QImageReader& reader, const QString& path)
{
    if (reader.format() == "jpeg" && !jpeg_is_complete(path))
        fail(path, "the JPEG file is truncated");
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() * 4 > qint64(IMAGE_ALLOCATION_LIMIT_MB) << 20)
        fail(path, QString("the image claims %1 x %2 pixels, more than can be handled")
                       .arg(size.width()).arg(size.height()));
    QImage image;
    if (!reader.read(&image) || image.isNull())
        fail(path, reader.errorString());
    return normalize_format(image);
}

}  // namespace

QImage normalize_format(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_Grayscale8:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        return image;
    case QImage::Format_Grayscale16:
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        if (image.format() != QImage::Format_Grayscale16 && !image.allGray())
            break;
        return image.convertToFormat(QImage::Format_Grayscale8);
    case QImage::Format_Indexed8:
        if (image.allGray() && !image.hasAlphaChannel())
            return image.convertToFormat(QImage::Format_Grayscale8);
        break;
    default:
        break;
    }
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

QImage load_image(const QString& path)
{
    check_readable_file(path);
    // JPEGs go straight to libjpeg-turbo, decoded by several threads on bands of rows; the
    // pixels are the same as the general reader's.
    if (is_jpeg_file(path)) {
        const JpegSource jpeg(path);
        if (jpeg.supported())
            return jpeg.decode(CropBox{}, 0.0, 1).image;
    }
    QImageReader reader(path);
    prepare_reader(reader);
    return read_checked(reader, path);
}

QImage load_image_for_preview(const QString& path, int min_w, int min_h)
{
    check_readable_file(path);
    // libjpeg scales by 1/2, 1/4 or 1/8 during the DCT: pick the strongest that still leaves
    // at least the requested size, so the Lanczos pass only ever shrinks.
    const auto scale_denom = [&](QSize full) {
        int denom = 8;
        while (denom > 1 && ((full.width() + denom - 1) / denom < min_w
                             || (full.height() + denom - 1) / denom < min_h))
            denom /= 2;
        return min_w > 0 && min_h > 0 ? denom : 1;
    };
    if (is_jpeg_file(path)) {
        const JpegSource jpeg(path);
        if (jpeg.supported())
            return jpeg.decode(CropBox{}, 0.0, scale_denom(jpeg.size())).image;
    }
    QImageReader reader(path);
    prepare_reader(reader);
    const QByteArray format = reader.format();
    const QSize full = reader.size();
    if ((format == "jpeg" || format == "jpg") && full.isValid()) {
        const int denom = scale_denom(full);
        if (denom > 1)
            reader.setScaledSize(QSize((full.width() + denom - 1) / denom,
                                       (full.height() + denom - 1) / denom));
    }
    return read_checked(reader, path);
}

QSize read_image_size(const QString& path)
{
    check_readable_file(path);
    // JPEG headers are read directly: no image plugins loaded for a size check.
    const QSize jpeg = jpeg_header_size(path);
    if (jpeg.isValid())
        return jpeg;
    QImageReader reader(path);
    prepare_reader(reader);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        if (!reader.canRead())
            fail(path, reader.errorString());
        fail(path, "the image size cannot be read");
    }
    return size;
}

QImage to_rgb888(const QImage& image)
{
    if (image.format() == QImage::Format_RGB888)
        return image;
    if (image.hasAlphaChannel()) {
        // Drop alpha without blending: the stored colour under a transparent pixel prints as is.
        QImage straight = image.convertToFormat(QImage::Format_ARGB32);
        straight.reinterpretAsFormat(QImage::Format_RGB32);
        return straight.convertToFormat(QImage::Format_RGB888);
    }
    return image.convertToFormat(QImage::Format_RGB888);
}

// ---------------------------------------------------------------------------------------------
// PNG writing

namespace {

// zlib's fastest level: on photographs within a few per cent of the default level's size (the
// filters do most of the work), and a print-size page compresses several times faster.
constexpr int PNG_DEFLATE_LEVEL = 1;

void put_u32(QByteArray& out, quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 4);
}

void put_chunk(QByteArray& out, const char* type, const QByteArray& data)
{
    put_u32(out, quint32(data.size()));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.constData() + start),
                            uInt(out.size() - start));
    put_u32(out, quint32(crc));
}

// One source row as 8-bit RGB, alpha dropped without blending (as to_rgb888 does).
void rgb_row(const QImage& image, int y, uchar* __restrict out)
{
    const int w = image.width();
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32: {
        const QRgb* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            out[3 * x] = uchar(qRed(in[x]));
            out[3 * x + 1] = uchar(qGreen(in[x]));
            out[3 * x + 2] = uchar(qBlue(in[x]));
        }
        break;
    }
    case QImage::Format_Grayscale8: {
        const uchar* in = image.constScanLine(y);
        for (int x = 0; x < w; ++x)
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = in[x];
        break;
    }
    default:   // RGB888, as prepared by the caller
        std::memcpy(out, image.constScanLine(y), std::size_t(w) * 3);
        break;
    }
}

// The Sub, Up and Paeth filters of one row, each in its own branch-free loop that the compiler
// vectorises; the one with the smallest sum of absolute values is kept, the usual heuristic for
// photographs. prev is all zeros for the first row.
void filter_row(const uchar* __restrict row, const uchar* __restrict prev, int bytes,
                uchar* __restrict scratch, uchar* __restrict out)
{
    constexpr int BPP = 3;
    uchar* __restrict sub = scratch;
    uchar* __restrict up = scratch + bytes;
    uchar* __restrict pa = scratch + 2 * bytes;
    for (int i = 0; i < BPP; ++i) {
        sub[i] = row[i];
        up[i] = uchar(row[i] - prev[i]);
        pa[i] = uchar(row[i] - prev[i]);   // Paeth of (0, b, 0) is b
    }
    for (int i = BPP; i < bytes; ++i) {
        sub[i] = uchar(row[i] - row[i - BPP]);
        up[i] = uchar(row[i] - prev[i]);
    }
    for (int i = BPP; i < bytes; ++i) {
        const int a = row[i - BPP], b = prev[i], c = prev[i - BPP];
        const int da = b - c, db = a - c;
        const int pa_ = da < 0 ? -da : da, pb_ = db < 0 ? -db : db;
        const int dc = da + db, pc_ = dc < 0 ? -dc : dc;
        const int pred = (pa_ <= pb_ && pa_ <= pc_) ? a : (pb_ <= pc_ ? b : c);
        pa[i] = uchar(row[i] - pred);
    }
    const auto cost = [bytes](const uchar* __restrict f) {
        unsigned sum = 0;
        for (int i = 0; i < bytes; ++i) {
            const int v = int8_t(f[i]);
            sum += unsigned(v < 0 ? -v : v);
        }
        return sum;
    };
    const unsigned cost_sub = cost(sub), cost_up = cost(up), cost_paeth = cost(pa);
    const uchar* best = pa;
    uchar type = 4;
    if (cost_sub < cost_paeth && cost_sub <= cost_up)
        best = sub, type = 1;
    else if (cost_up < cost_paeth)
        best = up, type = 2;
    out[0] = type;
    std::memcpy(out + 1, best, std::size_t(bytes));
}

}  // namespace

QByteArray encode_png(const QImage& image, int dpi)
{
    // The kept colour modes are read row by row in the bands; anything else is converted first.
    const QImage::Format f = image.format();
    const QImage rgb = f == QImage::Format_RGB32 || f == QImage::Format_ARGB32
                               || f == QImage::Format_Grayscale8 || f == QImage::Format_RGB888
                           ? image
                           : to_rgb888(image);
    const int w = rgb.width(), h = rgb.height();
    if (rgb.isNull() || w <= 0 || h <= 0)
        throw ImageError("cannot encode an empty image as PNG");
    const int row_bytes = w * 3;

    // Bands of rows, each its own piece of the deflate stream: raw deflate ended by a full
    // flush (byte-aligned, no back references across it), the last one by the final block.
    // Bands of about 256 KB of raw rows: enough work per thread to pay for starting it (measured
    // best between 64 KB and 384 KB).
    const long rows_per_band = std::max(1L, (256L << 10) / (row_bytes + 1));
    const int bands = std::min(worker_count(h, rows_per_band), 16);
    struct Band { QByteArray deflated; uLong adler = 1; uLong crc = 0; qint64 raw = 0; bool ok = true; };
    std::vector<Band> out(static_cast<std::size_t>(bands));
    const long band_rows = (h + bands - 1) / bands;
    parallel_for(bands, [&](long b0, long b1) {
        for (long k = b0; k < b1; ++k) {
            Band& band = out[std::size_t(k)];
            const int y0 = int(k * band_rows), y1 = int(std::min<long>(h, y0 + band_rows));
            if (y0 >= y1)
                continue;
            QByteArray filtered(qsizetype(y1 - y0) * (row_bytes + 1), Qt::Uninitialized);
            // Two row buffers (this row and the one above, as RGB) and the filter trials.
            std::vector<uchar> work(std::size_t(row_bytes) * 5, 0);
            uchar* cur = work.data();
            uchar* prev = cur + row_bytes;
            uchar* scratch = prev + row_bytes;
            if (y0 > 0)
                rgb_row(rgb, y0 - 1, prev);
            for (int y = y0; y < y1; ++y) {
                rgb_row(rgb, y, cur);
                filter_row(cur, prev, row_bytes, scratch,
                           reinterpret_cast<uchar*>(filtered.data()) + qsizetype(y - y0) * (row_bytes + 1));
                std::swap(cur, prev);
            }
            band.raw = filtered.size();
            band.adler = adler32(1, reinterpret_cast<const Bytef*>(filtered.constData()),
                                 uInt(filtered.size()));
            z_stream z{};
            if (deflateInit2(&z, PNG_DEFLATE_LEVEL, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
                band.ok = false;
                continue;
            }
            band.deflated.resize(qsizetype(deflateBound(&z, uLong(filtered.size()))) + 64);
            z.next_in = reinterpret_cast<Bytef*>(filtered.data());
            z.avail_in = uInt(filtered.size());
            z.next_out = reinterpret_cast<Bytef*>(band.deflated.data());
            z.avail_out = uInt(band.deflated.size());
            const bool last = y1 == h;
            const int rc = deflate(&z, last ? Z_FINISH : Z_FULL_FLUSH);
            band.ok = last ? rc == Z_STREAM_END : (rc == Z_OK && z.avail_in == 0);
            band.deflated.resize(qsizetype(z.total_out));
            deflateEnd(&z);
            // Each band becomes one IDAT chunk; its checksum is computed here, in parallel.
            band.crc = crc32(crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4),
                             reinterpret_cast<const Bytef*>(band.deflated.constData()),
                             uInt(band.deflated.size()));
        }
    }, 1);

    uLong adler = 1;
    qsizetype deflated_bytes = 0;
    for (const Band& band : out) {
        if (!band.ok)
            throw ImageError("PNG compression failed");
        adler = adler32_combine(adler, band.adler, z_off_t(band.raw));
        deflated_bytes += band.deflated.size();
    }

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png.reserve(deflated_bytes + qsizetype(out.size()) * 12 + 128);
    QByteArray ihdr;
    put_u32(ihdr, quint32(w));
    put_u32(ihdr, quint32(h));
    ihdr.append("\x08\x02\x00\x00\x00", 5);   // 8-bit RGB, deflate, adaptive filters, no interlace
    put_chunk(png, "IHDR", ihdr);
    QByteArray phys;
    const quint32 dpm = quint32(std::lround(dpi / 0.0254));
    put_u32(phys, dpm);
    put_u32(phys, dpm);
    phys.append('\x01');   // unit: metre
    put_chunk(png, "pHYs", phys);
    // The zlib stream split over IDAT chunks (readers join them): its header, one chunk per band,
    // then its Adler-32 trailer.
    put_chunk(png, "IDAT", QByteArray("\x78\x01", 2));   // deflate, 32 KB window, fastest level
    for (const Band& band : out) {
        if (band.deflated.isEmpty())
            continue;
        put_u32(png, quint32(band.deflated.size()));
        png.append("IDAT", 4);
        png.append(band.deflated);
        put_u32(png, quint32(band.crc));
    }
    QByteArray trailer;
    put_u32(trailer, quint32(adler));
    put_chunk(png, "IDAT", trailer);
    put_chunk(png, "IEND", {});
    return png;
}
