// SPDX-License-Identifier: AGPL-3.0-or-later
// Renders the poster window offscreen for the README: a design spread over 3 x 2 A4 sheets with
// a 5 mm overlap and marks, mirror off, the totals, the low-resolution warning and the preview.
//   build/tools/poster_window_screenshot [OUT.png] [FONT.ttf]
// OUT defaults to docs/poster.png in the source tree; FONT to the shipped Cairo file. The user's
// own presets are never touched: the window runs on a throw-away user data folder.
#include "core/store/paths.h"
#include "core/store/presets.h"
#include "tests/support/fixtures.h"
#include "tools/screenshot/screenshot_run.h"
#include "ui/shared/dialogs.h"
#include "ui/shared/upload_box.h"
#include "ui/tools/poster/poster_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFont>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSpinBox>

#include <cmath>
#include <cstdio>

using namespace vantorel;

namespace {

// A wide shop-window poster: night sky, moon, a skyline and a caption, 3200 x 2000 pixels. The
// 3 x 2 poster is nearly square, so the preview darkens the sides the crop loses.
QImage demo_design(const QString& family)
{
    QImage img(3200, 2000, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, img.height());
    sky.setColorAt(0.0, QColor("#0b1026"));
    sky.setColorAt(0.6, QColor("#3a2a6b"));
    sky.setColorAt(1.0, QColor("#f08a5d"));
    p.fillRect(img.rect(), sky);
    QRadialGradient moon(QPointF(2100, 560), 300);
    moon.setColorAt(0.0, QColor(255, 250, 225));
    moon.setColorAt(0.5, QColor(255, 236, 180, 240));
    moon.setColorAt(1.0, QColor(255, 220, 150, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(moon);
    p.drawEllipse(QPointF(2100, 560), 300, 300);
    const QColor layers[] = {QColor("#2a1f4a"), QColor("#1b1433"), QColor("#0f0b1f")};
    for (int i = 0; i < 3; ++i) {
        QPainterPath path;
        const int base = 1250 + i * 180;
        path.moveTo(0, img.height());
        for (int x = 0; x <= img.width(); x += 80) {
            const int h = int(160 + 140 * std::abs(std::sin((x + i * 530) / (170.0 + i * 40))));
            path.lineTo(x, base - h);
            path.lineTo(x + 80, base - h);
        }
        path.lineTo(img.width(), img.height());
        p.setBrush(layers[i]);
        p.drawPath(path);
    }
    QFont font(family, 170, QFont::Bold);
    p.setFont(font);
    p.setPen(QColor(255, 255, 255, 235));
    p.drawText(QRect(200, 200, 2800, 500), Qt::AlignCenter, "ليالي المدينة");
    return img;
}

}  // namespace

int main(int argc, char** argv)
{
    ScreenshotRun run(argc, argv, "poster.png");
    const QString& family = run.family;

    TempDir dir;
    const QString design = save_image(demo_design(family), dir.file("ليالي المدينة.jpg"), 92);

    PosterWindow window;
    window.resize(1280, 720);
    window.show();
    QApplication::processEvents();

    // Set up as an operator would: A4, three across and two down, 5 mm overlap, then the design.
    auto* combo = window.findChild<QComboBox*>("sheetCombo");
    combo->setCurrentIndex(combo->findData("a4"));
    window.findChild<QSpinBox*>("colsSpin")->setValue(3);
    window.findChild<QSpinBox*>("rowsSpin")->setValue(2);
    window.findChild<QCheckBox*>("overlapCheck")->setChecked(true);
    window.findChild<QDoubleSpinBox*>("overlapSpin")->setValue(5.0);
    window.findChild<QCheckBox*>("marksCheck")->setChecked(true);
    // Mirror off, as for a poster on paper, so the sheet labels read as they print.
    window.findChild<QCheckBox*>("mirrorCheck")->setChecked(false);
    dialogs::set_responder([&](const dialogs::Request&) {
        dialogs::Answer a;
        a.files = {design};
        return a;
    });
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.findChild<UploadBox*>("uploadBox"), &press);
    dialogs::set_responder({});
    // A changed label asks its card for a new layout, the card asks the window: one pass each.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();

    return run.save(window);
}
