// SPDX-License-Identifier: AGPL-3.0-or-later
// Times the library path of the print canvas: prepare_canvas from a file, as the print and
// preview paths call it. Prints one wall time in milliseconds per run, so that a driver script
// can interleave these runs with the peer tool's and take medians.
//
//   canvas_bench IMAGE --size WxH [--dpi N] [--runs N] [--no-mirror] [--whole-decode]
//                [--save OUT.png]
//
// --whole-decode decodes the whole file through the general reader first (for comparison).
//
// --save writes the last canvas as PNG (8-bit RGB) for the pixel comparison, and prints the
// encoding time on stderr.
#include "core/image/image_io.h"
#include "core/image/canvas.h"
#include "core/image/png_encode.h"

#include <QGuiApplication>
#include <QFile>
#include <QStringList>

#include <chrono>
#include <cstdio>

using namespace vantorel;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    const auto take = [&](const QString& name, const QString& fallback) {
        const qsizetype i = args.indexOf(name);
        if (i < 0 || i + 1 >= args.size())
            return fallback;
        const QString v = args.at(i + 1);
        args.remove(i, 2);
        return v;
    };
    const QStringList size = take("--size", "21x29.7").split('x');
    const int dpi = take("--dpi", "300").toInt();
    const int runs = take("--runs", "1").toInt();
    const QString save = take("--save", "");
    const bool mirror = !args.removeAll("--no-mirror");
    const bool whole = args.removeAll("--whole-decode") > 0;
    if (args.size() != 1 || size.size() != 2) {
        std::fprintf(stderr, "usage: canvas_bench IMAGE --size WxH [--dpi N] [--runs N] "
                             "[--no-mirror] [--whole-decode] [--save OUT.png]\n");
        return 2;
    }
    QImage canvas;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        canvas = whole ? prepare_canvas_from_image(load_image(args.first()), size[0].toDouble(),
                                                   size[1].toDouble(), mirror, dpi)
                       : prepare_canvas(args.first(), size[0].toDouble(), size[1].toDouble(),
                                        mirror, dpi);
        const auto t1 = std::chrono::steady_clock::now();
        std::printf("%.3f\n", std::chrono::duration<double, std::milli>(t1 - t0).count());
        std::fflush(stdout);
    }
    if (!save.isEmpty()) {
        const auto t0 = std::chrono::steady_clock::now();
        PngEncodeOptions options;
        options.dpi = dpi;
        const QByteArray png = encode_rgb_png(canvas, options);
        const auto t1 = std::chrono::steady_clock::now();
        std::fprintf(stderr, "png %.3f ms\n", std::chrono::duration<double, std::milli>(t1 - t0).count());
        QFile file(save);
        if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(save));
            return 1;
        }
    }
    return 0;
}
