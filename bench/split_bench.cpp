// SPDX-License-Identifier: AGPL-3.0-or-later
// Two-zone timings, printed one figure per line in milliseconds so that the driver script
// (bench/split_compare.sh) can interleave runs with the peer tool's and take medians.
//
//   split_bench compose IMAGE_A IMAGE_B --size WxH [--ratio R] [--runs N] [--save OUT.png]
//     compose_split_zones at 300 DPI from the two files, as print and save call it.
//   split_bench drag IMAGE_A IMAGE_B [--moves N]
//     one recomposition of the preview per mouse move while the divider, then a zone, is
//     dragged: two reduced copies of up to 1600 px into a 720 x 500 render, overlay and paint
//     included. Prints "divider MS", "pan MS" and, for reference, "full-copies MS" (the same
//     canvas composed straight from the 1600 px copies) per move, after "set_zone_image MS"
//     (choosing IMAGE_A: header, reduced decode, the kept copy and its reductions).
#include "core/image/image_io.h"
#include "core/compose/two_zone.h"
#include "ui/main/split_zone_widget.h"

#include <QApplication>
#include <QImageWriter>
#include <QMouseEvent>
#include <QStringList>

#include <chrono>
#include <cstdio>

using namespace vantorel;

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

QString take(QStringList& args, const QString& name, const QString& fallback)
{
    const qsizetype i = args.indexOf(name);
    if (i < 0 || i + 1 >= args.size())
        return fallback;
    const QString v = args.at(i + 1);
    args.remove(i, 2);
    return v;
}

void send_mouse(QWidget* target, QEvent::Type type, QPointF pos)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, target->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

int run_compose(QStringList args)
{
    const QStringList size = take(args, "--size", "20x9.5").split('x');
    const double ratio = take(args, "--ratio", "0.5").toDouble();
    const int runs = take(args, "--runs", "1").toInt();
    const QString save = take(args, "--save", "");
    if (args.size() != 2 || size.size() != 2) {
        std::fprintf(stderr, "usage: split_bench compose A B --size WxH [--ratio R] [--runs N] [--save OUT]\n");
        return 2;
    }
    QImage canvas;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        canvas = compose_split_zones(args[0], args[1], size[0].toDouble(), size[1].toDouble(), ratio);
        std::printf("%.3f\n", ms_since(t0));
        std::fflush(stdout);
    }
    if (!save.isEmpty() && !QImageWriter(save).write(canvas)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(save));
        return 1;
    }
    return 0;
}

int run_drag(QStringList args)
{
    const int moves = take(args, "--moves", "120").toInt();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: split_bench drag A B [--moves N]\n");
        return 2;
    }
    SplitZonePreview preview;
    preview.resize(724, 504);
    preview.set_canvas_size(14.4, 10.0);
    preview.show();
    // Choosing a file: header, reduced decode, the kept copy and its reductions.
    for (int i = 0; i < 3; ++i) {
        const auto t0 = Clock::now();
        preview.set_zone_image(Zone::A, args[0]);
        std::printf("set_zone_image %.3f\n", ms_since(t0));
    }
    preview.set_zone_image(Zone::B, args[1]);
    std::fprintf(stderr, "render %dx%d, copies %dx%d and %dx%d\n", preview._last_render_size->width(),
                 preview._last_render_size->height(), preview.zone_images[Zone::A].width(),
                 preview.zone_images[Zone::A].height(), preview.zone_images[Zone::B].width(),
                 preview.zone_images[Zone::B].height());
    _DividerLabel* label = preview.label;

    // The divider swept from the middle towards the left and back, 3 px per move, both zones at
    // their fit zoom (the whole 1600 px copy on screen: the most shrinking).
    send_mouse(label, QEvent::MouseButtonPress, QPointF(360, 250));
    for (int i = 0; i < moves; ++i) {
        const int step = i % 80;
        const double x = 360 - 3.0 * (step < 40 ? step : 80 - step);
        const auto t0 = Clock::now();
        send_mouse(label, QEvent::MouseMove, QPointF(x, 250));
        label->repaint();
        std::printf("divider %.3f\n", ms_since(t0));
    }
    send_mouse(label, QEvent::MouseButtonRelease, QPointF(360, 250));

    // A pan of zone A at 150 % of its fill zoom.
    preview.zone_zoom[Zone::A] = 1.5;
    preview.refresh();
    send_mouse(label, QEvent::MouseButtonPress, QPointF(150, 250));
    for (int i = 0; i < moves; ++i) {
        const int step = i % 60;
        const double dx = 2.0 * (step < 30 ? step : 60 - step);
        const auto t0 = Clock::now();
        send_mouse(label, QEvent::MouseMove, QPointF(150 + dx, 250 + dx / 2));
        label->repaint();
        std::printf("pan %.3f\n", ms_since(t0));
    }
    send_mouse(label, QEvent::MouseButtonRelease, QPointF(150, 250));

    // Reference: the same canvas composed straight from the 1600 px copies.
    preview.zoom_reset(Zone::A);
    const QSize r = *preview._last_render_size;
    for (int i = 0; i < moves / 4; ++i) {
        const auto t0 = Clock::now();
        compose_split_images(preview.zone_images[Zone::A], preview.zone_images[Zone::B], r.width(), r.height(),
                             preview.split_ratio, preview.direction, preview.zone_zoom[Zone::A],
                             preview.zone_pan[Zone::A], preview.zone_zoom[Zone::B], preview.zone_pan[Zone::B]);
        std::printf("full-copies %.3f\n", ms_since(t0));
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    const QString mode = args.isEmpty() ? QString() : args.takeFirst();
    if (mode == "compose")
        return run_compose(args);
    if (mode == "drag")
        return run_drag(args);
    std::fprintf(stderr, "usage: split_bench compose|drag ...\n");
    return 2;
}
