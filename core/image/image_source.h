// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// One design image file, read once. Choosing a design needs its size (to turn a flexible
// product, to warn of a low resolution), a preview decoded at a reduced scale and, later, the
// print canvas; each of them used to open the file and read its header again, and a progressive
// JPEG was decoded twice. An ImageSource holds the file's bytes and what its header says, and
// decodes from those bytes at whatever scale each use needs.
//
// The bytes are those of the moment the file was read: a caller that keeps a source while the
// operator may edit the file elsewhere asks unchanged_on_disk() (a look at the folder entry, the
// file is not opened) before using it again, and opens a new source when it says no.
#include "core/image/colour.h"
#include "core/image/jpeg_decode.h"
#include "core/image/resample.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <filesystem>
#include <memory>

namespace vantorel {

// The reduced scale (1, 2, 4 or 8: libjpeg-turbo's DCT scaling) at which `source_px` of the
// image, the part that will be resampled, still leaves at least target_px, so the Lanczos pass
// that follows only ever shrinks. Every decode at a reduced scale asks here.
int decode_scale_denominator(QSizeF source_px, QSize target_px);

class ImageSource
{
public:
    // Reads the file once and its header. Throws ImageError as load_image does: a missing,
    // empty, truncated or damaged file, one that is no image, or a header claiming an absurd
    // size or more than a design image may take to decode.
    explicit ImageSource(const QString& path);
    ~ImageSource();
    ImageSource(const ImageSource&) = delete;
    ImageSource& operator=(const ImageSource&) = delete;

    const QString& path() const { return path_; }
    // As Qt's readers name formats: "jpeg", "png", "tiff", "bmp", "gif", ...
    const QByteArray& format() const { return format_; }
    QSize size() const { return size_; }   // stored orientation: orientation tags are never applied
    bool progressive() const { return jpeg_ && jpeg_->progressive(); }
    // The colour profile the file carries (empty when none), and whether it is a CMYK JPEG.
    const EmbeddedColour& embedded_colour() const { return colour_; }
    bool has_icc_profile() const { return !colour_.icc.isEmpty(); }

    // False once the file on disk is no longer the one read (other size or modification time,
    // or gone): the file is looked at, not opened.
    bool unchanged_on_disk() const;

    // The scale decode() takes for a preview whose crop of the whole image fills target_px:
    // decode_scale_denominator for a JPEG the direct decoder reads, 1 for everything else.
    int scale_for(QSize target_px) const;
    // The whole image at 1/scale_denom of its size (JPEG only; other formats decode whole), in
    // the kept colour mode (normalize_format). Throws ImageError for damaged data.
    QImage decode(int scale_denom = 1) const;
    // How long decode(scale_denom) is expected to take on a current desktop processor, in
    // milliseconds: from the pixels, the format, a JPEG's progressive scans and the scale. A
    // guide for choosing the thread to decode on, not a promise.
    double expected_decode_ms(int scale_denom = 1) const;

    // The direct decoder, for a JPEG whose colours it reads (not CMYK); null otherwise.
    const JpegSource* jpeg() const { return jpeg_ && jpeg_->supported() ? jpeg_.get() : nullptr; }

private:
    QString path_;
    qint64 file_bytes_ = -1;
    std::filesystem::file_time_type modified_;   // as the file system keeps it, no time zone
    QByteArray bytes_;          // the file as read; the JPEG decoder keeps its own copy's share
    QByteArray format_;
    QSize size_;
    QImage::Format reader_format_ = QImage::Format_Invalid;   // what Qt's reader decodes to
    EmbeddedColour colour_;
    std::unique_ptr<JpegSource> jpeg_;
};

}  // namespace vantorel
