#pragma once
// Start-up steps that need the GUI: dealing with a damaged or unwritable product list before the
// main window reads it.
class QWidget;

namespace vantorel {

// Loads the presets once. When the file is damaged, tells the operator in Arabic and offers to
// set it aside and start from the template, or to quit. Returns false when the program must end.
bool ensure_presets_usable(QWidget* parent);

}  // namespace vantorel
