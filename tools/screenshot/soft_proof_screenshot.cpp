// SPDX-License-Identifier: AGPL-3.0-or-later
// Renders the main window offscreen with the soft proof on, for the README: a saturated mug
// design shown as a printer with a narrower gamut (colord's SMPTE-C profile, relative
// colorimetric) prints it, the colours it cannot reach marked grey.
//   build/tools/soft_proof_screenshot [OUT.png] [FONT.ttf]
// The proof follows the chosen printer, so a printer is needed: run it with the test print
// server of scripts/print-server (see its usage). OUT defaults to docs/soft_proof.png. The
// user's own presets and settings are never touched: the window runs on a throw-away user data
// folder.
#include "core/store/printer_settings.h"
#include "tests/support/main_window_widgets.h"
#include "tools/screenshot/screenshot_run.h"
#include "ui/main/main_window.h"
#include "ui/shared/dialogs.h"
#include "ui/shared/printer_choice.h"
#include "ui/shared/soft_proof.h"

#include <QApplication>
#include <QComboBox>
#include <QConicalGradient>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>

#include <cstdio>

using namespace vantorel;

namespace {

// A mug wrap with a band of the whole colour wheel, pale at its top and pure at its bottom, over
// a soft sky and a caption: the proof's marks fall on the saturated part and leave the rest.
QImage demo_design(const QString& family)
{
    QImage img(2400, 1140, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, img.height());
    sky.setColorAt(0.0, QColor("#cfe3f5"));
    sky.setColorAt(1.0, QColor("#f7dccb"));
    p.fillRect(img.rect(), sky);
    QLinearGradient band(0, 0, img.width(), 0);
    for (int i = 0; i <= 6; ++i)
        band.setColorAt(i / 6.0, QColor::fromHsv((i * 60) % 360, 255, 255));
    p.fillRect(QRect(0, 560, img.width(), 420), band);
    // Paler towards the top: where the marks stop is where the printer's gamut ends.
    QLinearGradient fade(0, 560, 0, 980);
    fade.setColorAt(0.0, QColor(255, 255, 255, 220));
    fade.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillRect(QRect(0, 560, img.width(), 420), fade);
    QFont font(family, 130, QFont::Bold);
    p.setFont(font);
    p.setPen(QColor("#2b3a67"));
    p.drawText(QRect(80, 120, 2240, 380), Qt::AlignCenter, "ألوان الصيف");
    return img;
}

}  // namespace

int main(int argc, char** argv)
{
    ScreenshotRun run(argc, argv, "soft_proof.png");
    TempDir dir;
    const QString design = save_image(demo_design(run.family), dir.file("ألوان الصيف.png"));

    MainWindow window;
    const MainWindowWidgets ui(&window);
    auto* printers = window.findChild<PrinterChoice*>("printerCombo");
    if (!printers->chosen()) {
        std::fprintf(stderr, "no printer: run this with the test print server (scripts/print-server)\n");
        return 1;
    }
    PrinterSettings settings;
    settings.profile_path = "/usr/share/color/icc/colord/SMPTE-C-RGB.icc";
    settings.intent = RenderingIntent::RelativeColorimetric;
    save_printer_settings(*printers->chosen(), settings);
    printers->refresh();

    window.resize(1280, 720);
    window.show();
    QApplication::processEvents();
    ui.preset_combo->setCurrentIndex(ui.preset_combo->findData("magic_mug"));
    ui.mirror_checkbox->setChecked(false);   // the caption reads as it will on the mug
    dialogs::set_responder([&](const dialogs::Request&) {
        dialogs::Answer a;
        a.files = {design};
        return a;
    });
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ui.upload_box, &press);
    dialogs::set_responder({});

    auto* proof = window.findChild<SoftProofToggle*>();
    proof->refresh();   // the profile was stored after the window read the printer's settings
    proof->proof_check->setChecked(true);
    proof->gamut_check->setChecked(true);
    auto* view = ui.preview_view;
    while (view->proof_runner()->busy()) {
        QApplication::processEvents();
        QThread::msleep(5);
    }
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    return run.save(window);
}
