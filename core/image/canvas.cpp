// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/image/canvas.h"

#include "core/image/colour.h"

#include "core/base/errors.h"
#include "core/base/worker_pool.h"
#include "core/image/image_io.h"
#include "core/image/jpeg_decode.h"
#include "core/image/png_encode.h"
#include "core/image/resample.h"

#include <QTransform>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vantorel {

namespace {

// The canvas's pixel size. A size too small for one pixel (or not positive), or too large for
// whole pixels to be counted, is the caller's mistake, told as clearly as an unreadable image.
// image_path is the design's file, named when memory runs short (empty when there is none).
std::pair<int, int> canvas_px(double width_cm, double height_cm, int dpi, const QString& image_path)
{
    constexpr double MAX_SIDE_PX = 1 << 30;
    if (!(width_cm / 2.54 * dpi < MAX_SIDE_PX) || !(height_cm / 2.54 * dpi < MAX_SIDE_PX))
        throw ImageError(ErrorKind::SizeTooLarge, QString(),
                         QString("a canvas of %1 x %2 cm at %3 DPI is too large")
                             .arg(width_cm).arg(height_cm).arg(dpi));
    const int w_px = cm_to_px(width_cm, dpi), h_px = cm_to_px(height_cm, dpi);
    if (w_px <= 0 || h_px <= 0)
        throw ImageError(ErrorKind::SizeTooSmall, QString(),
                         QString("a canvas of %1 x %2 cm at %3 DPI has no pixels")
                             .arg(width_cm).arg(height_cm).arg(dpi));
    // The canvas is the largest allocation: asked for first, at one byte a pixel, so a size no
    // memory can hold fails before any decoding or filtering. Nothing is written to it, so the
    // system hands out no pages for it.
    if (const QImage probe(w_px, h_px, QImage::Format_Grayscale8); probe.isNull())
        throw out_of_memory_error("a canvas", w_px, h_px, width_cm, height_cm, dpi, image_path);
    return {w_px, h_px};
}

}  // namespace

QImage prepare_canvas_from_image(const QImage& source, double width_cm, double height_cm,
                                 bool mirror, int dpi)
{
    const auto [w_px, h_px] = canvas_px(width_cm, height_cm, dpi, QString());
    // Readers never hand on an empty image (one short of memory is an error naming its file):
    // an empty one here is the caller's.
    if (source.isNull())
        throw ImageError("cannot make a canvas from an empty image");
    const CropBox box = fill_box(source.width(), source.height(), w_px, h_px);
    try {
        return resample(source, box, w_px, h_px, mirror);
    } catch (const std::bad_alloc&) {
        throw out_of_memory_error("a canvas", w_px, h_px, width_cm, height_cm, dpi);
    }
}

namespace {

// Runs the horizontal resampling pass on decoded rows while the decoder still works on the rest:
// entropy decoding is sequential and leaves cores idle, and the filtering fills them. The
// decoder hands over batches of rows; filter_delivered_rows, run by a few pool tasks beside the
// decoding one, takes them until close() says no more will come. Once filtered a row is not
// needed again, so the decoder writes into a ring of RING_ROWS rows and, when the ring is full,
// filters the oldest batches itself rather than wait for help that may never come.
class ResampleWhileDecoding : public JpegDecodeListener
{
public:
    // With a cut (full-scale source pixels), the source is that rectangle alone and box lies
    // within it; the cut is then taken at full scale.
    ResampleWhileDecoding(const CropBox& box, int w_px, int h_px, bool mirror,
                          std::optional<QRect> cut)
        : box_(box), w_px_(w_px), h_px_(h_px), mirror_(mirror), cut_(cut) {}

    // Compress the result into `encoder` as its rows are finished (see encode_finished_bands).
    // Without a cut only; set before the decode starts.
    void stream_to(PngBandEncoder* encoder) { encoder_ = encoder; }
    // Whether the rows were finished and encoded during the decode; once every task has ended.
    bool streamed() const { return streaming_; }

