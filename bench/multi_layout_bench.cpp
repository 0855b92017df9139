// SPDX-License-Identifier: AGPL-3.0-or-later
// The multi-design window on a shop's job of 30 designs (mug wraps, coasters, phone covers,
// keychains, tiles, each image made at its product's size at 300 DPI), driven through its own
// widgets:
//
//   multi_layout_bench --edits N        times N copies edits (each re-arranges every copy and
//                                       recomposes the shown sheet at 96 DPI); median, min, max
//   multi_layout_bench --save-sheets N  sets the copies until the job needs at least N A4 sheets,
//                                       saves it as one PDF and prints the sheets, the seconds and
//                                       the process's peak memory before and after saving
#include "core/platform/platform.h"
#include "core/store/presets.h"
#include "tests/support/fixtures.h"
#include "ui/shared/dialogs.h"
#include "ui/shared/widgets.h"
#include "ui/tools/multi_layout/multi_layout_window.h"

#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

using namespace vantorel;

namespace {

using Clock = std::chrono::steady_clock;

long peak_rss_mb()
{
    return long(platform::peak_resident_kb() / 1024);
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

struct Product
{
    const char* key;
    double width_cm, height_cm;
};
const Product PRODUCTS[] = {{"mug_11oz", 20, 9.5}, {"coaster", 9, 9}, {"phone_cover", 8, 16},
                            {"keychain", 5, 5}, {"ceramic_tile", 15, 15}};
constexpr int DESIGNS = 30;

class Job
{
public:
    explicit Job(const TempDir& dir)
    {
        QStringList files;
        for (int i = 0; i < DESIGNS; ++i) {
            const Product& p = PRODUCTS[i % 5];
            const QImage img = design_image(cm_to_px(p.width_cm), cm_to_px(p.height_cm), unsigned(i));
            files << save_image(img, dir.file(QString("design %1.%2").arg(i).arg(i % 2 ? "png" : "jpg")),
                                90);
        }
        window.resize(1280, 750);
        window.show();
        QApplication::processEvents();
        dialogs::set_responder([files](const dialogs::Request&) {
            dialogs::Answer a;
            a.files = files;
            return a;
        });
        for (QPushButton* b : window.findChildren<QPushButton*>())
            if (b->text() == "📁 إضافة صور (اختيار متعدد)")
                b->click();
        dialogs::set_responder({});
        table = window.findChild<QTableWidget*>("designTable");
        for (int row = 0; row < DESIGNS; ++row) {
            auto* sizes = table->cellWidget(row, 1)->findChild<QComboBox*>();
            sizes->setCurrentIndex(sizes->findData(PRODUCTS[row % 5].key));
        }
    }

    NumberSpinner* copies(int row) { return table->cellWidget(row, 2)->findChild<NumberSpinner*>(); }

    MultiLayoutWindow window;
    QTableWidget* table = nullptr;
};

int run_edits(int edits)
{
    TempDir dir;
    Job job(dir);
    for (int row = 0; row < DESIGNS; ++row)
        job.copies(row)->setValue(10);   // 300 copies
    const int sheets = int(job.window.last_pages.size());
    std::vector<double> ms;
    for (int i = 0; i <= edits; ++i) {
        const auto t0 = Clock::now();
        job.copies(i % DESIGNS)->setValue(i % 2 ? 10 : 11);
        const double took = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (i > 0)   // the first warms caches and the allocator
            ms.push_back(took);
        QApplication::processEvents();
    }
    std::sort(ms.begin(), ms.end());
    std::printf("copies edit, 30 designs, 300 copies (%d A4 sheets): median %.1f ms (min %.1f, max "
                "%.1f) over %d edits; target <= 50 ms %s\n",
                sheets, ms[ms.size() / 2], ms.front(), ms.back(), edits,
                ms[ms.size() / 2] <= 50 ? "ok" : "MISSED");
    return 0;
}

int run_save(int target_sheets)
{
    TempDir dir;
    Job job(dir);
    // The same copies of every design, raised until one step short of the sheets asked for,
    // then one design after another a copy more until the job fills them.
    const auto sheets_now = [&] { return int(job.window.last_pages.size()); };
    const auto set_all = [&](int copies) {
        for (int row = 0; row < DESIGNS; ++row)
            job.copies(row)->setValue(copies);
    };
    int copies = 1;
    set_all(copies);
    while (copies < 200 && sheets_now() < target_sheets) {
        set_all(copies + 1);
        if (sheets_now() >= target_sheets) {
            set_all(copies);
            break;
        }
        ++copies;
    }
    int copies_total = copies * DESIGNS;
    for (int row = 0; sheets_now() < target_sheets && row < DESIGNS; ++row, ++copies_total)
        job.copies(row)->setValue(copies + 1);
    const int sheets = sheets_now();
    const long before_mb = peak_rss_mb();
    const QString path = dir.file("sheets.pdf");
    dialogs::set_responder([path](const dialogs::Request&) {
        dialogs::Answer a;
        a.files = {path};
        a.button = QMessageBox::Yes;
        return a;
    });
    const auto t0 = Clock::now();
    job.window.findChild<QPushButton*>("savePdfBtn")->click();
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    dialogs::set_responder({});
    std::printf("save %d sheets (%d copies of 30 designs): %.1f s, peak memory %ld MB "
                "before saving, %ld MB after; %s\n",
                sheets, copies_total, s, before_mb, peak_rss_mb(),
                job.window.findChild<QLabel*>("statusLabel")->text().toUtf8().constData());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setLayoutDirection(Qt::RightToLeft);
    ScopedAppData appdata;
    _init_user_data();
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--edits") == 0)
            return run_edits(std::max(1, std::atoi(argv[i + 1])));
        if (std::strcmp(argv[i], "--save-sheets") == 0)
            return run_save(std::max(1, std::atoi(argv[i + 1])));
    }
    std::fprintf(stderr, "usage: multi_layout_bench --edits N | --save-sheets N\n");
    return 2;
}
