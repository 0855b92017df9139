// SPDX-License-Identifier: AGPL-3.0-or-later
// Poster tiles and the poster preview.
#include "core/base/big_buffers.h"
#include "core/store/presets.h"
#include "core/base/errors.h"
#include "core/image/image_io.h"
#include "core/image/raster.h"
#include "core/compose/poster.h"
#include "core/image/resample.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

namespace vantorel {

namespace {

const QColor MARK_GREY(128, 128, 128);
const QColor ORANGE(226, 104, 58);
constexpr int MARK_DASH_PX = 10, MARK_GAP_PX = 10, MARK_WIDTH_PX = 2;
constexpr int PREVIEW_MAX_SIDE = 1200;
constexpr int LABEL_FONT_PX = 16;

// The pixels from (x0, y0) to (x1, y1), both corners included: the poster's shapes are given by
// their end points, and a line or box drawn between two pixels covers both.
QRect corners(int x0, int y0, int x1, int y1)
{
    return QRect(QPoint(x0, y0), QPoint(x1, y1));
}

// Draws a 2 px dashed alignment mark on an axis-aligned line; the width grows right and down
// from the line, so a mark at x = 2 covers columns 2 and 3. A dash from t to t + 10 covers both
// end pixels: 11 pixels drawn, 9 left.
void draw_mark(QImage& tile, QPoint a, QPoint b)
{
    const bool vertical = a.x() == b.x();
    const double length = vertical ? b.y() - a.y() : b.x() - a.x();
    for (const auto& [s, e] : dash_spans(length, MARK_DASH_PX, MARK_GAP_PX)) {
        if (vertical)
            fill_rect(tile, corners(a.x(), a.y() + int(s), a.x() + MARK_WIDTH_PX - 1, a.y() + int(e)),
                      MARK_GREY);
        else
            fill_rect(tile, corners(a.x() + int(s), a.y(), a.x() + int(e), a.y() + MARK_WIDTH_PX - 1),
                      MARK_GREY);
    }
}

void draw_alignment_marks(QImage& tile, const PosterLayout& p, int r, int c)
{
    const int w = p.sheet_w_px, h = p.sheet_h_px, o = p.overlap_px;
    // With overlap the marks show where the neighbouring sheet's edge falls; without, they sit
    // just inside the shared edge so that trimming along them leaves no white seam.
    const int left_x = o > 0 ? o : 2, right_x = o > 0 ? w - o : w - 3;
    const int top_y = o > 0 ? o : 2, bottom_y = o > 0 ? h - o : h - 3;
    if (c > 0)
        draw_mark(tile, QPoint(left_x, 0), QPoint(left_x, h));
    if (c < p.cols - 1)
        draw_mark(tile, QPoint(right_x, 0), QPoint(right_x, h));
    if (r > 0)
        draw_mark(tile, QPoint(0, top_y), QPoint(w, top_y));
    if (r < p.rows - 1)
        draw_mark(tile, QPoint(0, bottom_y), QPoint(w, bottom_y));
}

// image_path is the design's file, named when memory runs short.
QImage cut_tile(const QImage& design, const QString& image_path, const PosterLayout& p, bool marks,
                bool mirror, int index)
{
    if (index < 0 || index >= p.tile_count())
        throw std::out_of_range("poster tile index outside the grid");
    const CropBox box = fill_box(design.width(), design.height(), p.total_w_px, p.total_h_px);
    QImage tile;
    try {
        tile = resample_window(design, box, p.total_w_px, p.total_h_px, p.tile_rect(index), mirror);
    } catch (const std::bad_alloc&) {
        throw out_of_memory_error("a poster sheet", p.sheet_w_px, p.sheet_h_px,
                                  p.sheet_w_px * 2.54 / DPI, p.sheet_h_px * 2.54 / DPI, DPI, image_path);
    }
    if (marks)
        draw_alignment_marks(tile, p, index / p.cols, index % p.cols);
    return tile;
}

// --- the preview: drawing with alpha over an opaque picture -----------------------------------

// A 1 px dashed axis-aligned line from a to b (b right of or below a); each dash covers the
// pixels its fractional end points fall in, both included.
void blend_dashed(QImage& img, QPointF a, QPointF b, const QColor& color)
{
    const bool vertical = a.x() == b.x();
    const double length = vertical ? b.y() - a.y() : b.x() - a.x();
    for (const auto& [s, e] : dash_spans(length, 4, 4)) {
        if (vertical)
            blend_rect(img, corners(int(a.x()), int(a.y() + s), int(a.x()), int(a.y() + e)), color);
        else
            blend_rect(img, corners(int(a.x() + s), int(a.y()), int(a.x() + e), int(a.y())), color);
    }
}

// Pillow-style thumbnail size: the largest size within max_side x max_side of the same aspect,
// each side rounded down or up, whichever keeps the aspect closer; smaller images keep theirs.
QSize fit_within(QSize size, int max_side)
{
    const int w = size.width(), h = size.height();
    if (w <= max_side && h <= max_side)
        return size;
    const double aspect = double(w) / h;
    int x = max_side, y = max_side;
    if (double(x) / y >= aspect) {
        const double v = y * aspect;
        const int lo = int(std::floor(v)), hi = int(std::ceil(v));
        x = std::abs(aspect - double(lo) / y) <= std::abs(aspect - double(hi) / y) ? lo : hi;
        x = std::max(x, 1);
    } else {
        const double v = x / aspect;
        const int lo = int(std::floor(v)), hi = int(std::ceil(v));
        auto err = [&](int n) { return n == 0 ? 0.0 : std::abs(aspect - double(x) / n); };
        y = err(lo) <= err(hi) ? lo : hi;
        y = std::max(y, 1);
    }
    return {x, y};
}

std::optional<QString> find_arial()
{
    QStringList dirs;
    const QString windir = qEnvironmentVariable("WINDIR", "C:/Windows");
    dirs << windir + "/Fonts" << QStandardPaths::standardLocations(QStandardPaths::FontsLocation)
         << "/usr/share/fonts/truetype/msttcorefonts"
         << "/usr/share/fonts/TTF" << "/usr/share/fonts/truetype" << "/usr/local/share/fonts"
         << "/Library/Fonts" << "/System/Library/Fonts/Supplemental"
         << QDir::homePath() + "/.fonts" << QDir::homePath() + "/.local/share/fonts";
    for (const QString& dir : dirs)
        for (const char* name : {"arial.ttf", "Arial.ttf", "ARIAL.TTF"}) {
            const QString path = dir + "/" + name;
            if (QFileInfo(path).isFile())
                return path;
        }
    return std::nullopt;
}

}  // namespace

QRect PosterLayout::tile_rect(int index) const
{
    const int r = index / cols, c = index % cols;
    return QRect(c * (sheet_w_px - overlap_px), r * (sheet_h_px - overlap_px), sheet_w_px, sheet_h_px);
}

PosterLayout poster_layout(double sheet_w_cm, double sheet_h_cm, int cols, int rows, double overlap_mm)
{
    if (cols < 1 || rows < 1)
        throw VantorelError("the poster grid needs at least one column and one row");
    // Counted in 64 bits: 46341 x 46341 passes INT_MAX.
    if (std::int64_t(cols) * rows > MAX_POSTER_SHEETS)
        throw VantorelError(ErrorKind::SizeTooLarge, QString(),
                            QString("a poster of %1 x %2 sheets is more than %3 sheets")
                                .arg(cols).arg(rows).arg(MAX_POSTER_SHEETS));
    if (std::isnan(overlap_mm))
        throw VantorelError("the overlap is not a number");
    // Whole pixels must fit an int: refuse sizes no printer could take before converting.
    constexpr double MAX_POSTER_PX = 1 << 30;
    if (!(double(cols) * sheet_w_cm / 2.54 * DPI < MAX_POSTER_PX)
        || !(double(rows) * sheet_h_cm / 2.54 * DPI < MAX_POSTER_PX))
        throw VantorelError(ErrorKind::SizeTooLarge, QString(), "the poster is too large");
    PosterLayout p;
    p.cols = cols;
    p.rows = rows;
    p.sheet_w_px = cm_to_px(sheet_w_cm, DPI);
    p.sheet_h_px = cm_to_px(sheet_h_cm, DPI);
    // An overlap beyond the sheet matters only as "too wide" (below); converting it whole could
    // pass INT_MAX.
    const double overlap_cm = std::min(overlap_mm / 10.0, std::max(sheet_w_cm, sheet_h_cm));
    p.overlap_px = overlap_mm > 0 ? cm_to_px(overlap_cm, DPI) : 0;
    if (p.sheet_w_px <= 0 || p.sheet_h_px <= 0)
        throw VantorelError(ErrorKind::SizeTooSmall, QString(),
                            "the poster size comes to zero pixels: the sheet size is zero");
    // An overlap as wide as a sheet would stack the tiles on top of each other.
    if ((cols > 1 && p.overlap_px >= p.sheet_w_px) || (rows > 1 && p.overlap_px >= p.sheet_h_px))
        throw VantorelError(ErrorKind::OverlapTooWide, QString(), "the overlap must be smaller than the sheet");
    // Below 2^30 by the check above, worked out in 64 bits all the same.
    p.total_w_px = int(std::int64_t(cols) * p.sheet_w_px - std::int64_t(cols - 1) * p.overlap_px);
    p.total_h_px = int(std::int64_t(rows) * p.sheet_h_px - std::int64_t(rows - 1) * p.overlap_px);
    return p;
}

ImageProducer iter_poster_tiles(const QString& image_path, double sheet_w_cm, double sheet_h_cm,
                                int cols, int rows, double overlap_mm, bool draw_alignment_marks,
                                bool mirror)
{
    return_large_buffers_to_system();
    const PosterLayout layout = poster_layout(sheet_w_cm, sheet_h_cm, cols, rows, overlap_mm);
    auto design = std::make_shared<const QImage>(load_image(image_path));
    auto next = std::make_shared<int>(0);
    return [=]() -> std::optional<QImage> {
        if (*next >= layout.tile_count())
            return std::nullopt;
        const int index = (*next)++;
        return cut_tile(*design, image_path, layout, draw_alignment_marks, mirror, index);
    };
}

std::vector<QImage> generate_poster_tiles(const QString& image_path, double sheet_w_cm,
                                          double sheet_h_cm, int cols, int rows, double overlap_mm,
                                          bool draw_alignment_marks, bool mirror)
{
    const ImageProducer tiles = iter_poster_tiles(image_path, sheet_w_cm, sheet_h_cm, cols, rows,
                                                  overlap_mm, draw_alignment_marks, mirror);
    std::vector<QImage> out;
    while (std::optional<QImage> tile = tiles())
        out.push_back(std::move(*tile));
    return out;
}

QImage generate_poster_tile(const QString& image_path, double sheet_w_cm, double sheet_h_cm,
                            int cols, int rows, double overlap_mm, bool draw_alignment_marks,
                            bool mirror, int tile_index)
{
    return_large_buffers_to_system();
    const PosterLayout layout = poster_layout(sheet_w_cm, sheet_h_cm, cols, rows, overlap_mm);
    return cut_tile(load_image(image_path), image_path, layout, draw_alignment_marks, mirror, tile_index);
}

QFont poster_label_font()
{
    // Registering a font file is process-wide; do it once and remember the family.
    static const std::optional<QString> family = []() -> std::optional<QString> {
        QStringList candidates;
        if (const std::optional<QString> arial = find_arial())
            candidates << *arial;
        candidates << _bundle_root() + "/assets/fonts/Cairo-Regular.ttf";
        for (const QString& path : candidates) {
            if (!QFileInfo(path).isFile())
                continue;
            const int id = QFontDatabase::addApplicationFont(path);
            const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
            if (!families.isEmpty())
                return families.first();
        }
        return std::nullopt;
    }();
    QFont font = family ? QFont(*family) : QGuiApplication::font();
    font.setPixelSize(LABEL_FONT_PX);
    return font;
}

QImage poster_preview_source(const QString& image_path)
{
    // The decoder may shrink a JPEG first (to no less than twice the target), the Lanczos
    // filter does the rest.
    const QSize base = fit_within(read_image_size(image_path), PREVIEW_MAX_SIDE);
    QImage design = load_image_for_preview(image_path, 2 * base.width(), 2 * base.height());
    if (design.size() != base) {
        try {
            design = resample(design, CropBox{0.0, 0.0, double(design.width()), double(design.height())},
                              base.width(), base.height());
        } catch (const std::bad_alloc&) {
            throw out_of_memory_error(QString("the poster preview's picture of %1 x %2 px")
                                          .arg(base.width()).arg(base.height()), image_path);
        }
    }
    return design;
}

QImage generate_poster_preview(const QString& image_path, double sheet_w_cm, double sheet_h_cm,
                               int cols, int rows, double overlap_mm, bool mirror)
{
    // Sizes first: a zero sheet fails before the file is read.
    poster_layout(sheet_w_cm, sheet_h_cm, cols, rows, overlap_mm);
    return generate_poster_preview_from_image(poster_preview_source(image_path), sheet_w_cm,
                                              sheet_h_cm, cols, rows, overlap_mm, mirror);
}

QImage generate_poster_preview_from_image(const QImage& design, double sheet_w_cm,
                                          double sheet_h_cm, int cols, int rows,
                                          double overlap_mm, bool mirror)
{
    const PosterLayout p = poster_layout(sheet_w_cm, sheet_h_cm, cols, rows, overlap_mm);
    if (design.isNull())
        throw ImageError("the poster preview has no design");

    const QSize base = fit_within(design.size(), PREVIEW_MAX_SIDE);
    const QImage fitted = design.size() == base
        ? design
        : resample(design, CropBox{0.0, 0.0, double(design.width()), double(design.height())},
                   base.width(), base.height());
    // Drawing blends over the colour channels only and the result drops alpha, so the picture
    // is made opaque first without blending (the colour under transparent pixels shows).
    QImage img = to_rgb888(fitted).convertToFormat(QImage::Format_RGB32);
    const int w_base = img.width(), h_base = img.height();

    // The region of the design the crop to fill keeps.
    const double ar_grid = double(p.total_w_px) / p.total_h_px;
    int active_x = 0, active_y = 0, active_w = w_base, active_h = h_base;
    if (double(w_base) / h_base > ar_grid) {
        active_w = int(h_base * ar_grid);
        active_x = (w_base - active_w) / 2;
    } else {
        active_h = int(w_base / ar_grid);
        active_y = (h_base - active_h) / 2;
    }

    const QColor shade(0, 0, 0, 160);
    if (active_x > 0) {
        blend_rect(img, corners(0, 0, active_x, h_base), shade);
        blend_rect(img, corners(active_x + active_w, 0, w_base, h_base), shade);
    }
    if (active_y > 0) {
        blend_rect(img, corners(0, 0, w_base, active_y), shade);
        blend_rect(img, corners(0, active_y + active_h, w_base, h_base), shade);
    }
    blend_outline(img, corners(active_x, active_y, active_x + active_w, active_y + active_h), ORANGE, 2);

    const double scale_x = double(active_w) / p.total_w_px;
    const double scale_y = double(active_h) / p.total_h_px;
    const QFont font = poster_label_font();
    const QFontMetricsF metrics(font);
    const QColor frame(ORANGE.red(), ORANGE.green(), ORANGE.blue(), 180);
    const QColor seam(ORANGE.red(), ORANGE.green(), ORANGE.blue(), 130);
    const QColor label_edge(ORANGE.red(), ORANGE.green(), ORANGE.blue(), 100);
    const QColor label_back(20, 20, 24, 180);

    for (int index = 0; index < p.tile_count(); ++index) {
        const int r = index / cols, c = index % cols;
        const QRect g = p.tile_rect(index);
        const double x1 = active_x + g.left() * scale_x, y1 = active_y + g.top() * scale_y;
        const double x2 = active_x + (g.left() + g.width()) * scale_x;
        const double y2 = active_y + (g.top() + g.height()) * scale_y;
        blend_outline(img, corners(int(x1), int(y1), int(x2), int(y2)), frame, 1);
        if (p.overlap_px > 0) {
            const double ox = p.overlap_px * scale_x, oy = p.overlap_px * scale_y;
            if (c > 0)
                blend_dashed(img, {x1 + ox, y1}, {x1 + ox, y2}, seam);
            if (c < cols - 1)
                blend_dashed(img, {x2 - ox, y1}, {x2 - ox, y2}, seam);
            if (r > 0)
                blend_dashed(img, {x1, y1 + oy}, {x2, y1 + oy}, seam);
            if (r < rows - 1)
                blend_dashed(img, {x1, y2 - oy}, {x2, y2 - oy}, seam);
        }
        const QString text = "الصفحة " + QString::number(index + 1);
        const QRectF ink = metrics.tightBoundingRect(text);
        const double tw = ink.width(), th = ink.height();
        const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
        const int bx0 = int(cx - tw / 2 - 6), by0 = int(cy - th / 2 - 4);
        const int bx1 = int(cx + tw / 2 + 6), by1 = int(cy + th / 2 + 4);
        blend_rect(img, corners(bx0, by0, bx1, by1), label_back);
        blend_outline(img, corners(bx0, by0, bx1, by1), label_edge, 1);
        // The text's origin is its top-left corner on the ascender line, as it was measured.
        QPainter painter(&img);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QPointF(cx - tw / 2, cy - th / 2 - 2 + metrics.ascent()), text);
    }
    if (mirror)
        img = img.mirrored(true, false);
    return to_rgb888(img);
}

}  // namespace vantorel