    int rows_to_keep(const JpegRegion& region) override
    {
        const int d = region.scale_denom;
        QSize source = region.size;
        CropBox local;
        if (cut_) {
            // The cut in the region's pixels; box is relative to the cut already.
            cut_ = cut_->translated(-region.x0, -region.y0);
            source = cut_->size();
            local = box_;
            bytes_per_pixel_ = region.format == QImage::Format_Grayscale8 ? 1 : 4;
        } else {
            // The same fractional box, in the decoded region's own pixel grid.
            local = {box_.left / d - region.x0, box_.top / d - region.y0, box_.width / d,
                     box_.height / d};
        }
        resampler_ = std::make_unique<BandedResample>(region.format, source, local, w_px_, h_px_,
                                                      mirror_);
        const int rows = region.size.height();
        const bool streams = encoder_ && !cut_ && region.format == QImage::Format_RGB32
                             && resampler_->streams();
        if (streams)
            (void)resampler_->output();   // the result, made before any row is finished
        {
            // The filter tasks are already waiting on these, under the same lock.
            const std::lock_guard<std::mutex> lock(mutex_);
            batches_.reserve(std::size_t(rows));   // rows_ready must not allocate
            filtered_.assign(std::size_t(rows), 0);
            if (streams)
                out_done_.assign(std::size_t(h_px_), 0);
        }
        {
            const std::lock_guard<std::mutex> lock(encoding_mutex_);
            streaming_ = streams;
            decided_ = true;
        }
        finished_.notify_all();
        // An axis kept as it is leaves the decoded rows themselves to the vertical pass.
        return resampler_->finish_reads_source() ? 0 : RING_ROWS;
    }

    void region_ready(const JpegRegion& region) override
    {
        image_ = region.image;   // shares the pixels the decoder writes into
        ring_rows_ = region.ring_rows;
    }

    void rows_ready(int row_begin, int row_end) noexcept override
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            batches_.emplace_back(row_begin, row_end);   // within the reserved room
        }
        ready_.notify_one();
    }

    void wait_for_room(int row_end) noexcept override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (done_below_ < row_end - ring_rows_) {
            if (next_ < batches_.size()) {
                const std::pair<int, int> rows = batches_[next_++];
                lock.unlock();
                filter(rows);
                lock.lock();
                continue;
            }
            room_.wait(lock);   // the batches below are being filtered by the others
        }
    }

    // Filters delivered rows until the decoding has ended and nothing is left.
    void filter_delivered_rows()
    {
        for (;;) {
            std::pair<int, int> rows;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ready_.wait(lock, [this] { return done_ || next_ < batches_.size(); });
                if (next_ == batches_.size())
                    return;
                rows = batches_[next_++];
            }
            filter(rows);
        }
    }

    // No more rows will come; after a failed decode the undone ones are dropped.
    void close(bool decoding_failed) noexcept
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
            if (decoding_failed)
                next_ = batches_.size();
        }
        {
            const std::lock_guard<std::mutex> lock(encoding_mutex_);
            decided_ = true;
            failed_ = failed_ || decoding_failed;
        }
        ready_.notify_all();
        finished_.notify_all();
    }

    // Compresses the bands of the result, each once its rows are finished, until none is left or
    // the decoding has failed. Run by several tasks beside the decoding and filtering ones.
    void encode_finished_bands()
    {
        {
            std::unique_lock<std::mutex> lock(encoding_mutex_);
            finished_.wait(lock, [&] { return decided_; });
            if (!streaming_)
                return;
        }
        for (;;) {
            const int band = next_band_.fetch_add(1);
            if (band >= encoder_->band_count())
                return;
            const int needed = encoder_->rows_needed(band);
            {
                std::unique_lock<std::mutex> lock(encoding_mutex_);
                finished_.wait(lock, [&] { return failed_ || encodable_below_ >= needed; });
                if (failed_)
                    return;
            }
            encoder_->compress(resampler_->output(), band);
        }
    }

    // Once every task has ended: the error of a vertical pass run during the decode, if any.
    void rethrow_if_failed()
    {
        if (pass_error_)
            std::rethrow_exception(pass_error_);
    }

    // Once every task has ended: the vertical pass, unless it ran during the decode.
    QImage finish(const QImage& decoded)
    {
        if (streaming_)
            return resampler_->output();
        return resampler_->finish(cut_ && resampler_->finish_reads_source() ? decoded.copy(*cut_)
                                                                           : decoded);
    }

