#include "core/image_processing.h"

#include "core/image_io.h"
#include "core/resample.h"

#include <QTransform>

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

QImage prepare_canvas(const QString& image_path, double width_cm, double height_cm, bool mirror,
                      int dpi)
{
    if (dpi < DPI) {
        // A preview needs far fewer pixels than the file holds: let the decoder shrink first.
        return prepare_canvas_from_image(
            load_image_for_preview(image_path, cm_to_px(width_cm, dpi), cm_to_px(height_cm, dpi)),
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
