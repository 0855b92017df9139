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
    QImageReader reader(path);
    prepare_reader(reader);
    return read_checked(reader, path);
}

QImage load_image_for_preview(const QString& path, int min_w, int min_h)
{
    check_readable_file(path);
    QImageReader reader(path);
    prepare_reader(reader);
    const QByteArray format = reader.format();
    const QSize full = reader.size();
    if ((format == "jpeg" || format == "jpg") && full.isValid() && min_w > 0 && min_h > 0) {
        // libjpeg scales by 1/2, 1/4 or 1/8 during the DCT: pick the strongest that still
        // leaves at least the requested size, so the Lanczos pass only ever shrinks.
        int denom = 8;
        while (denom > 1 && ((full.width() + denom - 1) / denom < min_w
                             || (full.height() + denom - 1) / denom < min_h))
            denom /= 2;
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

// zlib level 3: within a few per cent of the default level's size on photographs, and a
// print-size page compresses in a fraction of the time.
constexpr int PNG_DEFLATE_LEVEL = 3;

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

inline uchar paeth(int a, int b, int c)
{
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return uchar(pa <= pb && pa <= pc ? a : (pb <= pc ? b : c));
}

// One filtered row: the filter (Sub, Up or Paeth) whose output has the smallest sum of
// absolute values, the usual heuristic for photographs.
void filter_row(const uchar* row, const uchar* prev, int bytes, uchar* out)
{
    constexpr int BPP = 3;
    static thread_local std::vector<uchar> trial;
    trial.resize(std::size_t(bytes) * 3);
    uchar* sub = trial.data();
    uchar* up = sub + bytes;
    uchar* pa = up + bytes;
    long cost_sub = 0, cost_up = 0, cost_paeth = 0;
    for (int i = 0; i < bytes; ++i) {
        const int a = i >= BPP ? row[i - BPP] : 0;
        const int b = prev ? prev[i] : 0;
        const int c = prev && i >= BPP ? prev[i - BPP] : 0;
        sub[i] = uchar(row[i] - a);
        up[i] = uchar(row[i] - b);
        pa[i] = uchar(row[i] - paeth(a, b, c));
        cost_sub += std::abs(int(int8_t(sub[i])));
        cost_up += std::abs(int(int8_t(up[i])));
        cost_paeth += std::abs(int(int8_t(pa[i])));
    }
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
    const QImage rgb = to_rgb888(image);
    const int w = rgb.width(), h = rgb.height();
    if (rgb.isNull() || w <= 0 || h <= 0)
        throw ImageError("cannot encode an empty image as PNG");
    const int row_bytes = w * 3;

    // Bands of rows, each its own piece of the deflate stream: raw deflate ended by a full
    // flush (byte-aligned, no back references across it), the last one by the final block.
    const int bands = std::min(worker_count(h, 64), 16);
    struct Band { QByteArray deflated; uLong adler = 1; qint64 raw = 0; bool ok = true; };
    std::vector<Band> out(static_cast<std::size_t>(bands));
    const long band_rows = (h + bands - 1) / bands;
    parallel_for(bands, [&](long b0, long b1) {
        for (long k = b0; k < b1; ++k) {
            Band& band = out[std::size_t(k)];
            const int y0 = int(k * band_rows), y1 = int(std::min<long>(h, y0 + band_rows));
            if (y0 >= y1)
                continue;
            QByteArray filtered(qsizetype(y1 - y0) * (row_bytes + 1), Qt::Uninitialized);
            for (int y = y0; y < y1; ++y)
                filter_row(rgb.constScanLine(y), y > 0 ? rgb.constScanLine(y - 1) : nullptr,
                           row_bytes,
                           reinterpret_cast<uchar*>(filtered.data()) + qsizetype(y - y0) * (row_bytes + 1));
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
        }
    }, 1);

    QByteArray idat;
    idat.append("\x78\x5E", 2);   // zlib header: deflate, 32 KB window, fast level
    uLong adler = 1;
    for (const Band& band : out) {
        if (!band.ok)
            throw ImageError("PNG compression failed");
        idat.append(band.deflated);
        adler = adler32_combine(adler, band.adler, z_off_t(band.raw));
    }
    put_u32(idat, quint32(adler));

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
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
    // IDAT in pieces of at most 1 MB, as readers expect.
    for (qsizetype pos = 0; pos < idat.size(); pos += 1 << 20)
        put_chunk(png, "IDAT", idat.mid(pos, 1 << 20));
    put_chunk(png, "IEND", {});
    return png;
}
