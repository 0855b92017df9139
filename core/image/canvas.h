#pragma once
// Turning design images into print canvases of an exact physical size.
//
// Stateless: every function reads its source file afresh and returns a new image. Canvases keep
// the source's colour mode; conversion to RGB happens at display and output time.
#include "core/base/units.h"

#include <QImage>
#include <QString>

#include <utility>

namespace vantorel {

// Crop to fill onto width_cm x height_cm at dpi, then mirror left to right when `mirror`.
// Throws ImageError for an unreadable source.
QImage prepare_canvas(const QString& image_path, double width_cm, double height_cm, bool mirror,
                      int dpi = DPI);

// The same from an image already in memory (used by callers holding a decoded copy).
QImage prepare_canvas_from_image(const QImage& source, double width_cm, double height_cm,
                                 bool mirror, int dpi = DPI);

// True when the source (header only) has fewer pixels than the canvas needs at 300 DPI in
// either direction.
bool check_resolution_warning(const QString& image_path, double width_cm, double height_cm);

// The physical size to use for this image: as given, or turned to match the image's orientation
// when the size is not locked and not square. Reads only the header, and only when needed.
std::pair<double, double> determine_orientation(const QString& image_path, double width_cm,
                                                double height_cm, bool orientation_locked = true,
                                                int rotation = 0);

// Rotates clockwise by a right angle (taken modulo 360; -90 is 270), moving pixels exactly.
// Rotation 0 returns the very same image.
QImage apply_rotation(const QImage& image, int rotation);

}  // namespace vantorel
