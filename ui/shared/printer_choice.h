// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The printer list beside a window's print button: the installed printers with the system's
// default first and chosen, unless the operator chose another one in this window before (the
// choice is remembered per window, and forgotten when that printer has gone). Printing stays
// silent at 100 %; only the destination is chosen here.
#include <QComboBox>
#include <QString>

#include <optional>

namespace vantorel {

class PrinterChoice : public QComboBox
{
    Q_OBJECT
public:
    // `window_key` names the window in the settings file ("multi_layout", "poster", ...).
    explicit PrinterChoice(const QString& window_key, QWidget* parent = nullptr);

    // The printer to print to; nothing when no printer is known (the print then goes to the
    // system's default, whose absence the print reports).
    std::optional<QString> chosen() const;
    // Lists the printers again, keeping the choice where that printer is still there.
    void refresh();

private:
    void remember();
    QString key_;
};

}  // namespace vantorel
