// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/tools/poster/poster_window.h"

#include "core/base/errors.h"
#include "core/base/units.h"
#include "core/compose/poster.h"
#include "core/image/canvas.h"
#include "core/image/colour.h"
#include "ui/shared/column_scroll.h"
#include "ui/shared/bidi.h"
#include "ui/shared/dialogs.h"
#include "ui/shared/file_drops.h"
#include "ui/shared/keyboard.h"
#include "ui/shared/operator_messages.h"
#include "ui/shared/printer_choice.h"
#include "ui/shared/soft_proof.h"
#include "ui/shared/settings.h"
#include "ui/shared/status_line.h"
#include "ui/shared/theme.h"
#include "ui/shared/upload_box.h"
#include "ui/shared/widgets.h"
#include "ui/shared/window_size.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace vantorel {

namespace {

const char* const NO_IMAGE_TEXT = "الرجاء رفع صورة أولاً";
const char* const PREVIEW_PLACEHOLDER = "لم يتم تحميل صورة البوستر";
const char* const INFO_PROMPT = "يرجى اختيار تصميم لعرض الأبعاد";
const char* const PREVIEW_ERROR_PREFIX = "خطأ في المعاينة: ";
const char* const PRINT_ERROR_TITLE = "خطأ في الطباعة";
const char* const SAVE_ERROR_TITLE = "خطأ في الحفظ";

const PageOutputTexts OUTPUT_TEXTS{
    QStringLiteral("جاري معالجة الأوراق..."),
    QStringLiteral("جاري الإرسال للطابعة..."),
    QStringLiteral("تم إرسال كل الأوراق للطابعة"),
    QStringLiteral("تم إلغاء الطباعة"),
    QStringLiteral("خطأ في الطباعة: "),
    QStringLiteral("جاري تصدير PDF..."),
    QStringLiteral("تم حفظ ملف PDF"),
    QStringLiteral("تم إلغاء عملية الحفظ"),
    QStringLiteral("خطأ في الحفظ: "),
};

constexpr int GRID_MIN = 1, GRID_MAX = 20, GRID_START = 2;

QLabel* styled_label(const QString& text, const QString& style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(style);
    return label;
}

// Numbers are typed and read left to right even inside the right-to-left window.
void make_number_field(QAbstractSpinBox* spin, const char* object_name)
{
    spin->setObjectName(object_name);
    spin->setLayoutDirection(Qt::LeftToRight);
    spin->setAlignment(Qt::AlignCenter);
}

// The window is at least 1100 x 720 and never smaller than its widgets need: a fixed minimum on
// the dialog alone would let the layout squeeze them below their own height and cut them off.
class FloorLayout : public QVBoxLayout
{
public:
    FloorLayout(QSize floor, QWidget* parent) : QVBoxLayout(parent), floor_(floor)
    {
        setSizeConstraint(QLayout::SetMinimumSize);
    }
    QSize minimumSize() const override { return QVBoxLayout::minimumSize().expandedTo(floor_); }

private:
    QSize floor_;
};

// A wrapped label that keeps the height its lines need at the width it is given: the column's
// height is shared out before the text is wrapped, which would cut the second line.
class WrappedLabel : public QLabel
{
public:
    WrappedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) { setWordWrap(true); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        const int needed = heightForWidth(width());
        if (needed > 0 && needed != minimumHeight())
            setMinimumHeight(needed);
    }
};

// The Arabic reason for a failure: the poster's own size problems, then the program's common
// ones (an unreadable image, the print tool, a full disk); the English text is the detail.
QString poster_reason(const std::exception& error)
{
    switch (error_kind(error)) {
    case ErrorKind::SizeTooSmall:
        return QStringLiteral("مقاس الورقة صفر: اختر مقاس ورقة آخر");
    case ErrorKind::OverlapTooWide:
        return QStringLiteral("مقدار التداخل أكبر من مقاس الورقة");
    case ErrorKind::SizeTooLarge:
        return QStringLiteral("المقاس الكلي للبوستر أكبر من أن يُطبع");
    default:
        return operator_reason(error);
    }
}

