// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/main/two_zone_controller.h"

#include "ui/main/split_zone_widget.h"
#include "ui/shared/file_drops.h"
#include "ui/shared/theme.h"
#include "ui/shared/upload_box.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace vantorel {

namespace {

const char* const ZONE_A_CAPTION = "المنطقة الأولى";
const char* const ZONE_B_CAPTION = "المنطقة الثانية";
const char* const DIRECTION_PREFIX = "↕️ اتجاه الفاصل: ";

QString zone_caption(Zone zone)
{
    return QString::fromUtf8(zone == Zone::A ? ZONE_A_CAPTION : ZONE_B_CAPTION);
}

}  // namespace

void TwoZoneController::build(Window window)
{
    window_ = std::move(window);
    QWidget* card = window_.settings_card->parentWidget();
    two_zone_checkbox = new QCheckBox("🔀 تصميم بمنطقتين (صورتين)", card);
    connect(two_zone_checkbox, &QCheckBox::toggled, this, &TwoZoneController::on_two_zone_toggled);
    window_.settings_card->insertWidget(0, two_zone_checkbox);

    zone_picker_page = new QWidget(card);
    auto* pickers = new QVBoxLayout(zone_picker_page);
    pickers->setContentsMargins(0, 0, 0, 0);
    pickers->setSpacing(8);
    zone_a_box = new UploadBox([this](const QString& path) { on_zone_a_selected(path); },
                               "📁 المنطقة الأولى — اضغط أو اسحب صورة", zone_picker_page);
    zone_b_box = new UploadBox([this](const QString& path) { on_zone_b_selected(path); },
                               "📁 المنطقة الثانية — اضغط أو اسحب صورة", zone_picker_page);
    for (UploadBox* box : {zone_a_box, zone_b_box}) {
        box->setMinimumHeight(85);
        pickers->addWidget(box);
    }
    // The pickers share the theme's name with the single one, and a frame shows no text a
    // screen reader could read out: each says which image it takes.
    zone_a_box->setAccessibleName("صورة " + zone_caption(Zone::A));
    zone_b_box->setAccessibleName("صورة " + zone_caption(Zone::B));
    direction_btn = new QPushButton(QString::fromUtf8(DIRECTION_PREFIX) + "عمودي", zone_picker_page);
    connect(direction_btn, &QPushButton::clicked, this, &TwoZoneController::on_toggle_direction);
    pickers->addWidget(direction_btn);
    window_.upload_stack->addWidget(zone_picker_page);

    window_.preview_stack->addWidget(_build_split_preview_page());
}

QWidget* TwoZoneController::_build_split_preview_page()
{
    split_preview_page = new QWidget;
    auto* page = new QVBoxLayout(split_preview_page);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(10);

    auto* hint = new QLabel("اسحب مقبض الفاصل البارز لتغيير حجم المنطقتين، أو اسحب داخل أي منطقة مُقرَّبة لتحريكها",
                            split_preview_page);
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(muted_label_style());
    page->addWidget(hint);

    auto* zoom_row = new QHBoxLayout;
    zoom_row->addLayout(_build_zone_zoom_controls(Zone::A));
    zoom_row->addStretch();
    zoom_row->addLayout(_build_zone_zoom_controls(Zone::B));
    page->addLayout(zoom_row);

    split_preview = new SplitZonePreview(split_preview_page);
    split_preview->setMinimumSize(360, 220);
    connect(split_preview, &SplitZonePreview::dividerReleased, this, &TwoZoneController::on_divider_released);
    connect(split_preview, &SplitZonePreview::zonePanReleased, this, &TwoZoneController::on_zone_pan_released);
    page->addWidget(split_preview, 1);
    // Images dropped on the split preview: on a zone, into that zone; before there is a picture
    // to aim at, into the first zone still empty; two at once, one into each zone.
    accept_file_drops(split_preview->label, any_local_file, [this](const QStringList& paths, QPoint at) {
        if (paths.size() >= 2) {
            _on_zone_selected(Zone::A, paths[0]);
            _on_zone_selected(Zone::B, paths[1]);
            return;
        }
        const Zone zone = split_preview->zone_at(at).value_or(
            zone_a_path && !zone_b_path ? Zone::B : Zone::A);
        _on_zone_selected(zone, paths.first());
    });
    return split_preview_page;
}

