// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/tools/maintenance/printer_maintenance_dialog.h"

#include "core/base/errors.h"
#include "core/output/maintenance_pages.h"
#include "core/output/printing.h"
#include "core/store/printer_settings.h"
#include "ui/shared/dialogs.h"
#include "ui/shared/keyboard.h"
#include "ui/shared/page_output.h"
#include "ui/shared/column_scroll.h"
#include "ui/shared/theme.h"
#include "ui/shared/window_size.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace vantorel {

namespace {

// Lets the operator choose an installed printer, print test pages on it, open its preferences and
// store its colour profile, rendering intent and measured size. The constructor builds the widgets
// first, then loads the printers, which fills the settings card, and then sets the buttons and the
// window size, each step needing the one before. Pages go through _print_page() and the
// preferences through _run_action(); both fix the printer name before they start, lock the
// controls through `busy`, and report in the status line or an error box. The settings card is
// refilled at each change of printer, and only the save button writes it back.
constexpr QChar LRM(0x200E);

// Right means right here: a plain Qt::AlignRight is mirrored to the left in a right-to-left
// label, which would push the Arabic texts away from where they are read from.
constexpr Qt::Alignment RIGHT = Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter;

const char* const LIGHT_BLUE = "#38bdf8";
const char* const GREEN = "#10b981";
const char* const AMBER = "#fbbf24";
const char* const BORDER = "#222f4c";

const char* const PRINT_FAILED_LINE = "فشلت عملية الطباعة:";

#ifdef _WIN32
// Both variants of the title carry the number 3: the four tools and the settings card after them
// are numbered by hand from 1 to 5.
const char* const SETTINGS_ROW = "⚙️ 3. فتح صيانة وتفضيلات الطابعة (ويندوز)";
const char* const SETTINGS_TOOLTIP = "يفتح تفضيلات الطباعة للطابعة المختارة في ويندوز";
#else
// What the button opens here: the printer's page of the print service, whose maintenance menu
// cleans the heads.
const char* const SETTINGS_ROW = "⚙️ 3. فتح صيانة الطابعة (صفحتها في خدمة الطباعة CUPS)";
// The service's own pages may be in English: the menu keeps its own name beside ours.
const char* const SETTINGS_TOOLTIP =
    "يفتح صفحة الطابعة المختارة في خدمة الطباعة CUPS؛ قائمة الصيانة فيها (Maintenance) تنظّف رؤوس الطباعة";
#endif

}  // namespace

PrinterMaintenanceDialog::PrinterMaintenanceDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("🧼 صيانة وتنظيف الطابعة");
    setMinimumSize(560, 480);
    setLayoutDirection(Qt::RightToLeft);
    setStyleSheet(window_stylesheet());
    _build_ui();
    // Needs the combo box and the settings card that _build_ui() has made, since it fills both.
    _load_printers();
    update_buttons();
    // Where the screen has room, tall enough at the narrowest width for every wrapped
    // description; on a shorter screen the cards scroll instead.
    ensurePolished();
    // The descriptions wrap, so the height depends on the width and is asked for at the narrowest
    // one. The polishing above comes first because the style sheet's fonts decide how many lines a
    // text takes.
    open_at_fitting_size(this, QSize(minimumWidth(), layout()->totalHeightForWidth(minimumWidth())),
                         parent);
}

