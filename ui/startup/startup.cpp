// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/startup/startup.h"

#include "core/store/presets.h"
#include "core/base/errors.h"
#include "ui/shared/dialogs.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace vantorel {

bool ensure_presets_usable(QWidget* parent)
{
    // Moving the damaged file away is not yet success: the next pass loads again, and only a load
    // that throws nothing returns true.
    for (;;) {
        try {
            load_presets();
            return true;
        } catch (const PresetsError& e) {
            const int pick = dialogs::choice(
                parent, QMessageBox::Critical, "ملف المنتجات تالف",
                "تعذّرت قراءة ملف المنتجات:\n" + e.file_path + "\n\n" + e.problem_text
                    + "\n\nيمكن نقل الملف التالف جانبًا (يُحتفظ به بجانب الأصل) والبدء من "
                      "قائمة المنتجات الافتراضية، أو الخروج دون تغيير أي شيء.",
                {"نقل الملف التالف والبدء من جديد", "خروج"});
            if (pick != 0)
                return false;
            try {
                set_aside_damaged_presets();
            } catch (const std::exception& err) {
                dialogs::critical(parent, "خطأ", "تعذّر نقل الملف التالف:\n" + error_text(err));
                return false;
            }
        } catch (const std::exception& e) {
            dialogs::critical(parent, "خطأ", "تعذّرت قراءة ملف المنتجات:\n" + error_text(e));
            return false;
        }
    }
}

bool install_arabic_translations(QApplication& app)
{
    // The program folder's copy first (an installed Windows program); then beside the executable,
    // where a Windows build tree keeps Qt's catalogue, as its Qt has none of its own; last the
    // system Qt's (Linux).
    auto* translator = new QTranslator(&app);
    for (const QString& dir : {_bundle_root() + "/translations",
                               QCoreApplication::applicationDirPath() + "/translations",
                               QLibraryInfo::path(QLibraryInfo::TranslationsPath)}) {
        if (translator->load(QLocale(QLocale::Arabic), "qtbase", "_", dir)) {
            app.installTranslator(translator);
            return true;
        }
    }
    delete translator;
    return false;
}

}  // namespace vantorel
