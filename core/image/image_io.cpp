// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/image/image_io.h"

#include "core/base/errors.h"
#include "core/base/memory_budget.h"
#include "core/image/image_source.h"
#include "core/image/jpeg_decode.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <cstdlib>
#include <new>
#include <optional>
#include <utility>

namespace vantorel {

void prepare_image_reader(QImageReader& reader)
{
    reader.setAutoTransform(false);                       // orientation tags are never applied
    // The decoders' own check, on the image they really allocate: a header may understate it
    // (a GIF frame lying off its screen), and what one image may take is the decode budget.
    reader.setAllocationLimit(int(DECODE_BUDGET_BYTES >> 20));
}

namespace {

[[noreturn]] void fail(const QString& path, const QString& why)
{
    throw_unreadable_image(path, why);
}

}  // namespace

// The decoded pixels and, unless they are in a kept colour mode already, normalize_format's copy
// (RGB32 or ARGB32 at most). An unknown format counts as four bytes a pixel, twice.
std::int64_t general_decode_bytes(QSize size, QImage::Format format)
{
    const std::int64_t pixels = std::int64_t(size.width()) * size.height();
    if (format == QImage::Format_Invalid)
        return pixels * 8;
    const std::int64_t decoded = (pixels * QImage::toPixelFormat(format).bitsPerPixel() + 7) / 8;
    if (format == QImage::Format_Grayscale8 || format == QImage::Format_RGB32
        || format == QImage::Format_ARGB32)
        return decoded;
    return decoded + pixels * (format == QImage::Format_Grayscale16 ? 1 : 4);
}

namespace {

// The size a PNG, GIF, BMP or TIFF header states, before any decoder judges it: a decoder that
// refuses a width of zero or of two billion says only that it could not read the file.
std::optional<std::pair<qint64, qint64>> stated_size(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray b = file.read(64 << 10);
    const auto u8 = [&](qsizetype at) { return qint64(uchar(b[at])); };
    const auto be32 = [&](qsizetype at) { return u8(at) << 24 | u8(at + 1) << 16 | u8(at + 2) << 8 | u8(at + 3); };
    const auto le16 = [&](qsizetype at) { return u8(at) | u8(at + 1) << 8; };
    const auto le32 = [&](qsizetype at) { return le16(at) | le16(at + 2) << 16; };
    if (b.startsWith("\x89PNG\r\n\x1a\n") && b.size() >= 24)
        return std::pair{be32(16), be32(20)};
    if ((b.startsWith("GIF87a") || b.startsWith("GIF89a")) && b.size() >= 10)
        return std::pair{le16(6), le16(8)};
    if (b.startsWith("BM") && b.size() >= 26) {
        if (le32(14) == 12)   // the old OS/2 header: 16-bit sides
            return std::pair{le16(18), le16(20)};
        const auto side = [](qint64 v) { return std::abs(v >= 0x80000000LL ? v - 0x100000000LL : v); };
        return std::pair{side(le32(18)), side(le32(22))};   // a negative height: rows top down
    }
    if (b.startsWith("II*") && b.size() >= 8) {   // little-endian TIFF, its first directory
        const qint64 ifd = le32(4);
        if (ifd + 2 > b.size())
            return std::nullopt;
        qint64 w = -1, h = -1;
        for (qint64 i = 0, n = le16(ifd); i < n && ifd + 2 + 12 * i + 12 <= b.size(); ++i) {
            const qint64 entry = ifd + 2 + 12 * i;
            const qint64 value = le16(entry + 2) == 3 ? le16(entry + 8) : le32(entry + 8);
            if (le16(entry) == 256)
                w = value;
            else if (le16(entry) == 257)
                h = value;
        }
        if (w >= 0 && h >= 0)
            return std::pair{w, h};
    }
    return std::nullopt;
}

[[noreturn]] void fail_for_memory(const QString& path, QSize size)
{
    throw out_of_memory_error(QString("the decoded image of %1 x %2 px").arg(size.width()).arg(size.height()),
                              path);
}

// Why the reader could not read the file, in words: a size of zero or beyond any decoder, as the
// header states it, before the reader's own text (which is often only "Unknown error").
void explain_stated_size(const QString& path)
{
    if (const auto size = stated_size(path)) {
        const auto [w, h] = *size;
        if (w == 0 || h == 0)
            fail(path, QString("the header gives a size of %1 x %2 pixels, which holds nothing").arg(w).arg(h));
        check_claimed_size(path, w, h);
    }
}

[[noreturn]] void fail_unreadable(const QString& path, const QImageReader& reader)
{
    explain_stated_size(path);
    if (reader.error() == QImageReader::UnknownError)
        fail(path, "the file is damaged or not an image in a format this program reads");
    fail(path, reader.errorString());
}

// The size the reader finds in the header. A BMP stored top down states a negative height,
// which Qt passes on as it is while decoding such a file the right way up.
QSize header_size(QImageReader& reader)
{
    QSize size = reader.size();
    if (reader.format() == "bmp" && size.width() > 0 && size.height() < 0)
        size.setHeight(-size.height());
    return size;
}

// The header's size, or an error naming why there is none: a file that is no image, or one
// whose header gives no usable size.
QSize stated_size(QImageReader& reader, const QString& path)
{
    const QSize size = header_size(reader);
    if (!size.isValid() || size.isEmpty()) {
        if (!reader.canRead())
            fail_unreadable(path, reader);
        explain_stated_size(path);
        fail(path, "the image size cannot be read");
    }
    return size;
}

// Every command reads images through here or the JPEG decoder, so they all accept and refuse
// the same files: one whose size the header does not give (an icon container, whose size is
// that of whichever icon it holds) cannot be weighed before it is decoded and is refused.
QImage read_checked(QImageReader& reader, const QString& path)
{
    const QSize size = checked_header_size(reader, path);
    const QSize decoded = reader.scaledSize().isValid() ? reader.scaledSize() : size;
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        // A reader that could not get its pixels says only that it could not read: the file is
        // blamed only when an image of its size can be had at all.
        if (QImage(decoded, QImage::Format_ARGB32).isNull())
            fail_for_memory(path, decoded);
        fail_unreadable(path, reader);
    }
    // A conversion short of memory gives an empty image, which must not pass for a design.
    QImage normalized = normalize_format(image);
    if (normalized.isNull())
        fail_for_memory(path, image.size());
    return normalized;
}

}  // namespace

