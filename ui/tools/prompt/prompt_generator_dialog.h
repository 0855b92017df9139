// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Prompts for outside AI image generators, for name and word products: the operator types a
// name or short phrase and picks the layout, lettering, colour and texture, art style,
// background, product and target engine; the English prompt for that engine and a one-sentence
// Arabic description of the idea follow every keystroke, and one button copies the prompt to
// the clipboard. No outside service is called and nothing is written: it only produces text.
#include "core/store/presets.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vantorel {

class PromptGeneratorDialog : public QDialog
{
    Q_OBJECT
public:
    // Loads the presets once; throws PresetsError when the file cannot be used.
    explicit PromptGeneratorDialog(QWidget* parent = nullptr);

    // Recomposes the prompt and the summary from the current choices and clears the status line.
    void update_prompt();

    // This dialog's copy of the presets, read when it was built and kept for its lifetime.
    PresetMap presets;

    // --- widgets, in layout order ---
    QLineEdit* name_input = nullptr;
    QComboBox* layout_combo = nullptr;     // every list's items carry their key as data
    QComboBox* font_combo = nullptr;
    QComboBox* texture_combo = nullptr;
    QComboBox* style_combo = nullptr;
    QComboBox* bg_combo = nullptr;
    QComboBox* product_combo = nullptr;    // products only (no sheets); data: the preset key
    QComboBox* engine_combo = nullptr;
    QLabel* summary_label = nullptr;
    QPlainTextEdit* prompt_output = nullptr;
    QLabel* status_label = nullptr;        // empty, or the copy confirmation until the next refresh
    QPushButton* copy_btn = nullptr;

private:
    void _build_ui();
    QWidget* _build_inputs_card();
    QWidget* _build_outputs_card();
    void on_copy();
};

}  // namespace vantorel
