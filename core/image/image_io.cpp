// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/image/image_io.h"

#include "core/base/errors.h"
#include "core/image/jpeg_decode.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <new>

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

[[noreturn]] void fail_for_memory(const QString& path, QSize size)
{
    throw out_of_memory_error(QString("the decoded image of %1 x %2 px").arg(size.width()).arg(size.height()),
                              path);
}

QImage read_checked(QImageReader& reader, const QString& path)
{
    if (reader.format() == "jpeg" && !jpeg_is_complete(path))
        fail(path, "the JPEG file is truncated");
    const QSize size = reader.size();
    if (size.isValid())
        check_claimed_size(path, size.width(), size.height());
    const QSize decoded = reader.scaledSize().isValid() ? reader.scaledSize() : size;
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        // A reader that could not get its pixels says only that it could not read: the file is
        // blamed only when an image of its size can be had at all.
        if (decoded.isValid() && !decoded.isEmpty() && QImage(decoded, QImage::Format_ARGB32).isNull())
            fail_for_memory(path, decoded);
        fail(path, reader.errorString());
    }
    // A conversion short of memory gives an empty image, which must not pass for a design.
    QImage normalized = normalize_format(image);
    if (normalized.isNull())
        fail_for_memory(path, image.size());
    return normalized;
}

// Decoding runs out of memory as std::bad_alloc as well (the decoder's own buffers, a worker's
// band): named here, where the file is known.
template <typename Decode>
QImage decoding(const QString& path, Decode&& decode)
{
    try {
        return decode();
    } catch (const std::bad_alloc&) {
        throw out_of_memory_error("decoding the image", path);
    }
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

void check_claimed_size(const QString& path, qint64 width_px, qint64 height_px)
{
    if (width_px * height_px * 4 > qint64(IMAGE_ALLOCATION_LIMIT_MB) << 20)
        fail(path, QString("the image claims %1 x %2 pixels, more than can be handled")
                       .arg(width_px).arg(height_px));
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
    return decoding(path, [&] {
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
    });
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
    return decoding(path, [&] {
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
    });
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
