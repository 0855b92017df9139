#include "core/image/image_io.h"

#include "core/base/errors.h"
#include "core/base/memory_budget.h"
#include "core/image/jpeg_decode.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace vantorel {

namespace {

void prepare_reader(QImageReader& reader)
{
    reader.setAutoTransform(false);                       // orientation tags are never applied
    reader.setAllocationLimit(IMAGE_ALLOCATION_LIMIT_MB);
}

[[noreturn]] void fail(const QString& path, const QString& why)
{
    throw_unreadable_image(path, why);
}

// The general reader's peak for an image of `size` that its header says decodes to `format`:
// the decoded pixels and, unless they are in a kept colour mode already, normalize_format's
// copy (RGB32 or ARGB32 at most). An unknown format counts as four bytes a pixel, twice.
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

QImage read_checked(QImageReader& reader, const QString& path)
{
    const QSize size = reader.size();
    if (size.isValid()) {
        check_claimed_size(path, size.width(), size.height());
        check_decode_bytes(path, size, general_decode_bytes(size, reader.imageFormat()));
    }
    QImage image;
    if (!reader.read(&image) || image.isNull())
        fail(path, reader.errorString());
    return normalize_format(image);
}

// A JPEG the direct decoder leaves to the general one (CMYK, YCCK), decoded from the bytes that
// were read and checked, at 1/scale_denom of its size.
QImage read_jpeg_bytes(const JpegSource& jpeg, const QString& path, int scale_denom)
{
    QBuffer buffer;
    buffer.setData(jpeg.bytes());
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    prepare_reader(reader);
    const QSize full = jpeg.size();
    if (scale_denom > 1)
        reader.setScaledSize(QSize((full.width() + scale_denom - 1) / scale_denom,
                                   (full.height() + scale_denom - 1) / scale_denom));
    return read_checked(reader, path);
}

}  // namespace

void throw_unreadable_image(const QString& path, const QString& why)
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

QByteArray read_image_file(const QString& path)
{
    check_readable_file(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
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
    if (width_px * height_px * 4 > qint64(IMAGE_ALLOCATION_LIMIT_MB) << 20)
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
        const int d = min_size.isValid()
                          ? preview_scale_denominator(jpeg.size, min_size.width(), min_size.height())
                          : 1;
        const std::int64_t pixels = std::int64_t((jpeg.size.width() + d - 1) / d)
                                    * ((jpeg.size.height() + d - 1) / d);
        return pixels * (jpeg.grey ? 1 : 4) + jpeg.coefficient_bytes;
    }
    QImageReader reader(path);
    prepare_reader(reader);
    const QSize size = reader.size();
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
        return read_jpeg_bytes(jpeg, path, 1);
    }
    QImageReader reader(path);
    prepare_reader(reader);
    return read_checked(reader, path);
}

int preview_scale_denominator(QSize full, int min_w, int min_h)
{
    // libjpeg scales by 1/2, 1/4 or 1/8 during the DCT: pick the strongest that still leaves
    // at least the requested size, so the Lanczos pass only ever shrinks.
    if (min_w <= 0 || min_h <= 0)
        return 1;
    int denom = 8;
    while (denom > 1 && ((full.width() + denom - 1) / denom < min_w
                         || (full.height() + denom - 1) / denom < min_h))
        denom /= 2;
    return denom;
}

QImage load_image_for_preview(const QString& path, int min_w, int min_h)
{
    check_readable_file(path);
    const auto scale_denom = [&](QSize full) { return preview_scale_denominator(full, min_w, min_h); };
    if (is_jpeg_file(path)) {
        const JpegSource jpeg(path);
        const int denom = scale_denom(jpeg.size());
        if (jpeg.supported())
            return jpeg.decode(CropBox{}, 0.0, denom).image;
        return read_jpeg_bytes(jpeg, path, denom);
    }
    QImageReader reader(path);
    prepare_reader(reader);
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

}  // namespace vantorel
