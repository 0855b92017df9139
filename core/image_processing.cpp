#include "core/image_processing.h"

#include "core/errors.h"
#include "core/image_io.h"
#include "core/jpeg_decode.h"
#include "core/resample.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

int cm_to_px(double length_cm, int dpi)
{
    return static_cast<int>(length_cm / 2.54 * dpi);
}

long round_half_even(double v)
{
    return std::lrint(v);   // the default rounding mode rounds halves to even
}

QImage prepare_canvas_from_image(const QImage& source, double width_cm, double height_cm,
                                 bool mirror, int dpi)
{
    const int w_px = cm_to_px(width_cm, dpi);
    const int h_px = cm_to_px(height_cm, dpi);
    const CropBox box = fill_box(source.width(), source.height(), w_px, h_px);
    return resample(source, box, w_px, h_px, mirror);
}

namespace {

// The strongest DCT scale (1/8, 1/4, 1/2) that still leaves the crop box at least the target's
// size, so the Lanczos pass only ever shrinks.
int preview_scale_denom(const CropBox& box, int w_px, int h_px)
{
    int denom = 8;
    while (denom > 1 && (box.width / denom < w_px || box.height / denom < h_px))
        denom /= 2;
    return denom;
}

// JPEGs take the direct decoder: only the rows and columns the crop box and the filter reach are
// decoded, at reduced DCT scale for previews. Empty when the file is left to the general reader.
QImage jpeg_canvas(const QString& image_path, int w_px, int h_px, bool mirror, bool preview)
{
    const JpegSource jpeg(image_path);
    if (!jpeg.supported())
        return {};
    const CropBox box = fill_box(jpeg.size().width(), jpeg.size().height(), w_px, h_px);
    const int denom = preview ? preview_scale_denom(box, w_px, h_px) : 1;
    // The filter reaches 3 source pixels per target pixel (widened when shrinking) beyond the
    // box; 2 more keep the region's own edge pixels, whose chroma libjpeg upsamples without
    // their outer neighbours, out of every filter's reach.
    const double shrink = std::max({box.width / denom / w_px, box.height / denom / h_px, 1.0});
    const JpegRegion region = jpeg.decode(box, 3.0 * shrink + 2.0, denom);
    // The same fractional box, in the decoded region's own pixel grid.
    const CropBox local{box.left / denom - region.x0, box.top / denom - region.y0,
                        box.width / denom, box.height / denom};
    return resample(region.image, local, w_px, h_px, mirror);
}

}  // namespace

QImage prepare_canvas(const QString& image_path, double width_cm, double height_cm, bool mirror,
                      int dpi)
{
    const int w_px = cm_to_px(width_cm, dpi);
    const int h_px = cm_to_px(height_cm, dpi);
    if (w_px <= 0 || h_px <= 0)
        throw ImageError(QString("a canvas of %1 x %2 cm at %3 DPI has no pixels")
                             .arg(width_cm).arg(height_cm).arg(dpi));
    const bool preview = dpi < DPI;
    if (is_jpeg_file(image_path)) {
        QImage canvas = jpeg_canvas(image_path, w_px, h_px, mirror, preview);
        if (!canvas.isNull())
            return canvas;
    }
    if (preview) {
        // A preview needs far fewer pixels than the file holds: let the decoder shrink first.
        return prepare_canvas_from_image(load_image_for_preview(image_path, w_px, h_px),
                                         width_cm, height_cm, mirror, dpi);
    }
    return prepare_canvas_from_image(load_image(image_path), width_cm, height_cm, mirror, dpi);
}

bool check_resolution_warning(const QString& image_path, double width_cm, double height_cm)
{
    const int need_w = cm_to_px(width_cm, DPI);
    const int need_h = cm_to_px(height_cm, DPI);
    const QSize size = read_image_size(image_path);
    return size.width() < need_w || size.height() < need_h;
}

std::pair<double, double> determine_orientation(const QString& image_path, double width_cm,
                                                double height_cm, bool orientation_locked,
                                                int rotation)
{
    if (orientation_locked || width_cm == height_cm)
        return {width_cm, height_cm};
    QSize size = read_image_size(image_path);
    if (((rotation % 180) + 180) % 180 == 90)
        size.transpose();
    const bool image_portrait = size.height() > size.width();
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
