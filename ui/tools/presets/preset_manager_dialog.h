// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The one editor of the shop's product and sheet sizes: a table of every Preset in file order,
// one form that adds a new Preset or updates the one chosen for editing, and deletion after a
// question. Round products are typed by their diameter and stored as their unrolled width.
// Every change is written to presets.json at once; the main window reads the file again when
// this dialog closes.
#include "core/store/presets.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QCheckBox;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace vantorel {

class PresetManagerDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PresetManagerDialog(QWidget* parent = nullptr);

    // --- state ---
    PresetMap presets;                   // this dialog's copy, as the file held it at the last change
    std::optional<QString> editing_key;  // the Preset loaded in the form; none while adding
    // Why presets.json cannot be edited (damaged or unreadable, found on opening or when a save
    // looked at it); empty while it is sound. The file is then never written from here.
    QString store_problem;

    // --- widgets, in layout order ---
    QLabel* store_problem_label = nullptr;   // shown only with a store problem
    QTableWidget* table = nullptr;
    QFrame* form_card = nullptr;
    QLineEdit* name_input = nullptr;
    QLabel* width_label = nullptr;           // "العرض (سم):", or "القطر (سم):" for a round product
    QDoubleSpinBox* width_input = nullptr;   // the width, or the diameter for a round product
    QLabel* height_label = nullptr;
    QDoubleSpinBox* height_input = nullptr;
    QCheckBox* lock_checkbox = nullptr;
    QCheckBox* is_sheet_checkbox = nullptr;
    QCheckBox* shape_checkbox = nullptr;
    QPushButton* add_btn = nullptr;
    QPushButton* close_btn = nullptr;

private:
    void _build_ui();
    void _refresh_table();
    void _show_row_of(const QString& key);   // selects the product's row and brings it into view
    void _reset_form();
    // Reads the file into presets; on failure the list is empty and store_problem says why.
    void _load();
    // Applies change to the file as it is now, under the store's lock (a record the command line
    // added meanwhile stays), and takes the list as saved; on failure tells the operator and puts
    // the list back to the file's.
    bool _save(const std::function<void(PresetMap&)>& change);
    void update_state();                 // the one place the form is enabled

    void on_shape_toggled();
    void on_edit_preset(const QString& key);
    void on_save_preset();
    void on_delete_preset(const QString& key);
};

}  // namespace vantorel
