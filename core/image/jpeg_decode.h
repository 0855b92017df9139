// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Direct libjpeg-turbo decoding for the canvas path: only the rows and columns a crop box needs,
// optionally at 1/2, 1/4 or 1/8 scale during the DCT (previews).
//
// A print canvas from a 24-megapixel photo typically uses half of the columns; decoding only
// those, and stopping after the last row the resampler reads, is most of the canvas time saved.
// Every failure is an ImageError naming the file; libjpeg's fatal errors never end the process.
#include "core/image/resample.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>

namespace vantorel {

// True when the file starts with the JPEG start-of-image marker (FF D8 FF).
bool is_jpeg_file(const QString& path);

// libjpeg decodes a cut-off file with a warning and fills the rest grey; a print shop would
// print that. Entropy-coded data never holds an unstuffed FF D9, so a complete file has the
// end-of-image marker after its first start-of-scan marker.
bool jpeg_bytes_complete(const uchar* data, qint64 size);

// Encoders write one scan for a baseline file and about ten for a progressive one (a few dozen
// at most, with every refinement split out). Each scan of a progressive file is a pass over the
// whole image, so a small file repeating one scan thousands of times would keep the decoder
// busy for minutes: more than this is refused.
constexpr int MAX_JPEG_SCANS = 100;

// The start-of-scan markers of the file's image (not those of a thumbnail in its metadata).
int count_jpeg_scans(const uchar* data, qint64 size);

// Throws ImageError naming the file for a JPEG that is cut off or has more than
// MAX_JPEG_SCANS scans; every JPEG decoder here is handed only bytes that passed.
void check_jpeg_bytes(const QString& path, const QByteArray& bytes);

// A decoded part of a JPEG: `image` holds the pixels of the source rectangle starting at
// (x0, y0), both in the decoded (possibly scaled) pixel grid.
struct JpegRegion
{
    QImage image;       // the pixels; with ring_rows, ring_rows rows of them at a time
    QImage::Format format = QImage::Format_RGB32;   // or Grayscale8
    QSize size;         // the region's size in decoded pixels
    int x0 = 0;
    int y0 = 0;
    int ring_rows = 0;  // > 0: region row r is image row r % ring_rows, while it is current
    int scale_denom = 1;
    QSize full_size;    // the whole image at full scale
};

// Told about a decode as it goes, so that work on the decoded rows can start before the last
// row is there.
class JpegDecodeListener
{
public:
    virtual ~JpegDecodeListener() = default;
    // The region's size and place are known, its image not made yet. Returns how many rows the
    // decoder need keep at once: 0 keeps the whole region in region.image; a listener that is
    // done with each row once told about it may ask for a few instead (see wait_for_room), and
    // the region is then never in memory whole. Called on the decoding caller's thread; may
    // throw (the decode is then abandoned).
    virtual int rows_to_keep(const JpegRegion& region) { (void)region; return 0; }
    // The region's image is made; no row is decoded yet. Called on the decoding caller's thread;
    // may throw (the decode is then abandoned).
    virtual void region_ready(const JpegRegion& region) = 0;
    // Rows [row_begin, row_end) of the region hold their final pixels. Called on the decoding
    // thread, top to bottom, a few rows at a time; must not throw.
    virtual void rows_ready(int row_begin, int row_end) noexcept = 0;
    // With a ring of rows: returns once the rows below row_end - ring_rows are done with, so
    // that the decoder may write rows up to row_end over them. Called on the decoding thread;
    // may do the outstanding work itself, and must where nothing else would (a single core);
    // must not throw.
    virtual void wait_for_room(int row_end) noexcept { (void)row_end; }
};

// One JPEG file, opened for region decoding: the file is read into memory, checked
// (check_jpeg_bytes) and its header read on construction. Not copyable; one thread at a time.
class JpegSource
{
public:
    // Throws ImageError for a missing, empty, truncated or damaged file, or an absurd size.
    explicit JpegSource(const QString& path);
    // The same from the file's bytes, read already (read_image_file) by a caller that keeps them.
    JpegSource(const QString& path, QByteArray bytes);
    ~JpegSource();
    JpegSource(const JpegSource&) = delete;
    JpegSource& operator=(const JpegSource&) = delete;

    QSize size() const { return size_; }
    // A progressive file holds every coefficient before its first row comes out, and its scans
    // are each a pass over the whole image: decoding it costs several times a baseline one.
    bool progressive() const { return coefficient_bytes_ > 0; }
    // False for colour spaces left to the general reader (CMYK, YCCK): decode() refuses them.
    bool supported() const { return supported_; }
    // The file's bytes as read and checked, for the general reader when supported() is false.
    const QByteArray& bytes() const { return bytes_; }

    // Decodes the part that resampling `box` (full-scale source pixels) needs, with a filter
    // reaching margin_px decoded pixels beyond it, at 1/scale_denom scale (1, 2, 4 or 8).
    // Throws ImageError for damaged data.
    JpegRegion decode(const CropBox& box, double margin_px, int scale_denom,
                      JpegDecodeListener* listener = nullptr) const;

private:
    QString path_;
    QByteArray bytes_;
    std::int64_t coefficient_bytes_ = 0;   // what a progressive file holds before its first row
    QSize size_;
    bool supported_ = false;
    bool grey_ = false;
};

// The JPEG's pixel size from its header only; an invalid size when the file is not a JPEG that
// libjpeg can read the header of (the caller then asks the general reader).
QSize jpeg_header_size(const QString& path);

// What the header says about decoding: the pixel size (invalid as above), whether the pixels
// are one grey channel, and the coefficient buffer a progressive file needs (0 for baseline).
struct JpegHeader
{
    QSize size;
    bool grey = false;
    std::int64_t coefficient_bytes = 0;
};
JpegHeader jpeg_header(const QString& path);

}  // namespace vantorel
