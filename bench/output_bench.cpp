// SPDX-License-Identifier: AGPL-3.0-or-later
// The output path in process: how long the 300 DPI page takes to become a PNG and a PDF, with the
// candidate encoders side by side, and how much memory a long multi-page export holds.
//
//   output_bench encoders SOURCE.jpg [RUNS]   canvas 21.0 x 29.7 cm from SOURCE, then each encoder
//   output_bench export SOURCE.jpg OUT.pdf    prepare_canvas + export_pdf, timed apart
//   output_bench multipage N OUT.pdf          export_pdf of N synthetic A4 pages
//
// Figures go to stdout as Markdown table rows; bench/output_bench.sh runs all of it.
#include "core/image/image_io.h"
#include "core/image/canvas.h"
#include "core/pdf/pdf_writer.h"
#include "core/image/png_encode.h"
#include "core/output/printing.h"
#include "core/platform/platform.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageWriter>

#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace vantorel;

namespace {

// Sorts its own copy, so the caller's samples keep their order. An even count takes the mean of
// the two middle values: {4, 1, 3, 2} sorts to {1, 2, 3, 4} and gives (2 + 3) / 2 = 2.5. The list
// must hold at least one sample.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The figure belongs to the whole process, not to one call. main runs a single command per
// process, so no other benchmark adds to the number that run_multipage prints.
long long peak_rss_kb()
{
    return platform::peak_resident_kb();
}

// Median milliseconds of `runs` calls; the size of what the last call returned.
std::pair<double, qsizetype> time_encoder(const std::function<QByteArray()>& encode, int runs)
{
    std::vector<double> ms;
    qsizetype size = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        // The result is held in a local until the clock has been read, so freeing the encoded
        // bytes is not part of the measured time.
        const QByteArray png = encode();
        ms.push_back(t.nsecsElapsed() / 1e6);
        size = png.size();
    }
    return {median(ms), size};
}

// No quality or compression is set on the writer, so this row of the table measures Qt's default
// PNG settings.
QByteArray encode_qt(const QImage& rgb)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(rgb);
    return png;
}

// Expects a three-bytes-per-pixel image, which is why run_encoders passes the to_rgb888 copy and
// not the canvas itself. Packing the rows happens inside the function, so its cost counts towards
// the libspng time.
QByteArray encode_spng(const QImage& rgb, int level)
{
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    // Makes libspng collect the file in memory that it allocates itself. Without this there would
    // be no buffer for spng_get_png_buffer to hand over below.
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, level);
    // Zero-initialising matters: the compression, filter and interlace fields are not set below,
    // and zero means the standard methods and no interlacing.
    spng_ihdr ihdr{};
    ihdr.width = std::uint32_t(rgb.width());
    ihdr.height = std::uint32_t(rgb.height());
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(ctx, &ihdr);
    // libspng wants rows without padding.
    std::vector<unsigned char> packed(std::size_t(rgb.width()) * 3 * std::size_t(rgb.height()));
    // QImage pads each scan line to a multiple of four bytes, so rows are copied one by one. At a
    // width of 2481, a line has 7443 bytes of pixels but takes 7444 in the image. A single block
    // copy would shift each later row by one more byte.
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(packed.data() + std::size_t(y) * rgb.width() * 3, rgb.constScanLine(y), std::size_t(rgb.width()) * 3);
    // SPNG_FMT_PNG says the pixels are already laid out as the header describes, so the length has
    // to equal width * 3 * height. The finalize flag also writes the closing chunk, which
    // completes the file.
    spng_encode_image(ctx, packed.data(), packed.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    size_t len = 0;
    int error = 0;
    // Ownership of the buffer passes to the caller here. The QByteArray takes a deep copy, so the
    // buffer can be released with free straight after.
    void* out = spng_get_png_buffer(ctx, &len, &error);
    QByteArray png(static_cast<const char*>(out), qsizetype(len));
    free(out);
    spng_ctx_free(ctx);
    return png;
}

// Shared by the encoder table and the export timing, so both work on a page prepared in the same
// way.
QImage a4_canvas(const QString& source)
{
    return prepare_canvas(source, 21.0, 29.7, true);
}

