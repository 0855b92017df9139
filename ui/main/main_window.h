// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The operator's everyday workspace: pick a design image and a product, look at the mirrored
// preview with its physical size, the low-resolution warning and the heat-press settings, then
// print it at once or save it as a PDF of exactly the product's size. Two rows of buttons at the
// top open every tool of the program as a modal dialog.
//
// The preview is made at 96 DPI on every change; the 300 DPI canvas only when printing or saving,
// from the source file again, at the size the last preview settled on.
#include "core/compose/two_zone.h"
#include "core/output/printing.h"
#include "core/store/presets.h"
#include "ui/shared/page_output.h"
#include "ui/tools/registry.h"

#include <QDateTime>
#include <QImage>
#include <QMainWindow>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLayout;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace vantorel {
class SplitZonePreview;
class PrinterChoice;
class SoftProofToggle;
class TwoZoneController;
class UploadBox;
class ZoomableImageView;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int PREVIEW_DPI = 96;

    // The tools opened from the two rows of buttons, each a modal dialog (ui/tools/registry).
    using Tool = vantorel::Tool;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Creates the tool's dialog with this window as parent and runs it to its end. Replaceable,
    // so tests can stand in for a dialog without a modal loop.
    std::function<void(Tool)> run_tool;
    // Opens a tool as its button does (the preset manager's changes are read back afterwards).
    void open_tool(Tool tool);
    // The silent print tool of every print; tests point it at a tool that fails.
    QString sumatra_path = vantorel::sumatra_path();

    // The chosen product, or nothing when the list has no current item or its key has gone.
    std::optional<std::pair<QString, Preset>> current_preset() const;
    // The 300 DPI design at the size of the last preview, or nothing when there is nothing to
    // output. Throws ImageError when the source cannot be read any more.
    std::optional<QImage> get_processed_image_high_res() const;
    // Rebuilds the preview of the active mode; what a change of image, product or mirror runs.
    void regenerate_preview();

    // --- state ---
    PresetMap presets;                          // this window's copy, reloaded after the manager
    std::optional<QString> current_image_path;  // the single design; empty text names no file
    // The physical size of the canvas as the last preview prepared it, after the orientation
    // decision; kept as the preset's numbers so 20 stays "20" and 21.0 stays "21.0".
    std::optional<Number> effective_width_cm;
    std::optional<Number> effective_height_cm;

private:
    // The two-zone mode: two images on one canvas, divided by a line the operator drags. Made
    // first, as the fields below are its own.
    std::unique_ptr<TwoZoneController> two_zone;

