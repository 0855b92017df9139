// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Two-zone designs: two images on one canvas divided by a straight line, each with its own zoom
// and pan.
//
// Zone A is the left part of the canvas (a vertical divider) or the top part (a horizontal one).
// Zoom is relative to the zone's crop-to-fill scale
// (1.0 fills the zone, below 1.0 leaves white bands). Pan chooses the visible part where the
// scaled image overflows the zone (0 left/top edge, 0.5 centre, 1 right/bottom edge) and places
// the image where it is smaller (0 flush left/top, 1 flush right/bottom). Because zoom and pan
// are relative, a small preview copy and the full-resolution file show the same framing.
#include "core/base/units.h"
#include "core/image/colour.h"     // RenderingIntent
#include "core/image/resample.h"   // CropBox

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

#include <optional>

namespace vantorel {

// Which way the divider runs: Vertical puts zone A left of it, Horizontal puts A above it.
enum class SplitDirection { Vertical, Horizontal };

// The two zones: A left of (or above) the divider, B on its other side.
enum class Zone { A, B };
constexpr Zone ZONES[] = {Zone::A, Zone::B};

// Where the two zones lie on a canvas, in whole canvas pixels.
struct ZoneBoxes
{
    QSize size_a;
    QPoint offset_a;
    QSize size_b;
    QPoint offset_b;

    QSize size(Zone zone) const { return zone == Zone::A ? size_a : size_b; }
    QPoint offset(Zone zone) const { return zone == Zone::A ? offset_a : offset_b; }
};

// One zone's pan, each component in 0..1.
struct ZonePan
{
    double x = 0.5;
    double y = 0.5;
};

// The one place zone geometry is worked out: composition, preview hit tests and zoom limits all
// call it. The line sits at round(size x split_ratio) (halves to even), bounded so that each zone
// keeps at least one pixel on any canvas of at least two pixels in that direction.
ZoneBoxes compute_zone_boxes(int width_px, int height_px, double split_ratio = 0.5,
                             SplitDirection direction = SplitDirection::Vertical);

// The factor an image of img_w x img_h is drawn at in a zone of zone_w_px x zone_h_px: the crop to
// fill scale times zoom, never below a millionth (so a zero zoom never divides by zero).
double zone_image_scale(int img_w, int img_h, int zone_w_px, int zone_h_px, double zoom);

// The window of the source (fractional source pixels) visible in a zone of zone_w_px x zone_h_px
// at this zoom and pan; the whole axis where the scaled image is smaller than the zone.
CropBox compute_zoom_pan_crop_box(int img_w, int img_h, int zone_w_px, int zone_h_px,
                                  double zoom = 1.0, double pan_x = 0.5, double pan_y = 0.5);

// How crop_zoomed frames an image: the visible window cut on whole source pixels, the size that
// window is Lanczos-resized to (from the fractional window, at least 1 x 1), and where the
// result lands in the zone (whatever falls outside the zone is cut off).
struct ZoneFraming
{
    CropBox cut;
    QSize part_size;
    QPoint offset;
};
ZoneFraming compute_zone_framing(int img_w, int img_h, int zone_w_px, int zone_h_px,
                                 double zoom = 1.0, double pan_x = 0.5, double pan_y = 0.5);

// The cut (whole source pixels) cropped out of img first, then Lanczos-resized to part_size:
// the filter never reads beyond the cut, so a zone's edge takes no colour from the part of the
// photo that was cut away. Preview and print both frame through it.
QImage resize_zone_cut(const QImage& img, const CropBox& cut, QSize part_size);

// The image framed into exactly zone_w_px x zone_h_px pixels of 8-bit RGB on white: the visible
// window, cut on whole pixels, Lanczos-resized and placed by the pan.
QImage crop_zoomed(const QImage& img, int zone_w_px, int zone_h_px, double zoom = 1.0,
                   double pan_x = 0.5, double pan_y = 0.5);

// Both images framed into their zones of a width_px x height_px RGB888 canvas on white. Alpha
// channels are dropped, not blended: a transparent pixel shows its stored colour. Not mirrored.
QImage compose_split_images(const QImage& img_a, const QImage& img_b, int width_px, int height_px,
                            double split_ratio = 0.5,
                            SplitDirection direction = SplitDirection::Vertical,
                            double zoom_a = 1.0, ZonePan pan_a = {}, double zoom_b = 1.0,
                            ZonePan pan_b = {});

// The same at print resolution from the two files, on a canvas of width_cm x height_cm by the
// pixel rule at dpi. Both files are read in full and closed again whatever happens; throws
// ImageError for one that cannot be read. With sources_to_srgb (the output is colour-managed
// with that intent), a file that carries a profile is brought from it to sRGB as it loads
// (load_design_in_srgb), so the two zones meet in one colour space before the sheet goes to
// the printer's profile; without, files are taken as they are, as sRGB.
QImage compose_split_zones(const QString& path_a, const QString& path_b, double width_cm,
                           double height_cm, double split_ratio = 0.5,
                           SplitDirection direction = SplitDirection::Vertical, int dpi = DPI,
                           double zoom_a = 1.0, ZonePan pan_a = {}, double zoom_b = 1.0,
                           ZonePan pan_b = {},
                           std::optional<RenderingIntent> sources_to_srgb = std::nullopt);

// A two-zone design as the operator framed it: both files, the divider and each zone's zoom and pan.
struct TwoZoneDesign
{
    QString path_a;
    QString path_b;
    double split_ratio = 0.5;
    SplitDirection direction = SplitDirection::Vertical;
    double zoom_a = 1.0;
    ZonePan pan_a;
    double zoom_b = 1.0;
    ZonePan pan_b;
};

// Each zone's pixels on the printed canvas of width_cm x height_cm at dpi: the boxes
// compose_split_zones fills, on a canvas of the pixel rule.
ZoneBoxes print_zone_boxes(double width_cm, double height_cm, double split_ratio,
                           SplitDirection direction, int dpi = DPI);

// The low-resolution warning of a two-zone design: true when either file (its header only) has
// fewer pixels in either direction than its zone takes on the printed canvas at 300 DPI, so that
// zone would be enlarged. Throws ImageError for a file that cannot be read.
bool two_zone_resolution_warning(const TwoZoneDesign& design, double width_cm, double height_cm);

// What prints: the design composed from the files on a canvas of width_cm x height_cm at dpi,
// then, with mirror, the whole transfer flipped left to right (so with a vertical divider zone A
// prints on the right). The window and the command line both print this.
QImage two_zone_print_canvas(const TwoZoneDesign& design, double width_cm, double height_cm,
                             bool mirror, int dpi = DPI,
                             std::optional<RenderingIntent> sources_to_srgb = std::nullopt);

}  // namespace vantorel
