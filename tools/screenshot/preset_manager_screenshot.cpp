// Renders the preset manager offscreen with the template's products and a round bottle loaded
// for editing (its diameter under the diameter caption), for the README:
//   build/tools/preset_manager_screenshot [OUT.png] [FONT.ttf]
// OUT defaults to docs/preset_manager.png in the source tree; FONT to the shipped Cairo file.
// The user's own presets are never touched: the dialog runs on a throw-away user data folder.
#include "core/store/presets.h"
#include "tests/support/fixtures.h"
#include "ui/tools/presets/preset_manager_dialog.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>

#include <cstdio>

using namespace vantorel;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setLayoutDirection(Qt::RightToLeft);

    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                 : source_dir() + "/docs/preset_manager.png";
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

    ScopedAppData appdata;
    _init_user_data();

    PresetManagerDialog dialog;
    dialog.resize(1280, 720);
    dialog.show();
    QApplication::processEvents();

    // Edit the 500 ml bottle through its row button, as an operator would.
    const int row = int(dialog.presets.keys().indexOf("bottle_500"));
    QWidget* cell = row >= 0 ? dialog.table->cellWidget(row, 6) : nullptr;
    if (!cell) {
        std::fprintf(stderr, "the template has no bottle_500\n");
        return 1;
    }
    cell->findChildren<QPushButton*>().first()->click();
    dialog.table->scrollToItem(dialog.table->item(row, 0), QAbstractItemView::PositionAtCenter);
    QApplication::processEvents();

    if (!dialog.grab().save(out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("%s\n", qPrintable(out));
    return 0;
}
