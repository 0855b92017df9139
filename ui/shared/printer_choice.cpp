// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/shared/printer_choice.h"

#include "core/platform/platform.h"
#include "ui/shared/settings.h"

#include <QSignalBlocker>

namespace vantorel {

// Fills a combo box with the installed printers and keeps the operator's pick in the window
// settings, under this window's own key. An entry's data holds the plain printer name, apart from
// the shown text that may carry the default mark; chosen and remember read the data. refresh
// rebuilds the list and restores a selection.
PrinterChoice::PrinterChoice(const QString& window_key, QWidget* parent)
    : QComboBox(parent), key_(window_key + "/printer")
{
    setObjectName("printerCombo");
    setAccessibleName("الطابعة");
    setToolTip("الطابعة التي تُرسل إليها الطباعة (بمقاس 100%)");
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(14);
    setPlaceholderText("لا توجد طابعة");
    refresh();
    // activated fires on the operator's picks only, so a fallback selected by refresh never
    // overwrites the remembered printer.
    connect(this, &QComboBox::activated, this, &PrinterChoice::remember);
}

void PrinterChoice::refresh()
{
    const QSignalBlocker block(this);
    // Read before clear(), which empties the current text.
    const QString previous = currentText();
    clear();
    const platform::PrinterList printers = platform::installed_printers();
    // The default first, marked, then the others in the spooler's order.
    if (printers.default_index)
        addItem(QString::fromStdString(printers.names[*printers.default_index]) + "  (الافتراضية)",
                QString::fromStdString(printers.names[*printers.default_index]));
    for (std::size_t i = 0; i < printers.names.size(); ++i)
        if (!printers.default_index || i != *printers.default_index)
            addItem(QString::fromStdString(printers.names[i]), QString::fromStdString(printers.names[i]));
    const std::unique_ptr<QSettings> settings = window_settings();
    const QString remembered = settings ? settings->value(key_).toString() : QString();
    // The remembered name is matched against the data, so the default mark does not hide it.
    int at = remembered.isEmpty() ? -1 : findData(remembered);
    if (at < 0 && !previous.isEmpty())
        at = findText(previous);
    // Last resort is the first entry, the default printer if there is one; an empty list gives -1,
    // which chosen reports as nullopt.
    setCurrentIndex(at >= 0 ? at : (count() > 0 ? 0 : -1));
    setEnabled(count() > 0);
}

std::optional<QString> PrinterChoice::chosen() const
{
    if (currentIndex() < 0)
        return std::nullopt;
    return currentData().toString();
}

void PrinterChoice::remember()
{
    if (const std::unique_ptr<QSettings> settings = window_settings())
        settings->setValue(key_, currentData().toString());
}

}  // namespace vantorel
