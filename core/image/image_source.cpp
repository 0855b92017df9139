// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/image/image_source.h"

#include "core/base/errors.h"
#include "core/image/image_io.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <new>
#include <system_error>
#include <utility>

namespace vantorel {

namespace {

// Decoding runs out of memory as std::bad_alloc as well (the decoder's own buffers, a worker's
// band): named here, where the file is known.
template <typename Decode>
auto decoding(const QString& path, Decode&& decode)
{
    try {
        return decode();
    } catch (const std::bad_alloc&) {
        throw out_of_memory_error("decoding the image", path);
    }
}

// The decoded grid at 1/scale_denom: libjpeg rounds the scaled size up.
QSize scaled_size(QSize full, int scale_denom)
{
    return QSize((full.width() + scale_denom - 1) / scale_denom,
                 (full.height() + scale_denom - 1) / scale_denom);
}

// Decode costs in nanoseconds, measured on one core of a current desktop processor
// (libjpeg-turbo with its SIMD paths, Qt's PNG reader) on 24-megapixel photos and a 12-megapixel
// PNG. Entropy decoding reads every coefficient whatever the scale, and a progressive file's ten
// or so scans each pass over all of them: 1/8 scale saves a progressive photo almost nothing. The
// inverse DCT, upsampling and colour conversion are paid per decoded pixel, and DCT scaling
// divides only that part.
constexpr double JPEG_BASELINE_ENTROPY_NS_PER_PX = 2.2;
constexpr double JPEG_PROGRESSIVE_ENTROPY_NS_PER_PX = 12.0;
constexpr double JPEG_NS_PER_DECODED_PX = 4.0;
// Qt's readers (inflate and unfiltering for PNG, libtiff) and normalize_format's conversion.
constexpr double GENERAL_NS_PER_PX = 34.0;

// The modification time as the file system keeps it. QFileInfo's is a local time, and making
// one reads the time zone settings, which the C library does not guard against threads: several
// designs are read side by side on the pool's threads.
std::filesystem::file_time_type modification_time(const QFileInfo& info)
{
    std::error_code error;
    const auto time = std::filesystem::last_write_time(info.filesystemFilePath(), error);
    return error ? std::filesystem::file_time_type::min() : time;
}

}  // namespace

int decode_scale_denominator(QSizeF source_px, QSize target_px)
{
    // The strongest of 1/8, 1/4, 1/2 that still leaves at least the target in both directions.
    // Compared as fractions, not as the rounded-up decoded grid: a last row or column that
    // stands for a fraction of a pixel is not a pixel of detail.
    if (target_px.width() <= 0 || target_px.height() <= 0)
        return 1;
    int denom = 8;
    while (denom > 1 && (source_px.width() / denom < target_px.width()
                         || source_px.height() / denom < target_px.height()))
        denom /= 2;
    return denom;
}

ImageSource::ImageSource(const QString& path) : path_(path)
{
    // What the folder says before the read, so that an edit during or after it shows as a
    // change on disk rather than passing for the bytes read.
    check_readable_file(path);
    const QFileInfo info(path);
    file_bytes_ = info.size();
    modified_ = modification_time(info);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw_unreadable_image(path, file.errorString());
    decoding(path, [&] {
        if (file.peek(3) == QByteArray("\xFF\xD8\xFF", 3)) {
            format_ = "jpeg";
            bytes_ = read_image_file(file, path);
            jpeg_ = std::make_unique<JpegSource>(path, bytes_);   // shares the bytes, no copy
            size_ = jpeg_->size();
        } else {
            // The header is judged before the file is read whole: a large file that is no image
            // (or claims an absurd size) is refused without holding it in memory.
            QImageReader reader(&file);
            prepare_image_reader(reader);
            size_ = checked_header_size(reader, path);
            format_ = reader.format();
            reader_format_ = reader.imageFormat();
            bytes_ = read_image_file(file, path);
        }
        return 0;
    });
    if (bytes_.size() != file_bytes_)
        throw_unreadable_image(path, "the file changed while it was read");
    QBuffer buffer;
    buffer.setData(bytes_);
    buffer.open(QIODevice::ReadOnly);
    colour_ = read_embedded_colour(buffer);
}

ImageSource::~ImageSource() = default;

bool ImageSource::unchanged_on_disk() const
{
    const QFileInfo info(path_);
    return info.isFile() && info.size() == file_bytes_ && modification_time(info) == modified_;
}

int ImageSource::scale_for(QSize target_px) const
{
    return jpeg_ ? decode_scale_denominator(QSizeF(size_), target_px) : 1;
}

QImage ImageSource::decode(int scale_denom) const
{
    return decoding(path_, [&] {
        // JPEGs go straight to libjpeg-turbo; the pixels are the same as the general reader's.
        if (const JpegSource* jpeg = this->jpeg())
            return jpeg->decode(CropBox{}, 0.0, scale_denom).image;
        QBuffer buffer;
        buffer.setData(bytes_);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, jpeg_ ? QByteArray("jpeg") : format_);
        prepare_image_reader(reader);
        // A JPEG the direct decoder leaves to the general one (CMYK, YCCK) still decodes at a
        // reduced scale through it.
        if (jpeg_ && scale_denom > 1)
            reader.setScaledSize(scaled_size(size_, scale_denom));
        return read_checked_image(reader, path_);
    });
}

double ImageSource::expected_decode_ms(int scale_denom) const
{
    const double full_px = double(size_.width()) * size_.height();
    if (!jpeg_)
        return full_px * GENERAL_NS_PER_PX * 1e-6;
    const QSize grid = scaled_size(size_, scale_denom);
    const double entropy_ns = jpeg_->progressive() ? JPEG_PROGRESSIVE_ENTROPY_NS_PER_PX
                                                   : JPEG_BASELINE_ENTROPY_NS_PER_PX;
    return (full_px * entropy_ns + double(grid.width()) * grid.height() * JPEG_NS_PER_DECODED_PX) * 1e-6;
}

}  // namespace vantorel
