// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/tools/multi_layout/multi_layout_window.h"

#include "core/base/errors.h"
#include "core/base/lasting_thread.h"
#include "core/base/units.h"
#include "core/compose/gang_job_file.h"
#include "core/compose/roll_packer.h"
#include "core/image/canvas.h"
#include "core/image/image_io.h"
#include "core/image/raster.h"
#include "ui/shared/bidi.h"
#include "ui/shared/dialogs.h"
#include "ui/shared/file_drops.h"
#include "ui/shared/keyboard.h"
#include "ui/shared/operator_messages.h"
#include "ui/shared/page_output.h"
#include "ui/shared/printer_choice.h"
#include "ui/shared/soft_proof.h"
#include "ui/shared/settings.h"
#include "ui/shared/sheet_strip.h"
#include "ui/shared/status_line.h"
#include "ui/shared/theme.h"
#include "ui/shared/widgets.h"
#include "ui/shared/window_size.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <set>
#include <future>

namespace vantorel {

namespace {

const char* const PLACEHOLDER = "✨ أضف تصاميم ثم اضغط (ترتيب تلقائي ذكي) لمعاينتها هنا";
const char* const NO_PAGES_TEXT = "لا توجد صفحات";
const char* const WARNING_TITLE = "تنبيه";
const char* const OVERSIZED_STATUS = "تنبيه: بعض التصاميم أكبر من حجم الورقة";
const char* const UNREADABLE_PREFIX = "تعذّرت قراءة الصورة: ";
const char* const JOB_FILTER = "مهمة تصاميم متعددة (*.json)";
const char* const ROLL_CHECKBOX_TEXT = "طباعة على رول (الطول حسب الحاجة)";
// How long the operator pauses before the background search starts.
constexpr int BACKGROUND_START_DELAY_MS = 150;
const char* const FEWER_SHEETS_STATUS = "تم تحسين الترتيب: ورقة أقل";
const char* const SHORTER_ROLL_STATUS = "تم تحسين الترتيب: طول أقل من الرول";

int copies_left_out(const std::vector<UnplacedCopies>& unplaced)
{
    int copies = 0;
    for (const UnplacedCopies& u : unplaced)
        copies += u.copies;
    return copies;
}

// Lengths as the shop measures the roll: centimetres, one decimal.
QString length_text(double length_cm)
{
    return QString::number(length_cm, 'f', 1) + QStringLiteral(" سم");
}

// The N-up window's wording wherever this window's own texts do not say otherwise, so both
// tools speak alike in the shared progress dialog and status line.
const PageOutputTexts OUTPUT_TEXTS{
    QStringLiteral("جاري معالجة الصفحات للطباعة..."),
    QStringLiteral("جاري إرسال الصفحات للطابعة..."),
    QStringLiteral("تم إرسال كل الصفحات للطابعة"),
    QStringLiteral("تم إلغاء الطباعة"),
    QStringLiteral("خطأ في الطباعة: "),
    QStringLiteral("جاري تصدير وحفظ ملف PDF..."),
    QStringLiteral("تم الحفظ"),
    QStringLiteral("تم إلغاء عملية الحفظ"),
    QStringLiteral("خطأ أثناء الحفظ: "),
};

// Copies of a design whose image cannot be read keep their place on the preview as a pale red
// box with a cross, so the operator sees where they would go.
constexpr QRgb UNREADABLE_FILL = qRgb(254, 226, 226);
constexpr QRgb UNREADABLE_LINE = qRgb(220, 38, 38);
const char* const UNREADABLE_ROW_COLOR = "#f87171";

// Row widgets take their whole cell. The theme pads every item by 6 px, and the default delegate
// would shrink a cell widget by that padding too: a 60 px button in its 65 px column would lose
// its edge.
class WholeCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex&) const override
    {
        editor->setGeometry(option.rect);
    }
};

MultiLayoutWindow::Unreadable unreadable_of(const std::exception& e)
{
    return {operator_reason(e), error_text(e)};
}

QLabel* styled_label(const QString& text, const QString& style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(style);
    return label;
}

// "label (‎W×H‎)": the marks keep the pair in left-to-right order inside the Arabic label.
QString size_list_text(const Preset& preset)
{
    return preset.label_ar + QStringLiteral(" (") + QChar(LRM) + dimension_text(preset.width_cm)
           + QChar(0x00D7) + dimension_text(preset.height_cm) + QChar(LRM) + QStringLiteral(")");
}

void fill_size_list(QComboBox* list, const std::vector<std::pair<QString, Preset>>& presets)
{
    for (const auto& [key, preset] : presets)
        list->addItem(isolate_ltr_runs(size_list_text(preset)), key);
}

// The effective size as the product list writes it: the preset's own numbers, turned when the
// design is, so a 20 cm side stays "20" and 21.0 stays "21.0".
QString effective_size_tooltip(const Design& design, const Preset* preset)
{
    QString w = dimension_text(design.width_cm), h = dimension_text(design.height_cm);
    if (preset) {
        const bool turned = design.width_cm != preset->width_cm.value
                            || design.height_cm != preset->height_cm.value;
        w = dimension_text(turned ? preset->height_cm : preset->width_cm);
        h = dimension_text(turned ? preset->width_cm : preset->height_cm);
    }
    return QChar(LRM) + w + QChar(0x00D7) + h + QChar(LRM) + QStringLiteral(" سم (الحجم الفعلي)");
}

}  // namespace

// What a background search found, for the list of its generation.
struct MultiLayoutWindow::BackgroundResult
{
    int generation = 0;
    bool cancelled = false;
    std::vector<Design> values;
    bool on_roll = false;
    std::vector<Page> pages;   // on sheets
    RollLayout layout;         // on a roll
};

// One background search: its thread, and the flag that stops it. Ending it sets the flag and
// waits; the search checks the flag between its steps, so that is soon.
struct MultiLayoutWindow::BackgroundSearch
{
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    std::future<void> thread;   // on a lasting thread (core/base/lasting_thread.h)

    ~BackgroundSearch()
    {
        cancel = true;
        if (thread.valid())
            thread.wait();
    }
};

MultiLayoutWindow::MultiLayoutWindow(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("طباعة عدة تصاميم على ورقة واحدة");
    setMinimumWidth(1200);   // its height is what the layout needs, less than a laptop screen
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    QString load_error, load_detail;
    try {
        presets = load_presets();
    } catch (const std::exception& e) {
        // The window still opens; without sizes it can only say why.
        load_error = failure_text(QStringLiteral("تعذّرت قراءة ملف المنتجات: "), e);
        load_detail = error_text(e);
    }
    setStyleSheet(window_stylesheet());
    _build_ui();
    // The list starts empty, so the restored values arrange nothing yet.
    if (const std::unique_ptr<QSettings> settings = window_settings())
        roll_size_chosen = settings->contains("multi_layout/rollWidthSpin");
    remember_controls("multi_layout", {sheet_combo, roll_checkbox, guides_checkbox, roll_width_spin,
                                       roll_length_spin});
    _show_sheet_or_roll_inputs();
    install_window_shortcuts(this, {[this] { on_add_design(); }, [this] { on_print_all(); },
                                    [this] { on_save_pdf(); }, preview_view, [this] { return busy; }});
    name_shortcut(add_btn, QKeySequence::Open);
    name_shortcut(print_btn, QKeySequence::Print);
    name_shortcut(save_btn, QKeySequence::Save);
    name_zoom_shortcuts(zoom_out_btn, zoom_reset_btn, zoom_in_btn);
    add_window_shortcut(this, QKeySequence::Undo, [this] { on_undo(); });
    add_window_shortcut(this, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [this] { on_save_job(); });
    add_window_shortcut(this, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), [this] { on_open_job(); });
    // The sheet is part of the job too.
    connect(sheet_combo, &QComboBox::currentIndexChanged, this, [this] {
        if (!designs.empty())
            job_changed = true;
    });
    _set_status(load_error, StatusKind::Other, load_detail);
    update_buttons();
    open_at_fitting_size(this, QSize(1280, 800), parent);
}

MultiLayoutWindow::~MultiLayoutWindow()
{
    // The searches' threads end before the window they report to.
    _cancel_background_search();
    retired.clear();
}

void MultiLayoutWindow::reject()
{
    if (!busy && _may_discard_job())
        QDialog::reject();
}

bool MultiLayoutWindow::_may_discard_job()
{
    if (!job_changed || designs.empty())
        return true;
    const int answer = dialogs::choice(this, QMessageBox::Question, "تأكيد",
                                       "تغيّرت قائمة التصاميم ولم تُحفظ المهمة.",
                                       {"💾 حفظ المهمة", "تجاهل التغييرات", "إلغاء"});
    if (answer == 0)
        return on_save_job();
    return answer == 1;
}

// ---------------------------------------------------------------------------------------------
// The job file and undo

void MultiLayoutWindow::_remember_list(const QString& merge_key)
{
    job_changed = true;
    if (!merge_key.isEmpty() && merge_key == undo_merge_key && !undo_steps.empty())
        return;   // the same field still being typed in: one step
    undo_merge_key = merge_key;
    undo_steps.push_back({_design_values(), unreadable});
    if (undo_steps.size() > MAX_UNDO_STEPS)
        undo_steps.erase(undo_steps.begin());
}

