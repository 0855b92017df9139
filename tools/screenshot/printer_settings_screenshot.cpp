// SPDX-License-Identifier: AGPL-3.0-or-later
// Renders the printer maintenance window offscreen with the chosen printer's colour and size
// settings filled in, for the README:
//   build/tools/printer_settings_screenshot [OUT.png] [FONT.ttf]
// OUT defaults to docs/printer_settings.png in the source tree; FONT to the shipped Cairo file.
// The printer has an output profile of the Debian packages and a measured square of
// 99.6 x 100.3 mm, just saved.
#include "core/store/printer_settings.h"
#include "tools/screenshot/screenshot_run.h"
#include "ui/tools/maintenance/printer_maintenance_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>

using namespace vantorel;

int main(int argc, char** argv)
{
    ScreenshotRun run(argc, argv, "printer_settings.png");

    PrinterSettings settings = with_measurement(PrinterSettings{}, 99.6, 100.3);
    settings.profile_path = "/usr/share/color/icc/colord/AdobeRGB1998.icc";
    settings.intent = RenderingIntent::RelativeColorimetric;
    save_printer_settings("SUBLI 805 Series", settings);

    PrinterMaintenanceDialog dialog;
    dialog.printer_combo->clear();
    dialog.printer_combo->addItems({"SUBLI 805 Series", "\\\\FRONT-DESK\\SUBLI L1800"});
    dialog.status_label->setText("✅ تم حفظ إعدادات الطابعة");
    dialog.resize(640, dialog.minimumHeight());
    dialog.show();
    QApplication::processEvents();

    return run.save(dialog);
}