QLayout* TwoZoneController::_build_zone_zoom_controls(Zone zone)
{
    auto* row = new QHBoxLayout;
    auto* caption = new QLabel("🔍 " + zone_caption(zone) + ":", split_preview_page);
    caption->setStyleSheet("font-weight: bold;");
    row->addWidget(caption);
    auto* out_btn = new QPushButton("-", split_preview_page);
    out_btn->setFixedWidth(32);
    auto* reset_btn = new QPushButton("100%", split_preview_page);
    reset_btn->setMinimumWidth(60);
    reset_btn->setMaximumWidth(70);
    auto* in_btn = new QPushButton("+", split_preview_page);
    in_btn->setFixedWidth(32);
    for (QPushButton* b : {out_btn, reset_btn, in_btn}) {
        // As in the single page: the theme's side padding leaves no room for the sign.
        b->setStyleSheet("font-weight: bold; padding-left: 0px; padding-right: 0px;");
        row->addWidget(b);
    }
    // Fills the zone with its image at once (the zoom of crop to fill).
    auto* fill_btn = new QPushButton("⛶", split_preview_page);
    fill_btn->setObjectName(zone == Zone::A ? "zoneAFillBtn" : "zoneBFillBtn");
    fill_btn->setFixedWidth(32);
    fill_btn->setStyleSheet("font-weight: bold; padding-left: 0px; padding-right: 0px;");
    fill_btn->setAccessibleName("ملء " + zone_caption(zone));
    fill_btn->setToolTip("ملء " + zone_caption(zone) + " بالصورة");
    row->addWidget(fill_btn);
    connect(fill_btn, &QPushButton::clicked, this, [this, zone] { on_zone_zoom_fill(zone); });
    zone_zoom_btns[zone] = reset_btn;
    // A sign or a percentage alone does not say which zone it zooms.
    out_btn->setAccessibleName("تصغير " + zone_caption(zone));
    reset_btn->setAccessibleName("نسبة تكبير " + zone_caption(zone));
    in_btn->setAccessibleName("تكبير " + zone_caption(zone));
    connect(out_btn, &QPushButton::clicked, this, [this, zone] { on_zone_zoom_out(zone); });
    connect(reset_btn, &QPushButton::clicked, this, [this, zone] { on_zone_zoom_reset(zone); });
    connect(in_btn, &QPushButton::clicked, this, [this, zone] { on_zone_zoom_in(zone); });
    return row;
}

void TwoZoneController::on_two_zone_toggled()
{
    // Both modes keep their data while the other is shown; only the pages change.
    const int page = two_zone_checkbox->isChecked() ? 1 : 0;
    window_.upload_stack->setCurrentIndex(page);
    window_.preview_stack->setCurrentIndex(page);
    window_.clear_status();   // a message about the other mode's design no longer applies
    window_.regenerate_preview();
}

void TwoZoneController::on_zone_a_selected(const QString& path) { _on_zone_selected(Zone::A, path); }
void TwoZoneController::on_zone_b_selected(const QString& path) { _on_zone_selected(Zone::B, path); }

void TwoZoneController::_on_zone_selected(Zone zone, const QString& path)
{
    // The preview reads the file first: one it cannot read leaves the zone as it was.
    try {
        split_preview->set_zone_image(zone, path);
    } catch (const std::exception& e) {
        report_unreadable_zone_image(e);
        return;
    }
    const bool is_a = zone == Zone::A;
    (is_a ? zone_a_path : zone_b_path) = path;
    (is_a ? zone_a_box : zone_b_box)->label->setText("📁 " + zone_caption(zone) + ": " + QFileInfo(path).fileName());
    window_.remember_image_folder(path);
    window_.clear_image_error();
    window_.regenerate_preview();
    // A new image settles both zones' fit zoom: the buttons show it from now on.
    _show_zone_zoom(Zone::A);
    _show_zone_zoom(Zone::B);
}

