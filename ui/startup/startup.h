// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Start-up steps that need the GUI: dealing with a damaged or unwritable product list before the
// main window reads it.
class QApplication;
class QWidget;

namespace vantorel {

// Loads the presets once. When the file is damaged, tells the operator in Arabic and offers to
// set it aside and start from the template, or to quit. Returns false when the program must end.
bool ensure_presets_usable(QWidget* parent);

// Qt's own texts (standard buttons, the file dialogs) in Arabic: Qt's translation catalogue from
// the program folder's translations/ when shipped there (or the executable's, in a Windows build
// tree), else from Qt's installation. Returns whether one was loaded; without it those texts
// stay English and nothing else changes.
bool install_arabic_translations(QApplication& app);

}  // namespace vantorel
