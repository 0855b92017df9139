#pragma once
// Lanczos-3 resampling of a fractional source box straight onto an exact target size.
//
// Separable, two passes (horizontal, then vertical over only the rows the vertical pass needs).
// When shrinking, the filter support widens by the shrink factor; weights are normalised per
// output pixel and held in fixed point, so results match the usual Lanczos implementations
// within a level. Channels are filtered independently: alpha is never premultiplied, so the
// colour stored under a transparent pixel survives.
#include <QImage>

// A box in source pixel coordinates; fractional, never rounded before resampling.
struct CropBox
{
    double left = 0.0;
    double top = 0.0;
    double width = 0.0;
    double height = 0.0;
};

// Resamples `box` of `src` onto dst_w x dst_h pixels, mirrored left to right when `mirror`.
// Supports Grayscale8, RGB888, RGB32 and ARGB32 (returned in the same format); other formats
// are converted to RGB32 or ARGB32 first. Splits its work across cores and joins before returning.
QImage resample(const QImage& src, const CropBox& box, int dst_w, int dst_h, bool mirror = false);

// The largest centred box of the target's aspect ratio inside the source (crop to fill).
CropBox fill_box(int src_w_px, int src_h_px, int dst_w_px, int dst_h_px);

// ---------------------------------------------------------------------------------------------
// Output windows: one part of a resample too large to hold whole (a poster of gigapixels is cut
// into sheets this way). Defined in resample_window.cpp.
#include <QRect>

// The pixels that resample(src, box, full_w, full_h, mirror) would hold inside out_window,
// computed without the rest: the filter taps of an output pixel depend only on the full scale
// and offset, so the result equals resample(...).copy(out_window) exactly. out_window must lie
// inside full_w x full_h. Same formats and threading as resample().
QImage resample_window(const QImage& src, const CropBox& box, int full_w, int full_h,
                       const QRect& out_window, bool mirror = false);
