/*
 * Registers the bundled font file with Qt and sets its family, at 10 points, application-wide.
 */
#include "ui/font_loader.h"

#include "core/config.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>

void load_cairo_font(QApplication& app)
{
    const QString font_file = _bundle_root() + "/assets/fonts/Cairo-Regular.ttf";
    if (QFile::exists(font_file)) {
        const int id = QFontDatabase::addApplicationFont(font_file);
        // An id of -1 means Qt refused the file.
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        if (!families.isEmpty()) {
            app.setFont(QFont(families.first(), 10));
            return;
        }
    }
    // File missing or unusable: Qt substitutes another family unless Cairo is installed.
    app.setFont(QFont("Cairo", 10));
}
