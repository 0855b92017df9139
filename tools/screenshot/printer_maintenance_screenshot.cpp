// Renders the printer maintenance window offscreen, for the README:
//   build/tools/printer_maintenance_screenshot [OUT.png] [FONT.ttf]
// OUT defaults to docs/printer_maintenance.png in the source tree; FONT to the shipped Cairo
// file. The printer list shows a shop's printers (a local one and a shared one reached through
// another computer) whatever this machine has installed, after a nozzle check was sent.
#include "core/store/paths.h"
#include "tests/support/fixtures.h"
#include "ui/tools/maintenance/printer_maintenance_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QLabel>

#include <cstdio>

using namespace vantorel;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setLayoutDirection(Qt::RightToLeft);

    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : source_dir() + "/docs/printer_maintenance.png";
    const QString font_file = argc > 2 ? QString::fromLocal8Bit(argv[2])
                                       : _bundle_root() + "/assets/fonts/Cairo-Regular.ttf";
    QString family = "Cairo";
    const int id = QFile::exists(font_file) ? QFontDatabase::addApplicationFont(font_file) : -1;
    if (id >= 0 && !QFontDatabase::applicationFontFamilies(id).isEmpty())
        family = QFontDatabase::applicationFontFamilies(id).first();
    else
        std::fprintf(stderr, "warning: %s not registered; Arabic falls back to another family\n",
                     qPrintable(font_file));
    app.setFont(QFont(family, 10));

    PrinterMaintenanceDialog dialog;
    dialog.printer_combo->clear();
    dialog.printer_combo->addItems({"EPSON L805 Series", "\\\\FRONT-DESK\\EPSON L1800"});
    dialog.status_label->setText("✅ تم إرسال فحص الفوهات بنجاح!");
    dialog.resize(640, dialog.minimumHeight());
    dialog.show();
    QApplication::processEvents();

    if (!dialog.grab().save(out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("%s\n", qPrintable(out));
    return 0;
}
