// SPDX-License-Identifier: AGPL-3.0-or-later
// Renders the main window offscreen with a design loaded, for the README:
//   build/tools/main_window_screenshot [OUT.png] [FONT.ttf] [WxH]
// OUT defaults to docs/main_window.png in the source tree; FONT to the shipped Cairo file; the
// window's size to 1280 x 720 (run with QT_SCALE_FACTOR=1.5 for a scaled screen). The
// user's own presets are never touched: the window runs on a throw-away user data folder.
#include "core/store/presets.h"
#include "tests/support/fixtures.h"
#include "tools/screenshot/screenshot_run.h"
#include "tests/support/main_window_widgets.h"
#include "ui/shared/dialogs.h"
#include "ui/main/main_window.h"
#include "ui/shared/upload_box.h"

#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>

using namespace vantorel;

namespace {

// A mug wrap design: warm sky, sun, hills and a caption, 2000 x 950 pixels: a little short of
// what 20 x 9.5 cm needs at 300 DPI, so the low-resolution warning shows too.
QImage demo_design(const QString& family)
{
    QImage img(2000, 950, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, img.height());
    sky.setColorAt(0.0, QColor("#1d2b64"));
    sky.setColorAt(0.55, QColor("#f8786b"));
    sky.setColorAt(1.0, QColor("#fcd581"));
    p.fillRect(img.rect(), sky);
    QRadialGradient sun(QPointF(1450, 520), 260);
    sun.setColorAt(0.0, QColor(255, 244, 200));
    sun.setColorAt(0.6, QColor(255, 200, 90, 230));
    sun.setColorAt(1.0, QColor(255, 160, 60, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(sun);
    p.drawEllipse(QPointF(1450, 520), 260, 260);
    const QColor hills[] = {QColor("#5b3a6e"), QColor("#3b2452"), QColor("#24163a")};
    for (int i = 0; i < 3; ++i) {
        QPainterPath path;
        const int base = 640 + i * 110;
        path.moveTo(0, img.height());
        path.lineTo(0, base);
        for (int x = 0; x <= img.width(); x += 50)
            path.lineTo(x, base - 90 * std::sin((x + i * 400) / (260.0 + i * 60)));
        path.lineTo(img.width(), img.height());
        p.setBrush(hills[i]);
        p.drawPath(path);
    }
    QFont font(family, 120, QFont::Bold);
    p.setFont(font);
    p.setPen(QColor(255, 255, 255, 235));
    p.drawText(QRect(80, 120, 1100, 300), Qt::AlignLeft | Qt::AlignVCenter, "صباح الخير");
    return img;
}

}  // namespace

int main(int argc, char** argv)
{
    ScreenshotRun run(argc, argv, "main_window.png");
    const QString& family = run.family;

    TempDir dir;
    const QString design = save_image(demo_design(family), dir.file("تصميم كوب.jpg"), 92);

    MainWindow window;
    const MainWindowWidgets ui(&window);
    QSize size(1280, 720);
    if (argc > 3) {
        const QStringList wh = QString::fromLocal8Bit(argv[3]).split('x');
        if (wh.size() == 2)
            size = QSize(wh[0].toInt(), wh[1].toInt());
    }
    window.resize(size);
    window.show();
    QApplication::processEvents();

    // Choose the mug and pick the design through the picker, as an operator would.
    ui.preset_combo->setCurrentIndex(ui.preset_combo->findData("magic_mug"));
    dialogs::set_responder([&](const dialogs::Request&) {
        dialogs::Answer a;
        a.files = {design};
        return a;
    });
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ui.upload_box, &press);
    dialogs::set_responder({});
    QApplication::processEvents();

    return run.save(window);
}
