// SPDX-License-Identifier: AGPL-3.0-or-later
// Interactive speed of the multi-design window's two calls: re-arranging 500 copies after an edit,
// and composing one A4 preview sheet of 40 copies at 96 DPI.
//
//   layout_bench [--repeats N]      prints the median and the spread of each, in milliseconds
#include "bench/packing_jobs.h"
#include "tests/support/fixtures.h"

#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

using namespace vantorel;

namespace {

struct Stats
{
    double median_ms, min_ms, max_ms;
};

Stats time_it(int repeats, const std::function<void()>& fn)
{
    fn();   // warm caches and the allocator
    std::vector<double> ms;
    for (int i = 0; i < repeats; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                         .count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front(), ms.back()};
}

void report(const char* name, const Stats& s, double target_ms)
{
    std::printf("%-58s median %7.2f ms  (min %.2f, max %.2f)  target <= %.0f ms  %s\n", name,
                s.median_ms, s.min_ms, s.max_ms, target_ms, s.median_ms <= target_ms ? "ok" : "MISSED");
}

// A photo-like design: gradients and shapes, so decoding and resampling do real work.
QImage design_image(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = qRgb((x * 255 / w + seed * 40) & 255, (y * 255 / h) & 255, ((x ^ y) + seed) & 255);
    }
    QPainter p(&img);
    for (int i = 0; i < 12; ++i)
        p.fillRect(int(rng() % w), int(rng() % h), w / 5, h / 6, QColor::fromRgb(rng() & 0xffffff));
    return img;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int repeats = 31;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--repeats") == 0)
            repeats = std::max(1, std::atoi(argv[i + 1]));

    // 500 copies of six products on A4, the window's largest everyday job.
    for (const PackingJob& job : packing_jobs()) {
        if (std::string(job.name) != "six products 500")
            continue;
        const auto [sw, sh] = sheet_size_cm(job.sheet);
        const std::vector<Design> designs = job_designs(job);
        const std::string name = std::string("auto_arrange 500 copies, six products, ") + job.sheet;
        report(name.c_str(), time_it(repeats, [&] { auto_arrange(designs, sw, sh); }), 50);
    }
    // 500 copies of 25 different sizes: the fewest identical rectangles the packer can lean on.
    {
        std::mt19937 rng(11);
        std::vector<Design> designs;
        for (int i = 0; i < 25; ++i) {
            Design d;
            d.id = i;
            d.width_cm = 3.0 + double(rng() % 120) / 10.0;
            d.height_cm = 3.0 + double(rng() % 160) / 10.0;
            d.copies = 20;
            designs.push_back(d);
        }
        report("auto_arrange 500 copies, 25 sizes, a4",
               time_it(repeats, [&] { auto_arrange(designs, 21.0, 29.7); }), 50);
    }

    // 500 copies of 500 different sizes: nothing identical to lean on.
    {
        std::mt19937 rng(12);
        std::vector<Design> designs;
        for (int i = 0; i < 500; ++i) {
            Design d;
            d.id = i;
            d.width_cm = 2.0 + double(rng() % 1200) / 100.0;
            d.height_cm = 2.0 + double(rng() % 1600) / 100.0;
            d.copies = 1;
            designs.push_back(d);
        }
        report("auto_arrange 500 copies, 500 sizes, a4 (worst case)",
               time_it(repeats, [&] { auto_arrange(designs, 21.0, 29.7); }), 50);
    }

    // One A4 preview of 40 copies: ten 1800 x 1200 px designs, four copies each, 3 x 3 cm.
    TempDir dir;
    std::vector<Design> designs;
    for (int i = 0; i < 10; ++i) {
        Design d;
        d.id = i;
        d.image_path = save_image(design_image(1800, 1200, unsigned(i)),
                                  dir.file(QString("design %1.%2").arg(i).arg(i % 2 ? "jpg" : "png")));
        d.width_cm = 3.0;
        d.height_cm = 3.0;
        d.copies = 4;
        designs.push_back(d);
    }
    const std::vector<Page> pages = auto_arrange(designs, 21.0, 29.7);
    if (pages.size() != 1 || pages[0].size() != 40) {
        std::fprintf(stderr, "expected 40 copies on one sheet\n");
        return 1;
    }
    report("compose_sheet A4, 40 copies of 10 designs, 96 DPI",
           time_it(repeats, [&] { compose_sheet(pages[0], 21.0, 29.7, 96, true, QColor(0, 0, 0), 2, 3); }),
           150);
    return 0;
}