void MultiLayoutWindow::on_undo()
{
    if (busy || undo_steps.empty())
        return;
    ListState state = std::move(undo_steps.back());
    undo_steps.pop_back();
    undo_merge_key.clear();
    designs.clear();
    for (const Design& d : state.designs)
        designs.push_back(std::make_shared<Design>(d));
    unreadable = std::move(state.unreadable);
    if (selected_design_id
        && std::none_of(designs.begin(), designs.end(),
                        [&](const auto& d) { return d->id == *selected_design_id; }))
        selected_design_id.reset();
    job_changed = true;
    _refresh_table();
    update_preview_silent();
}

bool MultiLayoutWindow::on_save_job(bool choose)
{
    if (busy)
        return false;
    QString path = job_path.value_or(QString());
    if (choose || path.isEmpty()) {
        path = dialogs::save_file(this, "حفظ المهمة", path, QString::fromUtf8(JOB_FILTER));
        if (path.isEmpty())
            return false;
        if (!path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive))
            path += QStringLiteral(".json");
    }
    GangJobFile job;
    job.sheet = sheet_combo->currentData().toString();
    for (const auto& d : designs) {
        GangJobEntry entry;
        entry.image_path = d->image_path;
        entry.size = d->preset_key;
        entry.copies = d->copies;
        entry.mirror = d->mirror;
        entry.rotation = d->rotation;
        job.designs.push_back(entry);
    }
    try {
        write_gang_job_file(job, path);
    } catch (const std::exception& e) {
        _set_status(failure_text(QStringLiteral("تعذّر حفظ المهمة: "), e), StatusKind::Other,
                    error_text(e));
        return false;
    }
    job_path = path;
    job_changed = false;
    _set_status(QStringLiteral("تم حفظ المهمة: ") + QFileInfo(path).fileName());
    return true;
}

void MultiLayoutWindow::on_open_job(const QString& chosen)
{
    if (busy || !_may_discard_job())
        return;
    const QString path = chosen.isEmpty()
                             ? dialogs::open_file(this, "فتح مهمة", job_path.value_or(QString()),
                                                  QString::fromUtf8(JOB_FILTER))
                             : chosen;
    if (path.isEmpty())
        return;
    GangJobFile job;
    try {
        job = read_gang_job_file(path);
    } catch (const std::exception& e) {
        _set_status(failure_text(QStringLiteral("تعذّر فتح المهمة: "), e), StatusKind::Other,
                    error_text(e));
        return;
    }
    // Sizes as this window knows them: a sheet of the sheet list, products of the product list.
    // A job naming anything else opens nothing, and says which.
    const int sheet_index = sheet_combo->findData(job.sheet);
    QStringList unknown;
    if (sheet_index < 0)
        unknown << job.sheet;
    for (const GangJobEntry& e : job.designs) {
        const Preset* preset = presets.find(e.size);
        if ((!preset || preset->is_sheet) && !unknown.contains(e.size))
            unknown << e.size;
    }
    if (!unknown.isEmpty()) {
        dialogs::warning(this, WARNING_TITLE,
                         "المهمة تذكر مقاسات غير موجودة في إدارة المنتجات:\n" + unknown.join("، "));
        return;
    }
    _remember_list();
    designs.clear();
    unreadable.clear();
    selected_design_id.reset();
    for (const GangJobEntry& e : job.designs) {
        auto design = std::make_shared<Design>();
        design->id = int(designs.size());
        design->image_path = e.image_path;
        design->preset_key = e.size;
        // The list's copies box holds 1 to 200; a job made elsewhere may ask for more or none.
        design->copies = std::clamp(e.copies, 1, 200);
        design->mirror = e.mirror;
        design->rotation = e.rotation;
        try {
            read_image_size(e.image_path);
        } catch (const std::exception& error) {
            unreadable[design->id] = unreadable_of(error);
        }
        _apply_effective_size(*design, *presets.find(e.size));
        designs.push_back(design);
    }
    {
        const QSignalBlocker block(sheet_combo);   // one arrangement below, not two
        sheet_combo->setCurrentIndex(sheet_index);
    }
    job_path = path;
    current_page_index = 0;
    _refresh_table();
    update_preview_silent();
    job_changed = false;
    _set_status(QStringLiteral("تم فتح المهمة: ") + QFileInfo(path).fileName());
}

// ---------------------------------------------------------------------------------------------
// Building

void MultiLayoutWindow::_build_ui()
{
    auto* root = new QVBoxLayout(this);
    root->setSpacing(15);
    root->setContentsMargins(15, 15, 15, 15);
    root->addWidget(_build_sheet_bar());

    auto* panels = new QHBoxLayout;
    panels->setSpacing(20);
    panels->addLayout(_build_list_panel(), 6);
    panels->addLayout(_build_preview_panel(), 5);
    root->addLayout(panels, 1);

    _no_default_buttons();
    if (sheet_combo->count() == 0)
        dialogs::warning(this, WARNING_TITLE,
                         "لا يوجد حجم ورقة متاح. أضف منتجًا من نوع (ورقة) في إدارة المنتجات أولاً.");
}

QFrame* MultiLayoutWindow::_build_sheet_bar()
{
    auto* bar = new QFrame(this);
    bar->setObjectName(object_names::CARD_FRAME);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(15, 10, 15, 10);
    sheet_label = styled_label("📏 حجم ورقة الطباعة المتوفرة:",
                               "font-weight: bold; color: #a0a0b0; font-size: 14px;", bar);
    layout->addWidget(sheet_label);
    sheet_combo = new QComboBox(bar);
    sheet_combo->setObjectName("sheetCombo");
    sheet_combo->setMinimumWidth(280);
    fill_size_list(sheet_combo, sheet_presets(presets));
    connect(sheet_combo, &QComboBox::currentIndexChanged, this,
            &MultiLayoutWindow::update_preview_silent);
    layout->addWidget(sheet_combo);
    // On a roll the shop types its width and the longest page its printer or cutter takes, in
    // centimetres, in place of the sheet list.
    roll_inputs = new QWidget(bar);
    auto* roll_row = new QHBoxLayout(roll_inputs);
    roll_row->setContentsMargins(0, 0, 0, 0);
    const auto length_box = [&](const char* name, double value) {
        auto* box = new QDoubleSpinBox(roll_inputs);
        box->setObjectName(name);
        box->setRange(5.0, 10000.0);
        box->setDecimals(1);
        box->setSingleStep(1.0);
        box->setValue(value);
        box->setSuffix(" سم");
        box->setMinimumWidth(110);
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] {
            roll_size_chosen = true;
            if (!designs.empty())
                job_changed = true;
            update_preview_silent();
        });
        return box;
    };
    roll_row->addWidget(styled_label("📏 عرض الرول:", "font-weight: bold; color: #a0a0b0; font-size: 14px;",
                                     roll_inputs));
    roll_width_spin = length_box("rollWidthSpin", 61.0);
    roll_row->addWidget(roll_width_spin);
    roll_row->addSpacing(8);
    roll_row->addWidget(styled_label("أطول صفحة:", "font-weight: bold; color: #a0a0b0;", roll_inputs));
    roll_length_spin = length_box("rollLengthSpin", 120.0);
    roll_row->addWidget(roll_length_spin);
    roll_inputs->hide();
    layout->addWidget(roll_inputs);
    layout->addSpacing(12);
    roll_checkbox = new QCheckBox(ROLL_CHECKBOX_TEXT, bar);
    roll_checkbox->setObjectName("rollCheckBox");
    roll_checkbox->setToolTip(
        "الرول بالعرض المكتوب، وطول كل صفحة حسب نسخها دون أطول صفحة.\nA roll of the width typed; "
        "each page as long as its copies need, at most the longest page.");
    connect(roll_checkbox, &QCheckBox::toggled, this, &MultiLayoutWindow::on_roll_toggled);
    layout->addWidget(roll_checkbox);
    layout->addStretch();
    // The job kept as a file, the command line's JOB.json: opened again tomorrow, or printed
    // from a script.
    open_job_btn = new QPushButton("📂 فتح مهمة", bar);
    open_job_btn->setObjectName("openJobBtn");
    open_job_btn->setToolTip("فتح مهمة محفوظة (Ctrl+Shift+O)");
    connect(open_job_btn, &QPushButton::clicked, this, [this] { on_open_job(); });
    layout->addWidget(open_job_btn);
    save_job_btn = new QPushButton("🗂️ حفظ المهمة", bar);
    save_job_btn->setObjectName("saveJobBtn");
    save_job_btn->setToolTip("حفظ قائمة التصاميم والمقاسات كملف مهمة (Ctrl+Shift+S)");
    connect(save_job_btn, &QPushButton::clicked, this, [this] { on_save_job(); });
    layout->addWidget(save_job_btn);
    return bar;
}

