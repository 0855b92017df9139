// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/main/main_window.h"

#include "core/base/errors.h"
#include "core/image/image_io.h"
#include "core/image/canvas.h"
#include "core/compose/two_zone.h"
#include "core/compose/poster.h"
#include "core/image/jpeg_decode.h"
#include "core/output/printing.h"
#include "ui/shared/dialogs.h"
#include "core/store/printer_settings.h"
#include "core/reference/heat_press.h"
#include "ui/main/split_zone_widget.h"
#include "ui/main/two_zone_controller.h"
#include "ui/shared/theme.h"
#include "ui/shared/upload_box.h"
#include "ui/shared/widgets.h"
#include "ui/shared/background_work.h"
#include "ui/shared/bidi.h"
#include "ui/shared/column_scroll.h"
#include "ui/shared/file_drops.h"
#include "ui/shared/printer_choice.h"
#include "ui/shared/settings.h"
#include "ui/shared/soft_proof.h"
#include "ui/shared/status_line.h"
#include "ui/shared/keyboard.h"
#include "ui/shared/operator_messages.h"
#include "ui/shared/page_output.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cstdlib>
#include <memory>
#include <typeinfo>
#if __has_include(<cxxabi.h>)
#include <cxxabi.h>

#define VANTOREL_HAVE_CXXABI 1
#endif

namespace vantorel {

namespace {

const char* const TOOL_BUTTON_STYLE = "font-size: 12px; padding: 7px 12px; font-weight: bold;";
const char* const NO_IMAGE_TEXT = "الرجاء رفع صورة أولاً";
const char* const PREVIEW_PLACEHOLDER = "لم يتم تحميل صورة";
const char* const UNREADABLE_IMAGE_PREFIX = "تعذّرت قراءة الصورة: ";
const char* const LOADING_IMAGE_TEXT = "جاري تحميل الصورة...";

// Decoding a source this large takes long enough (a 60-megapixel PNG about 3 s) that the window
// shows it is busy and decodes on a worker; JPEGs decode at a reduced scale and pass far later.
constexpr qint64 SLOW_DECODE_PIXELS = 12'000'000;
constexpr qint64 SLOW_JPEG_DECODE_PIXELS = 40'000'000;

// The single design's proof starts from its embedded profile, as its print converts from it.
std::shared_ptr<const ColourTransform> single_design_proof(const SoftProofToggle& toggle, const QString& path)
{
    if (!toggle.transform() || path.isEmpty())
        return toggle.transform();
    return toggle.transform(embedded_icc_profile(path));
}

// A stack whose size is its current page's: the two zone pickers need more height than the
// single picker, and a plain stack would reserve it in single mode too.
class CurrentPageStack : public QStackedLayout
{
public:
    CurrentPageStack()
    {
        connect(this, &QStackedLayout::currentChanged, this, [this] { invalidate(); });
    }
    QSize sizeHint() const override { return current() ? current()->sizeHint() : QSize(); }
    QSize minimumSize() const override { return current() ? current()->minimumSize() : QSize(); }

private:
    QLayoutItem* current() const { return currentIndex() >= 0 ? itemAt(currentIndex()) : nullptr; }
};

// A list as wide as `chars` characters whatever its items, so choosing a long one never widens
// the window; the chosen item's whole text is its tooltip.
void keep_combo_narrow(QComboBox* combo, int chars)
{
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(chars);
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo,
                     [combo] { combo->setToolTip(combo->currentText()); });
}

// A label whose text may be longer than its place: it takes the width it is given instead of
// asking for more, and shows its whole text as a tooltip.
void let_label_give_way(QLabel* label)
{
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setMinimumWidth(80);
}

void set_label_text(QLabel* label, const QString& text)
{
    const QString shown = isolate_ltr_runs(text);
    label->setText(shown);
    label->setToolTip(shown);
}

QLabel* styled_label(const QString& text, const QString& style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(style);
    return label;
}

// The window is at least 1120 px wide and never smaller than its widgets need; its height follows
// the widgets alone, so it fits a 1280 x 720 screen (and 1920 x 1080 at 150 %), the preview
// giving way first. A fixed minimum on the window would replace the one its layout keeps up to
// date, so the floor goes into the central widget's own minimum instead.
class CentralWidget : public QWidget
{
public:
    using QWidget::QWidget;
    QSize minimumSizeHint() const override
    {
        return QWidget::minimumSizeHint().expandedTo(QSize(1120, 0));
    }
};

// The exception's class as written in the source, for the diagnostic trace.
QString type_name(const std::type_info& type)
{
#ifdef VANTOREL_HAVE_CXXABI
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    const QString name = QString::fromUtf8(status == 0 && demangled ? demangled : type.name());
    std::free(demangled);
    return name;
#else
    return QString::fromUtf8(type.name());
#endif
}

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), two_zone(std::make_unique<TwoZoneController>()),
      zone_a_path(two_zone->zone_a_path), zone_b_path(two_zone->zone_b_path),
      split_ratio(two_zone->split_ratio), split_direction(two_zone->split_direction)
{
    setStyleSheet(window_stylesheet());
    setWindowTitle("Vantorel");
    run_tool = [this](Tool tool) { _run_tool_dialog(tool); };

    // Start-up has already made sure the file is usable; should it have been damaged since, the
    // window still opens, with an empty list and the reason in the status line.
    QString load_error;
    try {
        presets = load_presets();
    } catch (const std::exception& e) {
        load_error = QStringLiteral("تعذّرت قراءة ملف المنتجات: ") + error_text(e);
    }
    _build_ui();
    _name_widgets();
    _install_shortcuts();
    _set_tab_order();
    _set_status(load_error);
    _restore_settings();   // after: a product list that could not be read is the first news
    update_selected_heat_press_details();   // the product selected at start, before any change
    update_buttons();
}

