#pragma once
// Turning design images into print canvases of an exact physical size.
//
// Stateless: every function reads its source file afresh and returns a new image. Canvases keep
// the source's colour mode; conversion to RGB happens at display and output time.
#include <QImage>
#include <QString>
#include <utility>

constexpr int DPI = 300;

// Pixels for a length: divide by 2.54, multiply by the resolution, truncate toward zero, in that
// order (21.0 cm at 300 DPI is 2480 px, 29.7 cm is 3507 px, 2.54 cm exactly 300 px).
int cm_to_px(double length_cm, int dpi = DPI);

// Rounds halves to the nearest even whole number (2.5 -> 2, 3.5 -> 4), like the zone and packer
// geometry needs; std::round would round halves away from zero.
long round_half_even(double v);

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

// ---------------------------------------------------------------------------------------------
// Two-zone designs: two images on one canvas divided by a straight line, each with its own zoom
// and pan.
// (declarations of the two-zone functions go here)




// ---------------------------------------------------------------------------------------------
// Poster tiles: one image fitted to a grid of sheets and cut into tiles with overlap and marks.
// (declarations of the poster functions go here)
