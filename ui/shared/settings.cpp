// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/shared/settings.h"

#include "core/store/paths.h"
#include "core/store/printer_settings.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSignalBlocker>
#include <QSpinBox>

namespace vantorel {

// Each call builds a new QSettings that the caller owns, and null is an ordinary result that has
// to be tested before use. QSettings writes pending changes out when it is destroyed, so a
// short-lived object is enough to save one value.
std::unique_ptr<QSettings> window_settings()
{
    if (!why_not_input_file(settings_path()).isEmpty())
        return nullptr;
    return std::make_unique<QSettings>(settings_path(), QSettings::IniFormat);
}


// The object names must be set, and differ within the group, before this is called: group "poster"
// with a control named "copies" gives the key "poster/copies", and two controls of one name would
// overwrite each other's value.
void remember_controls(const QString& group, const QList<QWidget*>& controls)
{
    const std::unique_ptr<QSettings> settings = window_settings();
    for (QWidget* control : controls) {
        const QString key = group + "/" + control->objectName();
        const QVariant stored = settings ? settings->value(key) : QVariant();
        const QSignalBlocker block(control);
        // Holds its own copy of the key because it outlives this loop inside the connections. The
        // file is opened anew for every change, and a change is dropped when it cannot be opened.
        const auto store = [key](const QVariant& value) {
            if (const std::unique_ptr<QSettings> s = window_settings())
                s->setValue(key, value);
        };
        if (auto* combo = qobject_cast<QComboBox*>(control)) {
            // findData gives -1 for a missing item, and setting that index would clear the
            // selection.
            if (stored.isValid() && combo->findData(stored.toString()) >= 0)
                combo->setCurrentIndex(combo->findData(stored.toString()));
            QObject::connect(combo, &QComboBox::currentIndexChanged, combo,
                             [combo, store] { store(combo->currentData().toString()); });
        } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
            // The spin box clamps a stored value outside its range; with signals blocked, the
            // clamped value is not written back.
            if (stored.isValid())
                spin->setValue(stored.toInt());
            QObject::connect(spin, &QSpinBox::valueChanged, spin, [store](int v) { store(v); });
        } else if (auto* real = qobject_cast<QDoubleSpinBox*>(control)) {
            if (stored.isValid())
                real->setValue(stored.toDouble());
            QObject::connect(real, &QDoubleSpinBox::valueChanged, real, [store](double v) { store(v); });
        } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            if (stored.isValid())
                button->setChecked(stored.toBool());
            QObject::connect(button, &QAbstractButton::toggled, button, [store](bool on) { store(on); });
        }
    }
}

}  // namespace vantorel