// Creates each widget that the other methods reach through a member pointer, so it has to run
// before them, and once only. The title and the bottom row go into the dialog's own layout; the
// cards go into the holder, which scrolls.
void PrinterMaintenanceDialog::_build_ui()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(15);

    auto* title = new QLabel("🧼 أدوات صيانة وتنظيف الطابعة", this);
    title->setStyleSheet(QString("font-size: 18px; font-weight: bold; color: %1;").arg(ACCENT));
    title->setAlignment(RIGHT);
    layout->addWidget(title);

    auto* subtitle = new QLabel("حل مشاكل انسداد فوهات الألوان وجفاف الحبر في طابعات السبليميشن:", this);
    subtitle->setStyleSheet("color: #94a3b8; font-size: 12.5px;");
    subtitle->setAlignment(RIGHT);
    subtitle->setWordWrap(true);
    layout->addWidget(subtitle);

    // The cards scroll on a short screen (a laptop at 150 %), so the status line and the close
    // button stay in the window; where there is room they stand whole.
    auto* holder = new QWidget;
    auto* body = new QVBoxLayout(holder);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(15);
    // The printer card.
    auto* printer_card = new QFrame(this);
    printer_card->setObjectName(object_names::CARD_FRAME);
    auto* printer_layout = new QVBoxLayout(printer_card);
    printer_layout->setContentsMargins(15, 12, 15, 12);
    printer_layout->setSpacing(8);
    auto* caption = new QLabel("🔌 اختر الطابعة المطلوب صيانتها:", printer_card);
    caption->setStyleSheet("font-weight: bold; color: #e2e8f0;");
    caption->setAlignment(RIGHT);
    printer_layout->addWidget(caption);
    printer_combo = new QComboBox(printer_card);
    printer_combo->setMinimumHeight(38);
    printer_layout->addWidget(printer_combo);
    // The card was created under the dialog; adding it to the holder's layout makes the holder its
    // parent, so it scrolls with the rest. The same goes for the tools card.
    body->addWidget(printer_card);

    // The tools card: one row per remedy, a thin rule between rows.
    auto* tools_card = new QFrame(this);
    tools_card->setObjectName(object_names::CARD_FRAME);
    auto* tools = new QVBoxLayout(tools_card);
    tools->setContentsMargins(15, 15, 15, 15);
    tools->setSpacing(12);

    btn_nozzle = new QPushButton("طباعة الفحص", tools_card);
    btn_nozzle->setToolTip("يطبع صفحة فحص الفوهات (A4 بدقة 300 نقطة في البوصة) على الطابعة المختارة");
    connect(btn_nozzle, &QPushButton::clicked, this, &PrinterMaintenanceDialog::on_print_nozzle_test);
    // The caller makes and connects the button; the row method only places it beside its texts.
    _add_tool_row(tools, "🧪 1. طباعة ورقة فحص الفوهات (Nozzle Check)", LIGHT_BLUE,
                  "اطبع شبكة ألوان اختبارية للتأكد من سلامة تدفق كل لون وعدم وجود خطوط مقطوعة.", btn_nozzle);

    btn_purge = new QPushButton("طباعة صفحة التطهير", tools_card);
    btn_purge->setObjectName(object_names::ACCENT_BTN);
    btn_purge->setToolTip("يطبع أربعة أشرطة ممتلئة: سماوي وأرجواني وأصفر وأسود (A4 بدقة 300 نقطة في البوصة) على الطابعة المختارة");
    connect(btn_purge, &QPushButton::clicked, this, &PrinterMaintenanceDialog::on_print_purge_sheet);
    _add_tool_row(tools, "🌈 2. طباعة صفحة تطهير الألوان (Color Purge)", ACCENT,
                  "ضخ مستمر للألوان الأساسية (CMYK) بمساحات كاملة لفتح المسام المسدودة بفاعلية وسرعة.", btn_purge);

    btn_settings = new QPushButton("فتح التفضيلات", tools_card);
    btn_settings->setToolTip(SETTINGS_TOOLTIP);
    connect(btn_settings, &QPushButton::clicked, this, &PrinterMaintenanceDialog::on_open_printer_preferences);
    _add_tool_row(tools, SETTINGS_ROW, GREEN,
                  "افتح واجهة صيانة الطابعة الرسمية لتنظيف الرأس (Head Cleaning) أو التنظيف القوي من الشركة المصنعة.",
                  btn_settings);

    btn_calibration = new QPushButton("طباعة المعايرة", tools_card);
    btn_calibration->setToolTip("يطبع مساطر بالمليمتر ومربعًا 10 × 10 سم بمقاس 100% للتحقق من مقاس الطابعة");
    connect(btn_calibration, &QPushButton::clicked, this, &PrinterMaintenanceDialog::on_print_calibration_page);
    // LRM is the invisible left-to-right mark. The one in front makes the digits count as
    // left-to-right text, and the one behind closes the run, so the numbers and the "×" stay
    // together in the Arabic sentence.
    _add_tool_row(tools, "📏 4. طباعة صفحة معايرة المقاس (Calibration)", AMBER,
                  QString("مسطرة بالمليمتر ومربع ") + LRM + "10 × 10" + LRM
                      + " سم بالحجم الحقيقي: قِسه بمسطرة للتأكد من أن الطابعة لا تصغّر الطباعة ولا تكبّرها.",
                  btn_calibration);
    body->addWidget(tools_card);

    // Goes into the same body as the tool rows, so the settings card scrolls with them.
    _build_printer_settings(body);
    auto* scroll = new ColumnScroll("maintenanceScroll", this);
    scroll->setWidget(holder);
    // The only part of the dialog's layout with a stretch: extra height goes to the cards, while
    // the title and the bottom row keep theirs.
    layout->addWidget(scroll, 1);

    // The bottom row: the status line at the right, the close button at the left.
    auto* bottom = new QHBoxLayout();
    status_label = new QLabel("", this);
    status_label->setStyleSheet(QString("color: %1; font-weight: bold; font-size: 12px;").arg(GREEN));
    bottom->addWidget(status_label);
    bottom->addStretch();
    close_btn = new QPushButton("إغلاق", this);
    close_btn->setMinimumHeight(38);
    close_btn->setFixedWidth(80);
    connect(close_btn, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(close_btn);
    layout->addLayout(bottom);
}