MainWindow::~MainWindow() = default;

// ---------------------------------------------------------------------------------------------
// Building

void MainWindow::_build_ui()
{
    auto* central = new CentralWidget(this);
    central->setObjectName(object_names::CENTRAL_WIDGET);
    setCentralWidget(central);
    auto* root = new QVBoxLayout(central);
    root->setContentsMargins(15, 15, 15, 15);
    root->setSpacing(15);

    root->addLayout(_build_tool_rows());

    auto* body = new QHBoxLayout;
    body->setSpacing(20);
    body->addLayout(_build_sidebar(), 0);
    body->addLayout(_build_preview_column(), 1);
    root->addLayout(body, 1);

    root->addLayout(_build_bottom_row());
    _build_two_zone_mode();
}

QPushButton* MainWindow::_make_tool_button(const QString& text, const char* object_name,
                                           void (MainWindow::*handler)())
{
    auto* button = new QPushButton(text, centralWidget());
    button->setObjectName(object_name);
    button->setStyleSheet(TOOL_BUTTON_STYLE);
    connect(button, &QPushButton::clicked, this, handler);
    return button;
}

QLayout* MainWindow::_build_tool_rows()
{
    using namespace object_names;
    auto* rows = new QVBoxLayout;
    rows->setSpacing(8);

    auto* row1 = new QHBoxLayout;
    row1->setSpacing(8);
    multi_layout_btn = _make_tool_button("🧩 طباعة تصاميم متعددة (Multi-Layout)", ACCENT_BTN,
                                         &MainWindow::on_open_multi_layout);
    pdf_nup_btn = _make_tool_button("📄 دمج ملفات PDF (PDF Merge)", SECONDARY_ACCENT_BTN,
                                    &MainWindow::on_open_pdf_nup);
    poster_btn = _make_tool_button("🖼️ تقسيم الصور (Poster)", SECONDARY_ACCENT_BTN,
                                   &MainWindow::on_open_poster_layout);
    prompt_generator_btn = _make_tool_button("🤖 مولد البرومبت (AI Prompt)", SECONDARY_ACCENT_BTN,
                                             &MainWindow::on_open_prompt_generator);
    for (QPushButton* b : {multi_layout_btn, pdf_nup_btn, poster_btn, prompt_generator_btn})
        row1->addWidget(b);
    rows->addLayout(row1);

    auto* row2 = new QHBoxLayout;
    row2->setSpacing(8);
    manage_presets_btn = _make_tool_button("🗂️ إدارة مقاسات المنتجات", SECONDARY_ACCENT_BTN,
                                           &MainWindow::on_manage_presets);
    print_guide_btn = _make_tool_button("💡 دليل الطباعة والصيانة", SECONDARY_ACCENT_BTN,
                                        &MainWindow::on_open_print_guide);
    printer_maintenance_btn = _make_tool_button("🧼 صيانة الطابعة", SECONDARY_ACCENT_BTN,
                                                &MainWindow::on_open_printer_maintenance);
    about_btn = _make_tool_button("ℹ️ حول البرنامج", SECONDARY_ACCENT_BTN, &MainWindow::on_open_about);
    for (QPushButton* b : {manage_presets_btn, print_guide_btn, printer_maintenance_btn, about_btn})
        row2->addWidget(b);
    row2->addStretch();
    rows->addLayout(row2);
    return rows;
}

QLayout* MainWindow::_build_sidebar()
{
    auto* sidebar = new QVBoxLayout;
    sidebar->setSpacing(12);
    sidebar->addWidget(styled_label("🖼️ التصميم والمقاس", section_title_style(), centralWidget()));

    auto* card = new QFrame(centralWidget());
    card->setObjectName(object_names::CARD_FRAME);
    settings_card_layout = new QVBoxLayout(card);
    settings_card_layout->setContentsMargins(12, 12, 12, 12);
    settings_card_layout->setSpacing(10);

    // The two-zone mode adds its switch above the picker and its pickers as page 1.
    upload_stack = new CurrentPageStack;
    upload_box = new UploadBox([this](const QString& path) { on_image_selected(path); },
                               QString::fromUtf8(UploadBox::DEFAULT_PLACEHOLDER), card);
    upload_stack->addWidget(upload_box);
    settings_card_layout->addLayout(upload_stack);

    preset_combo = new QComboBox(card);
    keep_combo_narrow(preset_combo, 34);
    _populate_preset_combo();
    connect(preset_combo, &QComboBox::currentIndexChanged, this, &MainWindow::on_settings_changed);
    settings_card_layout->addWidget(preset_combo);

    mirror_checkbox = new QCheckBox("قلب أفقي", card);
    mirror_checkbox->setChecked(true);
    connect(mirror_checkbox, &QCheckBox::toggled, this, &MainWindow::on_settings_changed);
    settings_card_layout->addWidget(mirror_checkbox);


    // On a short screen the card scrolls rather than pushing the output buttons off the bottom;
    // where there is room it stands at the top with the space below it, as before.
    auto* holder = new QWidget;
    auto* holder_layout = new QVBoxLayout(holder);
    holder_layout->setContentsMargins(0, 0, 0, 0);
    holder_layout->addWidget(card);
    holder_layout->addStretch();
    card->setParent(holder);
    auto* scroll = new ColumnScroll("sidebarScroll", centralWidget());
    scroll->setWidget(holder);
    sidebar->addWidget(scroll, 1);

    // Under the scrolling card, not in it: the warning is seen whenever it applies, however
    // short the screen; the card scrolls above it instead.
    warning_label = new QLabel("⚠️ دقة الصورة منخفضة لهذا المقاس", centralWidget());
    warning_label->setWordWrap(true);
    warning_label->setStyleSheet("color: #ffb74d; background-color: #2c1a04; border: 1px solid #e65100;"
                                 " padding: 8px; border-radius: 8px;");
    warning_label->hide();
    sidebar->addWidget(warning_label);
    return sidebar;
}

