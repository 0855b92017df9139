// SPDX-License-Identifier: AGPL-3.0-or-later
// Renders the preset manager offscreen with the template's products and a round bottle loaded
// for editing (its diameter under the diameter caption), for the README:
//   build/tools/preset_manager_screenshot [OUT.png] [FONT.ttf]
// OUT defaults to docs/preset_manager.png in the source tree; FONT to the shipped Cairo file.
// The user's own presets are never touched: the dialog runs on a throw-away user data folder.
#include "core/store/presets.h"
#include "tests/support/fixtures.h"
#include "tools/screenshot/screenshot_run.h"
#include "ui/tools/presets/preset_manager_dialog.h"

#include <QApplication>
#include <QFont>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>

#include <cstdio>

using namespace vantorel;

int main(int argc, char** argv)
{
    ScreenshotRun run(argc, argv, "preset_manager.png");


    PresetManagerDialog dialog;
    dialog.resize(1280, 720);
    dialog.show();
    QApplication::processEvents();

    // Edit the 500 ml bottle through its row button, as an operator would.
    const int row = int(dialog.presets.keys().indexOf("bottle_500"));
    QWidget* cell = row >= 0 ? dialog.table->cellWidget(row, 6) : nullptr;
    if (!cell) {
        std::fprintf(stderr, "the template has no bottle_500\n");
        return 1;
    }
    cell->findChildren<QPushButton*>().first()->click();
    dialog.table->scrollToItem(dialog.table->item(row, 0), QAbstractItemView::PositionAtCenter);
    QApplication::processEvents();

    return run.save(dialog);
}
