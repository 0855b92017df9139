#pragma once
// What the windows remember between runs (the last product, a tool's sheet and grid, the
// printer chosen beside a print button), in one file of the user data folder.
#include <QSettings>

namespace vantorel {

// The settings file, settings.ini in the user data folder.
QSettings window_settings();

}  // namespace vantorel