private:
    static constexpr int RING_ROWS = 128;

    void filter(std::pair<int, int> rows)
    {
        for (int r = rows.first; r < rows.second; ++r) {
            const uchar* row = image_.constScanLine(ring_rows_ > 0 ? r % ring_rows_ : r);
            if (!cut_)
                resampler_->filter_row(row, r);
            else if (r >= cut_->top() && r <= cut_->bottom())
                resampler_->filter_row(row + std::size_t(cut_->left()) * bytes_per_pixel_, r - cut_->top());
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            std::fill(filtered_.begin() + rows.first, filtered_.begin() + rows.second, char(1));
            while (done_below_ < int(filtered_.size()) && filtered_[std::size_t(done_below_)])
                ++done_below_;
        }
        room_.notify_all();
        if (streaming_)
            finish_ready_rows();
    }

    // Runs the vertical pass over the output rows whose filtered rows are all there, a few rows
    // at a time, and tells the encoding tasks how far the finished rows reach.
    void finish_ready_rows()
    {
        constexpr int OUT_ROWS = 32;
        for (;;) {
            int begin = 0, end = 0;
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                begin = claimed_below_;
                end = std::min(h_px_, begin + OUT_ROWS);
                while (end > begin && resampler_->source_rows_needed(end) > done_below_)
                    --end;
                if (end == begin)
                    return;
                claimed_below_ = end;
            }
            try {
                resampler_->finish_rows(begin, end);
            } catch (...) {
                // Out of memory for the pass's row buffers: the encoding tasks stop, and the
                // error comes back once every task has ended (rethrow_if_failed).
                {
                    const std::lock_guard<std::mutex> lock(encoding_mutex_);
                    if (!pass_error_)
                        pass_error_ = std::current_exception();
                    failed_ = true;
                }
                finished_.notify_all();
                return;
            }
            int before = 0, after = 0;
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                std::fill(out_done_.begin() + begin, out_done_.begin() + end, char(1));
                before = finished_below_;
                while (finished_below_ < h_px_ && out_done_[std::size_t(finished_below_)])
                    ++finished_below_;
                after = finished_below_;
            }
            // The encoding tasks are woken only when a whole band more may be ready (bands hold
            // 64 rows or more), and through a lock of their own, so that they never hold up
            // the decoder's hand-over of rows. Two passes that end together reach this lock in
            // either order: the mark only rises, or the later, lower one would take back the
            // last rows and leave the encoding tasks waiting for them for ever.
            if (after / 64 > before / 64 || (after == h_px_ && before < h_px_)) {
                {
                    const std::lock_guard<std::mutex> lock(encoding_mutex_);
                    encodable_below_ = std::max(encodable_below_, after);
                }
                finished_.notify_all();
            }
        }
    }

    CropBox box_;
    int w_px_, h_px_;
    bool mirror_;
    std::optional<QRect> cut_;      // in the region's pixels once the region is known
    int bytes_per_pixel_ = 4;
    std::unique_ptr<BandedResample> resampler_;
    QImage image_;
    int ring_rows_ = 0;
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::vector<std::pair<int, int>> batches_;   // as delivered; [next_, end) not yet taken
    std::size_t next_ = 0;
    std::vector<char> filtered_;                  // per region row
    int done_below_ = 0;                          // every row below is filtered
    bool done_ = false;
    // Streaming into an encoder: output rows below claimed_below_ are taken by a vertical pass,
    // those below finished_below_ done; encoding tasks take bands from next_band_.
    PngBandEncoder* encoder_ = nullptr;
    int claimed_below_ = 0;         // these two and out_done_ under mutex_
    int finished_below_ = 0;
    std::vector<char> out_done_;
    std::mutex encoding_mutex_;     // the rest under this one
    std::condition_variable finished_;
    bool streaming_ = false;
    bool decided_ = false;          // streaming_ is set: the region is known, or the decode has ended
    bool failed_ = false;
    int encodable_below_ = 0;       // finished_below_ as the encoding tasks were last told
    std::exception_ptr pass_error_;
    std::atomic<int> next_band_{0};
};

}  // namespace

