// Vantorel: start-up. The user data folder is seeded before the application exists; the whole
// interface is right to left before any window is built.
#include "core/store/presets.h"
#include "core/base/errors.h"
#include "ui/shared/dialogs.h"
#include "ui/startup/font_loader.h"
#include "ui/main/main_window.h"
#include "ui/startup/startup.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>

using namespace vantorel;

int main(int argc, char** argv)
{
    QString init_error;
    try {
        _init_user_data();
    } catch (const std::exception& e) {
        init_error = error_text(e);
    }

    QApplication app(argc, argv);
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
    return app.exec();
}
