// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The keyboard habits every window shares: Enter presses the focused button (Qt's buttons take
// only Space outside dialogs), a window's shortcuts, and a focus mark that shows in the dark
// theme.
#include <QKeySequence>
#include <QString>

#include <functional>

class QWidget;

namespace vantorel {

// Rules added after the theme's own: the focused control clearly marked (white on the coloured
// buttons), a tick in a checked box (seen on a selected row's orange too) and the spin boxes'
// arrows.
extern const QString FOCUS_STYLESHEET;

// The theme plus the focus rules: what every window sets on itself.
QString window_stylesheet();

// From now on, Enter and Return on a focused push button or check box click it, in every window
// of the application. Idempotent.
void enable_enter_on_buttons();

// From now on, in every window: a combo or spin box inside a list, a table or a scrolling column
// takes the mouse wheel only when it has the keyboard focus; otherwise the wheel scrolls what
// holds it, so scrolling down a list never changes a row's size on the way. Idempotent.
void enable_wheel_rule();

// A shortcut active anywhere in `window` (its children included); `action` runs on activation.
void add_window_shortcut(QWidget* window, const QKeySequence& keys, std::function<void()> action);

// The control's tooltip names its shortcut: its tooltip, or else its text, then the keys as the
// system writes them ("Ctrl+P"), kept left to right inside the Arabic.
void name_shortcut(QWidget* control, const QKeySequence& keys);
// The zoom buttons of a preview: Ctrl+-, Ctrl+0 and Ctrl++.
void name_zoom_shortcuts(QWidget* zoom_out, QWidget* zoom_reset, QWidget* zoom_in);

class ZoomableImageView;

// The shortcuts every window that opens, prints and saves shares with the main window: Ctrl+O,
// Ctrl+P, Ctrl+S and the preview's zoom (Ctrl++ or Ctrl+=, Ctrl+-, Ctrl+0). Empty actions are left
// out; nothing runs while `busy` says a job is under way.
struct WindowShortcuts
{
    std::function<void()> open;
    std::function<void()> print;
    std::function<void()> save;
    ZoomableImageView* zoom_view = nullptr;
    std::function<bool()> busy;
};
void install_window_shortcuts(QWidget* window, const WindowShortcuts& shortcuts);

}  // namespace vantorel