namespace {

// resample_jpeg, with the result also compressed into `encoder` when one is given and the
// resample streams (both axes resampled, colour rows): the bands are then compressed as their
// rows are finished, during the decode, and *streamed says so.
QImage resample_jpeg_into(const JpegSource& jpeg, const CropBox& box, int dst_w, int dst_h,
                          bool mirror, int scale_denom, double margin_px, std::optional<QRect> cut,
                          PngBandEncoder* encoder, bool* streamed)
{
    // With a cut, the region to decode is the cut's, and the box lies within the cut.
    const CropBox decoded_box = cut ? CropBox{double(cut->left()), double(cut->top()),
                                              double(cut->width()), double(cut->height())}
                                    : box;
    ResampleWhileDecoding pipeline(box, dst_w, dst_h, mirror, cut);
    pipeline.stream_to(encoder);
    JpegRegion region;
    // Task 0 decodes; the next filter what it delivers. Two filters keep up with the decoder;
    // more only contend for the queue. With an encoder, the rest compress finished bands (they
    // start after the decoding task, so they never hold up the rows they wait for).
    const int filters = std::clamp(pool_thread_count() - 1, 1, 2);
    const int encoders = encoder ? std::max(1, pool_thread_count() - 1 - filters) : 0;
    run_tasks(std::size_t(1 + filters + encoders), [&](std::size_t task) {
        if (task > std::size_t(filters)) {
            pipeline.encode_finished_bands();
            return;
        }
        if (task > 0) {
            pipeline.filter_delivered_rows();
            return;
        }
        try {
            region = jpeg.decode(decoded_box, margin_px, scale_denom, &pipeline);
        } catch (...) {
            pipeline.close(true);
            throw;
        }
        pipeline.close(false);
    });
    pipeline.rethrow_if_failed();
    if (streamed)
        *streamed = pipeline.streamed();
    return pipeline.finish(region.image);
}

}  // namespace

QImage resample_jpeg(const JpegSource& jpeg, const CropBox& box, int dst_w, int dst_h, bool mirror,
                     int scale_denom, double margin_px, std::optional<QRect> cut)
{
    return resample_jpeg_into(jpeg, box, dst_w, dst_h, mirror, scale_denom, margin_px, cut, nullptr,
                              nullptr);
}

namespace {

// JPEGs take the direct decoder: only the rows and columns the crop box and the filter reach are
// decoded, at reduced DCT scale for previews.
QImage jpeg_canvas(const JpegSource& jpeg, int w_px, int h_px, bool mirror, bool preview,
                   PngBandEncoder* encoder, bool* streamed)
{
    const CropBox box = fill_box(jpeg.size().width(), jpeg.size().height(), w_px, h_px);
    const int denom = preview ? decode_scale_denominator(QSizeF(box.width, box.height), QSize(w_px, h_px)) : 1;
    // The filter reaches 3 source pixels per target pixel (widened when shrinking) beyond the
    // box; 2 more keep the region's own edge pixels, whose chroma libjpeg upsamples without
    // their outer neighbours, out of every filter's reach.
    const double shrink = std::max({box.width / denom / w_px, box.height / denom / h_px, 1.0});
    return resample_jpeg_into(jpeg, box, w_px, h_px, mirror, denom, 3.0 * shrink + 2.0, std::nullopt,
                              encoder, streamed);
}

}  // namespace

namespace {

// prepare_canvas onto the w_px x h_px that canvas_px gave, compressing into `encoder` during the
// decode where it can (see resample_jpeg_into); *streamed then says so.
QImage make_canvas(const ImageSource& source, bool mirror, int dpi, int w_px, int h_px,
                   PngBandEncoder* encoder, bool* streamed)
{
    const bool preview = dpi < DPI;
    if (const JpegSource* jpeg = source.jpeg())
        return jpeg_canvas(*jpeg, w_px, h_px, mirror, preview, encoder, streamed);
    // A preview needs far fewer pixels than the file holds: let the decoder shrink first.
    const QImage image = source.decode(preview ? source.scale_for(QSize(w_px, h_px)) : 1);
    const CropBox box = fill_box(image.width(), image.height(), w_px, h_px);
    return resample(image, box, w_px, h_px, mirror);
}

// Makes the canvas of `make` onto the size canvas_px gives, before the source is read (the canvas
// is the larger allocation, refused first); out of memory anywhere in the making, on this thread
// or a worker's, is told with the size and the file.
template <typename Make>
auto making_canvas(const QString& image_path, double width_cm, double height_cm, int dpi, Make&& make)
{
    // Named, not bound: the lambda below captures them.
    const std::pair<int, int> size_px = canvas_px(width_cm, height_cm, dpi, image_path);
    const int w_px = size_px.first, h_px = size_px.second;
    return naming_out_of_memory("a canvas", w_px, h_px, width_cm, height_cm, dpi, image_path,
                                [&] { return make(w_px, h_px); });
}

// The canvas's print file: compressed during the decode where it can (see resample_jpeg_into).
QByteArray canvas_png(const ImageSource& source, double width_cm, double height_cm, bool mirror,
                      int dpi, const PngEncodeOptions& options, int w_px, int h_px)
{
    if (options.profile && options.source_icc.isEmpty()) {
        // Colour-managed: a CMYK JPEG goes through its own profile rather than the plain
        // conversion, and an RGB source is converted from the profile it carries.
        const EmbeddedColour& embedded = source.embedded_colour();
        if (embedded.four_channel_jpeg) {
            if (std::optional<QImage> cmyk = load_cmyk_jpeg_with_profile(source.path(), options.profile->intent()))
                return encode_rgb_png(prepare_canvas_from_image(*cmyk, width_cm, height_cm, mirror, dpi), options);
        } else if (icc_colour_space(embedded.icc) == QLatin1String("RGB")) {
            PngEncodeOptions from_source = options;
            from_source.source_icc = embedded.icc;
            return canvas_png(source, width_cm, height_cm, mirror, dpi, from_source, w_px, h_px);
        }
    }
    PngBandEncoder encoder(QSize(w_px, h_px), options);
    bool streamed = false;
    const QImage canvas = make_canvas(source, mirror, dpi, w_px, h_px, &encoder, &streamed);
    return streamed ? encoder.finish() : encode_rgb_png(canvas, options);
}

}  // namespace

