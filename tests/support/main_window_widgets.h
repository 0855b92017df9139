// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The main window's widgets as its tests and tools reach them: by the names the window gives
// them, found once for a window. The tool buttons are found by their text where needed (all but
// the first share the theme's "secondaryAccentBtn"), so they are not here.
#include "tests/support/find_widget.h"
#include "ui/main/split_zone_widget.h"
#include "ui/shared/upload_box.h"
#include "ui/shared/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>

namespace vantorel {

struct MainWindowWidgets
{
    explicit MainWindowWidgets(const QWidget* window)
        : upload_stack(child<QStackedLayout>(window, "uploadStack")),
          upload_box(child_by_accessible_name<UploadBox>(window, "صورة التصميم")),
          preset_combo(child<QComboBox>(window, "presetCombo")),
          mirror_checkbox(child<QCheckBox>(window, "mirrorCheckbox")),
          warning_label(child<QLabel>(window, "warningLabel")),
          preview_stack(child<QStackedLayout>(window, "previewStack")),
          zoom_out_btn(child<QPushButton>(window, "zoomOutBtn")),
          zoom_reset_btn(child<QPushButton>(window, "zoomResetBtn")),
          zoom_in_btn(child<QPushButton>(window, "zoomInBtn")),
          preview_view(child<ZoomableImageView>(window, "previewView")),
          dimensions_label(child<QLabel>(window, "dimensionsLabel")),
          selected_heat_label(child<QLabel>(window, "selectedHeatLabel")),
          // The theme's card, shared with the sidebar and the preview: the one holding the labels.
          heat_press_row(qobject_cast<QFrame*>(selected_heat_label->parentWidget())),
          selected_heat_details(child<QLabel>(window, "selectedHeatDetails")),
          ref_material_combo(child<QComboBox>(window, "refMaterialCombo")),
          ref_material_details(child<QLabel>(window, "refMaterialDetails")),
          status_label(child<QLabel>(window, "statusLabel")),
          save_pdf_btn(child<QPushButton>(window, "savePdfBtn")),
          print_btn(child<QPushButton>(window, "printAllBtn")),
          two_zone_checkbox(child<QCheckBox>(window, "twoZoneCheckbox")),
          zone_a_box(child_by_accessible_name<UploadBox>(window, "صورة المنطقة الأولى")),
          zone_b_box(child_by_accessible_name<UploadBox>(window, "صورة المنطقة الثانية")),
          direction_btn(child<QPushButton>(window, "directionBtn")),
          zone_a_zoom_btn(child_by_accessible_name<QPushButton>(window, "نسبة تكبير المنطقة الأولى")),
          zone_b_zoom_btn(child_by_accessible_name<QPushButton>(window, "نسبة تكبير المنطقة الثانية")),
          split_preview(child<SplitZonePreview>(window, "splitPreview"))
    {
    }

    QStackedLayout* upload_stack;   // page 0: the single picker, page 1: the zone pickers
    UploadBox* upload_box;
    QComboBox* preset_combo;
    QCheckBox* mirror_checkbox;
    QLabel* warning_label;

    QStackedLayout* preview_stack;  // page 0: the single preview, page 1: the split preview
    QPushButton* zoom_out_btn;
    QPushButton* zoom_reset_btn;
    QPushButton* zoom_in_btn;
    ZoomableImageView* preview_view;
    QLabel* dimensions_label;

    QLabel* selected_heat_label;
    QFrame* heat_press_row;
    QLabel* selected_heat_details;
    QComboBox* ref_material_combo;
    QLabel* ref_material_details;

    QLabel* status_label;
    QPushButton* save_pdf_btn;
    QPushButton* print_btn;

    QCheckBox* two_zone_checkbox;
    UploadBox* zone_a_box;
    UploadBox* zone_b_box;
    QPushButton* direction_btn;
    QPushButton* zone_a_zoom_btn;   // the zone's percentage; a click resets it to the fit zoom
    QPushButton* zone_b_zoom_btn;
    SplitZonePreview* split_preview;
};

}  // namespace vantorel