// Decoding and the RGB888 conversion are done once, before any timing. The banded rows receive the
// canvas as it is, so whatever encode_rgb_png does to read its format is part of their time, while
// libspng and Qt start from the converted copy.
int run_encoders(const QString& source, int runs)
{
    const QImage canvas = a4_canvas(source);
    const QImage rgb = to_rgb888(canvas);
    std::printf("Canvas %d x %d px (%s), %u hardware threads, median of %d runs.\n\n", canvas.width(), canvas.height(),
                canvas.format() == QImage::Format_RGB32 ? "RGB32" : "other", std::thread::hardware_concurrency(), runs);
    std::printf("| encoder | threads | ms | PNG MB |\n|---|---:|---:|---:|\n");
    struct Variant { const char* name; PngEncodeOptions options; };
    const auto ours = [](PngCompressor compressor, int level, int strategy, PngFilterMode filter, int threads) {
        PngEncodeOptions o;
        o.compressor = compressor;
        o.zlib_level = level;
        o.zlib_strategy = strategy;
        o.filter = filter;
        o.threads = threads;
        return o;
    };
    // Zero stands for no fixed thread count; the loop below turns it into a number only for
    // printing.
    const int all = 0;
    const auto lib = PngCompressor::Libdeflate, zl = PngCompressor::Zlib;
    const auto adaptive = PngFilterMode::Adaptive;
    // Several rows share a name and differ only in the thread count, so the threads column is
    // needed to tell them apart. The libdeflate rows pass 0 as the zlib strategy, the same value
    // as Z_DEFAULT_STRATEGY.
    const Variant variants[] = {
        {"banded libdeflate 1, adaptive (chosen)", ours(lib, 1, 0, adaptive, all)},
        {"banded libdeflate 2, adaptive", ours(lib, 2, 0, adaptive, all)},
        {"banded libdeflate 3, adaptive", ours(lib, 3, 0, adaptive, all)},
        {"banded libdeflate 6, adaptive", ours(lib, 6, 0, adaptive, all)},
        {"banded libdeflate 1, Paeth", ours(lib, 1, 0, PngFilterMode::Paeth, all)},
        {"banded libdeflate 1, Up", ours(lib, 1, 0, PngFilterMode::Up, all)},
        {"banded libdeflate 1, adaptive", ours(lib, 1, 0, adaptive, 1)},
        {"banded libdeflate 1, adaptive", ours(lib, 1, 0, adaptive, 4)},
        {"banded zlib 1, adaptive", ours(zl, 1, Z_DEFAULT_STRATEGY, adaptive, all)},
        {"banded zlib 2, adaptive", ours(zl, 2, Z_DEFAULT_STRATEGY, adaptive, all)},
        {"banded zlib 3, adaptive", ours(zl, 3, Z_DEFAULT_STRATEGY, adaptive, all)},
        {"banded zlib 6, adaptive", ours(zl, 6, Z_DEFAULT_STRATEGY, adaptive, all)},
        {"banded zlib RLE, adaptive", ours(zl, 3, Z_RLE, adaptive, all)},
        {"banded zlib 3, adaptive", ours(zl, 3, Z_DEFAULT_STRATEGY, adaptive, 1)},
    };
    for (const Variant& v : variants) {
        const auto [ms, size] = time_encoder([&] { return encode_rgb_png(canvas, v.options); }, runs);
        // Affects the printed column only; the encoder still receives 0. On 24 hardware threads
        // the row shows 16, on 8 it shows 8.
        const int threads = v.options.threads ? v.options.threads : int(std::min(16u, std::thread::hardware_concurrency()));
        std::printf("| %s | %d | %.1f | %.2f |\n", v.name, threads, ms, size / 1e6);
    }
    // Halves the repeats but keeps at least one: 5 runs become 2, whose mean median() returns, and
    // 1 run stays 1 instead of becoming 0.
    const int slow_runs = std::max(1, runs / 2);
    for (const int level : {3, 6}) {
        const auto [ms, size] = time_encoder([&] { return encode_spng(rgb, level); }, slow_runs);
        std::printf("| libspng (zlib %d) | 1 | %.1f | %.2f |\n", level, ms, size / 1e6);
    }
    const auto [qt_ms, qt_size] = time_encoder([&] { return encode_qt(rgb); }, slow_runs);
    std::printf("| Qt QImageWriter PNG | 1 | %.1f | %.2f |\n", qt_ms, qt_size / 1e6);
    return 0;
}

