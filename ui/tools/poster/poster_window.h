// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The poster tool: one design spread over a grid of sheets. The operator picks the design, a
// sheet size and the grid, optionally an overlap between neighbouring sheets, alignment marks and
// mirroring, watches a live preview of how the design is cropped and divided, and prints every
// sheet as one job or saves them as one multi-page PDF.
//
// The preview is redrawn on every change of a setting from a copy of the design decoded once at
// the preview's scale; the 300 DPI tiles are cut only for print and save, one at a time, straight
// into the PDF writer, so a grid of a hundred large sheets never sits in memory at once.
#include "core/store/presets.h"
#include "ui/shared/page_output.h"

#include <QDateTime>
#include <QDialog>
#include <QImage>
#include <QString>

#include <optional>
#include <utility>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLayout;
class QPushButton;
class QScrollArea;
class QSpinBox;

namespace vantorel {
class UploadBox;
class PrinterChoice;
class SoftProofToggle;
class ZoomableImageView;

class PosterWindow : public QDialog
{
    Q_OBJECT
public:
    explicit PosterWindow(QWidget* parent = nullptr);

    // The chosen sheet, or nothing when the sheet list is empty.
    std::optional<std::pair<QString, Preset>> current_preset() const;
    // The tiles for print and save, cut lazily: the design is read when the first tile is asked
    // for, so a design that has become unreadable or a zero sheet size fails there, inside the
    // output flow. No pages without a design.
    PageJob get_tiles() const;
    // Redraws the preview, the totals and the low-resolution warning from the current settings.
    void regenerate_preview();

    // --- state ---
    PresetMap presets;                          // loaded once, when the window opens
    std::optional<QString> current_image_path;
    // The design's own colour profile (empty: sRGB), read when it is chosen: its tiles are
    // converted from it when the output is colour-managed, and the soft proof starts from it.
    QByteArray current_image_icc;
    std::optional<QImage> preview_image;        // the last preview drawn
    // The sheet size print and save use: 0.0 until a preview is first attempted, then the
    // chosen sheet's size as of the last preview.
    double sheet_w_cm = 0.0;
    double sheet_h_cm = 0.0;
    // The silent print tool; tests point it at one that fails.
    QString sumatra_path = vantorel::sumatra_path();

protected:
    void reject() override;   // Escape or the close button: not while a job runs

private:
    void _build_ui();
    QLayout* _build_settings_panel();
    QLayout* _build_preview_panel();
    QLayout* _build_action_bar();
    void _populate_sheet_combo();

    void on_image_selected(const QString& path);
    void on_overlap_toggled();
    void on_settings_changed();
    void on_print_all();
    void on_save_pdf();

    double _overlap_mm() const;   // 0.0 while the overlap is off
    void _set_status(const QString& text, const QString& detail = QString());
    void _report_failure(const QString& title, const QString& prefix, const OutputResult& r);
    void update_buttons();        // the one place enabled states are set

    // The design shrunk for the preview, kept while the file on disk is unchanged (same size
    // and modification time): a turn of a spin box redraws from it without decoding the photo.
    struct PreviewSource
    {
        QString path;
        qint64 size_bytes = -1;
        QDateTime modified;
        QImage image;
    };
    PreviewSource preview_source;
    const QImage& _preview_source(const QString& path);

    // True while print or save runs: the progress dialog lets events through, and they must not
    // start another job or change the settings under the running one.
    bool busy = false;

    QScrollArea* settings_scroll = nullptr;
    UploadBox* upload_box = nullptr;
    QComboBox* sheet_combo = nullptr;
    QSpinBox* cols_spin = nullptr;
    QSpinBox* rows_spin = nullptr;
    QCheckBox* overlap_check = nullptr;
    QDoubleSpinBox* overlap_spin = nullptr;
    QCheckBox* marks_check = nullptr;
    QCheckBox* mirror_check = nullptr;
    QLabel* info_label = nullptr;
    QLabel* warning_label = nullptr;
    QPushButton* zoom_out_btn = nullptr;
    QPushButton* zoom_reset_btn = nullptr;
    QPushButton* zoom_in_btn = nullptr;
    ZoomableImageView* preview_view = nullptr;
    QLabel* status_label = nullptr;
    QPushButton* save_pdf_btn = nullptr;
    QPushButton* print_all_btn = nullptr;
    PrinterChoice* printer_combo = nullptr;   // beside the print button
    SoftProofToggle* soft_proof = nullptr;    // under the preview, following printer_combo
};

}  // namespace vantorel