QImage prepare_canvas(const QString& image_path, double width_cm, double height_cm, bool mirror,
                      int dpi)
{
    return making_canvas(image_path, width_cm, height_cm, dpi, [&](int w_px, int h_px) {
        return make_canvas(ImageSource(image_path), mirror, dpi, w_px, h_px, nullptr, nullptr);
    });
}

QImage prepare_canvas(const ImageSource& source, double width_cm, double height_cm, bool mirror,
                      int dpi)
{
    return making_canvas(source.path(), width_cm, height_cm, dpi, [&](int w_px, int h_px) {
        return make_canvas(source, mirror, dpi, w_px, h_px, nullptr, nullptr);
    });
}

QByteArray prepare_canvas_png(const QString& image_path, double width_cm, double height_cm,
                              bool mirror, int dpi, const PngEncodeOptions& options)
{
    return making_canvas(image_path, width_cm, height_cm, dpi, [&](int w_px, int h_px) {
        return canvas_png(ImageSource(image_path), width_cm, height_cm, mirror, dpi, options, w_px, h_px);
    });
}

QByteArray prepare_canvas_png(const ImageSource& source, double width_cm, double height_cm,
                              bool mirror, int dpi, const PngEncodeOptions& options)
{
    return making_canvas(source.path(), width_cm, height_cm, dpi, [&](int w_px, int h_px) {
        return canvas_png(source, width_cm, height_cm, mirror, dpi, options, w_px, h_px);
    });
}

bool check_resolution_warning(const QString& image_path, double width_cm, double height_cm)
{
    return check_resolution_warning(read_image_size(image_path), width_cm, height_cm);
}

bool check_resolution_warning(QSize image_px, double width_cm, double height_cm)
{
    return image_px.width() < cm_to_px(width_cm, DPI) || image_px.height() < cm_to_px(height_cm, DPI);
}

std::pair<double, double> determine_orientation(const QString& image_path, double width_cm,
                                                double height_cm, bool orientation_locked,
                                                int rotation)
{
    if (orientation_locked || width_cm == height_cm)
        return {width_cm, height_cm};
    return determine_orientation(read_image_size(image_path), width_cm, height_cm, false, rotation);
}

std::pair<double, double> determine_orientation(QSize image_px, double width_cm, double height_cm,
                                                bool orientation_locked, int rotation)
{
    if (orientation_locked || width_cm == height_cm)
        return {width_cm, height_cm};
    if (((rotation % 180) + 180) % 180 == 90)
        image_px.transpose();
    const bool image_portrait = image_px.height() > image_px.width();
    const bool size_portrait = height_cm > width_cm;
    if (image_portrait != size_portrait)
        return {height_cm, width_cm};
    return {width_cm, height_cm};
}

QImage apply_rotation(const QImage& image, int rotation)
{
    const int r = ((rotation % 360) + 360) % 360;
    if (r == 0)
        return image;
    // QImage::transformed moves pixels exactly for right angles (no resampling).
    return image.transformed(QTransform().rotate(r));
}

}  // namespace vantorel