// Builds the card with neutral values; _show_printer_settings() fills in those of the printer.
// What the operator changes stays in these widgets and in profile_path until
// on_save_printer_settings() stores it.
void PrinterMaintenanceDialog::_build_printer_settings(QVBoxLayout* layout)
{
    auto* card = new QFrame(this);
    card->setObjectName(object_names::CARD_FRAME);
    auto* box = new QVBoxLayout(card);
    box->setContentsMargins(15, 12, 15, 12);
    box->setSpacing(8);
    auto* title = new QLabel("🎨 5. ألوان ومقاس هذه الطابعة", card);
    title->setStyleSheet(QString("font-weight: bold; font-size: 13.5px; color: %1;").arg(LIGHT_BLUE));
    title->setAlignment(RIGHT);
    box->addWidget(title);
    auto* note = new QLabel("ملف ألوان الطابعة (ICC) يُطبَّق على كل طباعة لهذه الطابعة، ومقاس المربع "
                            + QString(LRM) + "10 × 10" + LRM
                            + " سم كما قِسته على صفحة المعايرة يصحّح مقاس كل طباعة لها.", card);
    note->setStyleSheet("color: #94a3b8; font-size: 11px;");
    note->setAlignment(RIGHT);
    note->setWordWrap(true);
    box->addWidget(note);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    auto caption = [card](const QString& text) {
        auto* label = new QLabel(text, card);
        label->setStyleSheet("color: #e2e8f0;");
        return label;
    };
    grid->addWidget(caption("ملف الألوان:"), 0, 0);
    profile_label = new QLabel(card);
    profile_label->setStyleSheet("color: #94a3b8;");
    grid->addWidget(profile_label, 0, 1);
    btn_choose_profile = new QPushButton("اختيار ملف...", card);
    btn_choose_profile->setToolTip("ملف ألوان إخراج RGB بامتداد icc أو icm، مُعدّ لهذه الطابعة وحبرها وورقها");
    connect(btn_choose_profile, &QPushButton::clicked, this, &PrinterMaintenanceDialog::on_choose_profile);
    grid->addWidget(btn_choose_profile, 0, 2);
    btn_clear_profile = new QPushButton("بدون", card);
    btn_clear_profile->setToolTip("بدون إدارة ألوان: تُرسل الألوان كما هي");
    connect(btn_clear_profile, &QPushButton::clicked, this, &PrinterMaintenanceDialog::on_clear_profile);
    grid->addWidget(btn_clear_profile, 0, 3);

    grid->addWidget(caption("طريقة التحويل:"), 1, 0);
    intent_combo = new QComboBox(card);
    // Each entry carries its intent as a number in the item data. Loading and saving go by that
    // data and not by the position or the text, so entries can be reordered or renamed freely.
    intent_combo->addItem("إدراكي (Perceptual)", int(RenderingIntent::Perceptual));
    intent_combo->addItem("لوني نسبي (Relative)", int(RenderingIntent::RelativeColorimetric));
    intent_combo->addItem("تشبّع (Saturation)", int(RenderingIntent::Saturation));
    // Spans columns 1 to 3, the width that the profile name and its two buttons take in the row
    // above.
    grid->addWidget(intent_combo, 1, 1, 1, 3);

    // Makes both measurement boxes, so width and height share the same range, step and unit.
    auto millimetres = [card]() {
        auto* spin = new QDoubleSpinBox(card);
        // Wider than the accepted 95..105 mm, so a wrong measurement is typed and refused with a
        // reason instead of silently stopping at the limit.
        spin->setRange(50.0, 150.0);
        // One decimal is a tenth of a millimetre, which on the 100 mm square is 0.1 percent.
        spin->setDecimals(1);
        spin->setSingleStep(0.1);
        // Starts at the true size of the square, the reading that stands for a printer needing no
        // correction.
        spin->setValue(CALIBRATION_SQUARE_MM);
        spin->setSuffix(" مم");
        // Keeps the number before its unit, from left to right, inside the right-to-left window.
        spin->setLayoutDirection(Qt::LeftToRight);
        return spin;
    };
    grid->addWidget(caption("عرض المربع المقاس:"), 2, 0);
    measured_width_spin = millimetres();
    grid->addWidget(measured_width_spin, 2, 1);
    grid->addWidget(caption("ارتفاعه المقاس:"), 2, 2);
    measured_height_spin = millimetres();
    grid->addWidget(measured_height_spin, 2, 3);
    // The two columns with the measurement boxes share the spare width equally; the captions in
    // columns 0 and 2 keep their own.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    box->addLayout(grid);

    btn_save_printer_settings = new QPushButton("حفظ إعدادات الطابعة", card);
    btn_save_printer_settings->setObjectName(object_names::ACCENT_BTN);
    btn_save_printer_settings->setMinimumHeight(34);
    connect(btn_save_printer_settings, &QPushButton::clicked, this,
            &PrinterMaintenanceDialog::on_save_printer_settings);
    box->addWidget(btn_save_printer_settings, 0, Qt::AlignLeft);
    layout->addWidget(card);
}

