// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Gang sheets: many designs, each in its own product size and number of copies, arranged onto as
// few sheets of paper as possible, previewed one sheet at a time with cut guides, and printed as
// one job or saved as one PDF.
//
// Every edit of the list re-arranges all copies and recomposes the shown sheet at 96 DPI. Print
// and save compose the 300 DPI sheets as the PDF writer asks for them, one ahead of the one being
// written, so a job of two hundred A3 sheets holds two sheets in memory, not ten gigabytes.
// Copies the arrangement cannot place are named at once in the status line and again, as a
// question, before output;
// a design whose image cannot be read is marked in its row and keeps print and save from running
// until it is replaced or removed.
//
// After each edit's arrangement, shown at once, a deeper search looks on the idle cores for one
// of fewer sheets (or a shorter roll) for at most background_search_ms, and replaces the shown
// one only when it finds it; the next edit cancels it.
//
// On a roll the sheet list gives the roll's width and the longest page the printer or cutter
// takes: the copies are arranged for the least length of roll, every page as long as it needs,
// and the shop reads the length used where it reads the sheets on sheets.
#include "core/compose/layout.h"
#include "core/compose/packing_report.h"
#include "core/compose/roll_packer.h"
#include "core/output/printing.h"
#include "core/store/presets.h"
#include "ui/shared/page_output.h"

#include <QDialog>
#include <QString>

#include <atomic>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QKeyEvent;
class QLabel;
class QLayout;
class QPushButton;
class QTableWidget;
class QTimer;

namespace vantorel {
class PrinterChoice;
class SheetStrip;
class SoftProofToggle;
class ZoomableImageView;

class MultiLayoutWindow : public QDialog
{
    Q_OBJECT
public:
    static constexpr int PREVIEW_DPI = 96;
    static constexpr std::size_t MAX_UNDO_STEPS = 100;

    explicit MultiLayoutWindow(QWidget* parent = nullptr);
    ~MultiLayoutWindow() override;

    // The silent print tool; tests point it at a tool that fails.
    QString sumatra_path = vantorel::sumatra_path();

    // --- state ---
    PresetMap presets;   // this window's own copy, loaded once
    // The list in table order. Row widgets hold the record itself, so a row's handler reaches
    // its design however the list has moved since the row was built.
    std::vector<std::shared_ptr<Design>> designs;
    std::vector<Page> last_pages;
    int current_page_index = 0;
    std::optional<double> sheet_w;   // the sheet size last_pages was made for, in cm
    std::optional<double> sheet_h;
    std::optional<int> selected_design_id;
    PackingReport last_report;       // of last_pages
    QImage shown_sheet;              // the sheet last put in the preview, at PREVIEW_DPI
    // Designs whose image cannot be read, by id; their copies keep their place on the sheets and
    // are drawn as marked boxes in the preview.
    struct Unreadable
    {
        QString reason;   // in Arabic, for the operator
        QString detail;   // the error's own text, naming the file
    };
    std::map<int, Unreadable> unreadable;
    // False while an edit has left a design larger than the sheet: the pages shown are those of
    // the list as it was before, and print and save refuse them.
    bool pages_match_list = true;
    // Set while last_pages lie on a roll: sheet_w is then the roll's width and sheet_h the
    // longest page; every page is sheet_w by its own length.
    struct RollFigures
    {
        std::vector<double> page_lengths_cm;   // one per page of last_pages
        double length_cm = 0.0;                // their sum: the roll used
        double lower_bound_cm = 0.0;           // no arrangement of the placed copies is shorter
    };
    std::optional<RollFigures> roll;

    // How long the search after an edit may look for a better arrangement; 0: not at all. Its
    // result is thrown away when the time runs out first, so what the window shows is the same
    // on any machine: the quick arrangement, or the one the command line finds.
    int background_search_ms = 2000;

    // The job as a file (the command line's JOB.json): where it was last saved or opened from,
    // and whether the list has changed since.
    std::optional<QString> job_path;
    bool job_changed = false;