QString poster_reason(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return poster_reason(e);
    } catch (...) {
        return QStringLiteral("خطأ غير معروف");
    }
}

// One decimal place: the totals are read off a tape measure, not a pixel grid.
QString one_decimal(double cm) { return QString::number(cm, 'f', 1); }

}  // namespace

PosterWindow::PosterWindow(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("تقسيم وتكبير التصاميم (بوستر)");
    // The height is the layout's: the preview and the settings give way on a short screen.
    setMinimumSize(1100, 560);
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    setStyleSheet(window_stylesheet());

    // A damaged preset file leaves the sheet list empty; the window still opens and says why.
    QString load_error, load_detail;
    try {
        presets = load_presets();
    } catch (const std::exception& e) {
        load_error = QStringLiteral("تعذّرت قراءة ملف المنتجات: ") + operator_reason(e);
        load_detail = error_text(e);
    }
    _build_ui();
    remember_controls("poster", {sheet_combo, cols_spin, rows_spin, overlap_check, overlap_spin,
                                 marks_check, mirror_check});
    install_window_shortcuts(this, {[this] { upload_box->open_dialog(); }, [this] { on_print_all(); },
                                    [this] { on_save_pdf(); }, preview_view, [this] { return busy; }});
    name_shortcut(upload_box, QKeySequence::Open);
    name_shortcut(print_all_btn, QKeySequence::Print);
    name_shortcut(save_pdf_btn, QKeySequence::Save);
    name_zoom_shortcuts(zoom_out_btn, zoom_reset_btn, zoom_in_btn);
    _set_status(load_error, load_detail);
    update_buttons();
    open_at_fitting_size(this, QSize(1200, 760), parent);

    if (sheet_combo->count() == 0)
        dialogs::warning(this, "تنبيه",
                         "لا توجد مقاسات أوراق طباعة متاحة. يرجى إضافة منتج من نوع (ورقة) أولاً.");
}

// ---------------------------------------------------------------------------------------------
// Building

void PosterWindow::_build_ui()
{
    auto* root = new FloorLayout(minimumSize(), this);
    root->setContentsMargins(15, 15, 15, 15);
    root->setSpacing(15);

    // Under the right-to-left layout the first panel stands on the right.
    auto* panels = new QHBoxLayout;
    panels->setSpacing(20);
    panels->addLayout(_build_settings_panel(), 4);
    panels->addLayout(_build_preview_panel(), 6);
    root->addLayout(panels, 1);
    root->addLayout(_build_action_bar());
}

