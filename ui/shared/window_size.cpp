// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/shared/window_size.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace vantorel {

// With 1366×728 free, a comfortable 1400×900 is cut to 1350×688. The minimums are applied last and
// win: a minimum height of 700 gives 1350×700. Without any screen, nothing is cut.
void open_at_fitting_size(QWidget* window, QSize comfortable, const QWidget* near)
{
    const QScreen* screen = near ? near->screen() : window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    QSize size = comfortable;
    if (screen)
        size = size.boundedTo(screen->availableGeometry().size()
                              - QSize(WINDOW_FRAME_W_PX, WINDOW_FRAME_H_PX));
    window->resize(size.expandedTo(window->minimumSize()).expandedTo(window->minimumSizeHint()));
}

}  // namespace vantorel
