// One window of a Lanczos-3 resample, for outputs too large to hold whole.
//
// The arithmetic is the whole-image resampler's, term for term (same support, same tap centres,
// same fixed-point weights and rounding), evaluated only for the output pixels inside the window;
// integer sums do not depend on their order, so every pixel comes out bit-identical to the same
// pixel of the whole resample. Kept apart from resample.cpp so the two can evolve separately; the
// poster tests check that they still agree.
#include "core/resample.h"

#include "core/parallel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

constexpr double WINDOW_LANCZOS_SUPPORT = 3.0;
constexpr int WINDOW_PRECISION_BITS = 32 - 8 - 2;
constexpr int32_t WINDOW_ROUND_HALF = 1 << (WINDOW_PRECISION_BITS - 1);

double window_sinc(double x)
{
    if (x == 0.0)
        return 1.0;
    x *= std::numbers::pi;
    return std::sin(x) / x;
}

double window_lanczos(double x)
{
    if (-WINDOW_LANCZOS_SUPPORT <= x && x < WINDOW_LANCZOS_SUPPORT)
        return window_sinc(x) * window_sinc(x / WINDOW_LANCZOS_SUPPORT);
    return 0.0;
}

// Taps of output pixels [out0, out1) of an axis resampled from [in0, in1) onto out_size pixels.
struct WindowTaps
{
    int ksize = 0;
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int32_t> weights;
};

WindowTaps window_taps(int in_size, double in0, double in1, int out_size, int out0, int out1)
{
    const double scale = (in1 - in0) / out_size;
    const double filter_scale = std::max(scale, 1.0);   // widen the support when shrinking
    const double support = WINDOW_LANCZOS_SUPPORT * filter_scale;
    const int n_out = out1 - out0;
    WindowTaps t;
    t.ksize = int(std::ceil(support)) * 2 + 1;
    t.first.resize(std::size_t(n_out));
    t.count.resize(std::size_t(n_out));
    t.weights.assign(std::size_t(n_out) * std::size_t(t.ksize), 0);
    std::vector<double> k(std::size_t(t.ksize));
    const double inv = 1.0 / filter_scale;
    for (int i = 0; i < n_out; ++i) {
        const int xx = out0 + i;
        const double center = in0 + (xx + 0.5) * scale;
        int xmin = int(center - support + 0.5);
        if (xmin < 0)
            xmin = 0;
        int xmax = int(center + support + 0.5);
        if (xmax > in_size)
            xmax = in_size;
        const int n = std::max(0, std::min(xmax - xmin, t.ksize));
        double sum = 0.0;
        for (int x = 0; x < n; ++x) {
            k[std::size_t(x)] = window_lanczos((x + xmin - center + 0.5) * inv);
            sum += k[std::size_t(x)];
        }
        int32_t* w = &t.weights[std::size_t(i) * std::size_t(t.ksize)];
        for (int x = 0; x < n; ++x) {
            const double v = sum != 0.0 ? k[std::size_t(x)] / sum : 0.0;
            w[x] = int32_t(v < 0 ? v * (1 << WINDOW_PRECISION_BITS) - 0.5
                                 : v * (1 << WINDOW_PRECISION_BITS) + 0.5);
        }
        t.first[std::size_t(i)] = xmin;
        t.count[std::size_t(i)] = n;
    }
    return t;
}

