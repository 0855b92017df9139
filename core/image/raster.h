// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Drawing on 8-bit images: opaque fills, pastes, outlines and the dashes of a dashed line, on
// one rule for ranges. A QRect covers the columns [x, x + width) and the rows [y, y + height):
// half-open, so boxes that touch share no pixel and a box of width 0 covers none. (QRect's own
// right() and bottom() are the last pixel inside and are not used here.) Everything is clipped
// to the image; a rectangle with no pixels draws nothing.
//
// Cut guides and outlines are what the shop cuts along: every composition draws them here.
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <utility>
#include <vector>

namespace vantorel {

// An image's pixels as the drawing functions write them, taken once: QImage::bits() and
// scanLine() check for sharing and touch the image's bookkeeping on every call, so workers
// drawing into disjoint parts of one image share a view instead. The image must outlive it and
// not be reallocated meanwhile. Converts implicitly so that single-threaded callers pass the
// image itself.
struct RasterView
{
    RasterView(QImage& image)   // NOLINT(google-explicit-constructor): see above
        : bits(image.bits()), bytes_per_line(image.bytesPerLine()), width(image.width()),
          height(image.height()), format(image.format()) {}

    uchar* row(int y) const { return bits + qsizetype(y) * bytes_per_line; }
    QRect rect() const { return QRect(0, 0, width, height); }

    uchar* bits;
    qsizetype bytes_per_line;
    int width, height;
    QImage::Format format;
};

// Opaque fill (the colour's alpha ignored). Grayscale8 takes the colour's grey value, RGB888
// its channels, RGB32 and ARGB32 the colour at full alpha.
void fill_rect(const RasterView& image, const QRect& rect, QColor color);

// The colour blended over an RGB32 image with the colour's alpha, rounded as the usual 8-bit
// blend does: (b * (255 - a) + c * a + 128) * 257 >> 16.
void blend_rect(const RasterView& image, const QRect& rect, QColor color);

// The outline of rect, width_px thick, growing inward so that it never covers a neighbour's
// pixels (at most the whole rectangle). Each pixel is drawn once, so a blended outline darkens
// its corners no more than its sides.
void draw_outline(const RasterView& image, const QRect& rect, QColor color, int width_px);
void blend_outline(const RasterView& image, const QRect& rect, QColor color, int width_px);

// Opaque paste of part's colour channels (alpha dropped, never blended) into an RGB888 image,
// part's top-left pixel at `at`, clipped to `clip` and to the image. part may be RGB888,
// Grayscale8, RGB32 or ARGB32.
void paste(const RasterView& image, const QImage& part, QPoint at, const QRect& clip);
void paste(const RasterView& image, const QImage& part, QPoint at);

// The dashes of a dashed line of length_px starting at 0: dash k runs from k * (dash + gap) to
// dash further on, the last one cut at the line's end; none for a line of no length. Positions
// are fractional; how they become pixels is the caller's drawing rule.
std::vector<std::pair<double, double>> dash_spans(double length_px, double dash_px, double gap_px);

}  // namespace vantorel