QLayout* PosterWindow::_build_settings_panel()
{
    auto* panel = new QVBoxLayout;
    panel->setSpacing(12);
    panel->addWidget(styled_label("📋 إعدادات تقسيم البوستر", section_title_style(), this));

    // Below the title the settings scroll on a short screen rather than pushing the buttons off
    // or growing the window past it; where there is room they stand at the top, the space below.
    auto* holder = new QWidget;
    auto* body = new QVBoxLayout(holder);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(12);

    auto* card = new QFrame(holder);
    card->setObjectName(object_names::CARD_FRAME);
    auto* card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(12, 12, 12, 12);
    card_layout->setSpacing(10);

    upload_box = new UploadBox([this](const QString& path) { on_image_selected(path); },
                               "📁 اسحب صورة البوستر هنا أو اضغط للاختيار", card);
    card_layout->addWidget(upload_box);

    card_layout->addWidget(new QLabel("📏 حجم ورقة الطباعة المتوفرة:", card));
    sheet_combo = new QComboBox(card);
    sheet_combo->setObjectName("sheetCombo");
    _populate_sheet_combo();   // before the connection: filling the list redraws nothing
    connect(sheet_combo, &QComboBox::currentIndexChanged, this, &PosterWindow::on_settings_changed);
    card_layout->addWidget(sheet_combo);

    auto* grid_row = new QHBoxLayout;
    const auto grid_column = [&](const QString& caption, QSpinBox*& spin, const char* name) {
        auto* column = new QVBoxLayout;
        column->addWidget(new QLabel(caption, card));
        spin = new QSpinBox(card);
        spin->setRange(GRID_MIN, GRID_MAX);
        spin->setValue(GRID_START);
        make_number_field(spin, name);
        connect(spin, &QSpinBox::valueChanged, this, &PosterWindow::on_settings_changed);
        column->addWidget(spin);
        grid_row->addLayout(column);
    };
    grid_column("عدد الأعمدة (بالعرض):", cols_spin, "colsSpin");
    grid_column("عدد الصفوف (بالارتفاع):", rows_spin, "rowsSpin");
    card_layout->addLayout(grid_row);

    overlap_check = new QCheckBox("تفعيل تداخل الأوراق (أوفرلاب)", card);
    overlap_check->setObjectName("overlapCheck");
    connect(overlap_check, &QCheckBox::toggled, this, &PosterWindow::on_overlap_toggled);
    card_layout->addWidget(overlap_check);

    auto* overlap_row = new QHBoxLayout;
    overlap_row->addWidget(styled_label("مقدار التداخل (ملم):", muted_label_style(), card));
    overlap_spin = new QDoubleSpinBox(card);
    overlap_spin->setRange(1.0, 30.0);
    overlap_spin->setSingleStep(0.5);
    overlap_spin->setDecimals(2);
    overlap_spin->setValue(5.0);
    overlap_spin->setEnabled(false);
    make_number_field(overlap_spin, "overlapSpin");
    connect(overlap_spin, &QDoubleSpinBox::valueChanged, this, &PosterWindow::on_settings_changed);
    overlap_row->addWidget(overlap_spin);
    card_layout->addLayout(overlap_row);

    marks_check = new QCheckBox("رسم علامات المحاذاة والقص على الأوراق", card);
    marks_check->setObjectName("marksCheck");
    connect(marks_check, &QCheckBox::toggled, this, &PosterWindow::on_settings_changed);
    card_layout->addWidget(marks_check);

    mirror_check = new QCheckBox("قلب أفقي (مناسب للطباعة الحرارية/السبليميشن)", card);
    mirror_check->setObjectName("mirrorCheck");
    mirror_check->setChecked(true);
    connect(mirror_check, &QCheckBox::toggled, this, &PosterWindow::on_settings_changed);
    card_layout->addWidget(mirror_check);
    body->addWidget(card);

    auto* info_card = new QFrame(holder);
    info_card->setObjectName(object_names::CARD_FRAME);
    auto* info_layout = new QVBoxLayout(info_card);
    info_layout->setContentsMargins(10, 10, 10, 10);
    info_label = new QLabel(INFO_PROMPT, info_card);
    info_label->setObjectName("infoLabel");
    info_label->setTextFormat(Qt::PlainText);   // the asterisks of the totals show as typed
    info_label->setWordWrap(true);
    info_label->setAlignment(Qt::AlignCenter);
    info_layout->addWidget(info_label);
    body->addWidget(info_card);

    warning_label = new WrappedLabel("⚠️ دقة الصورة منخفضة جداً للمقاس الكلي المطلوب!", this);
    warning_label->setObjectName("warningLabel");
    warning_label->setWordWrap(true);
    warning_label->setStyleSheet("color: #ffb74d; background-color: #2c1a04; border: 1px solid #e65100;"
                                 " padding: 8px; border-radius: 8px;");
    warning_label->hide();
    body->addStretch();

    settings_scroll = new ColumnScroll("settingsScroll", this);
    settings_scroll->setWidget(holder);
    panel->addWidget(settings_scroll, 1);
    // Under the scrolling settings, not in them: seen whenever it applies, however short the
    // screen.
    panel->addWidget(warning_label);
    return panel;
}

