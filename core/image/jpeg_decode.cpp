// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/image/jpeg_decode.h"

#include "core/base/big_buffers.h"
#include "core/base/errors.h"
#include "core/image/image_io.h"

#include <QFile>

#include <exception>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <utility>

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

// A progressive scan that refines coefficients out of order ("inconsistent progression
// sequence") comes from a damaged or hand-made file: an encoder never writes one, and a file
// that repeats one scan thousands of times keeps the decoder busy for minutes.
void on_emit_message(j_common_ptr cinfo, int level)
{
    const int code = cinfo->err->msg_code;
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_BOGUS_PROGRESSION))
        on_error_exit(cinfo);
}

// What the decoder does: rows [row_begin, row_end) of the decoded grid into `pixels` (whose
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
    // Called once the decoded size and the crop libjpeg settled on are known (out_x, out_w,
    // full_w, full_h), before any row is decoded: sets pixels, stride and ring_rows. Returns
    // false to abandon the decode; it must not throw (it runs between setjmp and libjpeg).
    bool (*prepare)(BandJob& job, void* context);
    void* prepare_context;
    uchar* pixels;
    qsizetype stride;
    int ring_rows;            // > 0: pixels holds this many rows, reused in turn
    JpegDecodeListener* listener;   // told about every batch of finished rows, may be null
    // Filled in by the run.
    unsigned out_x;
    unsigned out_w;
    unsigned full_w;
    unsigned full_h;
    bool abandoned;           // prepare said no: no libjpeg message
};

