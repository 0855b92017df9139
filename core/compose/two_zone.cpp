// SPDX-License-Identifier: AGPL-3.0-or-later
// Two-zone designs: the zone geometry, the visible window of each zone and the composition.
//
// The preview recomposes on every mouse move from copies of up to 1600 px, and printing composes
// from full-size photos, so the work follows the zone: only the visible window of each source is
// resampled, in the source's own pixel format (no full-size conversion to RGB first), straight
// into its place on the canvas (no intermediate zone image).
#include "core/base/errors.h"
#include "core/base/memory_budget.h"
#include "core/image/canvas.h"
#include "core/image/image_io.h"
#include "core/compose/two_zone.h"
#include "core/image/jpeg_decode.h"
#include "core/image/raster.h"
#include "core/image/resample.h"
#include "core/base/worker_pool.h"

#include <QRect>

#include <algorithm>
#include <cstdint>

namespace vantorel {

namespace {

// Minimum scale, so a zero zoom (or a degenerate image) never divides by zero.
constexpr double MIN_SCALE = 0.000001;

double crop_to_fill_scale(int img_w, int img_h, int zone_w_px, int zone_h_px)
{
    return std::max(double(zone_w_px) / img_w, double(zone_h_px) / img_h);
}

// The pixels of `r` (inside img) as an image of their own that shares img's memory, read-only;
// img must outlive it.
QImage cut_view(const QImage& img, const QRect& r)
{
    const int bytes_per_pixel = img.depth() / 8;
    const uchar* first = img.constBits() + qsizetype(r.top()) * img.bytesPerLine()
                         + qsizetype(r.left()) * bytes_per_pixel;
    return QImage(first, r.width(), r.height(), img.bytesPerLine(), img.format());
}

// Formats resample() works in directly and whose colour channels paste() reads.
bool is_direct_format(QImage::Format f)
{
    return f == QImage::Format_RGB888 || f == QImage::Format_RGB32 || f == QImage::Format_ARGB32
           || f == QImage::Format_Grayscale8;
}

// Frames `img` into the rectangle `zone` of the RGB888 `canvas`, which is white there already.
void draw_zone(QImage& canvas, const QImage& img_in, const QRect& zone, double zoom, ZonePan pan)
{
    const QImage img = is_direct_format(img_in.format()) ? img_in : normalize_format(img_in);
    const ZoneFraming f = compute_zone_framing(img.width(), img.height(), zone.width(),
                                               zone.height(), zoom, pan.x, pan.y);
    const QImage part = resize_zone_cut(img, f.cut, f.part_size);
    paste(canvas, part, zone.topLeft() + f.offset, zone);
}

// One zone's resized window read from a file, and where it lands in the zone. A JPEG decodes
// only the rows and columns the window and the filter reach (a photo cropped to fill a zone
// leaves much of itself unused); other files are decoded whole. Same pixels either way.
struct FilePart
{
    QImage part;
    QPoint at;
};

FilePart zone_part_from_file(const QString& path, QSize zone, double zoom, ZonePan pan,
                             std::optional<RenderingIntent> to_srgb)
{
    // The two zones decode side by side: two large sources wait for each other instead of
    // both being in memory at once.
    const MemoryReservation share(decode_bytes(path));
    // A source with its own profile is converted whole before it is cut and resized, so the
    // filter mixes sRGB values as it does for every other source.
    if (to_srgb) {
        if (const std::optional<QImage> converted = load_design_in_srgb(path, *to_srgb)) {
            const ZoneFraming f = compute_zone_framing(converted->width(), converted->height(), zone.width(),
                                                       zone.height(), zoom, pan.x, pan.y);
            return {resize_zone_cut(*converted, f.cut, f.part_size), f.offset};
        }
    }
    if (is_jpeg_file(path)) {
        const JpegSource jpeg(path);
        if (jpeg.supported()) {
            const ZoneFraming f = compute_zone_framing(jpeg.size().width(), jpeg.size().height(),
                                                       zone.width(), zone.height(), zoom, pan.x, pan.y);
            // The filter reaches 3 source pixels per target pixel beyond the window (widened
            // when shrinking); 2 more keep the region's own edge pixels, whose chroma the decoder
            // upsamples without their outer neighbours, out of its reach.
            const double shrink = std::max({f.cut.width / f.part_size.width(),
                                            f.cut.height / f.part_size.height(), 1.0});
            // Resized as it is decoded: the cut's rows go through the filter as they come.
            const QRect cut(int(f.cut.left), int(f.cut.top), int(f.cut.width), int(f.cut.height));
            return {resample_jpeg(jpeg, CropBox{0.0, 0.0, double(cut.width()), double(cut.height())},
                                  f.part_size.width(), f.part_size.height(), false, 1,
                                  3.0 * shrink + 2.0, cut),
                    f.offset};
        }
    }
    const QImage img = load_image(path);
    const ZoneFraming f = compute_zone_framing(img.width(), img.height(), zone.width(),
                                               zone.height(), zoom, pan.x, pan.y);
    return {resize_zone_cut(img, f.cut, f.part_size), f.offset};
}

QImage white_rgb(int width_px, int height_px)
{
    QImage canvas(width_px, height_px, QImage::Format_RGB888);
    if (canvas.isNull())
        throw std::bad_alloc();
    canvas.fill(Qt::white);
    return canvas;
}

}  // namespace

ZoneBoxes compute_zone_boxes(int width_px, int height_px, double split_ratio,
                             SplitDirection direction)
{
    if (direction == SplitDirection::Horizontal) {
        const int split_px = int(std::max<std::int64_t>(
            1, std::min(std::int64_t(height_px) - 1, round_half_even(height_px * split_ratio))));
        return {QSize(width_px, split_px), QPoint(0, 0), QSize(width_px, height_px - split_px),
                QPoint(0, split_px)};
    }
    const int split_px = int(std::max<std::int64_t>(
        1, std::min(std::int64_t(width_px) - 1, round_half_even(width_px * split_ratio))));
    return {QSize(split_px, height_px), QPoint(0, 0), QSize(width_px - split_px, height_px),
            QPoint(split_px, 0)};
}

double zone_image_scale(int img_w, int img_h, int zone_w_px, int zone_h_px, double zoom)
{
    return std::max(crop_to_fill_scale(img_w, img_h, zone_w_px, zone_h_px) * zoom, MIN_SCALE);
}

CropBox compute_zoom_pan_crop_box(int img_w, int img_h, int zone_w_px, int zone_h_px, double zoom,
                                  double pan_x, double pan_y)
{
    const double scale = zone_image_scale(img_w, img_h, zone_w_px, zone_h_px, zoom);
    const double scaled_w = img_w * scale;
    const double scaled_h = img_h * scale;

    // Overflowing axis: the pan slides a zone-sized window; otherwise the whole axis shows.
    double left_crop = 0.0, crop_w_scaled = scaled_w;
    if (scaled_w > zone_w_px) {
        left_crop = (scaled_w - zone_w_px) * pan_x;
        crop_w_scaled = zone_w_px;
    }
    double top_crop = 0.0, crop_h_scaled = scaled_h;
    if (scaled_h > zone_h_px) {
        top_crop = (scaled_h - zone_h_px) * pan_y;
        crop_h_scaled = zone_h_px;
    }

    CropBox box;
    box.width = crop_w_scaled / scale;
    box.height = crop_h_scaled / scale;
    box.left = std::max(0.0, std::min(left_crop / scale, img_w - box.width));
    box.top = std::max(0.0, std::min(top_crop / scale, img_h - box.height));
    return box;
}

QImage resize_zone_cut(const QImage& img, const CropBox& cut, QSize part_size)
{
    const QRect r(int(cut.left), int(cut.top), int(cut.width), int(cut.height));
    // The cut as a view of the source's own pixels, not a copy of them (most of a full-size
    // photo): the resampler reads nothing beyond the view's edges either way.
    const QImage cropped = r == img.rect() ? img : img.depth() < 8 ? img.copy(r) : cut_view(img, r);
    if (cropped.isNull())
        throw std::bad_alloc();
    return resample(cropped, CropBox{0.0, 0.0, double(r.width()), double(r.height())},
                    part_size.width(), part_size.height());
}

ZoneFraming compute_zone_framing(int img_w, int img_h, int zone_w_px, int zone_h_px,
                                 double zoom, double pan_x, double pan_y)
{
    const CropBox box =
        compute_zoom_pan_crop_box(img_w, img_h, zone_w_px, zone_h_px, zoom, pan_x, pan_y);

    // The window is cut on whole source pixels; the target size follows the fractional window.
    const std::int64_t left = std::min(round_half_even(box.left), std::int64_t(img_w) - 1);
    const std::int64_t top = std::min(round_half_even(box.top), std::int64_t(img_h) - 1);
    // A window thinner than a pixel (a tiny source zoomed far in) still shows its nearest pixel.
    const std::int64_t right =
        std::clamp(round_half_even(box.left + box.width), left + 1, std::int64_t(img_w));
    const std::int64_t bottom =
        std::clamp(round_half_even(box.top + box.height), top + 1, std::int64_t(img_h));

    const double scale = zone_image_scale(img_w, img_h, zone_w_px, zone_h_px, zoom);
    const double scaled_w = img_w * scale;
    const double scaled_h = img_h * scale;
    const double x_offset = scaled_w > zone_w_px ? 0.0 : (zone_w_px - scaled_w) * pan_x;
    const double y_offset = scaled_h > zone_h_px ? 0.0 : (zone_h_px - scaled_h) * pan_y;

    ZoneFraming f;
    f.cut = CropBox{double(left), double(top), double(right - left), double(bottom - top)};
    f.part_size = QSize(int(std::max<std::int64_t>(1, round_half_even(box.width * scale))),
                        int(std::max<std::int64_t>(1, round_half_even(box.height * scale))));
    f.offset = QPoint(int(round_half_even(x_offset)), int(round_half_even(y_offset)));
    return f;
}

QImage crop_zoomed(const QImage& img, int zone_w_px, int zone_h_px, double zoom, double pan_x,
                   double pan_y)
{
    QImage zone = white_rgb(zone_w_px, zone_h_px);
    draw_zone(zone, img, zone.rect(), zoom, {pan_x, pan_y});
    return zone;
}

QImage compose_split_images(const QImage& img_a, const QImage& img_b, int width_px, int height_px,
                            double split_ratio, SplitDirection direction, double zoom_a,
                            ZonePan pan_a, double zoom_b, ZonePan pan_b)
{
    QImage canvas = white_rgb(width_px, height_px);
    const ZoneBoxes boxes = compute_zone_boxes(width_px, height_px, split_ratio, direction);
    draw_zone(canvas, img_a, QRect(boxes.offset_a, boxes.size_a), zoom_a, pan_a);
    draw_zone(canvas, img_b, QRect(boxes.offset_b, boxes.size_b), zoom_b, pan_b);
    return canvas;
}

QImage compose_split_zones(const QString& path_a, const QString& path_b, double width_cm,
                           double height_cm, double split_ratio, SplitDirection direction, int dpi,
                           double zoom_a, ZonePan pan_a, double zoom_b, ZonePan pan_b,
                           std::optional<RenderingIntent> sources_to_srgb)
{
    constexpr double MAX_SIDE_PX = 1 << 30;
    if (!(width_cm / 2.54 * dpi < MAX_SIDE_PX) || !(height_cm / 2.54 * dpi < MAX_SIDE_PX))
        throw VantorelError(ErrorKind::SizeTooLarge, QString(),
                            QString("a two-zone canvas of %1 x %2 cm at %3 DPI is too large")
                                .arg(width_cm).arg(height_cm).arg(dpi));
    const int width_px = cm_to_px(width_cm, dpi), height_px = cm_to_px(height_cm, dpi);
    const bool horizontal = direction == SplitDirection::Horizontal;
    if (width_px < (horizontal ? 1 : 2) || height_px < (horizontal ? 2 : 1))
        throw VantorelError(ErrorKind::SizeTooSmall, QString(),
                            QString("a two-zone canvas of %1 x %2 cm at %3 DPI has too few pixels "
                                    "for two zones")
                                .arg(width_cm).arg(height_cm).arg(dpi));
    const ZoneBoxes boxes = compute_zone_boxes(width_px, height_px, split_ratio, direction);

    // Decoding two full-size photos is most of the time: read them side by side. Each file is
    // closed when its reader returns, on success or failure; A's error comes first.
    // Memory short while a zone is made is told with that zone's file.
    const auto zone_part = [&](const char* what, const QString& path, QSize size, double zoom, ZonePan pan) {
        return naming_out_of_memory(what, size.width(), size.height(), size.width() * 2.54 / dpi,
                                    size.height() * 2.54 / dpi, dpi, path,
                                    [&] { return zone_part_from_file(path, size, zoom, pan, sources_to_srgb); });
    };
    FilePart part_a, part_b;
    run_tasks(2, [&](std::size_t zone) {
        if (zone == 0)
            part_a = zone_part("zone A of a two-zone canvas", path_a, boxes.size_a, zoom_a, pan_a);
        else
            part_b = zone_part("zone B of a two-zone canvas", path_b, boxes.size_b, zoom_b, pan_b);
    });
    try {
        QImage canvas = white_rgb(width_px, height_px);
        paste(canvas, part_a.part, boxes.offset_a + part_a.at, QRect(boxes.offset_a, boxes.size_a));
        paste(canvas, part_b.part, boxes.offset_b + part_b.at, QRect(boxes.offset_b, boxes.size_b));
        return canvas;
    } catch (const std::bad_alloc&) {
        // Made from both files: no one of them is at fault, both are named.
        const VantorelError e = out_of_memory_error("a two-zone canvas", width_px, height_px, width_cm,
                                                    height_cm, dpi);
        throw VantorelError(ErrorKind::OutOfMemory, QString(),
                            e.text() + " from " + path_a + " and " + path_b);
    }
}

ZoneBoxes print_zone_boxes(double width_cm, double height_cm, double split_ratio,
                           SplitDirection direction, int dpi)
{
    return compute_zone_boxes(cm_to_px(width_cm, dpi), cm_to_px(height_cm, dpi), split_ratio, direction);
}

bool two_zone_resolution_warning(const TwoZoneDesign& design, double width_cm, double height_cm)
{
    const ZoneBoxes boxes = print_zone_boxes(width_cm, height_cm, design.split_ratio, design.direction);
    const auto short_of = [](const QString& path, QSize zone) {
        const QSize size = read_image_size(path);
        return size.width() < zone.width() || size.height() < zone.height();
    };
    return short_of(design.path_a, boxes.size_a) || short_of(design.path_b, boxes.size_b);
}

QImage two_zone_print_canvas(const TwoZoneDesign& design, double width_cm, double height_cm,
                             bool mirror, int dpi, std::optional<RenderingIntent> sources_to_srgb)
{
    QImage canvas = compose_split_zones(design.path_a, design.path_b, width_cm, height_cm,
                                        design.split_ratio, design.direction, dpi, design.zoom_a,
                                        design.pan_a, design.zoom_b, design.pan_b, sources_to_srgb);
    if (mirror) {
        // mirrored() answers a shortage of memory with an empty image, which must not print.
        QImage mirrored = canvas.mirrored(true, false);
        if (mirrored.isNull())
            throw VantorelError(ErrorKind::OutOfMemory, QString(),
                                out_of_memory_error("a mirrored two-zone canvas", canvas.width(),
                                                    canvas.height(), width_cm, height_cm, dpi).text()
                                    + " from " + design.path_a + " and " + design.path_b);
        canvas = std::move(mirrored);
    }
    return canvas;
}

}  // namespace vantorel
