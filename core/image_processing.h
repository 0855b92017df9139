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
//
// Zone A is the left part of the canvas (direction "vertical") or the top part ("horizontal"); any
// other direction text splits side by side. Zoom is relative to the zone's crop-to-fill scale
// (1.0 fills the zone, below 1.0 leaves white bands). Pan chooses the visible part where the
// scaled image overflows the zone (0 left/top edge, 0.5 centre, 1 right/bottom edge) and places
// the image where it is smaller (0 flush left/top, 1 flush right/bottom). Because zoom and pan
// are relative, a small preview copy and the full-resolution file show the same framing.
#include "core/resample.h"   // CropBox

#include <QPoint>
#include <QSize>

// Where the two zones lie on a canvas, in whole canvas pixels.
struct ZoneBoxes
{
    QSize size_a;
    QPoint offset_a;
    QSize size_b;
    QPoint offset_b;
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
                             const QString& direction = QStringLiteral("vertical"));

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

// The image framed into exactly zone_w_px x zone_h_px pixels of 8-bit RGB on white: the visible
// window, cut on whole pixels, Lanczos-resized and placed by the pan.
QImage crop_zoomed(const QImage& img, int zone_w_px, int zone_h_px, double zoom = 1.0,
                   double pan_x = 0.5, double pan_y = 0.5);

// Both images framed into their zones of a width_px x height_px RGB888 canvas on white. Alpha
// channels are dropped, not blended: a transparent pixel shows its stored colour. Not mirrored.
QImage compose_split_images(const QImage& img_a, const QImage& img_b, int width_px, int height_px,
                            double split_ratio = 0.5,
                            const QString& direction = QStringLiteral("vertical"),
                            double zoom_a = 1.0, ZonePan pan_a = {}, double zoom_b = 1.0,
                            ZonePan pan_b = {});

// The same at print resolution from the two files, on a canvas of width_cm x height_cm by the
// pixel rule at dpi. Both files are read in full and closed again whatever happens; throws
// ImageError for one that cannot be read.
QImage compose_split_zones(const QString& path_a, const QString& path_b, double width_cm,
                           double height_cm, double split_ratio = 0.5,
                           const QString& direction = QStringLiteral("vertical"), int dpi = DPI,
                           double zoom_a = 1.0, ZonePan pan_a = {}, double zoom_b = 1.0,
                           ZonePan pan_b = {});




// ---------------------------------------------------------------------------------------------
// Poster tiles: one image fitted to a grid of sheets and cut into tiles with overlap and marks.
// (declarations of the poster functions go here)
//
// Print pixels at DPI, truncated: a sheet is W_sheet_px x H_sheet_px, the overlap O_px; the
// poster is cols x W_sheet_px - (cols - 1) x O_px wide (each inner seam counted once) and
// likewise high. Tile (r, c) covers the poster from (c x (W_sheet_px - O_px), r x (H_sheet_px -
// O_px)), one whole sheet; pages are numbered row by row, r x cols + c + 1.
//
// A poster can be far larger than memory (20 x 20 A3 sheets is about seven gigapixels), so it is
// never made whole: each tile is resampled straight from the design for its own part of the
// fitted poster, with exactly the pixels it would have if cut from the whole one.
#include "core/printing.h"

#include <QFont>
#include <QRect>

#include <vector>

struct PosterLayout
{
    int cols = 1, rows = 1;
    int sheet_w_px = 0, sheet_h_px = 0;
    int overlap_px = 0;
    int total_w_px = 0, total_h_px = 0;

    int tile_count() const { return cols * rows; }
    // The poster rectangle of the tile with 0-based page index `index` (right and bottom
    // edges exclusive).
    QRect tile_rect(int index) const;
};

// The derived sizes. Throws VantorelError for a grid below 1 x 1, a poster of zero pixels (a
// zero sheet size) or an overlap as wide as a sheet.
PosterLayout poster_layout(double sheet_w_cm, double sheet_h_cm, int cols, int rows,
                           double overlap_mm);

// All rows x cols tiles in page order, each W_sheet_px x H_sheet_px in the design's colour
// mode: the design cropped to fill the poster (Lanczos), mirrored first when `mirror`, then cut;
// with marks, a dashed grey line (dash 10, gap 10, 2 px) on each side that has a neighbour,
// where the neighbour's edge falls (2 px inside the shared edge without overlap). Holds every
// tile at once: for small grids; printing and saving use iter_poster_tiles.
std::vector<QImage> generate_poster_tiles(const QString& image_path, double sheet_w_cm,
                                          double sheet_h_cm, int cols, int rows, double overlap_mm,
                                          bool draw_alignment_marks, bool mirror);

// The same tiles one at a time: the design is read once, each tile made only when asked for,
// so memory holds the design and one tile whatever the grid. Throws (the design unreadable,
// the sizes unusable) when made, before the first tile.
ImageProducer iter_poster_tiles(const QString& image_path, double sheet_w_cm, double sheet_h_cm,
                                int cols, int rows, double overlap_mm, bool draw_alignment_marks,
                                bool mirror);

// Tile `tile_index` (0-based page order) alone, reading the design itself.
QImage generate_poster_tile(const QString& image_path, double sheet_w_cm, double sheet_h_cm,
                            int cols, int rows, double overlap_mm, bool draw_alignment_marks,
                            bool mirror, int tile_index);

// An RGB picture at most 1200 px a side of how the design is cropped and divided: the parts the
// poster loses darkened, the kept area outlined, each sheet outlined with its overlap shown as
// dashed lines and labelled "الصفحة N"; mirrored as a whole when `mirror`.
QImage generate_poster_preview(const QString& image_path, double sheet_w_cm, double sheet_h_cm,
                               int cols, int rows, double overlap_mm, bool mirror);

// The label font: "arial.ttf" where the platform has it, else the bundled Cairo, else Qt's
// default; 16 px.
QFont poster_label_font();