QLayout* PosterWindow::_build_preview_panel()
{
    auto* panel = new QVBoxLayout;
    panel->setSpacing(12);
    panel->addWidget(styled_label("👁️ المعاينة المباشرة للبوستر", section_title_style(), this));

    auto* card = new QFrame(this);
    card->setObjectName(object_names::CARD_FRAME);
    auto* card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(10, 10, 10, 10);
    card_layout->setSpacing(10);

    auto* zoom_row = new QHBoxLayout;
    zoom_out_btn = new QPushButton("-", card);
    zoom_out_btn->setObjectName("zoomOutBtn");
    zoom_out_btn->setFixedWidth(36);
    zoom_reset_btn = new QPushButton("100%", card);
    zoom_reset_btn->setObjectName("zoomResetBtn");
    zoom_in_btn = new QPushButton("+", card);
    zoom_in_btn->setObjectName("zoomInBtn");
    zoom_in_btn->setFixedWidth(36);
    for (QPushButton* b : {zoom_out_btn, zoom_reset_btn, zoom_in_btn}) {
        // The theme's 18 px side padding would leave no room for the sign in a 36 px button.
        b->setStyleSheet("font-weight: bold; padding-left: 0px; padding-right: 0px;");
        zoom_row->addWidget(b);
    }
    zoom_reset_btn->setStyleSheet("font-weight: bold;");
    zoom_row->addStretch();
    soft_proof = new SoftProofToggle(card);   // follows the printer list built below
    zoom_row->addWidget(soft_proof);
    card_layout->addLayout(zoom_row);

    preview_view = new ZoomableImageView;
    preview_view->setParent(card);
    preview_view->setObjectName("previewView");
    preview_view->setMinimumSize(450, 300);
    preview_view->setStyleSheet("border: none; background: #15151a; border-radius: 6px;");
    preview_view->clear_image(PREVIEW_PLACEHOLDER);
    card_layout->addWidget(preview_view, 1);

    // An image dropped on the preview is taken as by the upload box.
    accept_file_drops(preview_view, any_local_file,
                      [this](const QStringList& paths, QPoint) { on_image_selected(paths.first()); });
    // The zoom signal stays unconnected: the middle button is a reset, not a read-out.
    connect(zoom_out_btn, &QPushButton::clicked, preview_view, &ZoomableImageView::zoom_out);
    connect(zoom_reset_btn, &QPushButton::clicked, preview_view, &ZoomableImageView::zoom_reset);
    connect(zoom_in_btn, &QPushButton::clicked, preview_view, &ZoomableImageView::zoom_in);

    panel->addWidget(card, 1);
    return panel;
}

QLayout* PosterWindow::_build_action_bar()
{
    auto* bar = new QHBoxLayout;
    bar->addStretch();

    save_pdf_btn = new QPushButton("💾 حفظ كملف PDF", this);
    save_pdf_btn->setObjectName("savePdfBtn");
    save_pdf_btn->setMinimumHeight(42);
    connect(save_pdf_btn, &QPushButton::clicked, this, &PosterWindow::on_save_pdf);
    bar->addWidget(save_pdf_btn);

    print_all_btn = new QPushButton("🖨️ طباعة كل الأجزاء", this);
    print_all_btn->setObjectName(object_names::PRINT_ALL_BTN);
    print_all_btn->setMinimumHeight(42);
    connect(print_all_btn, &QPushButton::clicked, this, &PosterWindow::on_print_all);
    bar->addWidget(print_all_btn);
    printer_combo = new PrinterChoice("poster", this);
    bar->addWidget(printer_combo);
    soft_proof->follow(printer_combo);
    connect(soft_proof, &SoftProofToggle::proofChanged, this,
            [this] { preview_view->set_proof(soft_proof->transform(current_image_icc)); });

    // The status line under the buttons, on a row of its own: a long error is cut at a word,
    // the tooltip keeps it whole.
    auto* rows = new QVBoxLayout;
    rows->setSpacing(4);
    rows->addLayout(bar);
    status_label = new StatusLine(this);
    status_label->setStyleSheet("font-style: italic; color: #a0a0b0;");
    rows->addWidget(status_label);
    return rows;
}