public:
    // --- two-zone mode: the controller's state, under the window's names ---
    // The zones' zoom and pan live in split_preview (zone_zoom, zone_pan); print and save read
    // them there. split_ratio follows the preview whenever a divider drag ends.
    std::optional<QString>& zone_a_path;
    std::optional<QString>& zone_b_path;
    double& split_ratio;
    SplitDirection& split_direction;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // --- widgets, in layout order; tests and tools find them by object or accessible name ---
    QPushButton* multi_layout_btn = nullptr;
    QPushButton* pdf_nup_btn = nullptr;
    QPushButton* poster_btn = nullptr;
    QPushButton* prompt_generator_btn = nullptr;
    QPushButton* manage_presets_btn = nullptr;
    QPushButton* print_guide_btn = nullptr;
    QPushButton* printer_maintenance_btn = nullptr;
    QPushButton* about_btn = nullptr;

    QVBoxLayout* settings_card_layout = nullptr;   // the sidebar card
    QStackedLayout* upload_stack = nullptr;        // page 0: the single picker
    UploadBox* upload_box = nullptr;
    QComboBox* preset_combo = nullptr;
    QCheckBox* mirror_checkbox = nullptr;
    QLabel* warning_label = nullptr;

    QStackedLayout* preview_stack = nullptr;       // page 0: the single-design page
    QWidget* single_preview_page = nullptr;
    QPushButton* zoom_out_btn = nullptr;
    QPushButton* zoom_reset_btn = nullptr;
    QPushButton* zoom_in_btn = nullptr;
    ZoomableImageView* preview_view = nullptr;
    QLabel* dimensions_label = nullptr;

    QFrame* heat_press_row = nullptr;
    QLabel* selected_heat_label = nullptr;
    QLabel* selected_heat_details = nullptr;
    QComboBox* ref_material_combo = nullptr;
    QLabel* ref_material_details = nullptr;

    QLabel* status_label = nullptr;
    QPushButton* save_pdf_btn = nullptr;
    QPushButton* print_btn = nullptr;
    PrinterChoice* printer_combo = nullptr;   // beside the print button
    SoftProofToggle* soft_proof = nullptr;    // under the preview, for both modes

    // --- two-zone mode: the controller's widgets, which the window names and orders ---
    QCheckBox* two_zone_checkbox = nullptr;
    QWidget* zone_picker_page = nullptr;     // page 1 of upload_stack
    UploadBox* zone_a_box = nullptr;
    UploadBox* zone_b_box = nullptr;
    QPushButton* direction_btn = nullptr;
    QWidget* split_preview_page = nullptr;   // page 1 of preview_stack
    SplitZonePreview* split_preview = nullptr;

    void _build_ui();
    QLayout* _build_tool_rows();
    QLayout* _build_sidebar();
    QLayout* _build_preview_column();
    QWidget* _build_single_preview_page();
    QFrame* _build_heat_press_row();
    QLayout* _build_bottom_row();
    QPushButton* _make_tool_button(const QString& text, const char* object_name,
                                   void (MainWindow::*handler)());

    void _populate_preset_combo();
    void _regenerate_single_preview();
    // What print and save output, read from the window now and made later (on a worker thread);
    // nothing when there is nothing to output yet.
    using DesignMaker = std::function<QImage()>;
    std::optional<DesignMaker> _design_maker() const;
    // The two zones' files are brought from their own profiles to sRGB with the intent given
    // (a colour-managed output), as they load.
    using TwoZoneMaker = std::function<QImage(std::optional<RenderingIntent> sources_to_srgb)>;
    std::optional<TwoZoneMaker> _two_zone_design_maker() const;
    // The same made straight into the page's print file (print_page_png's bytes).
    using PageMaker = PagePngMaker;   // the page encoded with the options the output needs
    std::optional<PageMaker> _page_maker() const;
    // The design as one page for the print-and-save flow; nothing when there is nothing to
    // output yet.
    std::optional<PageJob> _output_job() const;
    // A failed print or save told in the status line; an image that can no longer be read is
    // forgotten (or, in two-zone mode, its zone named).
    void _report_output(const QString& error_prefix, const OutputResult& result);
    // The single design cannot be read (not an image, damaged, gone): say so and forget it, so
    // print and save ask for an image until a readable one is chosen.
    void _forget_unreadable_image(const std::exception& error);
    // The status line: one short line, the whole text and the English detail in its tooltip.
    void _set_status(const QString& text, const QString& detail = QString());
    void _show_single_preview(const QString& path);   // throws when the image cannot be read
    void _report_refused_image(const std::exception& error);
    void _remember_image_folder(const QString& path);
    void _name_widgets();
    void _install_shortcuts();
    void _set_tab_order();
    void _restore_settings();
    void _run_tool_dialog(Tool tool);
    void _reload_presets();

    void on_image_selected(const QString& path);
    void on_settings_changed();
    void on_main_zoom_changed(double factor);
    // Shows both previews through the proof the toggle gives now (the single design from its
    // own embedded profile, as its print converts it).
    void on_soft_proof_changed();
    void on_print();
    void on_save_pdf();
    void on_ref_material_changed();
    void update_selected_heat_press_details();

    void on_open_multi_layout();
    void on_open_pdf_nup();
    void on_open_poster_layout();
    void on_open_prompt_generator();
    void on_manage_presets();
    void on_open_print_guide();
    void on_open_printer_maintenance();
    void on_open_about();

    void update_buttons();   // the one place enabled states are set

    // --- two-zone mode, handed to the controller ---
    void _build_two_zone_mode();   // the switch, the zone pickers and the split page
    void _regenerate_split_preview();
    // A zone image that cannot be read: the zone stays as it was, the status line says why.
    void _report_unreadable_zone_image(const std::exception& error);

    // True while print or save runs: the one pass of pending events after the progress text
    // must not start another job or change the design under it.
    bool busy = false;
    // The status line shows an unreadable-image message that a readable image may clear.
    bool status_shows_image_error = false;

    // The single design decoded at the preview's scale, kept while the file on disk is unchanged
    // (same size and modification time) and the scale still fits, so a change of product or
    // mirror costs one resample instead of a fresh decode of a large photo.
    struct PreviewSource
    {
        QString path;
        qint64 size_bytes = -1;
        QDateTime modified;
        int scale_denominator = 0;
        QImage image;
    };
    PreviewSource preview_source;
    const QImage& _preview_source(const QString& path, int w_px, int h_px);
};

}  // namespace vantorel
