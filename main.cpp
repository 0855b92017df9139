// SPDX-License-Identifier: AGPL-3.0-or-later
// Vantorel: start-up. The user data folder is seeded before the application exists; the whole
// interface is right to left before any window is built.
#include "core/store/presets.h"
#include "core/base/errors.h"
#include "ui/shared/dialogs.h"
#include "ui/startup/font_loader.h"
#include "ui/main/main_window.h"
#include "ui/startup/startup.h"
#include "ui/tools/registry.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <optional>

using namespace vantorel;

namespace {

constexpr char HELP_TEXT[] =
    "usage: vantorel [--tool NAME] [--quit-after-start]\n"
    "       vantorel --version\n"
    "\n"
    "The Vantorel workstation for dye-sublimation print shops; its windows are in Arabic, right\n"
    "to left. vantorel-cli reaches the same work from the command line.\n"
    "\n"
    "Options:\n"
    "  --version             print the version and exit\n"
    "  --tool NAME           open that tool's window over the main window: multi-layout,\n"
    "                        pdf-nup, poster, prompt, presets, guide or maintenance\n"
    "  --quit-after-start    start as usual (font, product list, main window) and quit as soon as\n"
    "                        the main window is shown, with exit status 0: checks an installed copy\n"
    "  --help                print this text and exit\n"
    "\n"
    "Qt's own options (-platform NAME, ...) are accepted as well.\n";

}  // namespace

int main(int argc, char** argv)
{
    // Answered before anything is created: neither needs a display or the user data folder.
    bool quit_after_start = false;
    std::optional<Tool> tool;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs("vantorel " VANTOREL_VERSION "\n", stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(HELP_TEXT, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--quit-after-start") == 0)
            quit_after_start = true;
        if (std::strcmp(argv[i], "--tool") == 0 || std::strncmp(argv[i], "--tool=", 7) == 0) {
            const char* name = argv[i][6] == '=' ? argv[i] + 7 : (i + 1 < argc ? argv[++i] : "");
            tool = tool_named(QString::fromUtf8(name));
            if (!tool) {
                std::fprintf(stderr, "vantorel: unknown tool \"%s\"; one of: %s\n", name,
                             qPrintable(tool_names().join(", ")));
                return 2;
            }
        }
    }

    QString init_error;
    try {
        remove_leftovers_of_ended_runs();
        _init_user_data();
    } catch (const std::exception& e) {
        init_error = error_text(e);
    }

    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(VANTOREL_APP_ID);   // the menu entry's icon and name
    app.setLayoutDirection(Qt::RightToLeft);
    install_arabic_translations(app);
    const QString logo = _bundle_root() + "/assets/logo.png";
    if (QFileInfo::exists(logo))
        app.setWindowIcon(QIcon(logo));
    load_cairo_font(app);

    if (!init_error.isEmpty()) {
        dialogs::critical(nullptr, "خطأ",
                          "تعذّر إنشاء مجلد بيانات المستخدم أو الكتابة فيه:\n" + init_error);
        return 1;
    }
    if (!ensure_presets_usable(nullptr))
        return 1;

    MainWindow window;
    window.show();
    // The tool opens once the main window is on screen, over it, as from its button; closing
    // the tool leaves the main window open.
    if (tool)
        QTimer::singleShot(0, &window, [&window, t = *tool] { window.open_tool(t); });
    if (quit_after_start)
        QTimer::singleShot(0, &app, &QCoreApplication::quit);   // after the first shown frame's events
    return app.exec();
}
