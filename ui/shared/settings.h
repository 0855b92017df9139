// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// What the windows remember between runs (the last product, a tool's sheet and grid, the
// printer chosen beside a print button), in one file of the user data folder.
#include <QList>
#include <QSettings>

#include <memory>

class QWidget;

namespace vantorel {

// The settings file, settings.ini beside presets.json in the user data folder. None when it is
// no file to read (a named pipe would hold the start for ever, a device would be read without
// end): the windows then run without their habits.
std::unique_ptr<QSettings> window_settings();

// A tool window's settings kept between runs: each control's value is read back now from the
// window's `group` of the settings file (by object name, with its signals blocked, so nothing
// runs before the window is ready), and every later change is written there. Combo boxes keep
// their item's data (a preset key), so a renamed or reordered list still finds it; a value the
// control no longer offers is left as the control has it.
void remember_controls(const QString& group, const QList<QWidget*>& controls);

}  // namespace vantorel