QLayout* MultiLayoutWindow::_build_list_panel()
{
    using namespace object_names;
    auto* panel = new QVBoxLayout;
    panel->setSpacing(12);
    panel->addWidget(styled_label("📋 قائمة التصاميم والمقاسات", section_title_style(), this));

    auto* card = new QFrame(this);
    card->setObjectName(CARD_FRAME);
    auto* card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(8, 8, 8, 8);
    table = new QTableWidget(0, 6, card);
    table->setObjectName("designTable");
    table->setHorizontalHeaderLabels(
        {"📁 الملف", "📏 المقاس", "👥 النسخ", "🔄 قلب", "↻ تدوير", "🔧 إجراءات"});
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::Interactive);
    table->setColumnWidth(1, 140);
    const int fixed_px[] = {80, 50, 65, 125};
    for (int c = 2; c <= 5; ++c) {
        header->setSectionResizeMode(c, QHeaderView::Fixed);
        table->setColumnWidth(c, fixed_px[c - 2]);
    }
    table->verticalHeader()->setDefaultSectionSize(42);
    // The row numbers the status line refers to, on the table's own dark ground.
    table->setStyleSheet("QHeaderView { background-color: #0d1117; }"
                         " QTableCornerButton::section { background-color: #151d30; border: none; }");
    // Four rows at least; on a short screen the list and the preview give way first, never the
    // buttons or the status line.
    table->setMinimumHeight(200);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setTabKeyNavigation(false);   // Tab leaves the list; the arrows move in it
    table->setItemDelegate(new WholeCellDelegate(table));
    connect(table, &QTableWidget::itemSelectionChanged, this, &MultiLayoutWindow::on_selection_changed);
    // Images dropped on the list are added as designs, as from the add button.
    accept_file_drops(table->viewport(), any_local_file,
                      [this](const QStringList& paths, QPoint) { _add_designs(paths); });
    card_layout->addWidget(table);
    panel->addWidget(card, 1);

    bulk_bar = new QFrame(this);
    bulk_bar->setObjectName(CARD_FRAME);
    bulk_bar->setStyleSheet("QFrame#cardFrame { background-color: #16223f; border: 1px solid #1e3a8a;"
                            " border-radius: 8px; }");
    auto* bulk = new QHBoxLayout(bulk_bar);
    bulk->setContentsMargins(10, 6, 10, 6);
    bulk->setSpacing(10);
    bulk->addWidget(styled_label("تغيير المقاس للمحددة:", "font-weight: bold; color: #38bdf8;", bulk_bar));
    bulk_combo = new QComboBox(bulk_bar);
    bulk_combo->setObjectName("bulkPresetCombo");
    bulk_combo->setMinimumWidth(200);
    fill_size_list(bulk_combo, product_presets(presets));
    bulk->addWidget(bulk_combo);
    bulk_apply_btn = new QPushButton("تطبيق", bulk_bar);
    bulk_apply_btn->setObjectName(SECONDARY_ACCENT_BTN);
    connect(bulk_apply_btn, &QPushButton::clicked, this, &MultiLayoutWindow::on_apply_bulk_preset);
    bulk->addWidget(bulk_apply_btn);
    bulk->addStretch();
    bulk_bar->hide();
    panel->addWidget(bulk_bar);

    auto* buttons = new QHBoxLayout;
    add_btn = new QPushButton("📁 إضافة صور (اختيار متعدد)", this);
    add_btn->setObjectName(SECONDARY_ACCENT_BTN);
    add_btn->setMinimumHeight(40);
    connect(add_btn, &QPushButton::clicked, this, &MultiLayoutWindow::on_add_design);
    buttons->addWidget(add_btn, 3);
    select_all_btn = new QPushButton("☑️ تحديد الكل", this);
    select_all_btn->setObjectName("selectAllBtn");
    select_all_btn->setMinimumHeight(40);
    connect(select_all_btn, &QPushButton::clicked, this, &MultiLayoutWindow::on_select_all);
    buttons->addWidget(select_all_btn, 1);
    panel->addLayout(buttons);

    arrange_btn = new QPushButton("✨ ترتيب تلقائي ذكي وتوزيع على الصفحات", this);
    arrange_btn->setObjectName(ACCENT_BTN);
    arrange_btn->setMinimumHeight(45);
    connect(arrange_btn, &QPushButton::clicked, this, &MultiLayoutWindow::on_auto_arrange);
    panel->addWidget(arrange_btn);
    return panel;
}

QLayout* MultiLayoutWindow::_build_preview_panel()
{
    using namespace object_names;
    auto* panel = new QVBoxLayout;
    panel->setSpacing(12);
    panel->addWidget(styled_label("🖼️ المعاينة المباشرة لصفحة الطباعة", section_title_style(), this));

    auto* card = new QFrame(this);
    card->setObjectName(CARD_FRAME);
    auto* card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(10, 10, 10, 10);
    card_layout->setSpacing(10);

    auto* zoom_row = new QHBoxLayout;
    const auto zoom_button = [&](const QString& text, const char* name,
                                 void (MultiLayoutWindow::*handler)()) {
        auto* button = new QPushButton(text, card);
        button->setObjectName(name);
        connect(button, &QPushButton::clicked, this, handler);
        zoom_row->addWidget(button);
        return button;
    };
    zoom_out_btn = zoom_button("-", "zoomOutBtn", &MultiLayoutWindow::preview_view_zoom_out_helper);
    zoom_reset_btn =
        zoom_button("100%", "zoomResetBtn", &MultiLayoutWindow::preview_view_zoom_reset_helper);
    zoom_in_btn = zoom_button("+", "zoomInBtn", &MultiLayoutWindow::preview_view_zoom_in_helper);
    for (QPushButton* b : {zoom_out_btn, zoom_in_btn}) {
        b->setFixedWidth(36);
        // No side padding: the theme's would leave no room for the sign in 36 px.
        b->setStyleSheet("font-weight: bold; font-size: 14px; padding: 9px 0px;");
    }
    zoom_row->addStretch();
    soft_proof = new SoftProofToggle(card);   // follows the printer list built below
    zoom_row->addWidget(soft_proof);
    guides_checkbox = new QCheckBox("إظهار خطوط القص والتقطيع", card);
    guides_checkbox->setObjectName("guidesCheckBox");
    guides_checkbox->setChecked(true);
    connect(guides_checkbox, &QCheckBox::stateChanged, this, &MultiLayoutWindow::on_guides_toggled);
    zoom_row->addWidget(guides_checkbox);
    card_layout->addLayout(zoom_row);

    preview_view = new ZoomableImageView;
    preview_view->setObjectName("sheetPreview");
    preview_view->setMinimumHeight(240);
    preview_view->setStyleSheet("background-color: #15151a;");
    preview_view->clear_image(PLACEHOLDER);
    connect(preview_view, &ZoomableImageView::zoomChanged, this, &MultiLayoutWindow::update_zoom_label);
    connect(preview_view, &ZoomableImageView::imageClicked, this, &MultiLayoutWindow::on_preview_clicked);
    card_layout->addWidget(preview_view, 1);
    // Under the sheet, in its card: the whole job at a glance.
    sheet_strip = new SheetStrip(card);
    connect(sheet_strip, &SheetStrip::sheetChosen, this, &MultiLayoutWindow::on_sheet_chosen);
    card_layout->addWidget(sheet_strip);
    sheet_strip->take_room_from(preview_view, card_layout->spacing());
    panel->addWidget(card, 1);

    auto* nav = new QFrame(this);
    nav->setObjectName(PAGE_NAV_CARD);
    auto* nav_layout = new QHBoxLayout(nav);
    nav_layout->setContentsMargins(12, 6, 12, 6);
    prev_btn = new QPushButton("◀ الصفحة السابقة", nav);
    prev_btn->setObjectName("prevPageBtn");
    connect(prev_btn, &QPushButton::clicked, this, &MultiLayoutWindow::on_prev_page);
    nav_layout->addWidget(prev_btn);
    // The page label with the packing report under it (how many sheets, how few could do, how
    // much of the paper is used), so the report never widens the bar past the panel.
    auto* middle = new QVBoxLayout;
    middle->setSpacing(0);
    page_label = styled_label(NO_PAGES_TEXT, "font-weight: bold; color: #a0a0b0;", nav);
    page_label->setObjectName("pageLabel");
    page_label->setAlignment(Qt::AlignCenter);
    middle->addWidget(page_label);
    report_label = styled_label(QString(), muted_label_style() + "font-size: 11px;", nav);
    report_label->setObjectName("packingReportLabel");
    report_label->setAlignment(Qt::AlignCenter);
    // Its line is there while it is empty too: the bar keeps its height when the first report
    // appears, so the sheet fitted to the preview just before still fits.
    report_label->setMinimumHeight(report_label->sizeHint().height());
    middle->addWidget(report_label);
    nav_layout->addLayout(middle, 1);
    next_btn = new QPushButton("الصفحة التالية ▶", nav);
    next_btn->setObjectName("nextPageBtn");
    connect(next_btn, &QPushButton::clicked, this, &MultiLayoutWindow::on_next_page);
    nav_layout->addWidget(next_btn);
    panel->addWidget(nav);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    save_btn = new QPushButton("💾 حفظ كملف PDF للطباعة", this);
    save_btn->setObjectName("savePdfBtn");
    save_btn->setMinimumHeight(45);
    connect(save_btn, &QPushButton::clicked, this, &MultiLayoutWindow::on_save_pdf);
    bottom->addWidget(save_btn);
    print_btn = new QPushButton("🖨️ طباعة كل الصفحات الآن", this);
    print_btn->setObjectName(PRINT_ALL_BTN);
    print_btn->setMinimumHeight(45);
    connect(print_btn, &QPushButton::clicked, this, &MultiLayoutWindow::on_print_all);
    bottom->addWidget(print_btn);
    printer_combo = new PrinterChoice("multi_layout", this);
    bottom->addWidget(printer_combo);
    soft_proof->follow(printer_combo);
    connect(soft_proof, &SoftProofToggle::proofChanged, this,
            [this] { preview_view->set_proof(soft_proof->transform()); });
    panel->addLayout(bottom);

    // A row of its own under the buttons: a message naming several files is cut at a word
    // rather than widening the window; the tooltip keeps the whole text.
    status_label = new StatusLine(this);
    status_label->setStyleSheet("color: #a0a0b0; font-style: italic;");
    panel->addWidget(status_label);
    return panel;
}