void PrinterMaintenanceDialog::_add_tool_row(QVBoxLayout* tools, const QString& title, const QString& colour,
                                             const QString& description, QPushButton* button)
{
    // The new widgets get the card as parent, found through the layout, so the layout has to be
    // installed on its frame before the first row is added.
    QWidget* card = tools->parentWidget();
    // The layout is empty only for the first row, so a rule goes before each later one: four rows
    // give three rules. The count is 0, 1, 3 and 5 when the rows are added, as a rule and a row
    // each count as one item.
    if (tools->count() > 0) {
        auto* rule = new QFrame(card);
        rule->setFixedHeight(1);
        rule->setStyleSheet(QString("background-color: %1; border: none;").arg(BORDER));
        tools->addWidget(rule);
    }
    // Right to left: the texts come first (at the right), the button last (at the left).
    auto* row = new QHBoxLayout();
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    auto* title_label = new QLabel(title, card);
    title_label->setStyleSheet(QString("font-weight: bold; font-size: 13.5px; color: %1;").arg(colour));
    title_label->setAlignment(RIGHT);
    auto* description_label = new QLabel(description, card);
    description_label->setStyleSheet("color: #94a3b8; font-size: 11px;");
    description_label->setAlignment(RIGHT);
    // Only the description wraps, which makes the height of a row depend on the window's width;
    // the constructor allows for that when it sizes the window.
    description_label->setWordWrap(true);
    texts->addWidget(title_label);
    texts->addWidget(description_label);
    // The texts take the spare width, and the button stays as wide as it needs to be.
    row->addLayout(texts, 1);
    button->setMinimumSize(110, 38);
    row->addWidget(button, 0, Qt::AlignVCenter);
    tools->addLayout(row);
}

