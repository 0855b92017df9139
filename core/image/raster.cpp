// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/image/raster.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace vantorel {

namespace {

// The part of rect inside the image; empty for a rectangle with no pixels. (QRect's own
// intersection would first turn a rectangle of negative width the right way round.)
QRect clipped(const RasterView& image, const QRect& rect)
{
    if (rect.isEmpty())
        return {};
    // What survives lies within the image's columns and rows, so the loops below index pixels
    // without checks of their own.
    return rect.intersected(image.rect());
}

// a over b with weight alpha / 255.
inline int blend(int b, int a, int alpha)
{
    // Rounded division by 255 without dividing: b = 100, a = 200, alpha = 128 gives t = 12700 +
    // 25600 + 128 = 38428, then (150 + 38428) >> 8 = 150, where the exact value is 150.2. Alpha 0
    // returns b and alpha 255 returns a, both unchanged.
    const int t = b * (255 - alpha) + a * alpha + 128;
    return ((t >> 8) + t) >> 8;
}

// The bands of an inward outline: top and bottom full width, left and right between them, so
// that no pixel is in two bands.
template <typename DrawBand>
void outline_bands(const QRect& rect, int width_px, DrawBand&& band)
{
    if (width_px <= 0 || rect.isEmpty())
        return;
    const int x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    const int lw = std::min(width_px, w), lh = std::min(width_px, h);
    band(QRect(x, y, w, lh));                                      // top
    // The bottom band never starts above the end of the top one. With h = 5 and width_px = 3 the
    // top takes rows 0 to 2, and the bottom gets the remaining two instead of three that would
    // overlap.
    const int bottom_top = std::max(y + lh, y + h - lh);
    band(QRect(x, bottom_top, w, y + h - bottom_top));             // bottom
    // Zero once top and bottom meet; the side bands are then empty and the fill behind them draws
    // nothing.
    const int side_h = bottom_top - (y + lh);
    band(QRect(x, y + lh, lw, side_h));                            // left
    const int right_left = std::max(x + lw, x + w - lw);
    band(QRect(right_left, y + lh, x + w - right_left, side_h));   // right
}

}  // namespace

void fill_rect(const RasterView& image, const QRect& rect, QColor color)
{
    const QRect r = clipped(image, rect);
    // Returning before the switch means an unsupported format throws only when there are pixels to
    // fill.
    if (r.isEmpty())
        return;
    const int x0 = r.x(), x1 = r.x() + r.width();
    switch (image.format) {
    case QImage::Format_Grayscale8: {
        // qGray weighs the channels (11 * r + 16 * g + 5 * b) / 32, so pure red becomes 87.
        const auto grey = uchar(qGray(color.rgb()));
        for (int y = r.y(); y < r.y() + r.height(); ++y)
            std::memset(image.row(y) + x0, grey, std::size_t(r.width()));
        break;
    }
    case QImage::Format_RGB888: {
        const uchar rgb[3] = {uchar(color.red()), uchar(color.green()), uchar(color.blue())};
        for (int y = r.y(); y < r.y() + r.height(); ++y) {
            // Each row is addressed afresh because bytes_per_line may be larger than width * 3.
            uchar* p = image.row(y) + std::size_t(x0) * 3;
            for (int x = x0; x < x1; ++x, p += 3)
                std::memcpy(p, rgb, 3);
        }
        break;
    }
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32: {
        const QRgb argb = qRgba(color.red(), color.green(), color.blue(), 255);
        for (int y = r.y(); y < r.y() + r.height(); ++y) {
            QRgb* p = reinterpret_cast<QRgb*>(image.row(y));
            std::fill(p + x0, p + x1, argb);
        }
        break;
    }
    default:
        throw std::invalid_argument("fill_rect: unsupported image format");
    }
}

