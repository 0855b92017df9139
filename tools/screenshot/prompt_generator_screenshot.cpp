// SPDX-License-Identifier: AGPL-3.0-or-later
// Renders the prompt generator offscreen with a name typed, a mug chosen and the Midjourney
// framing, for the README:
//   build/tools/prompt_generator_screenshot [OUT.png] [FONT.ttf]
// OUT defaults to docs/prompt_generator.png in the source tree; FONT to the shipped Cairo file.
// The user's own presets are never touched: the dialog runs on a throw-away user data folder.
#include "core/store/presets.h"
#include "tests/support/fixtures.h"
#include "tools/screenshot/screenshot_run.h"
#include "ui/tools/prompt/prompt_generator_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>

using namespace vantorel;

int main(int argc, char** argv)
{
    ScreenshotRun run(argc, argv, "prompt_generator.png");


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

    return run.save(dialog);
}
