// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// What the shop has set for each printer, in settings.ini beside presets.json: the size
// correction measured on its calibration page, and the output profile with its rendering
// intent. A printer with nothing set prints as it always has.
#include "core/image/colour.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vantorel {

// The calibration page's square is 100 mm a side; a printer measured outside 95..105 % of it is
// not off by a feed error a correction should hide (a wrong paper size, a scaling driver).
constexpr double CALIBRATION_SQUARE_MM = 100.0;
constexpr double MIN_MEASURED_PERCENT = 95.0;
constexpr double MAX_MEASURED_PERCENT = 105.0;

struct PrinterSettings
{
    // The square as this printer prints it, in per cent of its true size (99.6 for 99.6 mm).
    // Prints to the printer are scaled by 100 / these so the square comes out 100.0 mm.
    double measured_x_percent = 100.0;
    double measured_y_percent = 100.0;
    QString profile_path;   // empty: no colour management
    RenderingIntent intent = RenderingIntent::Perceptual;

    bool has_size_correction() const { return measured_x_percent != 100.0 || measured_y_percent != 100.0; }
    double content_scale_x() const { return 100.0 / measured_x_percent; }
    double content_scale_y() const { return 100.0 / measured_y_percent; }
};

// The printer's settings; the plain defaults for a printer never set. Throws VantorelError
// naming settings.ini when it is no file to read (a named pipe, a device, more than 64 MB):
// a print would otherwise lose its size correction unseen.
PrinterSettings load_printer_settings(const QString& printer);
// Replaces the printer's settings; defaults remove its entry. Throws VantorelError naming
// settings.ini when it cannot be written, and for a measurement outside the range.
void save_printer_settings(const QString& printer, const PrinterSettings& settings);

// The measured width and height of the 100 mm square as the correction's percentages. Throws
// VantorelError (the message says the range) for anything outside 95..105 mm.
PrinterSettings with_measurement(PrinterSettings settings, double measured_w_mm, double measured_h_mm);

// settings.ini in the user data folder.
QString settings_path();

}  // namespace vantorel
