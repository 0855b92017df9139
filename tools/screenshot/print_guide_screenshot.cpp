// Renders the print guide offscreen, for the README:
//   build/tools/print_guide_screenshot [OUT.png] [FONT.ttf] [TAB]
// OUT defaults to docs/print_guide.png in the source tree; FONT to the shipped Cairo file; TAB
// (0, 1 or 2) to the first tab, the one the guide opens on.
#include "core/store/paths.h"
#include "tests/support/fixtures.h"
#include "ui/tools/guide/print_guide_dialog.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QTabWidget>

#include <cstdio>
#include <cstdlib>

using namespace vantorel;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setLayoutDirection(Qt::RightToLeft);

    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : source_dir() + "/docs/print_guide.png";
    const QString font_file = argc > 2 ? QString::fromLocal8Bit(argv[2])
                                       : _bundle_root() + "/assets/fonts/Cairo-Regular.ttf";
    const int tab = argc > 3 ? std::atoi(argv[3]) : 0;
    QString family = "Cairo";
    const int id = QFile::exists(font_file) ? QFontDatabase::addApplicationFont(font_file) : -1;
    if (id >= 0 && !QFontDatabase::applicationFontFamilies(id).isEmpty())
        family = QFontDatabase::applicationFontFamilies(id).first();
    else
        std::fprintf(stderr, "warning: %s not registered; Arabic falls back to another family\n",
                     qPrintable(font_file));
    app.setFont(QFont(family, 10));

    PrintGuideDialog dialog;
    dialog.tabs->setCurrentIndex(tab);
    dialog.resize(900, 720);
    dialog.show();
    QApplication::processEvents();

    if (!dialog.grab().save(out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("%s\n", qPrintable(out));
    return 0;
}