// Runs the decoder; returns false with `message` set when libjpeg failed, or with
// job.abandoned set when prepare said no. A progressive file is read whole by
// jpeg_start_decompress, so its scans are decoded once, here, and never again for the crop.
bool run_band(BandJob& job, char* message)
{
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = on_error_exit;
    err.pub.emit_message = on_emit_message;
    job.abandoned = false;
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
    if (!job.prepare(job, job.prepare_context)) {
        job.abandoned = true;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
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
    std::int64_t coefficient_bytes = 0;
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
    // A progressive file is decoded into a buffer of every block's 64 coefficients (two bytes
    // each) before the first row comes out; a baseline one streams.
    info.coefficient_bytes = 0;
    if (cinfo.progressive_mode) {
        for (int c = 0; c < cinfo.num_components; ++c)
            info.coefficient_bytes += std::int64_t(cinfo.comp_info[c].width_in_blocks)
                                      * cinfo.comp_info[c].height_in_blocks * 64 * 2;
    }
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace

int count_jpeg_scans(const uchar* data, qint64 size)
{
    // Markers are FF followed by a code; FF 00 inside entropy-coded data is a stuffed FF and
    // FF D0..D7 restart markers, neither ends a scan. Segments other than a scan carry their
    // length, so an embedded thumbnail's scans (in an APP segment) are skipped with it.
    const auto is_restart = [](uchar code) { return code >= 0xD0 && code <= 0xD7; };
    int scans = 0;
    qint64 at = 2;   // past the start-of-image marker
    while (at + 1 < size) {
        if (data[at] != 0xFF || data[at + 1] == 0xFF) {
            ++at;    // fill bytes, or stray data between segments
            continue;
        }
        const uchar code = data[at + 1];
        if (code == 0xD9)
            break;   // end of image
        if (code == 0x00 || code == 0x01 || is_restart(code)) {
            at += 2;
            continue;
        }
        if (at + 3 >= size)
            break;
        const qint64 end = at + 2 + (qint64(data[at + 2]) << 8 | data[at + 3]);
        if (code != 0xDA) {
            at = end;
            continue;
        }
        ++scans;
        at = end;
        while (at + 1 < size) {
            const void* ff = std::memchr(data + at, 0xFF, std::size_t(size - at - 1));
            if (!ff)
                return scans;
            at = static_cast<const uchar*>(ff) - data;
            const uchar next = data[at + 1];
            if (next != 0x00 && !is_restart(next) && next != 0xFF)
                break;
            at += next == 0xFF ? 1 : 2;
        }
    }
    return scans;
}

void check_jpeg_bytes(const QString& path, const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    if (!jpeg_bytes_complete(data, bytes.size()))
        fail(path, "the JPEG file is truncated");
    const int scans = count_jpeg_scans(data, bytes.size());
    if (scans > MAX_JPEG_SCANS)
        fail(path, QString("the JPEG file has %1 scans; real images have at most a few dozen")
                       .arg(scans));
}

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

// Read, not mapped: a file that an order system cuts short while it is decoded would turn the
// decoder's next touch of a mapped page into a bus error. A copy in memory stays whole.
JpegSource::JpegSource(const QString& path) : JpegSource(path, read_image_file(path)) {}

JpegSource::JpegSource(const QString& path, QByteArray bytes) : path_(path), bytes_(std::move(bytes))
{
    check_jpeg_bytes(path, bytes_);
    HeaderInfo header;
    char message[JMSG_LENGTH_MAX] = {};
    if (!read_header(reinterpret_cast<const uchar*>(bytes_.constData()),
                     (unsigned long)bytes_.size(), header, message))
        fail(path, QString::fromLocal8Bit(message));
    if (header.width == 0 || header.height == 0)
        fail(path, "the image size cannot be read");
    check_claimed_size(path, header.width, header.height);
    size_ = QSize(int(header.width), int(header.height));
    coefficient_bytes_ = header.coefficient_bytes;
    check_decode_bytes(path, size_, coefficient_bytes_);
    grey_ = header.space == JCS_GRAYSCALE && header.components == 1;
    supported_ = grey_ || ((header.space == JCS_YCbCr || header.space == JCS_RGB)
                           && header.components == 3);
}

JpegSource::~JpegSource() = default;

namespace {

// What prepare does for decode(): the region's record, its image, the listener's say. Any
// exception is kept for decode() to rethrow once libjpeg is out of the way.
struct RegionPlan
{
    const QString* path;
    int grid_w, grid_h, y0, y1;
    std::int64_t coefficient_bytes;
    JpegRegion* region;
    JpegDecodeListener* listener;
    std::exception_ptr error;
};

bool prepare_region(BandJob& job, void* context)
{
    auto& plan = *static_cast<RegionPlan*>(context);
    try {
        if (int(job.full_w) != plan.grid_w || int(job.full_h) != plan.grid_h)
            fail(*plan.path, "unexpected decoded size");
        JpegRegion& region = *plan.region;
        region.x0 = int(job.out_x);
        region.size = QSize(int(job.out_w), plan.y1 - plan.y0);
        // A listener that takes each row as it comes may have them through a ring of rows: a
        // 24-megapixel photo's region is then never in memory whole, and the decoder never
        // waits on the system mapping fresh pages for it.
        region.ring_rows = plan.listener
                               ? std::min(plan.listener->rows_to_keep(region), plan.y1 - plan.y0)
                               : 0;
        const int held_rows = region.ring_rows > 0 ? region.ring_rows : plan.y1 - plan.y0;
        const int bytes_per_pixel = region.format == QImage::Format_Grayscale8 ? 1 : 4;
        check_decode_bytes(*plan.path, QSize(int(job.out_w), held_rows),
                           std::int64_t(job.out_w) * held_rows * bytes_per_pixel
                               + plan.coefficient_bytes);
        region.image = new_big_image(int(job.out_w), held_rows, region.format);
        if (region.image.isNull())
            throw out_of_memory_error(QString("decoding %1 x %2 pixels").arg(job.out_w).arg(held_rows),
                                      *plan.path);
        job.pixels = region.image.bits();
        job.stride = region.image.bytesPerLine();
        job.ring_rows = region.ring_rows;
        if (plan.listener)
            plan.listener->region_ready(region);
        return true;
    } catch (...) {
        plan.error = std::current_exception();
        return false;
    }
}

}  // namespace

JpegRegion JpegSource::decode(const CropBox& box, double margin_px, int scale_denom,
                              JpegDecodeListener* listener) const
{
    if (!supported_)
        fail(path_, "this JPEG colour space is read by the general reader");
    BandJob job{};
    job.data = reinterpret_cast<const uchar*>(bytes_.constData());
    job.size = (unsigned long)bytes_.size();
    job.scale_denom = scale_denom;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    job.out_space = grey_ ? JCS_GRAYSCALE : JCS_EXT_BGRA;   // QImage::Format_RGB32 byte order
#else
    job.out_space = grey_ ? JCS_GRAYSCALE : JCS_EXT_ARGB;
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
    job.crop_x = unsigned(x0);
    job.crop_w = unsigned(x1 - x0);
    job.region_y0 = y0;
    job.row_begin = y0;
    job.row_end = y1;
    job.listener = listener;

    JpegRegion region;
    region.y0 = y0;
    region.scale_denom = scale_denom;
    region.full_size = size_;
    region.format = grey_ ? QImage::Format_Grayscale8 : QImage::Format_RGB32;
    RegionPlan plan{&path_, grid_w, grid_h, y0, y1, coefficient_bytes_, &region, listener, nullptr};
    job.prepare = prepare_region;
    job.prepare_context = &plan;

    // One decoder, top to bottom. Entropy-coded data can only be read from its start, so a
    // second decoder on a lower band would first read through every row above it: several
    // decoders shorten the wait a little and cost far more processor time than they save on a
    // machine with other work. The rows go to the listener as they come instead, and the work
    // on them runs beside the decoder.
    char message[JMSG_LENGTH_MAX] = {};
    if (!run_band(job, message)) {
        if (plan.error)
            std::rethrow_exception(plan.error);
        fail(path_, QString::fromLocal8Bit(message));
    }
    return region;
}

QSize jpeg_header_size(const QString& path)
{
    return jpeg_header(path).size;
}

JpegHeader jpeg_header(const QString& path)
{
    if (!is_jpeg_file(path))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The header sits before the first scan, after whatever metadata the camera wrote: the
    // first 256 KB hold it in nearly every file, and the whole file is read only when not.
    QByteArray bytes = file.read(256 << 10);
    HeaderInfo header;
    char message[JMSG_LENGTH_MAX] = {};
    bool ok = read_header(reinterpret_cast<const uchar*>(bytes.constData()),
                          (unsigned long)bytes.size(), header, message);
    if (!ok && !file.atEnd()) {
        bytes += file.readAll();
        ok = read_header(reinterpret_cast<const uchar*>(bytes.constData()),
                         (unsigned long)bytes.size(), header, message);
    }
    if (!ok || header.width == 0 || header.height == 0)
        return {};
    return {QSize(int(header.width), int(header.height)),
            header.space == JCS_GRAYSCALE && header.components == 1, header.coefficient_bytes};
}

}  // namespace vantorel