void blend_rect(const RasterView& image, const QRect& rect, QColor color)
{
    if (image.format != QImage::Format_RGB32 && image.format != QImage::Format_ARGB32)
        throw std::invalid_argument("blend_rect: the image must be RGB32");
    // An empty result has height 0, so the loop needs no separate test.
    const QRect r = clipped(image, rect);
    const int a = color.alpha();
    for (int y = r.y(); y < r.y() + r.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.row(y));
        for (int x = r.x(); x < r.x() + r.width(); ++x) {
            const QRgb v = row[x];
            // qRgb sets alpha to 255: an ARGB32 pixel comes out opaque, and its former alpha plays
            // no part in the blend.
            row[x] = qRgb(blend(qRed(v), color.red(), a), blend(qGreen(v), color.green(), a),
                          blend(qBlue(v), color.blue(), a));
        }
    }
}

void draw_outline(const RasterView& image, const QRect& rect, QColor color, int width_px)
{
    // The bands come from the unclipped rect and are clipped one by one, so a side lying off the
    // image stays invisible rather than moving to the image's border.
    outline_bands(rect, width_px, [&](const QRect& band) { fill_rect(image, band, color); });
}

void blend_outline(const RasterView& image, const QRect& rect, QColor color, int width_px)
{
    outline_bands(rect, width_px, [&](const QRect& band) { blend_rect(image, band, color); });
}

void paste(const RasterView& image, const QImage& part, QPoint at, const QRect& clip)
{
    if (image.format != QImage::Format_RGB888)
        throw std::invalid_argument("paste: the target must be RGB888");
    // Also bounded by part's own size, which keeps the source offsets below within part.
    const QRect target = clipped(image, QRect(at, part.size())).intersected(clipped(image, clip));
    if (target.isEmpty())
        return;
    // Columns of part cut off on the left: at.x() = -10 with the target starting at 0 begins
    // reading at column 10.
    const int sx0 = target.left() - at.x();
    const int sy0 = target.top() - at.y();
    const int n = target.width();
    const QImage::Format format = part.format();
    for (int y = 0; y < target.height(); ++y) {
        const uchar* in = part.constScanLine(sy0 + y);
        uchar* out = image.row(target.top() + y) + std::size_t(target.left()) * 3;
        switch (format) {
        case QImage::Format_RGB888:
            std::memcpy(out, in + std::size_t(sx0) * 3, std::size_t(n) * 3);
            break;
        case QImage::Format_Grayscale8:
            for (int x = 0; x < n; ++x) {
                const uchar v = in[sx0 + x];
                out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = v;
            }
            break;
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32: {   // 0xAARRGGBB words
            const auto* px = reinterpret_cast<const std::uint32_t*>(in) + sx0;
            for (int x = 0; x < n; ++x) {
                const std::uint32_t p = px[x];
                // RGB888 stores bytes in the order red, green, blue; the casts keep the low 8
                // bits, so 0xFF102030 is written as 0x10, 0x20, 0x30.
                out[3 * x] = uchar(p >> 16);
                out[3 * x + 1] = uchar(p >> 8);
                out[3 * x + 2] = uchar(p);
            }
            break;
        }
        default:
            // Reached on the first row, before anything has been written to the image.
            throw std::invalid_argument("paste: unsupported image format");
        }
    }
}

void paste(const RasterView& image, const QImage& part, QPoint at)
{
    paste(image, part, at, image.rect());
}

std::vector<std::pair<double, double>> dash_spans(double length_px, double dash_px, double gap_px)
{
    std::vector<std::pair<double, double>> spans;
    // Written as negations so that NaN also yields no dashes; a period of zero would keep the loop
    // from ever advancing.
    if (!(length_px > 0) || !(dash_px + gap_px > 0))
        return spans;
    // Length 9, dash 4 and gap 2 give (0, 4) and (6, 9). A line ending inside a gap simply ends
    // with the last whole dash.
    for (double t = 0.0; t < length_px; t += dash_px + gap_px)
        spans.emplace_back(t, std::min(t + dash_px, length_px));
    return spans;
}

}  // namespace vantorel
