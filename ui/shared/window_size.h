// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The size a tool window opens at: the size it is comfortable at where the screen has the room,
// else the screen's free area less the frame the system adds, never below the window's own
// minimum. A window taller than the screen would put its buttons and status line below it.
#include <QSize>

class QWidget;

namespace vantorel {

// Room for the title bar and borders the window manager adds around a window.
inline constexpr int WINDOW_FRAME_W_PX = 16;
inline constexpr int WINDOW_FRAME_H_PX = 40;

// Resizes `window` (not yet shown) on the screen of `near`, or its own, or the primary one.
void open_at_fitting_size(QWidget* window, QSize comfortable, const QWidget* near = nullptr);

}  // namespace vantorel