void PosterWindow::_populate_sheet_combo()
{
    for (const auto& [key, preset] : sheet_presets(presets)) {
        const QString size = QString(LRM) + dimension_text(preset.width_cm) + "×"
                             + dimension_text(preset.height_cm) + QString(LRM);
        sheet_combo->addItem(isolate_ltr_runs(preset.label_ar + " (" + size + " سم)"), key);
    }
}

// ---------------------------------------------------------------------------------------------
// Settings and the preview

std::optional<std::pair<QString, Preset>> PosterWindow::current_preset() const
{
    if (sheet_combo->count() == 0 || sheet_combo->currentIndex() < 0)
        return std::nullopt;
    const QString key = sheet_combo->currentData().toString();
    const Preset* preset = presets.find(key);
    if (!preset)
        return std::nullopt;
    return std::make_pair(key, *preset);
}

double PosterWindow::_overlap_mm() const
{
    return overlap_check->isChecked() ? overlap_spin->value() : 0.0;
}

void PosterWindow::on_image_selected(const QString& path)
{
    if (busy)
        return;
    // Read before anything changes: a file that is no image keeps the design shown and its
    // name in the box, and the status line says why, as in the main window.
    try {
        _preview_source(path);
    } catch (const std::exception& e) {
        _set_status(QStringLiteral("تعذّرت قراءة الصورة: ") + poster_reason(e), error_text(e));
        return;
    }
    current_image_path = path;
    try {
        current_image_icc = embedded_icc_profile(path);
    } catch (const std::exception&) {
        current_image_icc.clear();   // read as sRGB, as the preview just read it
    }
    preview_view->set_proof(soft_proof->transform(current_image_icc));
    upload_box->label->setText(QStringLiteral("📁 ") + QFileInfo(path).fileName());
    regenerate_preview();
}

void PosterWindow::on_overlap_toggled()
{
    update_buttons();   // the spin box follows the check box; its value stays for next time
    on_settings_changed();
}

void PosterWindow::on_settings_changed() { regenerate_preview(); }

void PosterWindow::regenerate_preview()
{
    if (!current_image_path)
        return;
    const auto current = current_preset();
    if (!current)
        return;
    const QString& path = *current_image_path;
    sheet_w_cm = current->second.width_cm;
    sheet_h_cm = current->second.height_cm;
    const int cols = cols_spin->value(), rows = rows_spin->value();
    const double overlap_mm = _overlap_mm();
    const bool mirror = mirror_check->isChecked();

    // Each inner seam is counted once: n sheets side by side lose n - 1 overlaps.
    const double overlap_cm = overlap_mm / 10.0;
    const double total_w_cm = cols * sheet_w_cm - (cols - 1) * overlap_cm;
    const double total_h_cm = rows * sheet_h_cm - (rows - 1) * overlap_cm;
    info_label->setText("📊 **الحجم الكلي المجمع:** " + QString(LRM) + one_decimal(total_w_cm) + " × "
                        + one_decimal(total_h_cm) + QString(LRM) + " سم\n"
                        + "📄 **عدد الأوراق اللازمة:** " + QString::number(cols * rows) + " ورقة ("
                        + QString::number(cols) + " أعمدة × " + QString::number(rows) + " صفوف)");

    try {
        // The whole poster at 300 DPI, not one sheet: that is what the design is stretched over.
        warning_label->setVisible(check_resolution_warning(path, total_w_cm, total_h_cm));
        _set_status("جاري معالجة المعاينة...");
        QImage preview = generate_poster_preview_from_image(_preview_source(path), sheet_w_cm,
                                                            sheet_h_cm, cols, rows, overlap_mm, mirror);
        preview_view->set_image(preview);
        preview_image = std::move(preview);
        _set_status("جاهز");
    } catch (const std::exception& e) {
        // The view keeps the last preview; print and save report for themselves.
        _set_status(PREVIEW_ERROR_PREFIX + poster_reason(e), error_text(e));
    }
}

const QImage& PosterWindow::_preview_source(const QString& path)
{
    const QFileInfo info(path);
    PreviewSource& cached = preview_source;
    if (cached.image.isNull() || cached.path != path || cached.size_bytes != info.size()
        || cached.modified != info.lastModified()) {
        cached = {};   // the old copy goes before the new one is decoded
        QImage image = poster_preview_source(path);
        cached = {path, info.size(), info.lastModified(), std::move(image)};
    }
    return cached.image;
}

