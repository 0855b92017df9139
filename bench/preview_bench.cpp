// SPDX-License-Identifier: AGPL-3.0-or-later
// Rebuilding the main window's preview after a change of product, timed on the real window:
// the handler the product list runs (orientation and resolution checks from the header, the
// 96 DPI canvas from the file, the pixmap, the fit into the view, the heat-press row).
//
//   preview_bench IMAGE [--cycles N]
//
// Builds the window offscreen on a throw-away user data folder, picks IMAGE through the picker
// ("pick MS": from the click to the preview on screen, decoding included, as the operator waits),
// then switches N times between the A4 sheet and the 11 oz mug. Prints one line per switch,
// "a4 MS" or "mug MS", and per cycle, for reference, "canvas-a4 MS" and "canvas-mug MS"
// (prepare_canvas alone at the same sizes), "decode MS" (load_image_for_preview alone for the A4)
// and "resample MS" (the A4 canvas from that decoded copy, without reading the file). The driver (bench/preview_compare.sh) runs Pillow beside it.
#include "core/store/presets.h"
#include "core/image/image_io.h"
#include "core/image/canvas.h"
#include "tests/support/fixtures.h"
#include "tests/support/main_window_widgets.h"
#include "ui/shared/dialogs.h"
#include "ui/main/main_window.h"
#include "ui/shared/upload_box.h"
#include "ui/shared/widgets.h"

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>

#include <chrono>
#include <cstdio>

using namespace vantorel;

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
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
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: preview_bench IMAGE [--cycles N]\n");
        return 2;
    }
    const QString image = args.first();

    ScopedAppData appdata;
    _init_user_data();
    MainWindow window;
    const MainWindowWidgets ui(&window);
    window.resize(1280, 900);
    window.show();
    QApplication::processEvents();

    dialogs::set_responder([&](const dialogs::Request&) {
        dialogs::Answer a;
        a.files = {image};
        return a;
    });
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    const auto picked = Clock::now();
    QApplication::sendEvent(ui.upload_box, &press);
    std::printf("pick %.3f\n", ms_since(picked));
    dialogs::set_responder({});
    if (!ui.preview_view->has_image()) {
        std::fprintf(stderr, "the window did not take %s: %s\n", qPrintable(image),
                     qPrintable(ui.status_label->text()));
        return 1;
    }

    const int a4 = ui.preset_combo->findData("a4");
    const int mug = ui.preset_combo->findData("mug_11oz");
    for (int c = 0; c < cycles; ++c) {
        for (const auto& [name, index] : {std::pair{"a4", a4}, std::pair{"mug", mug}}) {
            const auto t0 = Clock::now();
            ui.preset_combo->setCurrentIndex(index);
            const double ms = ms_since(t0);
            QApplication::processEvents();   // paint, outside the timing
            std::printf("%s %.3f\n", name, ms);
        }
        // For reference: the canvas alone, at the sizes the window settled on.
        auto t0 = Clock::now();
        const QImage a4_canvas = prepare_canvas(image, 29.7, 21.0, true, MainWindow::PREVIEW_DPI);
        std::printf("canvas-a4 %.3f\n", ms_since(t0));
        t0 = Clock::now();
        const QImage mug_canvas = prepare_canvas(image, 20, 9.5, true, MainWindow::PREVIEW_DPI);
        std::printf("canvas-mug %.3f\n", ms_since(t0));
        t0 = Clock::now();
        const QImage decoded = load_image_for_preview(image, a4_canvas.width(), a4_canvas.height());
        std::printf("decode %.3f\n", ms_since(t0));
        t0 = Clock::now();
        const QImage from_copy = prepare_canvas_from_image(decoded, 29.7, 21.0, true, MainWindow::PREVIEW_DPI);
        std::printf("resample %.3f\n", ms_since(t0));
        if (c == 0)
            std::fprintf(stderr, "canvases %dx%d and %dx%d, preview decode %dx%d\n", a4_canvas.width(),
                         a4_canvas.height(), mug_canvas.width(), mug_canvas.height(),
                         decoded.width(), decoded.height());
        std::fflush(stdout);
    }
    return 0;
}
