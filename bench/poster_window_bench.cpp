// SPDX-License-Identifier: AGPL-3.0-or-later
// The poster window, timed on the real window offscreen (a throw-away user data folder).
//
//   poster_window_bench preview IMAGE [--cycles N]
//       picks IMAGE through the picker ("pick MS": the first preview, decode included), then N
//       times turns each setting once, as the spin boxes' arrows and the check boxes do: columns
//       up, rows up, overlap on, overlap up 0.5 mm, columns down, rows down, overlap off, mirror
//       off and on, the sheet to A3 and back. One line per change, "KIND MS": the handler (totals,
//       warning, the redrawn preview, the pixmap fitted into the view) and the repaint after it.
//       For reference, once per cycle, "from-file MS": generate_poster_preview from the file for
//       the same settings, as a window without the kept copy would pay on every change.
//   poster_window_bench save IMAGE OUT.pdf SHEET_KEY COLS ROWS OVERLAP_MM
//       sets the sheet and grid, then presses save with the dialog answered OUT.pdf. Prints
//       "save S", the status line and "peak_rss_mb MB" (the whole process, window included).
// The drivers (bench/poster_window.sh) take medians over runs.
#include "core/platform/platform.h"
#include "core/compose/poster.h"
#include "core/store/presets.h"
#include "tests/support/fixtures.h"
#include "ui/shared/dialogs.h"
#include "ui/shared/upload_box.h"
#include "ui/tools/poster/poster_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>

#include <chrono>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

using namespace vantorel;

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

template <typename T> T* child(PosterWindow& w, const char* name)
{
    T* found = w.findChild<T*>(name);
    if (!found) {
        std::fprintf(stderr, "no widget %s\n", name);
        std::exit(1);
    }
    return found;
}

void answer_files(const QString& open, const QString& save)
{
    dialogs::set_responder([open, save](const dialogs::Request& r) {
        dialogs::Answer a;
        a.files = {r.kind == dialogs::Kind::SaveFile ? save : open};
        return a;
    });
}

bool pick(PosterWindow& window, const QString& image)
{
    answer_files(image, QString());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(child<UploadBox>(window, "uploadBox"), &press);
    dialogs::set_responder({});
    if (!window.preview_image) {
        std::fprintf(stderr, "the window did not take %s: %s\n", qPrintable(image),
                     qPrintable(child<QLabel>(window, "statusLabel")->text()));
        return false;
    }
    return true;
}

int run_preview(PosterWindow& window, const QString& image, int cycles)
{
    auto t0 = Clock::now();
    if (!pick(window, image))
        return 1;
    QApplication::processEvents();
    std::printf("pick %.3f\n", ms_since(t0));

    auto* cols = child<QSpinBox>(window, "colsSpin");
    auto* rows = child<QSpinBox>(window, "rowsSpin");
    auto* overlap_on = child<QCheckBox>(window, "overlapCheck");
    auto* overlap = child<QDoubleSpinBox>(window, "overlapSpin");
    auto* mirror = child<QCheckBox>(window, "mirrorCheck");
    auto* sheet = child<QComboBox>(window, "sheetCombo");
    const int a4 = sheet->findData("a4"), a3 = sheet->findData("a3");
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"cols", [&] { cols->stepUp(); }},
        {"rows", [&] { rows->stepUp(); }},
        {"overlap-on", [&] { overlap_on->setChecked(true); }},
        {"overlap-mm", [&] { overlap->stepUp(); }},
        {"cols", [&] { cols->stepDown(); }},
        {"rows", [&] { rows->stepDown(); }},
        {"overlap-off", [&] { overlap_on->setChecked(false); }},
        {"mirror", [&] { mirror->toggle(); }},
        {"mirror", [&] { mirror->toggle(); }},
        {"sheet", [&] { sheet->setCurrentIndex(a3); }},
        {"sheet", [&] { sheet->setCurrentIndex(a4); }},
    };
    for (int c = 0; c < cycles; ++c) {
        for (const auto& [kind, change] : changes) {
            t0 = Clock::now();
            change();
            QApplication::processEvents();   // the repaint the change asked for
            std::printf("%s %.3f\n", kind, ms_since(t0));
        }
        t0 = Clock::now();
        const QImage from_file = generate_poster_preview(image, window.sheet_w_cm, window.sheet_h_cm,
                                                         cols->value(), rows->value(), 0.0,
                                                         mirror->isChecked());
        std::printf("from-file %.3f\n", ms_since(t0));
        if (c == 0)
            std::fprintf(stderr, "preview %dx%d\n", from_file.width(), from_file.height());
        std::fflush(stdout);
    }
    return 0;
}

int run_save(PosterWindow& window, const QString& image, const QString& out, const QString& key,
             int cols, int rows, double overlap_mm)
{
    auto* sheet = child<QComboBox>(window, "sheetCombo");
    if (sheet->findData(key) < 0) {
        std::fprintf(stderr, "no sheet %s\n", qPrintable(key));
        return 2;
    }
    sheet->setCurrentIndex(sheet->findData(key));
    child<QSpinBox>(window, "colsSpin")->setValue(cols);
    child<QSpinBox>(window, "rowsSpin")->setValue(rows);
    child<QCheckBox>(window, "overlapCheck")->setChecked(overlap_mm > 0);
    if (overlap_mm > 0)
        child<QDoubleSpinBox>(window, "overlapSpin")->setValue(overlap_mm);
    child<QCheckBox>(window, "marksCheck")->setChecked(true);
    if (!pick(window, image))
        return 1;

    answer_files(image, out);
    const auto t0 = Clock::now();
    child<QPushButton>(window, "savePdfBtn")->click();
    const double s = ms_since(t0) / 1000.0;
    dialogs::set_responder({});
    std::printf("save %.2f\nstatus %s\npeak_rss_mb %.0f\n", s,
                qPrintable(child<QLabel>(window, "statusLabel")->text()),
                double(platform::peak_resident_kb()) / 1024.0);
    return child<QLabel>(window, "statusLabel")->text() == "تم حفظ ملف PDF" ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setLayoutDirection(Qt::RightToLeft);
    QStringList args = app.arguments().mid(1);
    int cycles = 5;
    if (const qsizetype i = args.indexOf("--cycles"); i >= 0 && i + 1 < args.size()) {
        cycles = args.at(i + 1).toInt();
        args.remove(i, 2);
    }

    ScopedAppData appdata;
    _init_user_data();
    PosterWindow window;
    window.resize(1280, 760);
    window.show();
    QApplication::processEvents();

    if (args.size() == 2 && args[0] == "preview")
        return run_preview(window, args[1], cycles);
    if (args.size() == 7 && args[0] == "save")
        return run_save(window, args[1], args[2], args[3], args[4].toInt(), args[5].toInt(),
                        args[6].toDouble());
    std::fprintf(stderr, "usage: poster_window_bench preview IMAGE [--cycles N]\n"
                         "       poster_window_bench save IMAGE OUT.pdf SHEET_KEY COLS ROWS OVERLAP_MM\n");
    return 2;
}
