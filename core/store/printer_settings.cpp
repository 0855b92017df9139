// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/store/printer_settings.h"

#include "core/base/errors.h"
#include "core/store/paths.h"

#include <QDir>
#include <QSettings>
#include <QUrl>

#include <cmath>

namespace vantorel {

namespace {

// Printer names hold slashes and backslashes ("\\server\queue"), which QSettings reads as groups;
// the group is the name percent-encoded, readable for the common names.
QString group_of(const QString& printer)
{
    return "printer " + QString::fromLatin1(QUrl::toPercentEncoding(printer, " ()-_.+"));
}

bool within_range(double percent)
{
    return std::isfinite(percent) && percent >= MIN_MEASURED_PERCENT && percent <= MAX_MEASURED_PERCENT;
}

}  // namespace

QString settings_path()
{
    return _user_data_dir() + "/settings.ini";
}

namespace {

// settings.ini is opened by name and read whole by QSettings: a named pipe there would hold
// every print for ever, a device would be read without end.
void check_settings_file()
{
    if (const QString why = why_not_input_file(settings_path()); !why.isEmpty())
        throw VantorelError(ErrorKind::Failed, settings_path(),
                            QDir::toNativeSeparators(settings_path()) + ": cannot read: " + why);
}

}  // namespace

PrinterSettings load_printer_settings(const QString& printer)
{
    check_settings_file();
    QSettings ini(settings_path(), QSettings::IniFormat);
    ini.beginGroup(group_of(printer));
    PrinterSettings s;
    // A hand-edited value out of range is ignored rather than trusted to scale every print.
    const double x = ini.value("measured_x_percent", 100.0).toDouble();
    const double y = ini.value("measured_y_percent", 100.0).toDouble();
    if (within_range(x) && within_range(y)) {
        s.measured_x_percent = x;
        s.measured_y_percent = y;
    }
    s.profile_path = ini.value("profile").toString();
    s.intent = parse_intent(ini.value("intent").toString()).value_or(RenderingIntent::Perceptual);
    return s;
}

void save_printer_settings(const QString& printer, const PrinterSettings& s)
{
    if (!within_range(s.measured_x_percent) || !within_range(s.measured_y_percent))
        throw VantorelError(QString("the size correction must lie within %1..%2 %").arg(MIN_MEASURED_PERCENT)
                                .arg(MAX_MEASURED_PERCENT));
    QDir().mkpath(_user_data_dir());
    check_settings_file();
    QSettings ini(settings_path(), QSettings::IniFormat);
    ini.remove(group_of(printer));
    ini.beginGroup(group_of(printer));
    if (s.has_size_correction()) {
        ini.setValue("measured_x_percent", s.measured_x_percent);
        ini.setValue("measured_y_percent", s.measured_y_percent);
    }
    if (!s.profile_path.isEmpty()) {
        ini.setValue("profile", s.profile_path);
        ini.setValue("intent", intent_name(s.intent));
    }
    ini.endGroup();
    ini.sync();
    if (ini.status() != QSettings::NoError)
        throw VantorelError(QDir::toNativeSeparators(settings_path()) + ": cannot write the printer settings");
}

PrinterSettings with_measurement(PrinterSettings settings, double measured_w_mm, double measured_h_mm)
{
    const double x = measured_w_mm * (100.0 / CALIBRATION_SQUARE_MM);
    const double y = measured_h_mm * (100.0 / CALIBRATION_SQUARE_MM);
    if (!within_range(x) || !within_range(y))
        throw VantorelError(QString("the measured square must be %1..%2 mm a side (it is %3 x %4 mm): "
                                    "check the paper size and that the driver prints at 100 %")
                                .arg(MIN_MEASURED_PERCENT).arg(MAX_MEASURED_PERCENT)
                                .arg(measured_w_mm).arg(measured_h_mm));
    settings.measured_x_percent = x;
    settings.measured_y_percent = y;
    return settings;
}

}  // namespace vantorel