QLayout* MainWindow::_build_preview_column()
{
    auto* column = new QVBoxLayout;
    column->setSpacing(12);
    column->addWidget(styled_label("👁️ المعاينة المباشرة", section_title_style(), centralWidget()));

    auto* card = new QFrame(centralWidget());
    card->setObjectName(object_names::CARD_FRAME);
    auto* card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(10, 10, 10, 10);
    card_layout->setSpacing(10);

    // The two-zone mode adds its split page as page 1.
    preview_stack = new QStackedLayout;
    preview_stack->addWidget(_build_single_preview_page());
    card_layout->addLayout(preview_stack, 1);

    dimensions_label = new QLabel(card);
    dimensions_label->setAlignment(Qt::AlignCenter);
    dimensions_label->setStyleSheet(muted_label_style());
    // Its line is reserved from the start: the preview fits itself to the view when an image
    // arrives, and a view that shrank afterwards to make room for this text would cut it off.
    dimensions_label->ensurePolished();
    dimensions_label->setMinimumHeight(dimensions_label->fontMetrics().height());
    let_label_give_way(dimensions_label);
    // The proof toggle shares the size's line, for both modes: the preview keeps its height.
    auto* under_preview = new QHBoxLayout;
    soft_proof = new SoftProofToggle(card);   // follows the printer list once it is built
    under_preview->addWidget(soft_proof);
    under_preview->addWidget(dimensions_label, 1);
    card_layout->addLayout(under_preview);

    column->addWidget(card, 1);
    return column;
}

QWidget* MainWindow::_build_single_preview_page()
{
    single_preview_page = new QWidget;
    auto* page = new QVBoxLayout(single_preview_page);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(10);

    auto* zoom_row = new QHBoxLayout;
    zoom_out_btn = new QPushButton("-", single_preview_page);
    zoom_out_btn->setFixedWidth(36);
    zoom_reset_btn = new QPushButton("100%", single_preview_page);
    zoom_reset_btn->setMinimumWidth(60);
    zoom_reset_btn->setMaximumWidth(80);
    zoom_in_btn = new QPushButton("+", single_preview_page);
    zoom_in_btn->setFixedWidth(36);
    for (QPushButton* b : {zoom_out_btn, zoom_reset_btn, zoom_in_btn}) {
        // The theme's 18 px side padding would leave no room for the sign in a 36 px button.
        b->setStyleSheet("font-weight: bold; padding-left: 0px; padding-right: 0px;");
        zoom_row->addWidget(b);
    }
    zoom_row->addStretch();
    page->addLayout(zoom_row);

    preview_view = new ZoomableImageView;
    preview_view->setParent(single_preview_page);
    preview_view->setMinimumSize(360, 220);   // the first to give way on a small screen
    preview_view->setStyleSheet("border: none; background: #15151a; border-radius: 6px;");
    preview_view->clear_image(PREVIEW_PLACEHOLDER);
    page->addWidget(preview_view, 1);

    connect(zoom_out_btn, &QPushButton::clicked, preview_view, &ZoomableImageView::zoom_out);
    connect(zoom_reset_btn, &QPushButton::clicked, preview_view, &ZoomableImageView::zoom_reset);
    connect(zoom_in_btn, &QPushButton::clicked, preview_view, &ZoomableImageView::zoom_in);
    connect(preview_view, &ZoomableImageView::zoomChanged, this, &MainWindow::on_main_zoom_changed);
    // The big preview takes a dropped image as the upload box does.
    accept_file_drops(preview_view, any_local_file,
                      [this](const QStringList& paths, QPoint) { on_image_selected(paths.first()); });
    return single_preview_page;
}

QFrame* MainWindow::_build_heat_press_row()
{
    heat_press_row = new QFrame(centralWidget());
    heat_press_row->setObjectName(object_names::CARD_FRAME);
    auto* grid = new QGridLayout(heat_press_row);
    grid->setContentsMargins(15, 8, 15, 8);
    grid->setSpacing(10);

    // Column 0 is the first in reading order: on the right under the right-to-left layout.
    grid->addWidget(styled_label("🔥 كبس السبليميشن:", "font-weight: bold; font-size: 12px;", heat_press_row), 0, 0);
    selected_heat_label = styled_label("المنتج المكتشف: -", "font-weight: bold; font-size: 12px;", heat_press_row);
    grid->addWidget(selected_heat_label, 0, 1);
    selected_heat_details = styled_label("يرجى اختيار منتج لعرض الحرارة والزمن",
                                       "color: #a0a0b0; font-size: 12px;", heat_press_row);
    grid->addWidget(selected_heat_details, 1, 0, 1, 2);

    auto* separator = new QFrame(heat_press_row);
    separator->setFrameShape(QFrame::VLine);
    separator->setFrameShadow(QFrame::Sunken);
    separator->setFixedWidth(1);
    separator->setStyleSheet("background-color: rgba(255, 255, 255, 10%); border: none;");
    grid->addWidget(separator, 0, 2, 2, 1);

    grid->addWidget(styled_label("🔍 دليل الخامات المرجعي:", "font-size: 11px;", heat_press_row), 0, 3);
    ref_material_combo = new QComboBox(heat_press_row);
    ref_material_combo->setMinimumWidth(180);
    keep_combo_narrow(ref_material_combo, 24);
    for (const Material& m : SUBLIMATION_DATA)
        ref_material_combo->addItem(isolate_ltr_runs(QString::fromUtf8(m.label)), QString::fromLatin1(m.key));
    grid->addWidget(ref_material_combo, 0, 4);
    ref_material_details = styled_label("", "color: #10b981; font-weight: bold; font-size: 12px;", heat_press_row);
    grid->addWidget(ref_material_details, 1, 3, 1, 2);
    for (QLabel* l : {selected_heat_label, selected_heat_details, ref_material_details})
        let_label_give_way(l);

    connect(ref_material_combo, &QComboBox::currentIndexChanged, this, &MainWindow::on_ref_material_changed);
    on_ref_material_changed();
    return heat_press_row;
}