    // Closing waits while print or save runs (a one-sheet job shows no progress dialog to take
    // Escape or the close button), and asks first when the job has changed and is not saved.
    void reject() override;

    // Saves the job (asking where, the first time or with `choose`); true once it is written.
    bool on_save_job(bool choose = false);
    // Opens a job file in place of the list, after asking about unsaved changes.
    void on_open_job(const QString& path = QString());
    // Takes back the last edit of the list (add, remove, copies, size, rotation, mirror, ...).
    void on_undo();

signals:
    // A background search began on the list as arranged last, after the operator's pause.
    void background_search_started();
    // A background search ended: `improved` when its arrangement replaced the shown one,
    // `cancelled` when an edit or the time limit stopped it first.
    void background_search_ended(bool improved, bool cancelled);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void _build_ui();
    QFrame* _build_sheet_bar();
    QLayout* _build_list_panel();
    QLayout* _build_preview_panel();
    void _refresh_table();
    void _no_default_buttons();
    QWidget* _centred(QWidget* child);

    // --- the list ---
    void on_add_design();
    void _add_designs(const QStringList& files);   // each file a new design, in this order
    void on_select_all();
    void on_selection_changed();
    void on_apply_bulk_preset();
    void on_design_preset_changed(const std::shared_ptr<Design>& design, QComboBox* list);
    void on_copies_changed(const std::shared_ptr<Design>& design, int value);
    void on_mirror_changed(const std::shared_ptr<Design>& design, int state);
    void on_design_rotation_changed(const std::shared_ptr<Design>& design);
    void on_duplicate_design(const std::shared_ptr<Design>& design);
    void on_remove_design(const std::shared_ptr<Design>& design);
    bool _in_list(const std::shared_ptr<Design>& design) const;
    // Keeps the list as it is before an edit, for Ctrl+Z, and marks the job changed. Edits with
    // the same non-empty `merge_key` in a row (the digits of one copies field) are one step.
    void _remember_list(const QString& merge_key = QString());
    // True when the window may drop the list: nothing unsaved, or the operator saved or chose
    // to drop it.
    bool _may_discard_job();
    int _next_id() const;
    // The size one copy takes for this product and the design's rotation: the product turned to
    // the image's orientation where it may turn. An unreadable image keeps the product's size.
    void _apply_effective_size(Design& design, const Preset& preset);
    std::vector<int> _selected_rows() const;

    // --- arranging and the preview ---
    void update_preview_silent();
    void on_auto_arrange();
    std::vector<Design> _design_values() const;
    std::vector<const Design*> _oversized_designs(double sheet_width_cm, double sheet_height_cm,
                                                  double margin_cm = LAYOUT_MARGIN_CM) const;
    std::optional<std::pair<double, double>> _chosen_sheet() const;
    bool _on_roll() const;   // the roll box is ticked
    void _arrange(double sheet_width_cm, double sheet_height_cm);
    void _take_sheet_pages(std::vector<Page> pages, const std::vector<Design>& values);
    void _take_roll_layout(RollLayout layout);
    // The deep search of the list as just arranged, on a thread of its own; an edit or the time
    // limit sets its cancel flag, which the search checks as it goes.
    void _start_background_search(const std::vector<Design>& values);
    void _run_background_search(const std::vector<Design>& values);
    void _cancel_background_search();
    struct BackgroundResult;
    void _take_background_result(const BackgroundResult& result);
    double _page_height_cm(int index) const;   // of last_pages[index], on sheets or the roll
    void _show_current_page();
    // The strip's pictures of last_pages, made afresh whenever the pages or their look change.
    void _show_sheet_pictures();
    void on_sheet_chosen(int index);
    // Composes the page at preview resolution; copies of unreadable designs are left out of the
    // composition and marked instead. A design found unreadable here is marked from now on.
    QImage _compose_preview(const Page& page, double page_height_cm);
    void _show_packing_report();
    void on_roll_toggled();
    void _show_sheet_or_roll_inputs();   // the sheet list on sheets, the roll's lengths on a roll
    void _show_arrangement_problems();
    void on_guides_toggled();
    void on_prev_page();
    void on_next_page();
    void on_preview_clicked(double fx, double fy);
    void update_zoom_label(double factor);
    void preview_view_zoom_out_helper();
    void preview_view_zoom_reset_helper();
    void preview_view_zoom_in_helper();

