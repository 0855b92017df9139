// Renders the prompt generator offscreen with a name typed, a mug chosen and the Midjourney
// framing, for the README:
//   build/tools/prompt_generator_screenshot [OUT.png] [FONT.ttf]
// OUT defaults to docs/prompt_generator.png in the source tree; FONT to the shipped Cairo file.
// The user's own presets are never touched: the dialog runs on a throw-away user data folder.
#include "core/store/presets.h"
#include "tests/support/fixtures.h"
#include "ui/tools/prompt/prompt_generator_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>

using namespace vantorel;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setLayoutDirection(Qt::RightToLeft);

    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                 : source_dir() + "/docs/prompt_generator.png";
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

    PromptGeneratorDialog dialog;
    dialog.resize(1280, 900);
    dialog.show();
    QApplication::processEvents();

    // Typed and chosen as an operator would, then copied, so the confirmation shows too.
    dialog.name_input->insert("فاطمة");
    dialog.style_combo->setCurrentIndex(dialog.style_combo->findData("watercolor_floral"));
    dialog.product_combo->setCurrentIndex(dialog.product_combo->findData("mug_11oz"));
    dialog.engine_combo->setCurrentIndex(dialog.engine_combo->findData("midjourney_v6"));
    dialog.copy_btn->click();
    QApplication::processEvents();

    if (!dialog.grab().save(out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("%s\n", qPrintable(out));
    return 0;
}