void PrinterMaintenanceDialog::_load_printers()
{
    // A spooler that cannot be asked leaves the list empty; the operator is told only when an
    // action finds no printer chosen.
    const platform::PrinterList printers = platform::installed_printers();
    // Keeps the order of the list, so that a position in the combo box is the same as an index
    // into printers.names; the default index below relies on it. Sorting here would select the
    // wrong printer.
    for (const std::string& name : printers.names)
        printer_combo->addItem(QString::fromStdString(name));
    // Without a default the combo box stays on its first entry, which Qt selects by itself when it
    // is added.
    if (printers.default_index)
        printer_combo->setCurrentIndex(int(*printers.default_index));
    // Called by hand because the signal is connected only on the next line. Connected earlier, it
    // would fire while the list is being filled and load settings for a printer that is selected
    // just in passing.
    _show_printer_settings();
    connect(printer_combo, &QComboBox::currentIndexChanged, this, &PrinterMaintenanceDialog::on_printer_changed);
}

// Replaces what the card shows with the stored settings of the selected printer, or with the
// defaults when there is none. Edits that were not saved for the previous printer are dropped.
void PrinterMaintenanceDialog::_show_printer_settings()
{
    const QString printer = get_selected_printer();
    const PrinterSettings s = printer.isEmpty() ? PrinterSettings{} : load_printer_settings(printer);
    profile_path = s.profile_path;
    _show_profile_path();
    // findData() gives -1 for an intent that the list does not offer. The first entry is taken
    // then, because an index of -1 would leave the box blank and without data for the save to
    // read.
    intent_combo->setCurrentIndex(std::max(0, intent_combo->findData(int(s.intent))));
    // Turns the stored percentage back into the length on the ruler: 98.5 percent of the 100 mm
    // square is 98.5 × 100 / 100 = 98.5 mm. The box rounds to one decimal.
    measured_width_spin->setValue(s.measured_x_percent * CALIBRATION_SQUARE_MM / 100.0);
    measured_height_spin->setValue(s.measured_y_percent * CALIBRATION_SQUARE_MM / 100.0);
}

void PrinterMaintenanceDialog::_show_profile_path()
{
    // The label has room only for the file name; the full path goes into the tooltip. An empty
    // path means that no profile is used, and the tooltip is then empty too.
    profile_label->setText(profile_path.isEmpty() ? QString("بدون إدارة ألوان") : QFileInfo(profile_path).fileName());
    profile_label->setToolTip(QDir::toNativeSeparators(profile_path));
}

void PrinterMaintenanceDialog::on_printer_changed()
{
    _show_printer_settings();
    // The status line speaks of the last action on the previous printer, so it must not stay
    // beside the new one.
    status_label->clear();
}

// Changes only the choice held in the window; it reaches the printer's stored settings with the
// save button.
void PrinterMaintenanceDialog::on_choose_profile()
{
    const QString path = dialogs::open_file(this, "اختر ملف ألوان الطابعة", profile_path,
                                            "ICC profiles (*.icc *.icm *.ICC *.ICM)");
    // No path chosen leaves the current profile as it is.
    if (path.isEmpty())
        return;
    try {
        // Called for its check alone, so the profile it returns is not used; a file it cannot
        // accept ends in the handler below.
        read_output_profile(path);   // refused now, not at the next print
    } catch (const std::exception& e) {
        dialogs::critical(this, "خطأ", "ملف الألوان غير صالح:\n" + error_text(e));
        return;
    }
    // Assigned only after the check, so a refused file leaves the earlier choice in place.
    profile_path = path;
    _show_profile_path();
}

// Like a newly chosen profile, the removal counts only once it is saved.
void PrinterMaintenanceDialog::on_clear_profile()
{
    profile_path.clear();
    _show_profile_path();
}