void TwoZoneController::on_toggle_direction()
{
    split_direction = split_direction == SplitDirection::Vertical ? SplitDirection::Horizontal
                                                                  : SplitDirection::Vertical;
    direction_btn->setText(QString::fromUtf8(DIRECTION_PREFIX)
                           + (split_direction == SplitDirection::Horizontal ? "أفقي" : "عمودي"));
    split_preview->set_direction(split_direction);
    window_.regenerate_preview();
    _show_zone_zoom(Zone::A);
    _show_zone_zoom(Zone::B);
}

void TwoZoneController::on_divider_released(double ratio)
{
    split_ratio = ratio;
    window_.regenerate_preview();
    _show_zone_zoom(Zone::A);   // a zoom raised to the zone's new minimum shows at once
    _show_zone_zoom(Zone::B);
}

void TwoZoneController::on_zone_pan_released(Zone)
{
    window_.regenerate_preview();
}

void TwoZoneController::on_zone_zoom_in(Zone zone)
{
    split_preview->zoom_in(zone);
    window_.regenerate_preview();
    _show_zone_zoom(zone);
}

void TwoZoneController::on_zone_zoom_out(Zone zone)
{
    split_preview->zoom_out(zone);
    window_.regenerate_preview();
    _show_zone_zoom(zone);
}

void TwoZoneController::on_zone_zoom_reset(Zone zone)
{
    split_preview->zoom_reset(zone);
    window_.regenerate_preview();
    _show_zone_zoom(zone);
}

void TwoZoneController::on_zone_zoom_fill(Zone zone)
{
    split_preview->zoom_fill(zone);
    window_.regenerate_preview();
    _show_zone_zoom(zone);
}

void TwoZoneController::_show_zone_zoom(Zone zone)
{
    // Before both images are shown the zone's zoom may still be unset (negative): it will be the
    // zone's fit zoom, shown as that.
    double zoom = split_preview->zone_zoom[zone];
    if (zoom < 0)
        zoom = split_preview->get_zoom_min(zone);
    zone_zoom_btns[zone]->setText(QString::number(int(zoom * 100)) + "%");
}

void TwoZoneController::regenerate_preview()
{
    if (!zone_a_path || !zone_b_path)
        return;
    const std::optional<Preset> current = window_.current_preset();
    if (!current)
        return;
    // Never turned to match the images: the product's size exactly as stored.
    const Number width = current->width_cm;
    const Number height = current->height_cm;
    window_.show_canvas(width, height);
    split_preview->set_canvas_size(width, height);
    split_preview->set_mirror(window_.mirror());

    try {
        // Each zone against the pixels it takes on the printed canvas, where the divider falls
        // on a whole pixel: its share of the centimetres alone can be a pixel short of that.
        window_.warning_label->setVisible(two_zone_resolution_warning(_design(), width, height));
    } catch (const std::exception& e) {   // a zone file gone or damaged since it was chosen
        report_unreadable_zone_image(e);
        return;
    }
    window_.clear_image_error();
}

TwoZoneDesign TwoZoneController::_design() const
{
    TwoZoneDesign design;
    design.path_a = zone_a_path.value_or(QString());
    design.path_b = zone_b_path.value_or(QString());
    design.split_ratio = split_ratio;
    design.direction = split_direction;
    design.zoom_a = split_preview->zone_zoom.at(Zone::A);
    design.pan_a = split_preview->zone_pan.at(Zone::A);
    design.zoom_b = split_preview->zone_zoom.at(Zone::B);
    design.pan_b = split_preview->zone_pan.at(Zone::B);
    return design;
}

std::optional<TwoZoneController::DesignMaker> TwoZoneController::design_maker(double width_cm, double height_cm,
                                                                              bool mirror) const
{
    if (!zone_a_path || !zone_b_path)
        return std::nullopt;
    return [design = _design(), width_cm, height_cm, mirror](std::optional<RenderingIntent> sources_to_srgb) {
        return two_zone_print_canvas(design, width_cm, height_cm, mirror, DPI, sources_to_srgb);
    };
}

void TwoZoneController::report_unreadable_zone_image(const std::exception& error)
{
    window_.report_unreadable_image(error);
}

}  // namespace vantorel