QLayout* MainWindow::_build_bottom_row()
{
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 5, 0, 0);
    bottom->addWidget(_build_heat_press_row(), 2);

    auto* actions = new QHBoxLayout;
    actions->addStretch();
    save_pdf_btn = new QPushButton("💾 حفظ كملف PDF", centralWidget());
    save_pdf_btn->setMinimumSize(140, 42);
    connect(save_pdf_btn, &QPushButton::clicked, this, &MainWindow::on_save_pdf);
    actions->addWidget(save_pdf_btn);
    print_btn = new QPushButton("🖨️ اطبع الآن", centralWidget());
    print_btn->setObjectName(object_names::PRINT_ALL_BTN);
    print_btn->setMinimumSize(140, 42);
    connect(print_btn, &QPushButton::clicked, this, &MainWindow::on_print);
    actions->addWidget(print_btn);
    printer_combo = new PrinterChoice("main_window", centralWidget());
    actions->addWidget(printer_combo);
    soft_proof->follow(printer_combo);
    connect(soft_proof, &SoftProofToggle::proofChanged, this, &MainWindow::on_soft_proof_changed);
    bottom->addLayout(actions, 1);

    // The status line on a row of its own under the card and the buttons, the window's whole
    // width: a long error is cut at a word, never drawn over the heat-press card; the tooltip
    // keeps the whole text and the English detail.
    auto* rows = new QVBoxLayout;
    rows->setSpacing(4);
    rows->addLayout(bottom);
    status_label = new StatusLine(centralWidget());
    status_label->setStyleSheet("color: #a0a0b0; font-style: italic;");
    rows->addWidget(status_label);
    return rows;
}

// ---------------------------------------------------------------------------------------------
// Products and preview

void MainWindow::_populate_preset_combo()
{
    {
        // Filled silently: on the first fill the heat-press row does not exist yet, and a refill
        // rebuilds everything once below rather than once per added item.
        const QSignalBlocker block(preset_combo);
        preset_combo->clear();
        for (const auto& [key, preset] : presets)
            preset_combo->addItem(isolate_ltr_runs(preset_list_text(preset)), key);
    }
    preset_combo->setToolTip(preset_combo->currentText());
    // The selection falls back to the first product, and everything follows it.
    if (selected_heat_label)
        on_settings_changed();
}

std::optional<std::pair<QString, Preset>> MainWindow::current_preset() const
{
    if (preset_combo->currentIndex() < 0)
        return std::nullopt;
    const QString key = preset_combo->currentData().toString();
    if (const Preset* preset = presets.find(key))
        return std::make_pair(key, *preset);
    return std::nullopt;
}

void MainWindow::on_settings_changed()
{
    regenerate_preview();
    update_selected_heat_press_details();
    if (const std::unique_ptr<QSettings> settings = window_settings()) {
        if (const auto current = current_preset())
            settings->setValue("last_product", current->first);
        settings->setValue("mirror", mirror_checkbox->isChecked());
    }
}

void MainWindow::on_image_selected(const QString& path)
{
    if (path.isEmpty()) {
        // A dropped link that names no local file: nothing to show, nothing to print.
        current_image_path = path;
        upload_box->label->setText(QStringLiteral("📁 "));
        return;
    }
    // The new file is tried before it replaces the design: one that cannot be read leaves the
    // good design, its preview and its name as they were, and the status line says why.
    const std::optional<QString> previous = current_image_path;
    current_image_path = path;
    if (current_preset()) {
        try {
            _show_single_preview(path);
        } catch (const std::exception& e) {
            current_image_path = previous;
            _report_refused_image(e);
            return;
        }
    }
    upload_box->label->setText(QStringLiteral("📁 ") + QFileInfo(path).fileName());
    _remember_image_folder(path);
    _set_status(QString());   // whatever it said was about the design before this one
    status_shows_image_error = false;
}

void MainWindow::_remember_image_folder(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    for (UploadBox* box : {upload_box, zone_a_box, zone_b_box})
        box->start_dir = folder;
    if (const std::unique_ptr<QSettings> settings = window_settings())
        settings->setValue("last_image_dir", folder);
}

void MainWindow::_report_refused_image(const std::exception& error)
{
    _set_status(QString::fromUtf8(UNREADABLE_IMAGE_PREFIX) + operator_reason(error), error_text(error));
    status_shows_image_error = true;
}

void MainWindow::regenerate_preview()
{
    if (two_zone_checkbox && two_zone_checkbox->isChecked()) {
        _regenerate_split_preview();
        return;
    }
    _regenerate_single_preview();
}

void MainWindow::_regenerate_single_preview()
{
    if (!current_image_path || current_image_path->isEmpty())
        return;
    if (!current_preset())
        return;
    try {
        _show_single_preview(*current_image_path);
    } catch (const std::exception& e) {
        if (error_kind(e) == ErrorKind::UnreadableImage) {
            _forget_unreadable_image(e);
            return;
        }
        // Memory or the size, not the file: the design stays chosen for another size or a retry.
        preview_view->clear_image(PREVIEW_PLACEHOLDER);
        _report_refused_image(e);
    }
}