// Checks the printer and both measurements before it builds anything, then stores profile, intent
// and size together. A refusal or an exception before the last call leaves the stored settings as
// they were.
void PrinterMaintenanceDialog::on_save_printer_settings()
{
    const QString printer = get_selected_printer();
    if (printer.isEmpty()) {
        dialogs::warning(this, "تنبيه", "برجاء اختيار طابعة أولاً");
        return;
    }
    const double w_mm = measured_width_spin->value(), h_mm = measured_height_spin->value();
    // The limits are percentages and are turned into millimetres of the square: 95 percent of 100
    // mm is 95 mm. Both ends are included, so 95.0 passes and 94.9 is refused.
    const auto in_range = [](double mm) {
        return mm >= MIN_MEASURED_PERCENT * CALIBRATION_SQUARE_MM / 100.0
            && mm <= MAX_MEASURED_PERCENT * CALIBRATION_SQUARE_MM / 100.0;
    };
    if (!in_range(w_mm) || !in_range(h_mm)) {
        // The limits are written into this text as fixed numbers, so it has to follow when the
        // constants change.
        dialogs::warning(this, "تنبيه",
                         "مقاس المربع يجب أن يكون بين " + QString(LRM) + "95" + LRM + " و" + LRM + "105" + LRM
                             + " مم لكل ضلع: تأكد من مقاس الورق ومن أن الطابعة تطبع بنسبة 100% ثم قِس مرة أخرى.");
        return;
    }
    try {
        // Starts from default settings and not from the stored ones, so a field that is not set
        // here goes back to its default at each save. A new setting has to be added here and in
        // _show_printer_settings().
        PrinterSettings s = with_measurement(PrinterSettings{}, w_mm, h_mm);
        s.profile_path = profile_path;
        s.intent = RenderingIntent(intent_combo->currentData().toInt());
        if (!s.profile_path.isEmpty())
            read_output_profile(s.profile_path);   // a file changed since it was chosen
        // Inside the same block as the profile check, so either failure ends in one message and
        // the success text is not reached.
        save_printer_settings(printer, s);
    } catch (const std::exception& e) {
        // Removes the success text of an earlier save, which would otherwise stand behind the
        // error box.
        status_label->clear();
        dialogs::critical(this, "خطأ", "تعذّر حفظ إعدادات الطابعة:\n" + error_text(e));
        return;
    }
    status_label->setText("✅ تم حفظ إعدادات الطابعة");
}

// The name is the key for both the stored settings and the print job. It is empty when no printer
// was found, and the actions test for that before they start.
QString PrinterMaintenanceDialog::get_selected_printer() const
{
    return printer_combo->currentText();
}

// Locks the controls while a job runs, the printer list and the close button included, so events
// handled in the middle of a job cannot start a second one or switch the printer. It has to be
// called after each change of `busy`, and a new control belongs in this list. The casts give the
// list one common pointer type.
void PrinterMaintenanceDialog::update_buttons()
{
    // With no printer the buttons stay enabled: a click says what is missing.
    for (QWidget* w : {static_cast<QWidget*>(btn_nozzle), static_cast<QWidget*>(btn_purge),
                       static_cast<QWidget*>(btn_settings), static_cast<QWidget*>(btn_calibration),
                       static_cast<QWidget*>(printer_combo), static_cast<QWidget*>(close_btn),
                       static_cast<QWidget*>(btn_choose_profile), static_cast<QWidget*>(btn_clear_profile),
                       static_cast<QWidget*>(intent_combo), static_cast<QWidget*>(measured_width_spin),
                       static_cast<QWidget*>(measured_height_spin),
                       static_cast<QWidget*>(btn_save_printer_settings)})
        w->setEnabled(!busy);
}

// Runs the work on the window's own thread, so the window stands still until it returns. The work
// reports failure by throwing; its message is shown under failure_line.
void PrinterMaintenanceDialog::_run_action(const QString& progress_text, const QString& success_text,
                                           const QString& failure_line,
                                           const std::function<void(const QString& printer)>& work)
{
    // Taken before the pass of pending events, which must not change the printer under the job.
    const QString printer = get_selected_printer();
    if (printer.isEmpty()) {
        dialogs::warning(this, "تنبيه", "برجاء اختيار طابعة أولاً");
        return;
    }
    busy = true;
    update_buttons();
    status_label->setText(progress_text);
    // Lets the locked buttons and the progress text be drawn before the work blocks the thread.
    QCoreApplication::processEvents();
    // Kept for later instead of shown in the handler, so the controls are unlocked before the
    // error box opens and waits for the operator.
    std::optional<QString> failure;
    try {
        work(printer);
    } catch (const std::exception& e) {
        failure = error_text(e);
    }
    busy = false;
    update_buttons();
    if (!failure) {
        status_label->setText(success_text);
        return;
    }
    status_label->clear();
    dialogs::critical(this, "خطأ", failure_line + "\n" + *failure);
}