// The whole path of `vantorel-cli canvas ... -o out.pdf`, with the output share timed apart.
int run_export(const QString& source, const QString& out, int runs)
{
    // One list per stage, each with its own median. The three medians may come from different
    // runs, so their sum need not equal the time of any single run.
    std::vector<double> canvas_ms, encode_ms, write_ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const QImage canvas = a4_canvas(source);
        canvas_ms.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        const QByteArray png = print_page_png(canvas);
        encode_ms.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        // Opening the writer and calling finish() both fall inside the measured span, so the
        // figure covers the complete file and not just the added page.
        PdfWriter writer(out, cm_to_pt(21.0), cm_to_pt(29.7));
        writer.add_png_page(png);
        writer.finish();
        write_ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("| decode + crop to fill + mirror (prepare_canvas) | %.1f |\n", median(canvas_ms));
    std::printf("| PNG encode (print_page_png) | %.1f |\n", median(encode_ms));
    std::printf("| PDF write (PdfWriter, one page) | %.1f |\n", median(write_ms));
    return 0;
}

// Pages made on the spot (gradients with noise, compressing about as a photo does), so only the
// writer's memory shows.
int run_multipage(int count, const QString& out)
{
    // A4 at 300 DPI with fractions dropped: 21.0 / 2.54 * 300 = 2480.3 and 29.7 / 2.54 * 300 =
    // 3507.9.
    const int w = 2480, h = 3507;
    int made = 0;
    // Builds one page per call and returns nullopt once count pages are made, so this side never
    // holds the whole document. The lambda captures locals by reference and must not be called
    // after run_multipage returns.
    ImageProducer producer = [&]() -> std::optional<QImage> {
        if (made >= count)
            return std::nullopt;
        QImage page(w, h, QImage::Format_RGB32);
        // Each page gets its own seed, so pages differ from one another yet are identical in every
        // run. The seed must not be zero, because the shift-and-xor steps below would then yield
        // zero for ever.
        std::uint32_t noise = 2463534242u + std::uint32_t(made);
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<QRgb*>(page.scanLine(y));
            for (int x = 0; x < w; ++x) {
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                const int n = int(noise & 15);
                // The mask wraps sums above 255 back into a byte. With made = 2, x = 160, y = 32
                // and n = 5, red is 10 + 74 + 5 = 89, green 2 + 5 = 7 and blue 6 + 5 = 11.
                row[x] = qRgb(((x >> 4) + made * 37 + n) & 255, ((y >> 4) + n) & 255, (((x + y) >> 5) + n) & 255);
            }
        }
        ++made;
        return page;
    };
    // The producer runs inside the timed span, so the seconds include generating the pages as well
    // as writing them.
    QElapsedTimer t;
    t.start();
    export_pdf(pages_of_size(producer, 21.0, 29.7), out);
    std::printf("pages=%d seconds=%.2f peak_rss_kb=%lld\n", count, t.nsecsElapsed() / 1e9, peak_rss_kb());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == "encoders")
        return run_encoders(args[2], args.size() > 3 ? args[3].toInt() : 5);
    if (args.size() >= 4 && args[1] == "export")
        return run_export(args[2], args[3], args.size() > 4 ? args[4].toInt() : 5);
    // toInt gives 0 for text that is not a number, and the producer then ends on its first call.
    if (args.size() >= 4 && args[1] == "multipage")
        return run_multipage(args[2].toInt(), args[3]);
    std::fputs("usage: output_bench encoders SOURCE.jpg [RUNS] | export SOURCE.jpg OUT.pdf [RUNS] | multipage N OUT.pdf\n",
               stderr);
    return 2;
}
