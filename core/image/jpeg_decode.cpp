// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/image/jpeg_decode.h"

#include "core/base/big_buffers.h"
#include "core/base/errors.h"
#include "core/image/image_io.h"

#include <QFile>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

namespace vantorel {

namespace {

[[noreturn]] void fail(const QString& path, const QString& why)
{
    throw_unreadable_image(path, why);
}

// libjpeg reports fatal errors through error_exit, which must not return; we jump back to the
// call site and turn the message into an ImageError there. Running out of data ("Premature end
// of JPEG file", or an end marker in the middle of the image data) is only a warning to libjpeg,
// which pads with grey; a cut-off design must not reach the printer.
struct ErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void on_error_exit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void on_emit_message(j_common_ptr cinfo, int level)
{
    if (level < 0 && (cinfo->err->msg_code == JWRN_JPEG_EOF || cinfo->err->msg_code == JWRN_HIT_MARKER))
        on_error_exit(cinfo);
}

// What one decoder does: rows [row_begin, row_end) of the decoded grid into `pixels` (whose
// first row stands for decoded row `region_y0`), columns cropped as asked. Plain data only: it
// crosses setjmp.
struct BandJob
{
    const uchar* data;
    unsigned long size;
    int scale_denom;
    J_COLOR_SPACE out_space;
    unsigned crop_x;          // requested first column; libjpeg widens it to an iMCU boundary
    unsigned crop_w;          // requested width, 0 for all columns
    int region_y0;
    int row_begin;
    int row_end;
    uchar* pixels;            // may be null for a probe run that only reports the crop
    qsizetype stride;
    int ring_rows;            // > 0: pixels holds this many rows, reused in turn
    JpegDecodeListener* listener;   // told about every batch of finished rows, may be null
    // Filled in by the run.
    unsigned out_x;
    unsigned out_w;
    unsigned full_w;
    unsigned full_h;
};

// Runs one decoder; returns false with `message` set when libjpeg failed.
bool run_band(BandJob& job, char* message)
{
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = on_error_exit;
    err.pub.emit_message = on_emit_message;
    if (setjmp(err.jump)) {
        std::memcpy(message, err.message, JMSG_LENGTH_MAX);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, job.data, job.size);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = job.out_space;
    cinfo.scale_num = 1;
    cinfo.scale_denom = unsigned(job.scale_denom);
    if (job.scale_denom > 1) {
        // Reduced-scale decodes are for previews: the faster inverse DCT and plain chroma
        // replication are invisible after the Lanczos shrink that follows.
        cinfo.dct_method = JDCT_IFAST;
        cinfo.do_fancy_upsampling = FALSE;
    }
    jpeg_start_decompress(&cinfo);
    job.full_w = cinfo.output_width;
    job.full_h = cinfo.output_height;
    JDIMENSION x = job.crop_x, w = job.crop_w;
    if (w > 0 && (x > 0 || w < cinfo.output_width))
        jpeg_crop_scanline(&cinfo, &x, &w);
    else
        x = 0, w = cinfo.output_width;
    job.out_x = x;
    job.out_w = w;
    if (job.pixels) {
        if (job.row_begin > 0)
            jpeg_skip_scanlines(&cinfo, JDIMENSION(job.row_begin));
        // Batches of up to ROWS_PER_BATCH rows (libjpeg hands out one or two per call) go to the
        // listener together.
        constexpr int ROWS_PER_BATCH = 16;
        JSAMPROW rows[ROWS_PER_BATCH];
        while (int(cinfo.output_scanline) < job.row_end) {
            const int y = int(cinfo.output_scanline);
            const int n = std::min(ROWS_PER_BATCH, job.row_end - y);
            const int r = y - job.region_y0;
            if (job.ring_rows > 0)
                job.listener->wait_for_room(r + n);
            for (int i = 0; i < n; ++i) {
                const int slot = job.ring_rows > 0 ? (r + i) % job.ring_rows : r + i;
                rows[i] = job.pixels + qsizetype(slot) * job.stride;
            }
            int got = 0;
            while (got < n) {
                const int more = int(jpeg_read_scanlines(&cinfo, rows + got, JDIMENSION(n - got)));
                if (more == 0)
                    break;   // cannot happen with a memory source; guards the loop
                got += more;
            }
            if (got == 0)
                break;
            if (job.listener)
                job.listener->rows_ready(r, r + got);
        }
    }
    // Nothing past the last needed row is decoded: dropping the decoder mid-image is allowed.
    jpeg_destroy_decompress(&cinfo);
    return true;
}

struct HeaderInfo
{
    unsigned width = 0;
    unsigned height = 0;
    J_COLOR_SPACE space = JCS_UNKNOWN;
    int components = 0;
};

bool read_header(const uchar* data, unsigned long size, HeaderInfo& info, char* message)
{
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = on_error_exit;
    err.pub.emit_message = on_emit_message;
    if (setjmp(err.jump)) {
        std::memcpy(message, err.message, JMSG_LENGTH_MAX);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    info.width = cinfo.image_width;
    info.height = cinfo.image_height;
    info.space = cinfo.jpeg_color_space;
    info.components = cinfo.num_components;
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace

struct JpegSource::Mapping
{
    QFile file;
    const uchar* data = nullptr;
    qint64 size = 0;
    QByteArray copy;   // when the file cannot be mapped
};

bool is_jpeg_file(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(3);
    return head.size() == 3 && uchar(head[0]) == 0xFF && uchar(head[1]) == 0xD8
           && uchar(head[2]) == 0xFF;
}

bool jpeg_bytes_complete(const uchar* data, qint64 size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), size);
    const qsizetype sos = bytes.indexOf(QByteArrayView("\xFF\xDA", 2));
    const qsizetype eoi = bytes.lastIndexOf(QByteArrayView("\xFF\xD9", 2));
    return sos >= 0 && eoi > sos;
}

JpegSource::JpegSource(const QString& path) : path_(path), map_(new Mapping)
{
    try {
        check_readable_file(path);
        map_->file.setFileName(path);
        if (!map_->file.open(QIODevice::ReadOnly))
            fail(path, map_->file.errorString());
        map_->size = map_->file.size();
        map_->data = map_->file.map(0, map_->size);
        if (!map_->data) {
            map_->copy = map_->file.readAll();
            if (map_->copy.size() != map_->size)
                fail(path, map_->file.errorString());
            map_->data = reinterpret_cast<const uchar*>(map_->copy.constData());
        }
        if (!jpeg_bytes_complete(map_->data, map_->size))
            fail(path, "the JPEG file is truncated");
        HeaderInfo header;
        char message[JMSG_LENGTH_MAX] = {};
        if (!read_header(map_->data, (unsigned long)map_->size, header, message))
            fail(path, QString::fromLocal8Bit(message));
        if (header.width == 0 || header.height == 0)
            fail(path, "the image size cannot be read");
        check_claimed_size(path, header.width, header.height);
        size_ = QSize(int(header.width), int(header.height));
        grey_ = header.space == JCS_GRAYSCALE && header.components == 1;
        supported_ = grey_ || ((header.space == JCS_YCbCr || header.space == JCS_RGB)
                               && header.components == 3);
    } catch (...) {
        delete map_;
        map_ = nullptr;
        throw;
    }
}

JpegSource::~JpegSource()
{
    delete map_;
}

JpegRegion JpegSource::decode(const CropBox& box, double margin_px, int scale_denom,
                              JpegDecodeListener* listener) const
{
    if (!supported_)
        fail(path_, "this JPEG colour space is read by the general reader");
    BandJob probe{};
    probe.data = map_->data;
    probe.size = (unsigned long)map_->size;
    probe.scale_denom = scale_denom;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    probe.out_space = grey_ ? JCS_GRAYSCALE : JCS_EXT_BGRA;   // QImage::Format_RGB32 byte order
#else
    probe.out_space = grey_ ? JCS_GRAYSCALE : JCS_EXT_ARGB;
#endif
    // The decoded grid at this scale: libjpeg rounds the scaled size up.
    const int grid_w = (size_.width() + scale_denom - 1) / scale_denom;
    const int grid_h = (size_.height() + scale_denom - 1) / scale_denom;
    int x0 = 0, x1 = grid_w, y0 = 0, y1 = grid_h;
    if (box.width > 0 && box.height > 0) {
        const double d = scale_denom;
        x0 = std::clamp(int(std::floor(box.left / d - margin_px)), 0, grid_w - 1);
        x1 = std::clamp(int(std::ceil((box.left + box.width) / d + margin_px)), x0 + 1, grid_w);
        y0 = std::clamp(int(std::floor(box.top / d - margin_px)), 0, grid_h - 1);
        y1 = std::clamp(int(std::ceil((box.top + box.height) / d + margin_px)), y0 + 1, grid_h);
    }
    probe.crop_x = unsigned(x0);
    probe.crop_w = unsigned(x1 - x0);
    probe.region_y0 = y0;

    // A first run with no rows learns the crop libjpeg settles on (iMCU-aligned).
    char message[JMSG_LENGTH_MAX] = {};
    if (!run_band(probe, message))
        fail(path_, QString::fromLocal8Bit(message));
    if (int(probe.full_w) != grid_w || int(probe.full_h) != grid_h)
        fail(path_, "unexpected decoded size");

    JpegRegion region;
    region.x0 = int(probe.out_x);
    region.y0 = y0;
    region.scale_denom = scale_denom;
    region.full_size = size_;
    region.format = grey_ ? QImage::Format_Grayscale8 : QImage::Format_RGB32;
    region.size = QSize(int(probe.out_w), y1 - y0);
    // A listener that takes each row as it comes may have them through a ring of rows: a
    // 24-megapixel photo's region is then never in memory whole, and the decoder never waits on
    // the system mapping fresh pages for it.
    region.ring_rows = listener ? std::min(listener->rows_to_keep(region), y1 - y0) : 0;
    const int held_rows = region.ring_rows > 0 ? region.ring_rows : y1 - y0;
    region.image = new_big_image(int(probe.out_w), held_rows, region.format);
    if (region.image.isNull())
        throw out_of_memory_error(QString("decoding %1 x %2 pixels").arg(probe.out_w).arg(held_rows), path_);

    // One decoder, top to bottom. Entropy-coded data can only be read from its start, so a
    // second decoder on a lower band would first read through every row above it: several
    // decoders shorten the wait a little and cost far more processor time than they save on a
    // machine with other work. The rows go to the listener as they come instead, and the work
    // on them runs beside the decoder.
    BandJob job = probe;
    job.row_begin = y0;
    job.row_end = y1;
    job.pixels = region.image.bits();
    job.stride = region.image.bytesPerLine();
    job.ring_rows = region.ring_rows;
    job.listener = listener;
    if (listener)
        listener->region_ready(region);
    if (!run_band(job, message))
        fail(path_, QString::fromLocal8Bit(message));
    return region;
}

QSize jpeg_header_size(const QString& path)
{
    if (!is_jpeg_file(path))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = file.size();
    const uchar* data = file.map(0, size);
    QByteArray copy;
    if (!data) {
        copy = file.readAll();
        data = reinterpret_cast<const uchar*>(copy.constData());
    }
    HeaderInfo header;
    char message[JMSG_LENGTH_MAX] = {};
    if (!read_header(data, (unsigned long)size, header, message) || header.width == 0
        || header.height == 0)
        return {};
    return QSize(int(header.width), int(header.height));
}

}  // namespace vantorel
