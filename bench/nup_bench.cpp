// SPDX-License-Identifier: AGPL-3.0-or-later
// N-up timings without the PDF writer, and the fixtures the comparison scripts use.
//
//   nup_bench fixtures DIR            writes text40.pdf, text200.pdf, text400.pdf into DIR
//   nup_bench thumbs PDF [RUNS]       median seconds of render_pdf_thumbnails over RUNS runs
//   nup_bench compose PDF N [RUNS]    median seconds to compose every sheet, N pages per A4
//                                     sheet at 300 DPI, consuming the lazy sequence
// Peak memory is measured from outside (/usr/bin/time -v) by bench/nup_compare.sh.
#include "core/pdf/nup.h"
#include "tests/support/pdf_fixtures.h"

#include <QDir>
#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <vector>

using namespace vantorel;

namespace {

template <typename Fn>
double median_seconds(int runs, Fn&& fn)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        fn();
        t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() >= 3 && a[1] == "fixtures") {
        QDir().mkpath(a[2]);
        for (int n : {40, 200, 400})
            write_text_pdf(a[2] + QString("/text%1.pdf").arg(n), n);
        return 0;
    }
    if (a.size() >= 3 && a[1] == "thumbs") {
        const int runs = a.size() > 3 ? a[3].toInt() : 5;
        std::size_t n = 0;
        const double s = median_seconds(runs, [&] { n = render_pdf_thumbnails(a[2]).size(); });
        std::printf("thumbnails of %zu pages: median %.3f s over %d runs\n", n, s, runs);
        return 0;
    }
    if (a.size() >= 4 && a[1] == "compose") {
        const int per_sheet = a[3].toInt();
        const int runs = a.size() > 4 ? a[4].toInt() : 3;
        std::vector<int> pages(std::size_t(get_pdf_page_count(a[2])));
        std::iota(pages.begin(), pages.end(), 0);
        int sheets = 0;
        const double s = median_seconds(runs, [&] {
            NupSheet nup_sheet;
            nup_sheet.n_per_sheet = per_sheet;
            nup_sheet.sheet_width_cm = 21.0;
            nup_sheet.sheet_height_cm = 29.7;
            ImageProducer p = iter_nup_sheets_for_pages(a[2], pages, nup_sheet);
            sheets = 0;
            while (p())
                ++sheets;
        });
        std::printf("compose %zu pages, %d per A4 sheet at 300 DPI (%d sheets): median %.3f s over %d runs\n",
                    pages.size(), per_sheet, sheets, s, runs);
        return 0;
    }
    std::fprintf(stderr, "usage: nup_bench fixtures DIR | thumbs PDF [RUNS] | compose PDF N [RUNS]\n");
    return 2;
}