void MainWindow::_show_single_preview(const QString& path)
{
    const auto current = current_preset();
    if (!current)
        return;
    const Preset& preset = current->second;
    {
        // A flexible product turns to match the image; the single design is never rotated.
        const auto [w_cm, h_cm] = determine_orientation(path, preset.width_cm, preset.height_cm,
                                                        preset.orientation_locked, 0);
        const bool turned = w_cm != preset.width_cm.value || h_cm != preset.height_cm.value;
        const Number width = turned ? preset.height_cm : preset.width_cm;
        const Number height = turned ? preset.width_cm : preset.height_cm;
        const QImage canvas = prepare_canvas_from_image(
            _preview_source(path, cm_to_px(width, PREVIEW_DPI), cm_to_px(height, PREVIEW_DPI)), width,
            height, mirror_checkbox->isChecked(), PREVIEW_DPI);
        const bool low_resolution = check_resolution_warning(path, width, height);

        effective_width_cm = width;
        effective_height_cm = height;
        preview_view->set_proof(single_design_proof(*soft_proof, path));
        preview_view->set_image(canvas);
        QString dims = dimension_text(width) + " × " + dimension_text(height) + " سم · 300 DPI";
        if (turned)
            dims += " (تم ضبط الاتجاه تلقائيًا)";
        set_label_text(dimensions_label, dims);
        warning_label->setVisible(low_resolution);
        if (status_shows_image_error) {
            _set_status(QString());
            status_shows_image_error = false;
        }
    }
}

const QImage& MainWindow::_preview_source(const QString& path, int w_px, int h_px)
{
    const QFileInfo info(path);
    const QSize full = read_image_size(path);   // header only; throws when the file is gone
    const int denom = is_jpeg_file(path) ? preview_scale_denominator(full, w_px, h_px) : 1;
    PreviewSource& cached = preview_source;
    if (cached.image.isNull() || cached.path != path || cached.size_bytes != info.size()
        || cached.modified != info.lastModified() || cached.scale_denominator != denom) {
        const qint64 pixels = qint64(full.width()) * full.height();
        const bool slow = pixels > (is_jpeg_file(path) ? SLOW_JPEG_DECODE_PIXELS : SLOW_DECODE_PIXELS);
        QImage image;
        if (slow) {
            // Seconds of decoding: the window says so, stays painted and takes no input meanwhile.
            const BusyGuard guard(busy, [this] { update_buttons(); });
            _set_status(QString::fromUtf8(LOADING_IMAGE_TEXT));
            image = run_keeping_painted<QImage>([path, w_px, h_px] {
                return load_image_for_preview(path, w_px, h_px);
            });
            _set_status(QString());
        } else {
            image = load_image_for_preview(path, w_px, h_px);
        }
        cached = {path, info.size(), info.lastModified(), denom, std::move(image)};
    }
    return cached.image;
}

void MainWindow::_forget_unreadable_image(const std::exception& error)
{
    preview_source = {};
    if (two_zone_checkbox->isChecked()) {   // a zone's image, not the single design
        _report_unreadable_zone_image(error);
        return;
    }
    current_image_path.reset();
    preview_view->clear_image(PREVIEW_PLACEHOLDER);
    dimensions_label->clear();
    warning_label->hide();
    _report_refused_image(error);
}

void MainWindow::_set_status(const QString& text, const QString& detail)
{
    set_status_line(status_label, isolate_ltr_runs(text), detail);
}

void MainWindow::on_main_zoom_changed(double factor)
{
    zoom_reset_btn->setText(QString::number(int(factor * 100)) + "%");
}

void MainWindow::on_soft_proof_changed()
{
    preview_view->set_proof(single_design_proof(*soft_proof, current_image_path.value_or(QString())));
    if (split_preview)   // built after the toggle first reports
        split_preview->set_proof(soft_proof->transform());
}

std::optional<QImage> MainWindow::get_processed_image_high_res() const
{
    const std::optional<DesignMaker> maker = _design_maker();
    if (!maker)
        return std::nullopt;
    return (*maker)();
}

std::optional<MainWindow::DesignMaker> MainWindow::_design_maker() const
{
    if (!current_preset())
        return std::nullopt;
    if (!effective_width_cm || !effective_height_cm)
        return std::nullopt;
    if (two_zone_checkbox->isChecked()) {
        const std::optional<TwoZoneMaker> two_zone = _two_zone_design_maker();
        if (!two_zone)
            return std::nullopt;
        return [make = *two_zone] { return make(std::nullopt); };
    }
    if (!current_image_path || current_image_path->isEmpty())
        return std::nullopt;
    // Everything read from the window now: the canvas may be made on a worker thread.
    return [path = *current_image_path, w = double(*effective_width_cm),
            h = double(*effective_height_cm), mirror = mirror_checkbox->isChecked()] {
        return prepare_canvas(path, w, h, mirror, DPI);
    };
}

std::optional<MainWindow::PageMaker> MainWindow::_page_maker() const
{
    const std::optional<DesignMaker> design = _design_maker();
    if (!design)
        return std::nullopt;
    if (two_zone_checkbox->isChecked())
        return [make = *_two_zone_design_maker()](const PngEncodeOptions& options) {
            // The page's profile, when it has one, is the output's: print or the save's choice.
            return encode_rgb_png(make(options.profile ? std::optional(options.profile->intent()) : std::nullopt),
                                  options);
        };
    // One design goes straight into its print file, compressed while its source is decoded.
    return [path = *current_image_path, w = double(*effective_width_cm),
            h = double(*effective_height_cm), mirror = mirror_checkbox->isChecked()](const PngEncodeOptions& options) {
        return prepare_canvas_png(path, w, h, mirror, DPI, options);
    };
}