void throw_unreadable_image(const QString& path, const QString& why)
{
    throw ImageError(ErrorKind::UnreadableImage, path, "cannot read image " + path + ": " + why);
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

QByteArray read_image_file(const QString& path)
{
    check_readable_file(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(path, file.errorString());
    return read_image_file(file, path);
}

QByteArray read_image_file(QFile& file, const QString& path)
{
    if (!file.seek(0))
        fail(path, file.errorString());
    const qint64 size = file.size();
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fail(path, file.errorString());
    if (bytes.size() != size || bytes.isEmpty())
        fail(path, "the file changed while it was read");
    return bytes;
}

void check_claimed_size(const QString& path, qint64 width_px, qint64 height_px)
{
    // Divided, not multiplied: a header may state sides of four billion, whose product passes
    // even 64 bits.
    const qint64 limit_bytes = qint64(IMAGE_ALLOCATION_LIMIT_MB) << 20;
    if (width_px > 0 && height_px > 0
        && (width_px > limit_bytes / 4 || height_px > limit_bytes / 4 / width_px))
        fail(path, QString("the image claims %1 x %2 pixels, more than can be handled")
                       .arg(width_px).arg(height_px));
}

void check_decode_bytes(const QString& path, QSize size, std::int64_t bytes)
{
    if (bytes > DECODE_BUDGET_BYTES)
        fail(path, QString("the image is %1 x %2 pixels, which needs %3 MB to decode, more than "
                           "the %4 MB a design image may take")
                       .arg(size.width()).arg(size.height()).arg((bytes + (1 << 20) - 1) >> 20)
                       .arg(DECODE_BUDGET_BYTES >> 20));
}

std::int64_t decode_bytes(const QString& path, QSize min_size)
{
    const JpegHeader jpeg = jpeg_header(path);
    if (jpeg.size.isValid()) {
        const int d = min_size.isValid() ? decode_scale_denominator(QSizeF(jpeg.size), min_size) : 1;
        const std::int64_t pixels = std::int64_t((jpeg.size.width() + d - 1) / d)
                                    * ((jpeg.size.height() + d - 1) / d);
        return pixels * (jpeg.grey ? 1 : 4) + jpeg.coefficient_bytes;
    }
    QImageReader reader(path);
    prepare_image_reader(reader);
    const QSize size = header_size(reader);
    if (!size.isValid())
        return 0;
    return general_decode_bytes(size, reader.imageFormat());
}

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
        // A two-colour image may have a palette such as red and white; only an all-grey one can
        // become greyscale without losing colour.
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

QSize checked_header_size(QImageReader& reader, const QString& path)
{
    const QSize size = stated_size(reader, path);
    check_claimed_size(path, size.width(), size.height());
    check_decode_bytes(path, size, general_decode_bytes(size, reader.imageFormat()));
    return size;
}

QImage read_checked_image(QImageReader& reader, const QString& path)
{
    return read_checked(reader, path);
}

QImage load_image(const QString& path)
{
    return ImageSource(path).decode();
}

QImage load_image_for_preview(const QString& path, int min_w, int min_h)
{
    const ImageSource source(path);
    return source.decode(source.scale_for(QSize(min_w, min_h)));
}

QSize read_image_size(const QString& path)
{
    check_readable_file(path);
    // JPEG headers are read directly: no image plugins loaded for a size check.
    const QSize jpeg = jpeg_header_size(path);
    if (jpeg.isValid())
        return jpeg;
    QImageReader reader(path);
    prepare_image_reader(reader);
    return stated_size(reader, path);
}

QImage to_rgb888(const QImage& image)
{
    if (image.format() == QImage::Format_RGB888)
        return image;
    if (image.hasAlphaChannel()) {
        // Drop alpha without blending: the stored colour under a transparent pixel prints as is.
        QImage straight = image.convertToFormat(QImage::Format_ARGB32);
        // Both formats share one 32-bit layout, so this only relabels the pixels and the alpha
        // byte is ignored from here on. The conversion before it undoes any premultiplication,
        // which would otherwise leave the colours darkened.
        straight.reinterpretAsFormat(QImage::Format_RGB32);
        return straight.convertToFormat(QImage::Format_RGB888);
    }
    return image.convertToFormat(QImage::Format_RGB888);
}

}  // namespace vantorel