QWidget* MultiLayoutWindow::_centred(QWidget* child)
{
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child, 0, Qt::AlignCenter);
    return box;
}

void MultiLayoutWindow::_refresh_table()
{
    // The old row widgets are deleted later by the table itself, after the signal that may have
    // started this rebuild (a size list, the rotation, duplicate or remove button) has returned.
    table->setRowCount(0);
    const auto products = product_presets(presets);
    table->setRowCount(int(designs.size()));
    for (int row = 0; row < int(designs.size()); ++row) {
        const std::shared_ptr<Design> design = designs[std::size_t(row)];
        const Preset* preset = presets.find(design->preset_key);

        auto* name = new QTableWidgetItem(QFileInfo(design->image_path).fileName());
        name->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        table->setItem(row, 0, name);

        // Every widget gets its value before its signal is connected: building a row runs
        // no handler.
        auto* sizes = new QComboBox;
        sizes->setObjectName("rowPresetCombo");
        sizes->setFixedHeight(30);
        fill_size_list(sizes, products);
        const int at = sizes->findData(design->preset_key);
        if (at >= 0)
            sizes->setCurrentIndex(at);
        sizes->setToolTip(effective_size_tooltip(*design, preset));
        connect(sizes, &QComboBox::currentIndexChanged, this,
                [this, design, sizes] { on_design_preset_changed(design, sizes); });
        // The list fills its resizable column but for a little air, centred on the row's height.
        auto* sizes_box = new QWidget;
        auto* sizes_layout = new QHBoxLayout(sizes_box);
        sizes_layout->setContentsMargins(4, 0, 4, 0);
        sizes_layout->addWidget(sizes, 1, Qt::AlignVCenter);
        table->setCellWidget(row, 1, sizes_box);

        auto* copies = new NumberSpinner(design->copies, 1, 200);
        copies->setObjectName("copiesSpinner");
        connect(copies, &NumberSpinner::valueChanged, this,
                [this, design](int value) { on_copies_changed(design, value); });
        table->setCellWidget(row, 2, _centred(copies));

        auto* mirror = new QCheckBox;
        mirror->setObjectName("mirrorCheckBox");
        mirror->setFixedSize(18, 18);
        mirror->setChecked(design->mirror);
        connect(mirror, &QCheckBox::stateChanged, this,
                [this, design](int state) { on_mirror_changed(design, state); });
        table->setCellWidget(row, 3, _centred(mirror));

        auto* rotation = new QPushButton(QString::number(design->rotation) + "°");
        rotation->setObjectName("rotationBtn");
        rotation->setFixedSize(60, 28);
        rotation->setStyleSheet("padding: 0px;");
        rotation->setToolTip("اضغط لتدوير التصميم 90° في كل مرة");
        connect(rotation, &QPushButton::clicked, this,
                [this, design] { on_design_rotation_changed(design); });
        table->setCellWidget(row, 4, _centred(rotation));

        auto* actions = new QWidget;
        auto* actions_layout = new QHBoxLayout(actions);
        actions_layout->setContentsMargins(2, 0, 2, 0);
        actions_layout->setSpacing(6);
        auto* duplicate = new QPushButton("تكرار", actions);
        duplicate->setObjectName("duplicateBtn");
        duplicate->setFixedSize(55, 28);
        duplicate->setStyleSheet("QPushButton { background-color: #0d6efd; color: #ffffff;"
                                 " font-weight: bold; border: none; border-radius: 6px; padding: 0px; }"
                                 "QPushButton:hover { background-color: #3d8bfd; }");
        connect(duplicate, &QPushButton::clicked, this, [this, design] { on_duplicate_design(design); });
        actions_layout->addWidget(duplicate);
        auto* remove = new QPushButton("حذف", actions);
        remove->setObjectName(object_names::REMOVE_BTN);
        remove->setFixedSize(55, 28);
        remove->setStyleSheet("padding: 0px;");
        connect(remove, &QPushButton::clicked, this, [this, design] { on_remove_design(design); });
        actions_layout->addWidget(remove);
        table->setCellWidget(row, 5, _centred(actions));
    }
    // A row's controls take the focus from a click, not from Tab: Tab passes the list as one
    // stop (see focusNextPrevChild).
    for (int row = 0; row < table->rowCount(); ++row)
        for (int column = 1; column <= 5; ++column)
            if (QWidget* cell = table->cellWidget(row, column))
                for (QWidget* w : cell->findChildren<QWidget*>())
                    if (w->focusPolicy() & Qt::TabFocus)
                        w->setFocusPolicy(Qt::ClickFocus);
    _no_default_buttons();
    _mark_unreadable_rows();
}

void MultiLayoutWindow::_no_default_buttons()
{
    // Return in the copies field must only take the number. A dialog would also press its default
    // button: the first button it meets when shown, which here is the bulk bar's "تطبيق", so a
    // typed count would put the bulk size on every selected row.
    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
}

// ---------------------------------------------------------------------------------------------
// The list

bool MultiLayoutWindow::_in_list(const std::shared_ptr<Design>& design) const
{
    return std::find(designs.begin(), designs.end(), design) != designs.end();
}

int MultiLayoutWindow::_next_id() const
{
    int next = 0;
    for (const auto& d : designs)
        next = std::max(next, d->id + 1);
    return next;
}

void MultiLayoutWindow::_apply_effective_size(Design& design, const Preset& preset)
{
    try {
        const auto [w_cm, h_cm] = determine_orientation(
            design.image_path, preset.width_cm, preset.height_cm, preset.orientation_locked,
            design.rotation);
        design.width_cm = w_cm;
        design.height_cm = h_cm;
    } catch (const std::exception& e) {
        design.width_cm = preset.width_cm;
        design.height_cm = preset.height_cm;
        unreadable[design.id] = unreadable_of(e);
    }
}

std::vector<int> MultiLayoutWindow::_selected_rows() const
{
    std::set<int> rows;
    for (const QModelIndex& index : table->selectionModel()->selectedIndexes())
        rows.insert(index.row());
    return {rows.begin(), rows.end()};
}

void MultiLayoutWindow::on_add_design()
{
    const QStringList files =
        dialogs::open_files(this, "اختر صور التصاميم", QString(),
                            QString::fromUtf8(dialogs::IMAGE_FILTER));
    _add_designs(files);
}

void MultiLayoutWindow::_add_designs(const QStringList& files)
{
    if (files.isEmpty() || busy)
        return;
    const auto products = product_presets(presets);
    if (products.empty()) {
        dialogs::warning(this, WARNING_TITLE, "لا يوجد منتج متاح، أضف منتجًا من إدارة المنتجات أولاً");
        return;
    }
    _remember_list();
    const auto& [key, preset] = products.front();
    for (const QString& path : files) {
        auto design = std::make_shared<Design>();
        design->id = _next_id();
        design->image_path = path;
        design->preset_key = key;
        design->copies = 1;
        design->mirror = true;
        design->rotation = 0;
        // A locked product never opens the file to decide its size; the header is read here
        // anyway, so a file that is no image at all is marked the moment it is added.
        try {
            read_image_size(path);
        } catch (const std::exception& e) {
            unreadable[design->id] = unreadable_of(e);
        }
        _apply_effective_size(*design, preset);
        designs.push_back(design);
    }
    _refresh_table();
    update_preview_silent();
}

void MultiLayoutWindow::on_select_all()
{
    table->selectAll();
    table->setFocus();
}

void MultiLayoutWindow::on_selection_changed()
{
    const std::vector<int> rows = _selected_rows();
    bulk_bar->setVisible(rows.size() > 1);
    if (!rows.empty() && rows.front() < int(designs.size()))
        selected_design_id = designs[std::size_t(rows.front())]->id;
    else
        selected_design_id.reset();
    _show_current_page();
}

