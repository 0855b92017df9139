// SPDX-License-Identifier: AGPL-3.0-or-later
// Renders the print guide offscreen, for the README:
//   build/tools/print_guide_screenshot [OUT.png] [FONT.ttf] [TAB]
// OUT defaults to docs/print_guide.png in the source tree; FONT to the shipped Cairo file; TAB
// (0, 1 or 2) to the first tab, the one the guide opens on.
#include "core/store/paths.h"
#include "tests/support/fixtures.h"
#include "tools/screenshot/screenshot_run.h"
#include "ui/tools/guide/print_guide_dialog.h"

#include <QApplication>
#include <QFont>
#include <QTabWidget>

#include <cstdio>
#include <cstdlib>

using namespace vantorel;

int main(int argc, char** argv)
{
    ScreenshotRun run(argc, argv, "print_guide.png");
    const int tab = argc > 3 ? std::atoi(argv[3]) : 0;   // which tab to show

    PrintGuideDialog dialog;
    dialog.tabs->setCurrentIndex(tab);
    dialog.resize(900, 720);
    dialog.show();
    QApplication::processEvents();

    return run.save(dialog);
}
