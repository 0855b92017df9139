// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Lanczos-3 resampling of a fractional source box straight onto an exact target size.
//
// Separable, two passes (horizontal, then vertical over only the rows the vertical pass needs).
// When shrinking, the filter support widens by the shrink factor; weights are normalised per
// output pixel and held in fixed point, so results match the usual Lanczos implementations
// within a level. Channels are filtered independently: alpha is never premultiplied, so the
// colour stored under a transparent pixel survives.
#include "core/image/raster.h"

#include <QImage>
#include <QRect>

namespace vantorel {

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

// Output windows: one part of a resample too large to hold whole (a poster of gigapixels is cut
// into sheets this way).
// The pixels that resample(src, box, full_w, full_h, mirror) would hold inside out_window,
// computed without the rest: the filter taps of an output pixel depend only on the full scale
// and offset, so the result equals resample(...).copy(out_window) exactly. out_window must lie
// inside full_w x full_h. Same formats and threading as resample().
QImage resample_window(const QImage& src, const CropBox& box, int full_w, int full_h,
                       const QRect& out_window, bool mirror = false);

// resample(src, box, dst_w, dst_h, mirror) written straight into `target` with its top-left
// pixel at `at`, clipped to the target: the bytes a paste of the resampled image would leave, but
// without making it. Both must be RGB888 (std::invalid_argument otherwise). Workers may write
// disjoint parts of one target.
void resample_into(const QImage& src, const CropBox& box, int dst_w, int dst_h, bool mirror,
                   const RasterView& target, QPoint at);

// The same resampling in two steps, for a caller that produces the source in bands of rows (a
// decoder): filter_rows() runs the horizontal pass over source rows as they become ready and
// may be called from several threads at once for disjoint rows; finish() runs the vertical pass
// once every row is there. The result is exactly resample()'s.
class BandedResample
{
public:
    // src_format must be Grayscale8, RGB888, RGB32 or ARGB32. Throws std::invalid_argument for
    // an empty target and std::bad_alloc when the intermediate image cannot be allocated.
    BandedResample(QImage::Format src_format, QSize src_size, const CropBox& box, int dst_w,
                   int dst_h, bool mirror);
    ~BandedResample();
    BandedResample(const BandedResample&) = delete;
    BandedResample& operator=(const BandedResample&) = delete;

    // Horizontal pass over src rows [row_begin, row_end); rows the result never reads are skipped.
    void filter_rows(const QImage& src, int row_begin, int row_end);
    // The same for source row y alone, its pixels at `row` (a row kept in a ring, say).
    void filter_row(const uchar* row, int y);
    // Whether finish() reads the source itself (an axis kept as it is is not filtered): the
    // caller must then keep every row until then, not only hand each over once.
    bool finish_reads_source() const;
    // Horizontal pass over all needed rows, split across cores.
    void filter_all_rows(const QImage& src);
    // Vertical pass (split across cores) over the filtered rows; src must be complete by now.
    QImage finish(const QImage& src);

    // The vertical pass a few rows at a time instead, as the filtered rows come, for a caller
    // that passes the result on before its last row is there. Only where both axes are
    // resampled (streams()); output() is then made once, before the first finish_rows().
    bool streams() const;
    // Output rows [0, out_row_end) read filtered rows below this source row only.
    int source_rows_needed(int out_row_end) const;
    // The result, its rows written by finish_rows(); the same bytes as finish() returns.
    QImage& output();
    // Output rows [out_begin, out_end) on this thread; concurrent calls take disjoint rows.
    void finish_rows(int out_begin, int out_end);

private:
    struct Plan;
    Plan* plan_;
};

}  // namespace vantorel
