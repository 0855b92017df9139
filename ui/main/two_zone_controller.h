// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The main window's two-zone mode: two images on one canvas of the chosen product, divided by a
// straight line the operator drags in the split preview, each image with its own zoom and pan.
// The preview holds the framing; the controller keeps the zone files, the divider's place and
// direction, reacts when a drag ends and makes the 300 DPI design for print and save.
//
// It builds its widgets into the places the main window gives it and reaches the rest of the
// window (the chosen product, the mirror switch, the status line) only through Window, so the
// window decides what its status line and size line say.
#include "core/compose/two_zone.h"
#include "core/store/presets.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <utility>

class QCheckBox;
class QLabel;
class QLayout;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;
class QWidget;

namespace vantorel {
class SplitZonePreview;
class UploadBox;

class TwoZoneController : public QObject
{
    Q_OBJECT
public:
    // What the mode needs of the window around it.
    struct Window
    {
        QVBoxLayout* settings_card = nullptr;     // the switch goes first in it
        QStackedLayout* upload_stack = nullptr;   // the zone pickers become its page 1
        QStackedLayout* preview_stack = nullptr;  // the split page becomes its page 1
        QLabel* warning_label = nullptr;          // the low-resolution warning, shared by both modes
        std::function<std::optional<Preset>()> current_preset;
        std::function<bool()> mirror;
        std::function<void()> regenerate_preview;   // the window's, which follows the mode
        // The canvas the preview settled on: the window keeps it for output and shows its size.
        std::function<void(Number width_cm, Number height_cm)> show_canvas;
        std::function<void(const QString& path)> remember_image_folder;
        std::function<void(const std::exception& error)> report_unreadable_image;
        std::function<void()> clear_status;        // whatever it says
        std::function<void()> clear_image_error;   // only an unreadable-image message
    };

    TwoZoneController() = default;
    // The switch, the zone pickers and the split page, built once into the window's places.
    void build(Window window);

    // --- state ---
    std::optional<QString> zone_a_path;
    std::optional<QString> zone_b_path;
    // The zones' zoom and pan live in split_preview (zone_zoom, zone_pan); output reads them
    // there. split_ratio follows the preview whenever a divider drag ends.
    double split_ratio = 0.5;
    SplitDirection split_direction = SplitDirection::Vertical;

    // --- widgets, made by build(); the window names them and puts them in its tab order ---
    QCheckBox* two_zone_checkbox = nullptr;
    QWidget* zone_picker_page = nullptr;     // page 1 of the upload stack
    UploadBox* zone_a_box = nullptr;
    UploadBox* zone_b_box = nullptr;
    QPushButton* direction_btn = nullptr;
    QWidget* split_preview_page = nullptr;   // page 1 of the preview stack
    SplitZonePreview* split_preview = nullptr;
    std::map<Zone, QPushButton*> zone_zoom_btns;   // the zone's percentage button

    // Refreshes the preview's canvas size and mirror, the size line and the warning.
    void regenerate_preview();
    // The composed 300 DPI design of a width_cm x height_cm canvas, read from the widgets now and
    // made later (on a worker thread); nothing until both zones have an image. The zones' files
    // are brought from their own profiles to sRGB with the intent it is given (a colour-managed
    // output), as they load.
    using DesignMaker = std::function<QImage(std::optional<RenderingIntent> sources_to_srgb)>;
    std::optional<DesignMaker> design_maker(double width_cm, double height_cm, bool mirror) const;
    // A zone image that cannot be read: the zone stays as it was, the status line says why.
    void report_unreadable_zone_image(const std::exception& error);

    void on_two_zone_toggled();
    void on_zone_a_selected(const QString& path);
    void on_zone_b_selected(const QString& path);
    void on_toggle_direction();
    void on_divider_released(double ratio);
    void on_zone_pan_released(Zone zone);
    void on_zone_zoom_in(Zone zone);
    void on_zone_zoom_out(Zone zone);
    void on_zone_zoom_reset(Zone zone);
    void on_zone_zoom_fill(Zone zone);

private:
    QWidget* _build_split_preview_page();
    QLayout* _build_zone_zoom_controls(Zone zone);
    void _on_zone_selected(Zone zone, const QString& path);
    void _show_zone_zoom(Zone zone);
    TwoZoneDesign _design() const;   // as the widgets hold it now

    Window window_;
};

}  // namespace vantorel
