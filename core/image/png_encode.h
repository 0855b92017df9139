// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The PNG every printed or saved page goes through: 8-bit RGB, non-interlaced, with a resolution
// tag. Encoding the 300 DPI page is most of a print's time, so the image is filtered and
// compressed in horizontal bands on several threads. Each band is its own deflate run ending
// byte-aligned in a block that is not final (a sync flush), the last band's in the final block;
// one zlib header in front and the Adler-32 of all filtered rows behind make the bands one valid
// zlib stream, split over one IDAT chunk per band. The filters look at the image row above even across a band edge,
// so only the compressor restarts at a band edge, never the prediction.
#include <QByteArray>
#include <QImage>

#include <memory>

namespace vantorel {

class OutputProfile;

// How the scanlines are predicted before compression.
enum class PngFilterMode {
    Adaptive,   // per row, the filter with the smallest sum of absolute residuals (libpng's rule)
    Paeth,      // every row Paeth
    Up,         // every row Up
    None,
};

// Which deflate implementation compresses the bands. libdeflate writes only whole final
// streams; each band's is made non-final by stepping over its blocks (deflate_walker.h).
// zlib serves where libdeflate is not built in, and for any stream that cannot be walked.
enum class PngCompressor { Libdeflate, Zlib };

struct PngEncodeOptions
{
    PngCompressor compressor = PngCompressor::Libdeflate;
    int zlib_level = 1;                      // libdeflate 1..12 or zlib 1..9; chosen by benchmark
    int zlib_strategy = 0;                   // zlib only: Z_DEFAULT_STRATEGY; Z_FILTERED 1, Z_RLE 3
    PngFilterMode filter = PngFilterMode::Adaptive;
    int threads = 0;                         // 0: as many as the process may use (capped)
    int dpi = 300;                           // the pHYs tag; 0 writes none
    // The output profile, applied to each row as it is read for filtering (on the band's own
    // thread), from source_icc (the design's embedded profile; sRGB when empty). No profile keeps
    // the pixels exactly.
    std::shared_ptr<const OutputProfile> profile;
    QByteArray source_icc;
};

// A complete PNG file of the image converted to 8-bit RGB: alpha dropped without blending,
// other modes through the plain conversion of to_rgb888. Throws ImageError for a null image.
QByteArray encode_rgb_png(const QImage& image, const PngEncodeOptions& options = {});

// The same encoding for an image whose rows are finished over time (a canvas resampled while
// its source is still being decoded): band i can be compressed once rows [0, rows_needed(i))
// hold their final pixels, on any thread, bands side by side; finish() then puts the PNG
// together. The bytes are encode_rgb_png's for the same image and options. The image must be
// RGB888, RGB32 or ARGB32 and keep its size from the first band to the last.
class PngBandEncoder
{
public:
    PngBandEncoder(QSize size, const PngEncodeOptions& options = {});
    ~PngBandEncoder();
    PngBandEncoder(const PngBandEncoder&) = delete;
    PngBandEncoder& operator=(const PngBandEncoder&) = delete;

    int band_count() const;
    // The rows band i reads: its own and the one above, which its filters predict from.
    int rows_needed(int band) const;
    void compress(const QImage& image, int band);
    // Once every band is compressed.
    QByteArray finish();

private:
    struct Plan;
    Plan* plan_;
};

}  // namespace vantorel
