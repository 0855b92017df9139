// SPDX-License-Identifier: AGPL-3.0-or-later
// Renders the printer maintenance window offscreen, for the README:
//   build/tools/printer_maintenance_screenshot [OUT.png] [FONT.ttf]
// OUT defaults to docs/printer_maintenance.png in the source tree; FONT to the shipped Cairo
// file. The printer list shows a shop's printers (a local one and a shared one reached through
// another computer) whatever this machine has installed, after a nozzle check was sent.
#include "core/store/paths.h"
#include "tests/support/fixtures.h"
#include "tools/screenshot/screenshot_run.h"
#include "ui/tools/maintenance/printer_maintenance_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLayout>

#include <cstdio>

using namespace vantorel;

int main(int argc, char** argv)
{
    ScreenshotRun run(argc, argv, "printer_maintenance.png");

    PrinterMaintenanceDialog dialog;
    dialog.printer_combo->clear();
    dialog.printer_combo->addItems({"SUBLI 805 Series", "\\\\FRONT-DESK\\SUBLI L1800"});
    dialog.status_label->setText("✅ تم إرسال فحص الفوهات بنجاح!");
    // Tall enough for every card: the whole dialog, as on a screen with the room.
    dialog.resize(640, dialog.layout()->totalHeightForWidth(640));
    dialog.show();
    QApplication::processEvents();

    return run.save(dialog);
}