inline uint8_t window_clip8(int32_t v)
{
    v >>= WINDOW_PRECISION_BITS;
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

int window_channels(QImage::Format f)
{
    switch (f) {
    case QImage::Format_Grayscale8: return 1;
    case QImage::Format_RGB888: return 3;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32: return 4;
    default: return 0;
    }
}

// Horizontal pass of source rows [row0, row0 + dst.height()) into dst. Column i of dst is
// output column col_of(i) of the unmirrored window; `reverse` stores the window mirrored.
template <int C>
void window_horizontal(const QImage& src, QImage& dst, int row0, const WindowTaps& taps, bool reverse)
{
    const int out_w = dst.width();
    // Rows are addressed from one pointer: scanLine() on the shared destination from several
    // threads would touch its bookkeeping concurrently.
    uint8_t* const dst_bits = dst.bits();
    const qsizetype dst_bpl = dst.bytesPerLine();
    parallel_for(dst.height(), [&](long b, long e) {
        for (long r = b; r < e; ++r) {
            const uint8_t* in = src.constScanLine(int(row0 + r));
            uint8_t* out = dst_bits + r * dst_bpl;
            for (int xx = 0; xx < out_w; ++xx) {
                const int32_t* w = &taps.weights[std::size_t(xx) * std::size_t(taps.ksize)];
                const uint8_t* p = in + std::size_t(taps.first[std::size_t(xx)]) * C;
                const int n = taps.count[std::size_t(xx)];
                int32_t acc[C];
                for (int c = 0; c < C; ++c)
                    acc[c] = WINDOW_ROUND_HALF;
                for (int x = 0; x < n; ++x)
                    for (int c = 0; c < C; ++c)
                        acc[c] += int32_t(p[x * C + c]) * w[x];
                uint8_t* o = out + std::size_t(reverse ? out_w - 1 - xx : xx) * C;
                for (int c = 0; c < C; ++c)
                    o[c] = window_clip8(acc[c]);
            }
        }
    }, 16);
}

void window_vertical(const QImage& src, QImage& dst, int row0, const WindowTaps& taps, int channels)
{
    const int row_bytes = dst.width() * channels;
    uint8_t* const dst_bits = dst.bits();
    const qsizetype dst_bpl = dst.bytesPerLine();
    parallel_for(dst.height(), [&](long b, long e) {
        std::vector<int32_t> acc(static_cast<std::size_t>(row_bytes));
        for (long yy = b; yy < e; ++yy) {
            std::fill(acc.begin(), acc.end(), WINDOW_ROUND_HALF);
            const int32_t* w = &taps.weights[std::size_t(yy) * std::size_t(taps.ksize)];
            const int first = taps.first[std::size_t(yy)] - row0;
            const int n = taps.count[std::size_t(yy)];
            for (int y = 0; y < n; ++y) {
                const uint8_t* in = src.constScanLine(first + y);
                const int32_t wy = w[y];
                for (int i = 0; i < row_bytes; ++i)
                    acc[std::size_t(i)] += int32_t(in[i]) * wy;
            }
            uint8_t* out = dst_bits + yy * dst_bpl;
            for (int i = 0; i < row_bytes; ++i)
                out[i] = window_clip8(acc[std::size_t(i)]);
        }
    }, 8);
}

// Copies source columns [x0, x0 + dst.width()) of rows [y0, ...) into dst, mirrored when asked.
void window_copy(const QImage& src, QImage& dst, int x0, int y0, int channels, bool reverse)
{
    const int w = dst.width();
    for (int r = 0; r < dst.height(); ++r) {
        const uint8_t* in = src.constScanLine(y0 + r) + std::size_t(x0) * channels;
        uint8_t* out = dst.scanLine(r);
        if (!reverse) {
            std::copy(in, in + std::size_t(w) * channels, out);
            continue;
        }
        for (int x = 0; x < w; ++x)
            std::copy(in + std::size_t(x) * channels, in + std::size_t(x + 1) * channels,
                      out + std::size_t(w - 1 - x) * channels);
    }
}

}  // namespace

QImage resample_window(const QImage& src_in, const CropBox& box, int full_w, int full_h,
                       const QRect& out_window, bool mirror)
{
    if (full_w <= 0 || full_h <= 0)
        throw std::invalid_argument("resample_window: target size must be positive");
    if (out_window.isEmpty() || !QRect(0, 0, full_w, full_h).contains(out_window))
        throw std::invalid_argument("resample_window: window outside the target");
    QImage src = src_in;
    int channels = window_channels(src.format());
    if (channels == 0) {
        src = src.convertToFormat(src.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        channels = 4;
    }
    const QImage::Format format = src.format();

    // A mirrored target's columns [x0, x1) are the unmirrored target's [full_w - x1, full_w - x0),
    // stored in reverse.
    const int col0 = mirror ? full_w - 1 - out_window.right() : out_window.left();
    const int col1 = col0 + out_window.width();
    const int line0 = out_window.top(), line1 = line0 + out_window.height();

    // The same identity shortcuts as the whole resample: an axis that keeps its size and box is
    // copied, not filtered.
    const bool need_h = full_w != src.width() || box.left != 0.0 || box.width != src.width();
    const bool need_v = full_h != src.height() || box.top != 0.0 || box.height != src.height();

    WindowTaps vtaps;
    int row0 = line0, row1 = line1;   // source rows the vertical pass reads
    if (need_v) {
        vtaps = window_taps(src.height(), box.top, box.top + box.height, full_h, line0, line1);
        row0 = vtaps.first.front();
        row1 = vtaps.first.back() + vtaps.count.back();
        for (std::size_t i = 0; i < vtaps.first.size(); ++i) {
            row0 = std::min(row0, vtaps.first[i]);
            row1 = std::max(row1, vtaps.first[i] + vtaps.count[i]);
        }
        row1 = std::max(row1, row0 + 1);
    }

    QImage mid(out_window.width(), row1 - row0, format);
    if (mid.isNull())
        throw std::bad_alloc();
    if (need_h) {
        const WindowTaps htaps = window_taps(src.width(), box.left, box.left + box.width, full_w,
                                             col0, col1);
        switch (channels) {
        case 1: window_horizontal<1>(src, mid, row0, htaps, mirror); break;
        case 3: window_horizontal<3>(src, mid, row0, htaps, mirror); break;
        default: window_horizontal<4>(src, mid, row0, htaps, mirror); break;
        }
    } else {
        window_copy(src, mid, col0, row0, channels, mirror);
    }
    if (!need_v)
        return mid;

    QImage out(out_window.width(), out_window.height(), format);
    if (out.isNull())
        throw std::bad_alloc();
    window_vertical(mid, out, row0, vtaps, channels);
    return out;
}