// ---------------------------------------------------------------------------------------------
// Output

PageJob PosterWindow::get_tiles() const
{
    PageJob job;
    job.width_cm = sheet_w_cm;
    job.height_cm = sheet_h_cm;
    if (!current_image_path) {
        job.pages = images_of({});
        return job;
    }
    const int cols = cols_spin->value(), rows = rows_spin->value();
    job.total_pages = cols * rows;
    // One source: a colour-managed output converts its tiles from the profile it carries, as
    // the command line does.
    job.chosen.source_icc = current_image_icc;
    // Made on the first call, inside the output flow: reading the full-size design takes a
    // moment, and its failures then take the flow's error path like any other.
    auto tiles = std::make_shared<ImageProducer>();
    job.pages = [tiles, path = *current_image_path, w = sheet_w_cm, h = sheet_h_cm, cols, rows,
                 overlap_mm = _overlap_mm(), marks = marks_check->isChecked(),
                 mirror = mirror_check->isChecked()]() -> std::optional<QImage> {
        if (!*tiles)
            *tiles = iter_poster_tiles(path, w, h, cols, rows, overlap_mm, marks, mirror);
        return (*tiles)();
    };
    return job;
}

void PosterWindow::on_print_all()
{
    if (busy)
        return;
    if (!current_image_path) {
        _set_status(NO_IMAGE_TEXT);
        return;
    }
    const BusyGuard guard(busy, [this] { update_buttons(); });
    const OutputResult r = print_page_job(this, get_tiles(), sumatra_path, printer_combo->chosen(), OUTPUT_TEXTS,
                                          [this](const QString& s) { _set_status(s); });
    if (r.outcome == OutputOutcome::Failed)
        _report_failure(PRINT_ERROR_TITLE, OUTPUT_TEXTS.print_error_prefix, r);
}

void PosterWindow::on_save_pdf()
{
    if (busy)
        return;
    if (!current_image_path) {
        _set_status(NO_IMAGE_TEXT);
        return;
    }
    const PdfSaveChoice save = ask_pdf_save(this);   // ".pdf" appended unless it ends so
    if (save.path.isEmpty())
        return;
    const BusyGuard guard(busy, [this] { update_buttons(); });
    const OutputResult r = save_page_job(this, get_tiles(), save.path, OUTPUT_TEXTS,
                                         [this](const QString& s) { _set_status(s); }, save.colour);
    if (r.outcome == OutputOutcome::Failed)
        _report_failure(SAVE_ERROR_TITLE, OUTPUT_TEXTS.save_error_prefix, r);
}

// In Arabic in the status line and the box; the error's own text follows in the box and sits in
// the status line's tooltip, for whoever looks into it further.
void PosterWindow::_report_failure(const QString& title, const QString& prefix, const OutputResult& r)
{
    // Without a sheet in the list the size is 0.0: say what is missing, not what it led to.
    const QString reason = current_preset() ? poster_reason(r.error)
                                            : QStringLiteral("لا توجد مقاسات أوراق طباعة متاحة");
    _set_status(prefix + reason, r.error_detail);
    dialogs::critical(this, title, reason == r.error_detail ? reason : reason + "\n\n" + r.error_detail);
}

void PosterWindow::reject()
{
    if (!busy)
        QDialog::reject();
}

void PosterWindow::_set_status(const QString& text, const QString& detail)
{
    set_status_line(status_label, text, detail);
}

void PosterWindow::update_buttons()
{
    const bool idle = !busy;
    for (QWidget* w : std::initializer_list<QWidget*>{upload_box, sheet_combo, cols_spin, rows_spin,
                                                      overlap_check, marks_check, mirror_check,
                                                      save_pdf_btn, print_all_btn})
        w->setEnabled(idle);
    overlap_spin->setEnabled(idle && overlap_check->isChecked());
}

}  // namespace vantorel
