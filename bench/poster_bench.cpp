// SPDX-License-Identifier: AGPL-3.0-or-later
// Poster timings without the PDF writer, and the design the comparison scripts use.
//
//   poster_bench design PATH.jpg              writes a 6000 x 4000 photo-like JPEG
//   poster_bench tiles IMAGE SHEET_W SHEET_H COLS ROWS OVERLAP_MM [RUNS]
//                                             median seconds to make every tile lazily
// Peak memory is measured from outside (/usr/bin/time -v) by bench/poster_compare.sh.
#include "core/compose/poster.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace vantorel;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() >= 3 && a[1] == "design") {
        // Smooth gradients with shapes and fine noise, so the JPEG is as hard to decode and
        // resample as a photograph.
        QImage img(6000, 4000, QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                row[x] = qRgb((x * 255 / 6000 + (x * y) % 17) & 255, (y * 255 / 4000 + x % 13) & 255,
                              ((x + y) * 255 / 10000 + (y % 11)) & 255);
        }
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QRandomGenerator rng(7);
        for (int i = 0; i < 300; ++i) {
            p.setBrush(QColor::fromHsv(rng.bounded(360), 200, 230, 160));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPoint(rng.bounded(6000), rng.bounded(4000)), rng.bounded(40, 400), rng.bounded(40, 400));
        }
        p.end();
        // Sensor-like grain: a photograph's PNG does not compress like a clean gradient.
        for (int y = 0; y < img.height(); ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                const int n = int(rng.bounded(17)) - 8;
                const QRgb v = row[x];
                row[x] = qRgb(std::clamp(qRed(v) + n, 0, 255), std::clamp(qGreen(v) + n, 0, 255),
                              std::clamp(qBlue(v) + n, 0, 255));
            }
        }
        return img.save(a[2], "JPG", 90) ? 0 : 1;
    }
    if (a.size() >= 8 && a[1] == "tiles") {
        const int runs = a.size() > 8 ? a[8].toInt() : 3;
        std::vector<double> t;
        int n = 0;
        for (int r = 0; r < runs; ++r) {
            const auto start = std::chrono::steady_clock::now();
            ImageProducer tiles = iter_poster_tiles(a[2], a[3].toDouble(), a[4].toDouble(), a[5].toInt(),
                                                    a[6].toInt(), a[7].toDouble(), true, true);
            n = 0;
            while (tiles())
                ++n;
            t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(t.begin(), t.end());
        std::printf("%d tiles: median %.3f s over %d runs\n", n, t[t.size() / 2], runs);
        return 0;
    }
    std::fprintf(stderr, "usage: poster_bench design PATH.jpg | tiles IMAGE W H COLS ROWS OVERLAP_MM [RUNS]\n");
    return 2;
}
