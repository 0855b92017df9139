// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Several pages of a PDF to one printed sheet. The operator opens a PDF, sees a thumbnail of every
// page, chooses and orders the pages to output (check boxes, dragging, a page range or typed page
// numbers), picks how many pages go on a sheet and the sheet size, looks at the sheets one at a
// time and prints them all as one job or saves them as one PDF.
//
// The generate button takes the first snapshot of the choices; from then on every change of the
// chosen pages, their order, the pages per sheet or the sheet size takes a new one after a short
// pause (so a drag or a run of clicks renders once), and print and save take it at once before
// they start: what comes out is always what the list shows.
// Thumbnails are rendered once per loaded PDF; choosing and ordering only move the list's items.
// The preview composes the one sheet on screen at 96 DPI, and a strip under it shows every sheet
// small, made in the background from the same sequence; print and save compose the sheets at
// 300 DPI as the PDF writer asks for them, one ahead of the one being written, so memory holds two
// sheets however long the selection.
#include "core/output/printing.h"
#include "core/store/presets.h"
#include "ui/shared/page_output.h"

#include <QDialog>
#include <QImage>
#include <QString>

#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLayout;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTimer;

namespace vantorel {
class PrinterChoice;
class SheetStrip;
class SoftProofToggle;
class ZoomableImageView;

class PdfNupWindow : public QDialog
{
    Q_OBJECT
public:
    // Each item of the pages list keeps its page's 0-based index here, wherever it is moved.
    static constexpr int PAGE_INDEX_ROLE = Qt::UserRole;
    static constexpr int PREVIEW_DPI = 96;
    static constexpr int THUMBNAIL_MAX_DIM = 140;

    explicit PdfNupWindow(QWidget* parent = nullptr);

    // Closes the window, except while print or save runs.
    void reject() override;

    // The silent print tool; tests point it elsewhere.
    QString sumatra_path = vantorel::sumatra_path();

    // The page index of every checked item of the pages list, in the items' current order.
    std::vector<int> _curated_page_indices() const;
    // The sheet of the snapshot at current_page_index, at 96 DPI, guides as the check box says.
    // Throws PdfError when the document cannot be read any more.
    QImage _current_sheet_image() const;

    // --- state ---
    PresetMap presets;                 // this window's copy, read once when it opens
    std::optional<QString> pdf_path;   // the loaded PDF

    // The snapshot the generate button takes; total_sheets 0 means there is none.
    std::vector<int> curated_indices;
    int n_per_sheet = 0;
    double sheet_w = 0.0;   // cm, as the preset stores them (never swapped)
    double sheet_h = 0.0;
    int total_sheets = 0;
    int current_page_index = 0;   // 0-based sheet on screen
    // Set once generate has run for the loaded PDF: the snapshot follows the list from then on,
    // also through a moment with no page checked (no sheets).
    bool snapshot_live = false;

private:
    void _build_ui();
    QLayout* _build_pages_column();
    QLayout* _build_preview_column();
    void _populate_sheet_combo();

    void on_pick_pdf();
    void _open_pdf(const QString& path);   // from the dialog or a drop
    void on_apply_range();
    void on_apply_direct_entry();
    void on_generate();
    void on_guides_toggled();
    void on_prev_page();
    void on_next_page();
    void on_save_pdf();
    void on_print_all();

    // A new snapshot from the list as it stands, when there is one already; shows it.
    void _refresh_snapshot();
    void _schedule_refresh();   // the same after a short pause, restarted by every change

    // Puts the listed pages first, in that order and checked, then every other page in page
    // order, unchecked. The existing items are moved, never made again.
    void _reorder_pages_list(const std::vector<int>& first_page_indices);
    void _show_current_page();
    // The strip's pictures of the snapshot's sheets, made afresh for a new snapshot or guides.
    void _show_sheet_pictures();
    void on_sheet_chosen(int index);
    void _show_entry_error(const QString& text);
    // The snapshot's sheets at dpi with the guides as the check box says now: the sheet at
    // sheet_index alone, or without one the lazy sequence of all of them.
    ImageProducer _snapshot_sheets(int dpi, std::optional<int> sheet_index) const;
    bool _has_snapshot() const { return pdf_path.has_value() && total_sheets > 0; }
    // One line of text; the whole of it and the detail in the tooltip.
    void _set_status(const QString& text, const QString& detail = QString());
    void _report_failure(const QString& prefix, const OutputResult& result);
    void update_buttons();   // the one place enabled states are set

    // True while print or save runs: the passes of pending events in between must not start
    // another job or change the snapshot under it.
    bool busy = false;

    QPushButton* pick_pdf_btn = nullptr;
    QLabel* file_label = nullptr;
    QSpinBox* range_from_spin = nullptr;
    QSpinBox* range_to_spin = nullptr;
    QPushButton* range_apply_btn = nullptr;
    QLineEdit* page_numbers_edit = nullptr;
    QPushButton* page_numbers_apply_btn = nullptr;
    QLabel* page_numbers_error = nullptr;
    QListWidget* pages_list = nullptr;
    QSpinBox* per_sheet_spin = nullptr;
    QComboBox* sheet_combo = nullptr;
    QPushButton* generate_btn = nullptr;

    QPushButton* zoom_out_btn = nullptr;
    QPushButton* zoom_reset_btn = nullptr;
    QPushButton* zoom_in_btn = nullptr;
    QCheckBox* guides_checkbox = nullptr;
    QCheckBox* mirror_checkbox = nullptr;
    ZoomableImageView* preview_view = nullptr;
    SheetStrip* sheet_strip = nullptr;   // every sheet of the snapshot, under the preview
    QPushButton* prev_page_btn = nullptr;
    QLabel* page_label = nullptr;
    QPushButton* next_page_btn = nullptr;
    QLabel* status_label = nullptr;
    QPushButton* save_pdf_btn = nullptr;
    QPushButton* print_all_btn = nullptr;
    PrinterChoice* printer_combo = nullptr;   // beside the print button
    SoftProofToggle* soft_proof = nullptr;    // under the preview, following printer_combo
    QTimer* refresh_timer = nullptr;
};

}  // namespace vantorel
