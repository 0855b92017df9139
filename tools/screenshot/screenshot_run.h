// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// What every offscreen render of a window for the README starts and ends with:
//   build/tools/NAME_screenshot [OUT.png] [FONT.ttf]
// OUT defaults to the given picture under the source tree's docs/, FONT to the shipped Cairo
// file. The window runs right to left in the application font on a throw-away user data folder,
// so the user's own presets are never touched. Header only: every .cpp in this folder is a tool.
#include "core/store/presets.h"
#include "tests/support/fixtures.h"
#include "ui/shared/sheet_strip.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QThread>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace vantorel {

class ScreenshotRun
{
public:
    ScreenshotRun(int& argc, char** argv, const char* default_picture)
        : offscreen_(), app_(argc, argv)
    {
        app_.setLayoutDirection(Qt::RightToLeft);
        out = argc > 1 ? QString::fromLocal8Bit(argv[1])
                       : source_dir() + "/docs/" + QString::fromUtf8(default_picture);
        const QString font_file = argc > 2 ? QString::fromLocal8Bit(argv[2])
                                           : _bundle_root() + "/assets/fonts/Cairo-Regular.ttf";
        const int id = QFile::exists(font_file) ? QFontDatabase::addApplicationFont(font_file) : -1;
        if (id >= 0 && !QFontDatabase::applicationFontFamilies(id).isEmpty())
            family = QFontDatabase::applicationFontFamilies(id).first();
        else
            std::fprintf(stderr, "warning: %s not registered; Arabic falls back to another family\n",
                         qPrintable(font_file));
        app_.setFont(QFont(family, 10));
        appdata_ = std::make_unique<ScopedAppData>();
        _init_user_data();
    }

    // Writes the widget as it is drawn now, once its strips of sheets have every picture; the
    // tool's exit status.
    int save(QWidget& widget) const
    {
        QElapsedTimer waited;
        waited.start();
        for (const SheetStrip* strip : widget.findChildren<SheetStrip*>())
            while (strip->making() && waited.elapsed() < 20000) {
                QApplication::processEvents();
                QThread::msleep(5);
            }
        QApplication::processEvents();
        if (!widget.grab().save(out)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
            return 1;
        }
        std::printf("%s\n", qPrintable(out));
        return 0;
    }

    QString out;
    QString family = "Cairo";

private:
    struct Offscreen
    {
        Offscreen() { qputenv("QT_QPA_PLATFORM", "offscreen"); }   // before the application exists
    } offscreen_;
    QApplication app_;
    std::unique_ptr<ScopedAppData> appdata_;
};

}  // namespace vantorel