// ---------------------------------------------------------------------------------------------
// Output

namespace {

const PageOutputTexts OUTPUT_TEXTS{
    QStringLiteral("جاري معالجة الصورة وإرسالها للطابعة..."),
    QString(),   // the progress text stays while the print tool runs
    QStringLiteral("تم الإرسال للطابعة"),
    QStringLiteral("تم إلغاء الطباعة"),
    QStringLiteral("خطأ في الطباعة: "),
    QStringLiteral("جاري معالجة وحفظ ملف PDF..."),
    QStringLiteral("تم الحفظ"),
    QStringLiteral("تم إلغاء عملية الحفظ"),
    QStringLiteral("خطأ أثناء حفظ ملف PDF: "),
};

}  // namespace

std::optional<PageJob> MainWindow::_output_job() const
{
    const std::optional<PageMaker> maker = _page_maker();
    if (!maker)
        return std::nullopt;
    // Taken now: the events that keep the window painted must not change what is output.
    PageJob job;
    job.png_page = *maker;
    job.total_pages = 1;
    job.width_cm = *effective_width_cm;
    job.height_cm = *effective_height_cm;
    job.print_timeout_s = PRINT_IMAGE_TIMEOUT_S;
    return job;
}

void MainWindow::_report_output(const QString& error_prefix, const OutputResult& result)
{
    if (result.outcome != OutputOutcome::Failed || !result.error)
        return;
    try {
        std::rethrow_exception(result.error);
    } catch (const std::exception& e) {
        // Only a file that can no longer be read is forgotten; memory, the printer or the disk
        // leave the design as it is, to try again.
        if (error_kind(e) != ErrorKind::UnreadableImage)
            _set_status(failure_text(error_prefix, e), error_text(e));
        else if (two_zone_checkbox->isChecked())
            _report_unreadable_zone_image(e);
        else
            _forget_unreadable_image(e);   // the design's file went bad since it was chosen
    } catch (...) {
    }
}

void MainWindow::on_print()
{
    if (busy)
        return;
    const std::optional<PageJob> job = _output_job();
    if (!job) {
        _set_status(NO_IMAGE_TEXT);
        return;
    }
    const BusyGuard guard(busy, [this] { update_buttons(); });
    status_shows_image_error = false;
    const OutputResult result = print_page_job(this, *job, sumatra_path, printer_combo->chosen(), OUTPUT_TEXTS,
                                               [this](const QString& s) { _set_status(s); });
    _report_output(OUTPUT_TEXTS.print_error_prefix, result);
}

void MainWindow::on_save_pdf()
{
    if (busy)
        return;
    // The file is asked for first, so the operator does not wait for the 300 DPI canvas before
    // the dialog; the canvas is made once a path is chosen.
    const std::optional<PageJob> job = _output_job();
    if (!job) {
        _set_status(NO_IMAGE_TEXT);
        return;
    }
    const PdfSaveChoice save = ask_pdf_save(this);
    if (save.path.isEmpty())
        return;
    const BusyGuard guard(busy, [this] { update_buttons(); });
    status_shows_image_error = false;
    const OutputResult result = save_page_job(this, *job, save.path, OUTPUT_TEXTS,
                                              [this](const QString& s) { _set_status(s); }, save.colour);
    _report_output(OUTPUT_TEXTS.save_error_prefix, result);
}

void MainWindow::update_buttons()
{
    for (QWidget* w : std::initializer_list<QWidget*>{
             multi_layout_btn, pdf_nup_btn, poster_btn, prompt_generator_btn, manage_presets_btn,
             print_guide_btn, printer_maintenance_btn, about_btn, upload_box, preset_combo,
             mirror_checkbox,
             save_pdf_btn, print_btn})
        w->setEnabled(!busy);
    // The two-zone controls likewise; the split preview itself stays enabled (and ungreyed), as
    // the design being output was composed before the job started.
    two_zone_checkbox->setEnabled(!busy);
    zone_picker_page->setEnabled(!busy);
    for (QPushButton* b : split_preview_page->findChildren<QPushButton*>())
        b->setEnabled(!busy);
}

// ---------------------------------------------------------------------------------------------
// Heat-press row

void MainWindow::on_ref_material_changed()
{
    if (const Material* m = find_material(ref_material_combo->currentData().toString()))
        set_label_text(ref_material_details, material_details_text(*m));
}

void MainWindow::update_selected_heat_press_details()
{
    const auto current = current_preset();
    if (!current)
        return;
    const auto [caption, details] = selected_heat_press_texts(current->second.label_ar);
    set_label_text(selected_heat_label, caption);
    set_label_text(selected_heat_details, details);
}

// ---------------------------------------------------------------------------------------------
// Tools

void MainWindow::_run_tool_dialog(Tool tool)
{
    if (const ToolFactory factory = tool_factory(tool)) {
        const std::unique_ptr<QDialog> dialog = factory(this);
        dialog->exec();
        return;
    }
    // A tool that has not arrived yet: its button says so.
    QString name;
    switch (tool) {
    case Tool::MultiLayout: name = multi_layout_btn->text(); break;
    case Tool::PdfNup: name = pdf_nup_btn->text(); break;
    case Tool::Poster: name = poster_btn->text(); break;
    case Tool::PromptGenerator: name = prompt_generator_btn->text(); break;
    case Tool::PresetManager: name = manage_presets_btn->text(); break;
    case Tool::PrintGuide: name = print_guide_btn->text(); break;
    case Tool::PrinterMaintenance: name = printer_maintenance_btn->text(); break;
    case Tool::About: name = about_btn->text(); break;
    }
    dialogs::information(this, "قريبًا", name + "\n\nهذه الأداة غير متوفرة بعد في هذا الإصدار.");
}