// Prints one page: draw makes the image, and print_page_job() sends it to the printer and reports
// through the status line. The caller supplies only the texts and the drawing.
void PrinterMaintenanceDialog::_print_page(const QString& progress_text, const QString& success_text,
                                           const std::function<QImage(const QString& printer)>& draw)
{
    // Taken before the job lets pending events run, which must not change the printer under it.
    const QString printer = get_selected_printer();
    if (printer.isEmpty()) {
        dialogs::warning(this, "تنبيه", "برجاء اختيار طابعة أولاً");
        return;
    }
    // Held until the method returns, so it spans the print job and the error box after it. The
    // callback brings the controls in line with the flag.
    const BusyGuard guard(busy, [this] { update_buttons(); });
    PageJob job;
    // Drawn afresh for each print, away from the window's thread like every window's pages.
    job.pages = [draw, printer, drawn = false]() mutable -> std::optional<QImage> {
        // The job asks for pages until it gets none: the first call returns the page, the second
        // ends the sequence. The flag lives inside the lambda, so each print starts with a fresh
        // one.
        if (drawn)
            return std::nullopt;
        drawn = true;
        // Uses the copies taken with the lambda and touches no widget, as it runs outside the
        // window's thread. A draw function passed in has to keep to that too.
        return draw(printer);
    };
    // Has to agree with the function above, which yields exactly one page.
    job.total_pages = 1;
    job.width_cm = MAINTENANCE_PAGE_WIDTH_CM;
    job.height_cm = MAINTENANCE_PAGE_HEIGHT_CM;
    job.print_timeout_s = PRINT_IMAGE_TIMEOUT_S;
    // The pages test the printer itself: printed without its profile and size correction.
    job.chosen.bypass_printer_settings = true;
    PageOutputTexts texts;
    texts.print_progress = progress_text;
    texts.print_done = success_text;
    texts.print_cancelled = QStringLiteral("تم إلغاء الطباعة");
    const OutputResult result = print_page_job(this, job, sumatra_path, printer, texts,
                                               [this](const QString& s) { status_label->setText(s); });
    // Only a failure needs an error box; the texts for a finished and a cancelled print were
    // handed over with the job.
    if (result.outcome != OutputOutcome::Failed)
        return;
    // Takes the progress text away, which would otherwise go on saying that the page is being
    // sent.
    status_label->clear();
    dialogs::critical(this, "خطأ", QString::fromUtf8(PRINT_FAILED_LINE) + "\n" + result.error_detail);
}

void PrinterMaintenanceDialog::on_print_nozzle_test()
{
    // The page is the same for any printer, so the drawing function ignores the name it is given;
    // the purge sheet does the same.
    _print_page("جاري إرسال أمر فحص الفوهات للطابعة...", "✅ تم إرسال فحص الفوهات بنجاح!",
                [](const QString&) { return nozzle_check_page(); });
}

void PrinterMaintenanceDialog::on_print_purge_sheet()
{
    _print_page("جاري إرسال صفحة تطهير الألوان للطابعة...", "✅ تم إرسال صفحة تطهير الألوان بنجاح!",
                [](const QString&) { return colour_purge_page(); });
}

// The page goes out without the stored correction, so the measured square shows the whole error of
// the printer. Were a printer that gives 98 mm corrected first, the square would measure 100 mm,
// and saving that would erase the correction it still needs.
void PrinterMaintenanceDialog::on_print_calibration_page()
{
    // The date is taken at the click, on the window's thread, and travels with the lambda; the
    // drawing itself happens later. This page also uses the printer's name, which the other two do
    // not.
    _print_page("جاري إرسال صفحة المعايرة للطابعة...", "✅ تم إرسال صفحة المعايرة بنجاح!",
                [date = QDate::currentDate()](const QString& printer) { return calibration_page(printer, date); });
}

void PrinterMaintenanceDialog::on_open_printer_preferences()
{
    // Goes through _run_action() because there is no page to draw and no print job to follow.
    _run_action("جاري فتح تفضيلات الطابعة...", "✅ تم فتح تفضيلات الطابعة بنجاح!", "فشل فتح تفضيلات الطابعة:",
                [this](const QString& printer) {
                    // Converts the name back to UTF-8, the reverse of what _load_printers() did,
                    // so the system gets the name it reported.
                    platform::open_printer_preferences(printer.toStdString(), launcher);
                });
}

}  // namespace vantorel
