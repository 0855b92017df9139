// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Poster tiles: one image fitted to a grid of sheets and cut into tiles with overlap and marks.
// Print pixels at DPI, truncated: a sheet is W_sheet_px x H_sheet_px, the overlap O_px; the
// poster is cols x W_sheet_px - (cols - 1) x O_px wide (each inner seam counted once) and
// likewise high. Tile (r, c) covers the poster from (c x (W_sheet_px - O_px), r x (H_sheet_px -
// O_px)), one whole sheet; pages are numbered row by row, r x cols + c + 1.
//
// A poster can be far larger than memory (20 x 20 A3 sheets is about seven gigapixels), so it is
// never made whole: each tile is resampled straight from the design for its own part of the
// fitted poster, with exactly the pixels it would have if cut from the whole one.
#include "core/base/units.h"
#include "core/output/printing.h"   // ImageProducer

#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

#include <vector>

namespace vantorel {

// The most sheets a poster may have: a 50 x 50 grid, far beyond any wall.
constexpr int MAX_POSTER_SHEETS = 2500;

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

// The derived sizes. Throws VantorelError for a grid below 1 x 1 or of more than
// MAX_POSTER_SHEETS sheets, a poster of zero pixels (a zero sheet size), one too large for whole
// pixels, or an overlap that is not a number or as wide as a sheet. An overlap below 0 is none.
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

// The design as the preview draws on it: decoded at a reduced scale where the format allows and
// shrunk to fit 1200 x 1200 (Lanczos); a smaller design keeps its size. It depends on the file
// alone, so a window that keeps it redraws the preview on a change of sheet, grid, overlap or
// mirror without reading the file again. Throws ImageError for an unreadable file.
QImage poster_preview_source(const QString& image_path);

// The preview drawn over a design already in memory; one larger than 1200 px a side is shrunk
// first. Over poster_preview_source(path) it is exactly generate_poster_preview(path, ...).
// Throws VantorelError for unusable sizes, as poster_layout.
QImage generate_poster_preview_from_image(const QImage& design, double sheet_w_cm,
                                          double sheet_h_cm, int cols, int rows,
                                          double overlap_mm, bool mirror);

// The label font: "arial.ttf" where the platform has it, else the bundled Cairo, else Qt's
// default; 16 px.
QFont poster_label_font();

}  // namespace vantorel