void MainWindow::open_tool(Tool tool)
{
    switch (tool) {
    case Tool::MultiLayout: on_open_multi_layout(); break;
    case Tool::PdfNup: on_open_pdf_nup(); break;
    case Tool::Poster: on_open_poster_layout(); break;
    case Tool::PromptGenerator: on_open_prompt_generator(); break;
    case Tool::PresetManager: on_manage_presets(); break;
    case Tool::PrintGuide: on_open_print_guide(); break;
    case Tool::PrinterMaintenance: on_open_printer_maintenance(); break;
    case Tool::About: on_open_about(); break;
    }
}

void MainWindow::on_open_multi_layout() { run_tool(Tool::MultiLayout); }
void MainWindow::on_open_pdf_nup() { run_tool(Tool::PdfNup); }
void MainWindow::on_open_poster_layout() { run_tool(Tool::Poster); }
void MainWindow::on_open_print_guide() { run_tool(Tool::PrintGuide); }
void MainWindow::on_open_printer_maintenance() { run_tool(Tool::PrinterMaintenance); }
void MainWindow::on_open_about() { run_tool(Tool::About); }

void MainWindow::on_open_prompt_generator()
{
    // Guarded: a failure to build or run this dialog must not take the workspace down with it.
    QString text;
    QString trace;
    try {
        run_tool(Tool::PromptGenerator);
        return;
    } catch (const std::exception& e) {
        text = error_text(e);
        trace = "MainWindow::on_open_prompt_generator\n  -> PromptGeneratorDialog\n  !! "
                + type_name(typeid(e)) + ": " + text;
    } catch (...) {
        text = "unknown error";
        trace = "MainWindow::on_open_prompt_generator\n  -> PromptGeneratorDialog\n  !! (non-standard exception)";
    }
    dialogs::critical(this, "خطأ", "فشل فتح مولد البرومبت:\n" + text + "\n\n" + trace);
}

void MainWindow::on_manage_presets()
{
    run_tool(Tool::PresetManager);
    _reload_presets();
}

void MainWindow::_reload_presets()
{
    // The manager saves every change at once; this window reads its copy again when it closes.
    try {
        presets = load_presets();
    } catch (const std::exception& e) {
        // Keep working with the copy we have rather than an empty list.
        _set_status(QStringLiteral("تعذّرت قراءة ملف المنتجات: ") + error_text(e));
        return;
    }
    _populate_preset_combo();
}

// ---------------------------------------------------------------------------------------------
// Two-zone mode (ui/main/two_zone_controller.h): the controller keeps the zones and reacts to
// the operator; the window gives it its places and hears from it through these few calls.

void MainWindow::_build_two_zone_mode()
{
    TwoZoneController::Window places;
    places.settings_card = settings_card_layout;
    places.upload_stack = upload_stack;
    places.preview_stack = preview_stack;
    places.warning_label = warning_label;
    places.current_preset = [this]() -> std::optional<Preset> {
        if (const auto current = current_preset())
            return current->second;
        return std::nullopt;
    };
    places.mirror = [this] { return mirror_checkbox->isChecked(); };
    places.regenerate_preview = [this] { regenerate_preview(); };
    places.show_canvas = [this](Number width, Number height) {
        effective_width_cm = width;
        effective_height_cm = height;
        set_label_text(dimensions_label, dimension_text(width) + " × " + dimension_text(height) + " سم · 300 DPI");
    };
    places.remember_image_folder = [this](const QString& path) { _remember_image_folder(path); };
    places.report_unreadable_image = [this](const std::exception& e) { _report_refused_image(e); };
    places.clear_status = [this] {
        _set_status(QString());
        status_shows_image_error = false;
    };
    places.clear_image_error = [this] {
        if (status_shows_image_error) {
            _set_status(QString());
            status_shows_image_error = false;
        }
    };
    two_zone->build(std::move(places));
    two_zone_checkbox = two_zone->two_zone_checkbox;
    zone_picker_page = two_zone->zone_picker_page;
    zone_a_box = two_zone->zone_a_box;
    zone_b_box = two_zone->zone_b_box;
    direction_btn = two_zone->direction_btn;
    split_preview_page = two_zone->split_preview_page;
    split_preview = two_zone->split_preview;
    split_preview->set_proof(soft_proof->transform());
}

void MainWindow::_regenerate_split_preview()
{
    two_zone->regenerate_preview();
}

std::optional<MainWindow::TwoZoneMaker> MainWindow::_two_zone_design_maker() const
{
    return two_zone->design_maker(*effective_width_cm, *effective_height_cm, mirror_checkbox->isChecked());
}

void MainWindow::_report_unreadable_zone_image(const std::exception& error)
{
    two_zone->report_unreadable_zone_image(error);
}

// ---------------------------------------------------------------------------------------------
// Keyboard, habits and closing