    // --- output ---
    void on_print_all();
    void on_save_pdf();
    // The checks both outputs share; true when the operator may go on.
    bool _ready_for_output(bool printing);
    // The pages at 300 DPI, composed as the writer asks; each design from its own profile to sRGB
    // with sources_to_srgb (a colour-managed output).
    PageJob _output_job(std::optional<RenderingIntent> sources_to_srgb) const;
    // Marks the designs whose image an output failure could not read; that image's path, or
    // empty when the failure was no design's.
    QString _mark_failed_image(const std::exception_ptr& error);
    void _report_output_failure(const QString& prefix, const OutputResult& result);
    void _mark_unreadable_rows();
    QString _design_name(const Design& design) const;   // file name, with its row when repeated
    QString _unplaced_list(const QString& separator) const;

    // What the status line shows, so a later edit replaces a warning that no longer holds and
    // leaves any other message alone.
    enum class StatusKind { Other, ArrangementProblem };
    // The line shows the text with its Latin and number runs kept in order; the tooltip adds the
    // English detail.
    void _set_status(const QString& text, StatusKind kind = StatusKind::Other,
                     const QString& detail = QString());
    void update_buttons();   // the one place enabled states are set

    bool busy = false;   // while print or save runs

    struct BackgroundSearch;
    std::unique_ptr<BackgroundSearch> background;            // the one whose result may show
    std::vector<std::unique_ptr<BackgroundSearch>> retired;  // cancelled, still ending
    int background_generation = 0;
    QTimer* background_start_timer = nullptr;   // the pause after an edit
    QTimer* background_timer = nullptr;         // the search's time limit

    struct ListState
    {
        std::vector<Design> designs;
        std::map<int, Unreadable> unreadable;
    };
    std::vector<ListState> undo_steps;   // oldest first, at most MAX_UNDO_STEPS
    QString undo_merge_key;
    StatusKind status_kind = StatusKind::Other;

    // --- widgets ---
    QPushButton* open_job_btn = nullptr;
    QPushButton* save_job_btn = nullptr;
    QLabel* sheet_label = nullptr;
    QComboBox* sheet_combo = nullptr;
    QWidget* roll_inputs = nullptr;          // shown on a roll in place of the sheet list
    QDoubleSpinBox* roll_width_spin = nullptr;
    QDoubleSpinBox* roll_length_spin = nullptr;
    bool roll_size_chosen = false;           // typed or remembered; else taken from the sheet
    QCheckBox* roll_checkbox = nullptr;
    QTableWidget* table = nullptr;
    QFrame* bulk_bar = nullptr;
    QComboBox* bulk_combo = nullptr;
    QPushButton* bulk_apply_btn = nullptr;
    QPushButton* add_btn = nullptr;
    QPushButton* select_all_btn = nullptr;
    QPushButton* arrange_btn = nullptr;
    QPushButton* zoom_out_btn = nullptr;
    QPushButton* zoom_reset_btn = nullptr;
    QPushButton* zoom_in_btn = nullptr;
    QCheckBox* guides_checkbox = nullptr;
    ZoomableImageView* preview_view = nullptr;
    SheetStrip* sheet_strip = nullptr;   // every page of the job, under the preview
    QPushButton* prev_btn = nullptr;
    QLabel* page_label = nullptr;
    QLabel* report_label = nullptr;
    QPushButton* next_btn = nullptr;
    QLabel* status_label = nullptr;
    QPushButton* save_btn = nullptr;
    QPushButton* print_btn = nullptr;
    PrinterChoice* printer_combo = nullptr;   // beside the print button
    SoftProofToggle* soft_proof = nullptr;    // under the preview, following printer_combo
};

}  // namespace vantorel
