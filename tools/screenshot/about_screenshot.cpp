// SPDX-License-Identifier: AGPL-3.0-or-later
// Renders the About window offscreen, for the README:
//   build/tools/about_screenshot [OUT.png] [FONT.ttf]
// OUT defaults to docs/about.png in the source tree; FONT to the shipped Cairo file.
#include "tools/screenshot/screenshot_run.h"
#include "ui/tools/about/about_dialog.h"

#include <QApplication>

using namespace vantorel;

int main(int argc, char** argv)
{
    ScreenshotRun run(argc, argv, "about.png");

    AboutDialog dialog;
    dialog.resize(780, 640);
    dialog.show();
    QApplication::processEvents();

    return run.save(dialog);
}