void MultiLayoutWindow::on_apply_bulk_preset()
{
    const std::vector<int> rows = _selected_rows();
    if (rows.empty() || bulk_combo->count() == 0)
        return;
    const QString key = bulk_combo->currentData().toString();
    const Preset* preset = presets.find(key);
    if (!preset)
        return;
    _remember_list();
    for (int row : rows) {
        Design& design = *designs[std::size_t(row)];
        design.preset_key = key;
        _apply_effective_size(design, *preset);
    }
    _refresh_table();
    update_preview_silent();
    // The same rows again, selected together: one selection change, so the bar stays and the
    // highlight follows the lowest of them.
    table->clearSelection();
    QItemSelection selection;
    for (int row : rows)
        selection.select(table->model()->index(row, 0), table->model()->index(row, 5));
    table->selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table->setFocus();
}

void MultiLayoutWindow::on_design_preset_changed(const std::shared_ptr<Design>& design, QComboBox* list)
{
    if (!_in_list(design))
        return;
    const QString key = list->currentData().toString();
    const Preset* preset = presets.find(key);
    if (!preset)
        return;
    _remember_list();
    design->preset_key = key;
    _apply_effective_size(*design, *preset);
    list->setToolTip(effective_size_tooltip(*design, preset));
    _refresh_table();
    update_preview_silent();
}

void MultiLayoutWindow::on_copies_changed(const std::shared_ptr<Design>& design, int value)
{
    if (!_in_list(design) || design->copies == value)
        return;
    _remember_list(QStringLiteral("copies %1").arg(design->id));
    design->copies = value;
    update_preview_silent();   // the table stays: the spinner being typed in keeps its place
}

void MultiLayoutWindow::on_mirror_changed(const std::shared_ptr<Design>& design, int state)
{
    if (!_in_list(design))
        return;
    _remember_list();
    design->mirror = state != 0;
    update_preview_silent();
}

void MultiLayoutWindow::on_design_rotation_changed(const std::shared_ptr<Design>& design)
{
    if (!_in_list(design))
        return;
    _remember_list();
    design->rotation = (design->rotation + 90) % 360;
    // A locked product keeps its box; the turned content is cropped into it.
    if (const Preset* preset = presets.find(design->preset_key))
        _apply_effective_size(*design, *preset);
    _refresh_table();
    update_preview_silent();
}

void MultiLayoutWindow::on_duplicate_design(const std::shared_ptr<Design>& design)
{
    if (!_in_list(design))
        return;
    _remember_list();
    auto copy = std::make_shared<Design>(*design);
    copy->id = _next_id();
    if (const auto it = unreadable.find(design->id); it != unreadable.end())
        unreadable[copy->id] = it->second;   // the same file
    designs.push_back(copy);   // at the end, not beside the design it copies
    _refresh_table();
    update_preview_silent();
}

void MultiLayoutWindow::on_remove_design(const std::shared_ptr<Design>& design)
{
    if (!_in_list(design))
        return;
    _remember_list();
    if (selected_design_id == design->id)
        selected_design_id.reset();
    unreadable.erase(design->id);
    designs.erase(std::find(designs.begin(), designs.end(), design));
    _refresh_table();
    update_preview_silent();
}

void MultiLayoutWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape lets go of the selection; it does not close the window and lose the list.
    if (event->key() == Qt::Key_Escape) {
        table->clearSelection();
        event->accept();
        return;
    }
    // Ctrl+Tab leaves the list as Tab does (the table passes it on unused).
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)
        && event->modifiers() & Qt::ControlModifier) {
        const bool back = event->key() == Qt::Key_Backtab || event->modifiers() & Qt::ShiftModifier;
        focusNextPrevChild(!back);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool MultiLayoutWindow::focusNextPrevChild(bool next)
{
    // Tab from the list, or from a control of one of its rows, goes to the control after the
    // list (before it, backwards); the arrow keys move inside the list.
    QWidget* focus = focusWidget();
    if (!focus || (focus != table && !table->isAncestorOf(focus)))
        return QDialog::focusNextPrevChild(next);
    for (QWidget* w = next ? table->nextInFocusChain() : table->previousInFocusChain(); w != table;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (table->isAncestorOf(w) || !(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(this)
            || !w->isEnabled() || (w != this && !isAncestorOf(w)))
            continue;
        w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Arranging and the preview

std::vector<Design> MultiLayoutWindow::_design_values() const
{
    std::vector<Design> values;
    values.reserve(designs.size());
    for (const auto& d : designs)
        values.push_back(*d);
    return values;
}

std::vector<const Design*> MultiLayoutWindow::_oversized_designs(double sheet_width_cm,
                                                                 double sheet_height_cm,
                                                                 double margin_cm) const
{
    // Either way round, since copies may be turned; spacing left out on purpose (the arrangement
    // reports what it then cannot place). Compared on the packer's 0.1 mm grid, so 21.0 - 0.6 is
    // exactly 20.4 and a 20.4 cm design is not oversized by floating-point noise.
    const int usable_w = cm_to_units(sheet_width_cm - 2 * margin_cm);
    const int usable_h = cm_to_units(sheet_height_cm - 2 * margin_cm);
    const int usable_short = std::min(usable_w, usable_h), usable_long = std::max(usable_w, usable_h);
    std::vector<const Design*> oversized;
    for (const auto& d : designs) {
        const int w = cm_to_units(d->width_cm), h = cm_to_units(d->height_cm);
        if (std::min(w, h) > usable_short || std::max(w, h) > usable_long)
            oversized.push_back(d.get());
    }
    return oversized;
}

std::optional<std::pair<double, double>> MultiLayoutWindow::_chosen_sheet() const
{
    if (_on_roll())
        return std::make_pair(roll_width_spin->value(), roll_length_spin->value());
    if (sheet_combo->count() == 0 || sheet_combo->currentIndex() < 0)
        return std::nullopt;
    const Preset* sheet = presets.find(sheet_combo->currentData().toString());
    if (!sheet)
        return std::nullopt;
    return std::make_pair(double(sheet->width_cm), double(sheet->height_cm));
}

bool MultiLayoutWindow::_on_roll() const
{
    return roll_checkbox && roll_checkbox->isChecked();
}

void MultiLayoutWindow::_arrange(double sheet_width_cm, double sheet_height_cm)
{
    _cancel_background_search();
    const std::vector<Design> values = _design_values();
    sheet_w = sheet_width_cm;
    sheet_h = sheet_height_cm;
    if (_on_roll())
        _take_roll_layout(arrange_on_roll(values, sheet_width_cm, sheet_height_cm));
    else
        _take_sheet_pages(auto_arrange(values, sheet_width_cm, sheet_height_cm, LAYOUT_MARGIN_CM,
                                       LAYOUT_SPACING_CM),
                          values);
    pages_match_list = true;
    _show_packing_report();
    if (last_pages.empty()) {
        // Every copy was left out: an old sheet must not stay in view as if it were this job.
        shown_sheet = QImage();
        sheet_strip->clear_sheets();
        preview_view->clear_image(PLACEHOLDER);
        page_label->setText(NO_PAGES_TEXT);
        return;
    }
    _start_background_search(values);
}

void MultiLayoutWindow::_take_sheet_pages(std::vector<Page> pages, const std::vector<Design>& values)
{
    last_pages = std::move(pages);
    last_report = packing_report(values, last_pages, *sheet_w, *sheet_h);
    roll.reset();
}

void MultiLayoutWindow::_take_roll_layout(RollLayout layout)
{
    last_pages = std::move(layout.pages);
    // The sheets' report in the roll's terms: the bound is a length, kept in `roll`; the share
    // covered is over each page's usable area, as on sheets.
    last_report = {};
    last_report.sheets = int(last_pages.size());
    last_report.unplaced = std::move(layout.unplaced);
    last_report.used_percent = roll_used_percent(last_pages, layout.page_lengths_cm, *sheet_w);
    roll = RollFigures{std::move(layout.page_lengths_cm), layout.length_cm, layout.lower_bound_cm};
}

void MultiLayoutWindow::_start_background_search(const std::vector<Design>& values)
{
    if (background_search_ms <= 0)
        return;
    // Started once the operator pauses: a run of edits (typing a number of copies) starts no
    // search per keystroke to compete with the next edit's arrangement.
    if (!background_start_timer) {
        background_start_timer = new QTimer(this);
        background_start_timer->setSingleShot(true);
        background_start_timer->setInterval(BACKGROUND_START_DELAY_MS);
        background_timer = new QTimer(this);
        background_timer->setSingleShot(true);
        connect(background_timer, &QTimer::timeout, this, [this] {
            if (background)
                background->cancel = true;
        });
    }
    background_start_timer->disconnect();
    connect(background_start_timer, &QTimer::timeout, this, [this, values] { _run_background_search(values); });
    background_start_timer->start();
}

void MultiLayoutWindow::_run_background_search(const std::vector<Design>& values)
{
    auto search = std::make_unique<BackgroundSearch>();
    const int generation = ++background_generation;
    const bool on_roll = _on_roll();
    const double width_cm = *sheet_w, height_cm = *sheet_h;
    // One core stays with the window; the search's layout is the same on any number of them.
    const int threads = std::max(1, QThread::idealThreadCount() - 1);
    BackgroundSearch* raw = search.get();
    search->thread = start_on_lasting_thread([this, raw, values, generation, on_roll, width_cm,
                                              height_cm, threads] {
        auto result = std::make_shared<BackgroundResult>();
        result->generation = generation;
        result->values = values;
        result->on_roll = on_roll;
        ArrangeSearch deep;
        deep.deep = true;
        deep.cancel = &raw->cancel;
        deep.threads = threads;
        try {
            if (on_roll)
                result->layout = arrange_on_roll(values, width_cm, height_cm, LAYOUT_MARGIN_CM,
                                                 LAYOUT_SPACING_CM, deep);
            else
                result->pages = auto_arrange(values, width_cm, height_cm, LAYOUT_MARGIN_CM,
                                             LAYOUT_SPACING_CM, deep);
        } catch (const std::exception&) {
            // Memory short on a thread that only looks for better: the arrangement shown stays.
            result->cancelled = true;
        }
        result->cancelled = result->cancelled || raw->cancel.load();
        raw->done = true;
        // Delivered on the window's thread; the window waits for this thread before it goes.
        QMetaObject::invokeMethod(this, [this, result] { _take_background_result(*result); },
                                  Qt::QueuedConnection);
    });
    background = std::move(search);
    background_timer->start(background_search_ms);
    emit background_search_started();
}

void MultiLayoutWindow::_cancel_background_search()
{
    if (background_start_timer)
        background_start_timer->stop();
    if (background_timer)
        background_timer->stop();
    // Ended searches are joined at once; a running one goes on ending beside the next, so the
    // edit that cancels it never waits for it.
    std::erase_if(retired, [](const std::unique_ptr<BackgroundSearch>& s) { return s->done.load(); });
    if (background) {
        background->cancel = true;
        retired.push_back(std::move(background));
    }
}

void MultiLayoutWindow::_take_background_result(const BackgroundResult& result)
{
    const bool current = result.generation == background_generation && background;
    if (current) {
        if (background_timer)
            background_timer->stop();
        retired.push_back(std::move(background));
    }
    bool improved = false;
    // Only the search of the list as shown, run to its end, and never under an output running
    // from the pages shown.
    if (current && !result.cancelled && !busy && pages_match_list) {
        if (result.on_roll && roll && _on_roll()) {
            improved = result.layout.length_cm < roll->length_cm
                       && copies_left_out(result.layout.unplaced) <= copies_left_out(last_report.unplaced);
            if (improved)
                _take_roll_layout(result.layout);
        } else if (!result.on_roll && !roll && !_on_roll()) {
            improved = result.pages.size() < last_pages.size()
                       && copies_left_out(unplaced_copies(result.values, result.pages))
                              <= copies_left_out(last_report.unplaced);
            if (improved)
                _take_sheet_pages(result.pages, result.values);
        }
    }
    if (improved) {
        _show_packing_report();
        if (current_page_index >= int(last_pages.size()))
            current_page_index = std::max(0, int(last_pages.size()) - 1);
        _show_sheet_pictures();
        _show_current_page();
        _show_arrangement_problems();
        // Copies left out stay named: the note gives way to the warning.
        if (status_kind != StatusKind::ArrangementProblem)
            _set_status(result.on_roll ? SHORTER_ROLL_STATUS : FEWER_SHEETS_STATUS);
    }
    emit background_search_ended(improved, result.cancelled || !current);
}

double MultiLayoutWindow::_page_height_cm(int index) const
{
    if (roll && index >= 0 && index < int(roll->page_lengths_cm.size()))
        return roll->page_lengths_cm[std::size_t(index)];
    return sheet_h.value_or(0.0);
}

void MultiLayoutWindow::_show_sheet_or_roll_inputs()
{
    const bool on_roll = _on_roll();
    sheet_label->setVisible(!on_roll);
    sheet_combo->setVisible(!on_roll);
    roll_inputs->setVisible(on_roll);
}

void MultiLayoutWindow::on_roll_toggled()
{
    // The first time, with no roll remembered, the roll starts as the chosen sheet: its width,
    // and its height as the longest page.
    if (_on_roll() && !roll_size_chosen) {
        if (const auto sheet = [this]() -> std::optional<std::pair<double, double>> {
                const Preset* p = presets.find(sheet_combo->currentData().toString());
                if (!p)
                    return std::nullopt;
                return std::make_pair(double(p->width_cm), double(p->height_cm));
            }()) {
            const QSignalBlocker block_width(roll_width_spin), block_length(roll_length_spin);
            roll_width_spin->setValue(sheet->first);
            roll_length_spin->setValue(sheet->second);
        }
    }
    _show_sheet_or_roll_inputs();
    current_page_index = 0;   // the other mode's pages are other pages
    update_preview_silent();
}

void MultiLayoutWindow::update_preview_silent()
{
    _cancel_background_search();
    if (designs.empty()) {
        last_pages.clear();
        last_report = {};
        roll.reset();
        pages_match_list = true;
        shown_sheet = QImage();
        sheet_strip->clear_sheets();
        preview_view->clear_image(PLACEHOLDER);
        page_label->setText(NO_PAGES_TEXT);
        _show_packing_report();
        _show_arrangement_problems();
        return;
    }
    const auto sheet = _chosen_sheet();
    if (!sheet)
        return;
    // On a roll a design too large is one the arrangement leaves out and names, as copies left
    // out on sheets: the rest of the job still goes.
    if (!_on_roll() && !_oversized_designs(sheet->first, sheet->second).empty()) {
        // The previous sheets stay in view; print and save refuse them until the list fits.
        pages_match_list = false;
        _set_status(OVERSIZED_STATUS, StatusKind::ArrangementProblem);
        return;
    }
    _arrange(sheet->first, sheet->second);
    if (current_page_index >= int(last_pages.size()))
        current_page_index = std::max(0, int(last_pages.size()) - 1);
    _show_sheet_pictures();
    _show_current_page();
    _show_arrangement_problems();
}

void MultiLayoutWindow::on_auto_arrange()
{
    if (designs.empty()) {
        dialogs::warning(this, WARNING_TITLE, "أضف تصميمًا واحدًا على الأقل");
        return;
    }
    const auto sheet = _chosen_sheet();
    if (!sheet)
        return;
    if (!_on_roll() && !_oversized_designs(sheet->first, sheet->second).empty()) {
        pages_match_list = false;
        dialogs::critical(this, "خطأ", "أحد التصاميم أكبر من حجم الورقة المحددة");
        return;
    }
    selected_design_id.reset();
    _arrange(sheet->first, sheet->second);
    current_page_index = 0;
    _show_sheet_pictures();
    _show_current_page();
    _show_arrangement_problems();
}

QImage MultiLayoutWindow::_compose_preview(const Page& page, double page_height_cm)
{
    Page readable, marked;
    for (const Placement& p : page)
        (unreadable.count(p.id) ? marked : readable).push_back(p);

    const bool guides = guides_checkbox->isChecked();
    QImage sheet;
    for (;;) {
        try {
            sheet = compose_sheet(readable, *sheet_w, page_height_cm, PREVIEW_DPI, guides, QColor(0, 0, 0),
                                  2, selected_design_id);
            break;
        } catch (const std::exception&) {
            // The sheet names the first file it could not read; try each image on its own to
            // find every one, mark their designs, and compose the sheet without them.
            std::set<QString> failed;
            std::set<QString> tried;
            for (const Placement& p : readable) {
                if (!tried.insert(p.image_path).second)
                    continue;
                try {
                    compose_sheet({p}, *sheet_w, page_height_cm, PREVIEW_DPI, false);
                } catch (const std::exception& one) {
                    if (error_kind(one) != ErrorKind::UnreadableImage)
                        continue;   // memory, or the sheet itself: not the file's fault
                    failed.insert(p.image_path);
                    for (const auto& d : designs)
                        if (d->image_path == p.image_path)
                            unreadable[d->id] = unreadable_of(one);
                }
            }
            if (failed.empty())
                throw;   // not a file's fault; the caller reports it
            Page still;
            for (const Placement& p : readable)
                (failed.count(p.image_path) ? marked : still).push_back(p);
            readable = std::move(still);
        }
    }
    if (marked.empty())
        return sheet;

    // Fill and outline go through the sheet's own drawing rules on the copy's own box: the mark
    // covers exactly the pixels the printed copy and its cut guide would.
    QImage painted = sheet.convertToFormat(QImage::Format_RGB32);
    for (const Placement& p : marked) {
        const QRect box = placement_box_px(p, PREVIEW_DPI);
        if (box.isEmpty())
            continue;
        fill_rect(painted, box, QColor(UNREADABLE_FILL));
        {
            QPainter painter(&painted);
            painter.setPen(QPen(QColor(UNREADABLE_LINE), 2));
            painter.drawLine(box.topLeft(), box.bottomRight());
            painter.drawLine(box.topRight(), box.bottomLeft());
        }
        const bool selected = selected_design_id == p.id;
        draw_outline(painted, box, selected ? QColor(SELECTION_COLOR) : QColor(UNREADABLE_LINE),
                     selected ? SELECTION_WIDTH_PX : 3);
    }
    return painted;
}

void MultiLayoutWindow::_show_current_page()
{
    if (last_pages.empty() || current_page_index < 0 || current_page_index >= int(last_pages.size())
        || !sheet_w || !sheet_h)
        return;
    const std::size_t marked_before = unreadable.size();
    try {
        shown_sheet = _compose_preview(last_pages[std::size_t(current_page_index)],
                                       _page_height_cm(current_page_index));
        preview_view->set_image(shown_sheet);
        const QString page = "صفحة " + QString::number(current_page_index + 1) + " من "
                             + QString::number(last_pages.size());
        page_label->setText(roll ? isolate_ltr_runs(page + " · الطول " + length_text(
                                       roll->page_lengths_cm[std::size_t(current_page_index)]))
                                 : page);
        sheet_strip->set_current(current_page_index);
    } catch (const std::exception& e) {
        _set_status(failure_text("تعذّر عرض الصفحة: ", e), StatusKind::Other, error_text(e));
        return;
    }
    if (unreadable.size() != marked_before) {
        _show_arrangement_problems();
        _show_sheet_pictures();   // the pages with that design, without it, as the preview has them
    }
}

void MultiLayoutWindow::_show_packing_report()
{
    if (last_report.sheets == 0) {
        report_label->clear();
        report_label->setToolTip(QString());
        return;
    }
    const QString used = QString::number(last_report.used_percent, 'f', 1) + "%";
    if (roll) {
        // The sheets count is in the page label; the shop pays for the length.
        // As short as the sheets' line, so it fits the bar between the page buttons.
        report_label->setText(isolate_ltr_runs("الرول: " + length_text(roll->length_cm)
                                               + " · الحد الأدنى: " + length_text(roll->lower_bound_cm)
                                               + " · التغطية: " + ltr(used)));
        report_label->setToolTip(
            "الرول: طول الرول المستخدم لكل الصفحات. الحد الأدنى: أقصر طول يمكن أن تحتاجه هذه "
            "النسخ. التغطية: نسبة المساحة القابلة للطباعة التي تغطيها النسخ.\nRoll length used "
            "by all pages; the shortest length these copies could need (their area with spacing "
            "over the usable width); the share of the usable roll covered by the copies.");
        return;
    }
    // Numbers and the per-cent sign run left to right by themselves inside the Arabic text.
    report_label->setText("الأوراق: " + QString::number(last_report.sheets) + " · الحد الأدنى: "
                          + QString::number(last_report.lower_bound) + " · تغطية الورق: " + QChar(LRM)
                          + used + QChar(LRM));
    report_label->setToolTip(
        "الحد الأدنى: أقل عدد من الأوراق يمكن أن تحتاجه هذه النسخ. تغطية الورق: نسبة المساحة "
        "القابلة للطباعة التي تغطيها النسخ.\nSheets used; the fewest sheets these copies could "
        "need (area with spacing, and copies that cannot share a sheet); the share of the usable "
        "paper covered by the copies.");
}

QString MultiLayoutWindow::_design_name(const Design& design) const
{
    const QString name = QFileInfo(design.image_path).fileName();
    int row = -1, same_name = 0;
    for (int r = 0; r < int(designs.size()); ++r) {
        if (QFileInfo(designs[std::size_t(r)]->image_path).fileName() == name)
            ++same_name;
        if (designs[std::size_t(r)]->id == design.id)
            row = r;
    }
    if (same_name > 1 && row >= 0)
        return name + " (الصف " + QString::number(row + 1) + ")";
    return name;
}

QString MultiLayoutWindow::_unplaced_list(const QString& separator) const
{
    QStringList items;
    for (const UnplacedCopies& u : last_report.unplaced) {
        const auto it = std::find_if(designs.begin(), designs.end(),
                                     [&](const auto& d) { return d->id == u.id; });
        if (it == designs.end())
            continue;
        const Design& d = **it;
        // "N من name": the count leads, so it cannot change sides with a Latin file name.
        const QString copies = QString::number(u.copies) + " من " + _design_name(d);
        if (roll) {   // a roll takes any number of pages: only a design too large is left out
            items << copies + QStringLiteral(" (لا يتسع على الرول)");
            continue;
        }
        // Why, in a word: too large once the spacing is added, or past the last sheet.
        const bool fits = sheet_w && sheet_h && design_fits_sheet(d, *sheet_w, *sheet_h);
        items << copies
                     + (fits ? " (بعد حد " + QString::number(MAX_SHEETS) + " ورقة)"
                             : QStringLiteral(" (لا يتسع مع المسافة بين النسخ)"));
    }
    return items.join(separator);
}

void MultiLayoutWindow::_mark_unreadable_rows()
{
    for (int row = 0; row < table->rowCount() && row < int(designs.size()); ++row) {
        QTableWidgetItem* item = table->item(row, 0);
        if (!item)
            continue;
        const Design& d = *designs[std::size_t(row)];
        const QString name = QFileInfo(d.image_path).fileName();
        const auto bad = unreadable.find(d.id);
        if (bad == unreadable.end()) {
            item->setText(name);
            item->setData(Qt::ForegroundRole, QVariant());
            item->setToolTip(d.image_path);
        } else {
            item->setText("⚠️ " + name);
            item->setForeground(QColor(UNREADABLE_ROW_COLOR));
            item->setToolTip(UNREADABLE_PREFIX + bad->second.reason + "\n\n" + bad->second.detail);
        }
    }
}

void MultiLayoutWindow::_show_arrangement_problems()
{
    _mark_unreadable_rows();
    QStringList problems;
    const QString unplaced = _unplaced_list("، ");
    if (pages_match_list && !unplaced.isEmpty())
        problems << (roll ? "تنبيه: نسخ لم تجد مكانًا على الرول: "
                          : "تنبيه: نسخ لم تجد مكانًا على أي ورقة: ")
                        + unplaced;
    QStringList unread, unread_in_full;
    std::set<QString> named;
    for (const auto& d : designs) {
        const auto bad = unreadable.find(d->id);
        if (bad == unreadable.end() || !named.insert(d->image_path).second)
            continue;
        // The line names the file and the reason; the tooltip keeps the error with its path.
        unread << QFileInfo(d->image_path).fileName() + " (" + bad->second.reason + ")";
        unread_in_full << bad->second.detail;
    }
    if (!unread.isEmpty())
        problems << UNREADABLE_PREFIX + unread.join("، ");

    if (!pages_match_list)
        return;   // the oversized warning stays until the list fits the sheet again
    if (!problems.isEmpty()) {
        _set_status(problems.join(" — "), StatusKind::ArrangementProblem, unread_in_full.join("\n"));
    } else if (status_kind == StatusKind::ArrangementProblem) {
        _set_status(QString());   // the problem it named is gone
    }
}

void MultiLayoutWindow::on_guides_toggled()
{
    if (!last_pages.empty()) {
        _show_sheet_pictures();
        _show_current_page();
    }
}

void MultiLayoutWindow::_show_sheet_pictures()
{
    if (last_pages.empty() || !sheet_w || !sheet_h) {
        sheet_strip->clear_sheets();
        return;
    }
    // The pages as the preview composes them, copies of unreadable designs left out; the
    // selection outline is the preview's alone.
    std::vector<Page> pages;
    std::vector<double> lengths_cm;
    for (std::size_t i = 0; i < last_pages.size(); ++i) {
        Page readable;
        for (const Placement& p : last_pages[i])
            if (!unreadable.count(p.id))
                readable.push_back(p);
        pages.push_back(std::move(readable));
        lengths_cm.push_back(_page_height_cm(int(i)));
    }
    const int dpi = SheetStrip::picture_dpi(*sheet_w, *sheet_h);
    const int count = int(pages.size());
    sheet_strip->show_sheets(
        count, [pages = std::move(pages), lengths_cm = std::move(lengths_cm), width_cm = *sheet_w, dpi,
                guides = guides_checkbox->isChecked(), next = std::size_t(0)]() mutable -> std::optional<QImage> {
            if (next >= pages.size())
                return std::nullopt;
            const std::size_t i = next++;
            try {
                // Guides one pixel wide: two would cover a small copy at this size.
                return compose_sheet(pages[i], width_cm, lengths_cm[i], dpi, guides, QColor(0, 0, 0), 1);
            } catch (const std::exception&) {
                return QImage();   // a design found unreadable since: the preview marks it
            }
        });
    sheet_strip->set_current(current_page_index);
}

void MultiLayoutWindow::on_sheet_chosen(int index)
{
    if (index < 0 || index >= int(last_pages.size()) || index == current_page_index)
        return;
    current_page_index = index;
    _show_current_page();
}

void MultiLayoutWindow::on_prev_page()
{
    if (current_page_index > 0) {
        --current_page_index;
        _show_current_page();
    }
}

void MultiLayoutWindow::on_next_page()
{
    if (current_page_index + 1 < int(last_pages.size())) {
        ++current_page_index;
        _show_current_page();
    }
}

void MultiLayoutWindow::on_preview_clicked(double fx, double fy)
{
    if (last_pages.empty() || current_page_index < 0 || current_page_index >= int(last_pages.size())
        || !sheet_w || !sheet_h)
        return;
    const double x = fx * *sheet_w, y = fy * _page_height_cm(current_page_index);
    std::optional<int> clicked;
    for (const Placement& p : last_pages[std::size_t(current_page_index)]) {
        // Bounds included: a click on a copy's very edge still finds it, also when the edge comes
        // back from the click's fraction a rounding error short.
        constexpr double EDGE_CM = 1e-9;
        if (p.x_cm - EDGE_CM <= x && x <= p.x_cm + p.width_cm + EDGE_CM && p.y_cm - EDGE_CM <= y
            && y <= p.y_cm + p.height_cm + EDGE_CM) {
            clicked = p.id;
            break;
        }
    }
    if (!clicked)
        return;
    const auto it = std::find_if(designs.begin(), designs.end(),
                                 [&](const auto& d) { return d->id == *clicked; });
    if (it == designs.end())
        return;
    const int row = int(it - designs.begin());
    {
        // The selection handler stays out of it, so the bulk bar keeps its visibility.
        const QSignalBlocker block(table);
        table->clearSelection();
        // Through the selection model: QTableView::selectRow looks for the row's first column at
        // the viewport's edge and finds none in a right-to-left table.
        table->selectionModel()->select(
            QItemSelection(table->model()->index(row, 0), table->model()->index(row, 5)),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // The keyboard goes on from the clicked row.
        table->selectionModel()->setCurrentIndex(table->model()->index(row, 0),
                                                 QItemSelectionModel::NoUpdate);
    }
    selected_design_id = *clicked;
    _show_current_page();
    table->scrollToItem(table->item(row, 0));
}

void MultiLayoutWindow::update_zoom_label(double factor)
{
    zoom_reset_btn->setText(QString::number(round_half_even(factor * 100)) + "%");
}

void MultiLayoutWindow::preview_view_zoom_out_helper() { preview_view->zoom_out(); }
void MultiLayoutWindow::preview_view_zoom_reset_helper() { preview_view->zoom_reset(); }
void MultiLayoutWindow::preview_view_zoom_in_helper() { preview_view->zoom_in(); }

// ---------------------------------------------------------------------------------------------
// Output

bool MultiLayoutWindow::_ready_for_output(bool printing)
{
    if (last_pages.empty() && pages_match_list && !last_report.unplaced.empty()) {
        // Designs there are, but not one copy found a place: nothing to print, and saying "add
        // designs" would hide why.
        dialogs::warning(this, WARNING_TITLE,
                         "لا توجد نسخ يمكن إخراجها، فهذه النسخ لم تجد مكانًا:\n"
                             + _unplaced_list("\n"));
        return false;
    }
    if (last_pages.empty() || !sheet_w || !sheet_h) {
        dialogs::warning(this, WARNING_TITLE, "أضف تصاميم أولاً لمعاينتها وترتيبها");
        return false;
    }
    if (!pages_match_list) {
        // The sheets in view were made before a design grew past the sheet: they are not this
        // list, and printing them would drop or misplace copies without a word.
        QStringList names;
        if (const auto sheet = _chosen_sheet())
            for (const Design* d : _oversized_designs(sheet->first, sheet->second))
                names << _design_name(*d);
        dialogs::warning(this, WARNING_TITLE,
                         "هذه التصاميم أكبر من حجم الورقة المحددة، والصفحات المعروضة لا تطابق "
                         "القائمة. غيّر مقاسها أو احذفها أولاً:\n"
                             + names.join("\n"));
        return false;
    }
    // A file put right since it was marked reads again: its mark goes, its size is decided
    // afresh from the image, and the sheets follow.
    bool recovered = false;
    for (const auto& d : designs) {
        if (!unreadable.count(d->id))
            continue;
        try {
            load_image_for_preview(d->image_path, 1, 1);
        } catch (const std::exception&) {
            continue;
        }
        unreadable.erase(d->id);
        if (const Preset* preset = presets.find(d->preset_key))
            _apply_effective_size(*d, *preset);
        recovered = true;
    }
    if (recovered) {
        _refresh_table();
        update_preview_silent();
        if (!pages_match_list || last_pages.empty())
            return false;   // the status line says why
    }
    if (!unreadable.empty()) {
        QStringList names;
        std::set<QString> named;
        for (const auto& d : designs)
            if (unreadable.count(d->id) && named.insert(d->image_path).second)
                names << QFileInfo(d->image_path).fileName();
        dialogs::warning(this, WARNING_TITLE,
                         "تعذّرت قراءة صور هذه التصاميم. استبدلها أو احذفها من القائمة أولاً:\n"
                             + names.join("\n"));
        return false;
    }
    if (!last_report.unplaced.empty()) {
        const QString where = roll ? QStringLiteral("على الرول") : QStringLiteral("على أي ورقة");
        const QString question =
            (printing ? "هذه النسخ لن تُطبع لأنها لم تجد مكانًا " + where + ":\n"
                      : "هذه النسخ لن تُحفظ لأنها لم تجد مكانًا " + where + ":\n")
            + _unplaced_list("\n")
            + (printing ? QStringLiteral("\n\nهل تريد طباعة الباقي؟")
                        : QStringLiteral("\n\nهل تريد حفظ الباقي؟"));
        return dialogs::question(this, "تأكيد", question);
    }
    return true;
}

QString MultiLayoutWindow::_mark_failed_image(const std::exception_ptr& error)
{
    // An unreadable image carries its file: mark the designs showing it. Any other failure
    // (memory, the printer, the disk) is no design's fault, even when it names a file.
    Unreadable why;
    QString path;
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        if (error_kind(e) != ErrorKind::UnreadableImage)
            return QString();
        why = unreadable_of(e);
        path = error_path(e);
    } catch (...) {
    }
    if (path.isEmpty())
        return QString();
    bool any = false;
    for (const auto& d : designs)
        if (d->image_path == path) {
            unreadable[d->id] = why;
            any = true;
        }
    _mark_unreadable_rows();
    return any ? path : QString();
}

void MultiLayoutWindow::_report_output_failure(const QString& prefix, const OutputResult& result)
{
    if (result.outcome != OutputOutcome::Failed)
        return;
    // In Arabic by the error's kind, the file named when it is a design's image; the error's
    // own text in the tooltip.
    QString reason = result.error_detail;
    try {
        if (result.error)
            std::rethrow_exception(result.error);
    } catch (const std::exception& e) {
        reason = operator_reason(e);
    } catch (...) {
    }
    if (const QString path = _mark_failed_image(result.error); !path.isEmpty())
        reason = UNREADABLE_PREFIX + QFileInfo(path).fileName() + " (" + reason + ")";
    _set_status(prefix + reason, StatusKind::Other, result.error_detail);
}

PageJob MultiLayoutWindow::_output_job(std::optional<RenderingIntent> sources_to_srgb) const
{
    // Composed one at a time at 300 DPI as the writer asks; the selection outline never goes out.
    const bool guides = guides_checkbox->isChecked();
    const int total = int(last_pages.size());
    if (!roll)
        return {sheet_images(last_pages, *sheet_w, *sheet_h, DPI, guides, sources_to_srgb), total, *sheet_w,
                *sheet_h, {}};
    PageJob job;
    job.pages = [sized = roll_page_images(last_pages, *sheet_w, roll->page_lengths_cm, DPI,
                                          guides, sources_to_srgb)]() -> std::optional<QImage> {
        std::optional<SizedPage> page = sized();
        if (!page)
            return std::nullopt;
        return std::move(page->image);
    };
    job.total_pages = total;
    job.width_cm = *sheet_w;
    job.height_cm = *sheet_h;
    for (const double length_cm : roll->page_lengths_cm)
        job.page_sizes.push_back({*sheet_w, length_cm});
    return job;
}

void MultiLayoutWindow::on_print_all()
{
    if (busy || !_ready_for_output(true))
        return;
    const BusyGuard guard(busy, [this] { update_buttons(); });
    const PageJob job = _output_job(print_sources_to_srgb(printer_combo->chosen()));
    const OutputResult result = print_page_job(this, job, sumatra_path, printer_combo->chosen(), OUTPUT_TEXTS,
                                               [this](const QString& s) { _set_status(s); });
    _report_output_failure(OUTPUT_TEXTS.print_error_prefix, result);
}

void MultiLayoutWindow::on_save_pdf()
{
    if (busy || !_ready_for_output(false))
        return;
    const PdfSaveChoice save = ask_pdf_save(this);
    if (save.path.isEmpty())
        return;
    const BusyGuard guard(busy, [this] { update_buttons(); });
    const PageJob job =
        _output_job(save.colour.profile ? std::optional(save.colour.profile->intent()) : std::nullopt);
    const OutputResult result = save_page_job(this, job, save.path, OUTPUT_TEXTS,
                                              [this](const QString& s) { _set_status(s); }, save.colour);
    _report_output_failure(OUTPUT_TEXTS.save_error_prefix, result);
}

void MultiLayoutWindow::_set_status(const QString& text, StatusKind kind, const QString& detail)
{
    set_status_line(status_label, isolate_ltr_runs(text), detail);
    status_kind = kind;
}

void MultiLayoutWindow::update_buttons()
{
    for (QWidget* w : std::initializer_list<QWidget*>{
             sheet_combo, roll_checkbox, table, bulk_bar, add_btn, select_all_btn, arrange_btn, guides_checkbox,
             sheet_strip, prev_btn, next_btn, save_btn, print_btn})
        w->setEnabled(!busy);
}

}  // namespace vantorel