void MainWindow::_install_shortcuts()
{
    enable_enter_on_buttons();
    enable_wheel_rule();
    const auto when_free = [this](void (MainWindow::*handler)()) {
        return [this, handler] {
            if (!busy)
                (this->*handler)();
        };
    };
    add_window_shortcut(this, QKeySequence::Open, [this] {
        if (busy)
            return;
        UploadBox* box = upload_box;
        if (two_zone_checkbox->isChecked())
            box = zone_a_path && !zone_b_path ? zone_b_box : zone_a_box;
        box->open_dialog();
    });
    add_window_shortcut(this, QKeySequence::Print, when_free(&MainWindow::on_print));
    add_window_shortcut(this, QKeySequence::Save, when_free(&MainWindow::on_save_pdf));
    add_window_shortcut(this, Qt::Key_F1, when_free(&MainWindow::on_open_print_guide));
    name_shortcut(upload_box, QKeySequence::Open);
    name_shortcut(print_btn, QKeySequence::Print);
    name_shortcut(save_pdf_btn, QKeySequence::Save);
    name_shortcut(print_guide_btn, Qt::Key_F1);
    name_zoom_shortcuts(zoom_out_btn, zoom_reset_btn, zoom_in_btn);
    const auto zoom = [this](void (ZoomableImageView::*single)(), void (TwoZoneController::*zone)(Zone)) {
        return [this, single, zone] {
            if (busy)
                return;
            if (!two_zone_checkbox->isChecked()) {
                (preview_view->*single)();
                return;
            }
            for (const Zone z : ZONES)
                (two_zone.get()->*zone)(z);
        };
    };
    // Ctrl++ arrives as Ctrl+= on most keyboards, and on the keypad as Ctrl++.
    for (const QKeySequence& keys : {QKeySequence(QKeySequence::ZoomIn), QKeySequence(Qt::CTRL | Qt::Key_Equal)})
        add_window_shortcut(this, keys, zoom(&ZoomableImageView::zoom_in, &TwoZoneController::on_zone_zoom_in));
    add_window_shortcut(this, QKeySequence::ZoomOut,
                        zoom(&ZoomableImageView::zoom_out, &TwoZoneController::on_zone_zoom_out));
    add_window_shortcut(this, QKeySequence(Qt::CTRL | Qt::Key_0),
                        zoom(&ZoomableImageView::zoom_reset, &TwoZoneController::on_zone_zoom_reset));
}

void MainWindow::_name_widgets()
{
    // Names for the widgets the theme gives none, so tests and tools find them by name.
    const std::pair<QObject*, const char*> names[] = {
        {preset_combo, "presetCombo"}, {mirror_checkbox, "mirrorCheckbox"},
        {warning_label, "warningLabel"}, {preview_view, "previewView"},
        {zoom_out_btn, "zoomOutBtn"}, {zoom_reset_btn, "zoomResetBtn"}, {zoom_in_btn, "zoomInBtn"},
        {dimensions_label, "dimensionsLabel"}, {status_label, "statusLabel"},
        {save_pdf_btn, "savePdfBtn"}, {selected_heat_label, "selectedHeatLabel"},
        {selected_heat_details, "selectedHeatDetails"}, {ref_material_combo, "refMaterialCombo"},
        {ref_material_details, "refMaterialDetails"}, {two_zone_checkbox, "twoZoneCheckbox"},
        {direction_btn, "directionBtn"}, {split_preview, "splitPreview"},
        {upload_stack, "uploadStack"}, {preview_stack, "previewStack"}};
    for (const auto& [widget, name] : names)
        widget->setObjectName(name);
    // The three pickers share the theme's name, and a frame shows no text a screen reader could
    // read out: each says which image it takes (the zones' say so in their controller).
    upload_box->setAccessibleName("صورة التصميم");
}

void MainWindow::_set_tab_order()
{
    // Reading order of the screen, right to left and top to bottom: the tool rows, the design
    // card, the preview's zoom row and view, the reference list, then save, print and the printer.
    std::vector<QWidget*> order = {multi_layout_btn, pdf_nup_btn, poster_btn, prompt_generator_btn,
                                   manage_presets_btn, print_guide_btn, printer_maintenance_btn,
                                   about_btn, two_zone_checkbox, upload_box, zone_a_box, zone_b_box,
                                   direction_btn, preset_combo, mirror_checkbox, zoom_out_btn,
                                   zoom_reset_btn, zoom_in_btn, preview_view};
    for (QPushButton* b : split_preview_page->findChildren<QPushButton*>())
        order.push_back(b);
    order.insert(order.end(), {ref_material_combo, save_pdf_btn, print_btn, printer_combo});
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void MainWindow::_restore_settings()
{
    const std::unique_ptr<QSettings> settings = window_settings();
    const auto value = [&](const char* key, const QVariant& fallback = QVariant()) {
        return settings ? settings->value(key, fallback) : fallback;
    };
    if (!settings && status_label->text().isEmpty())
        _set_status(QString::fromUtf8("تعذّرت قراءة إعدادات النافذة، ولن تُحفظ: ") + settings_path(),
                    settings_path() + ": " + why_not_input_file(settings_path()));
    {
        const QSignalBlocker block_combo(preset_combo);
        const QSignalBlocker block_mirror(mirror_checkbox);
        const int index = preset_combo->findData(value("last_product").toString());
        if (index >= 0)
            preset_combo->setCurrentIndex(index);
        mirror_checkbox->setChecked(value("mirror", true).toBool());
    }
    preset_combo->setToolTip(preset_combo->currentText());
    const QString folder = value("last_image_dir").toString();
    if (QFileInfo(folder).isDir())
        for (UploadBox* box : {upload_box, zone_a_box, zone_b_box})
            box->start_dir = folder;
    if (!restoreGeometry(value("geometry").toByteArray())) {
        // The first start: a comfortable size where the screen has room for it.
        QSize size(1280, 860);
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            size = size.boundedTo(screen->availableGeometry().size() * 0.95);
        resize(size.expandedTo(minimumSizeHint()));
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (busy) {   // a print or save is under way: closing now would lose it
        event->ignore();
        return;
    }
    if (const std::unique_ptr<QSettings> settings = window_settings())
        settings->setValue("geometry", saveGeometry());
    QMainWindow::closeEvent(event);
}

}  // namespace vantorel
