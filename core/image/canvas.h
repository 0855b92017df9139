// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Turning design images into print canvases of an exact physical size.
//
// Stateless: every function reads its source file afresh, or decodes the ImageSource it is
// given, and returns a new image. Canvases keep the source's colour mode; conversion to RGB
// happens at display and output time.
#include "core/base/units.h"
#include "core/image/image_source.h"
#include "core/image/jpeg_decode.h"
#include "core/image/png_encode.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <optional>
#include <utility>

namespace vantorel {

// Crop to fill onto width_cm x height_cm at dpi, then mirror left to right when `mirror`.
// Throws ImageError for an unreadable source.
QImage prepare_canvas(const QString& image_path, double width_cm, double height_cm, bool mirror,
                      int dpi = DPI);

// The same from a source read already.
QImage prepare_canvas(const ImageSource& source, double width_cm, double height_cm, bool mirror,
                      int dpi = DPI);

// The canvas of prepare_canvas as encode_rgb_png(canvas, options) encodes it, byte for byte.
// From a colour JPEG, the rows are compressed as they are finished, while the rest of the source
// is still being decoded, so the file is ready about when the decoding ends.
QByteArray prepare_canvas_png(const QString& image_path, double width_cm, double height_cm,
                              bool mirror, int dpi, const PngEncodeOptions& options);

QByteArray prepare_canvas_png(const ImageSource& source, double width_cm, double height_cm,
                              bool mirror, int dpi, const PngEncodeOptions& options);

// The same from an image already in memory (used by callers holding a decoded copy).
QImage prepare_canvas_from_image(const QImage& source, double width_cm, double height_cm,
                                 bool mirror, int dpi = DPI);

// True when the source (header only) has fewer pixels than the canvas needs at 300 DPI in
// either direction.
bool check_resolution_warning(const QString& image_path, double width_cm, double height_cm);
bool check_resolution_warning(QSize image_px, double width_cm, double height_cm);

// The physical size to use for this image: as given, or turned to match the image's orientation
// when the size is not locked and not square. Reads only the header, and only when needed.
std::pair<double, double> determine_orientation(const QString& image_path, double width_cm,
                                                double height_cm, bool orientation_locked = true,
                                                int rotation = 0);
// The same for an image of this pixel size.
std::pair<double, double> determine_orientation(QSize image_px, double width_cm, double height_cm,
                                                bool orientation_locked = true, int rotation = 0);

// A JPEG resampled while it is decoded, as the print canvas is made: the one decoder reads the
// rows top to bottom into a ring of rows, and the horizontal pass runs on them as they come, so
// the region is never in memory whole. `box` (full-scale source pixels; the decoded grid when
// scale_denom is above 1) goes onto dst_w x dst_h, mirrored when asked; margin_px of decoded
// pixels beyond it are decoded for the filter. With `cut` (whole full-scale pixels, inside the
// image, scale_denom 1), the image is first cut to that rectangle and box lies within the cut,
// so the filter never reads beyond it: the bytes of resampling jpeg's decoded cut. Throws
// ImageError for damaged data.
QImage resample_jpeg(const JpegSource& jpeg, const CropBox& box, int dst_w, int dst_h, bool mirror,
                     int scale_denom, double margin_px, std::optional<QRect> cut = std::nullopt);

// Rotates clockwise by a right angle (taken modulo 360; -90 is 270), moving pixels exactly.
// Rotation 0 returns the very same image.
QImage apply_rotation(const QImage& image, int rotation);

}  // namespace vantorel
