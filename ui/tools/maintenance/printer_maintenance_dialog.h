// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Printer care in one window: the nozzle-check page, the colour-purge page, the exact-size
// calibration page and the printer's own settings (where the maker's head cleaning lives).
// Unlike every other window, which prints to the default printer, this one prints to the
// printer chosen in its list: maintenance is for one particular printer.
#include "core/store/paths.h"
#include "core/platform/platform.h"

#include <QDialog>
#include <QImage>
#include <QString>

#include <functional>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vantorel {

class PrinterMaintenanceDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PrinterMaintenanceDialog(QWidget* parent = nullptr);

    // The chosen printer's name; empty when the list is empty.
    QString get_selected_printer() const;

    // The silent print tool of every print; tests point it at a tool that fails.
    QString sumatra_path = vantorel::sumatra_path();
    // Starts the printer settings without waiting; tests put a recorder in its place.
    platform::Launcher launcher = platform::start_detached;

    QComboBox* printer_combo = nullptr;
    QPushButton* btn_nozzle = nullptr;
    QPushButton* btn_purge = nullptr;
    QPushButton* btn_settings = nullptr;
    QPushButton* btn_calibration = nullptr;
    QPushButton* close_btn = nullptr;
    QLabel* status_label = nullptr;

    // The chosen printer's colour and size settings (settings.ini, as vantorel-cli calibrate
    // keeps them): its output profile and intent, and the square measured on its calibration
    // page. Shown for the printer in the list; kept only when saved.
    QLabel* profile_label = nullptr;
    QPushButton* btn_choose_profile = nullptr;
    QPushButton* btn_clear_profile = nullptr;
    QComboBox* intent_combo = nullptr;
    QDoubleSpinBox* measured_width_spin = nullptr;
    QDoubleSpinBox* measured_height_spin = nullptr;
    QPushButton* btn_save_printer_settings = nullptr;

private:
    void _build_ui();
    void _add_tool_row(QVBoxLayout* tools, const QString& title, const QString& colour,
                       const QString& description, QPushButton* button);
    void _load_printers();
    void _build_printer_settings(QVBoxLayout* layout);
    void _show_printer_settings();   // the form filled from the chosen printer's stored settings
    void _show_profile_path();

    void on_print_nozzle_test();
    void on_print_purge_sheet();
    void on_print_calibration_page();
    void on_open_printer_preferences();
    void on_printer_changed();
    void on_choose_profile();
    void on_clear_profile();
    void on_save_printer_settings();

    // The steps of an action that prints nothing (the printer's settings): a printer must be
    // chosen; the progress text is painted before the work; then the success text, or an emptied
    // status line and a critical box with the failure line and the error's text. The prints take
    // the same steps through the shared print flow (_print_page).
    void _run_action(const QString& progress_text, const QString& success_text, const QString& failure_line,
                     const std::function<void(const QString& printer)>& work);
    // Prints one page drawn for the chosen printer through the shared print flow, with the
    // action's texts; a failure empties the status line and shows the critical box.
    void _print_page(const QString& progress_text, const QString& success_text,
                     const std::function<QImage(const QString& printer)>& draw);
    void update_buttons();

    bool busy = false;   // an action is running: its one pass of pending events starts nothing else
    QString profile_path;   // the form's profile, saved with the form; empty: none
};

}  // namespace vantorel
