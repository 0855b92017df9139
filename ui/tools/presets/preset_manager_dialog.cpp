// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/tools/presets/preset_manager_dialog.h"

#include "core/base/errors.h"
#include "core/store/preset_edit.h"
#include "ui/shared/dialogs.h"
#include "ui/shared/keyboard.h"
#include "ui/shared/theme.h"
#include "ui/shared/widgets.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vantorel {

namespace {

const char* const WIDTH_CAPTION = "العرض (سم):";
const char* const DIAMETER_CAPTION = "القطر (سم):";
const char* const ADD_TEXT = "➕ إضافة المنتج";
const char* const UPDATE_TEXT = "🔄 تحديث المنتج";
const char* const CAPTION_STYLE = "font-weight: bold; color: #94a3b8;";
const char* const ROW_BUTTON_STYLE = "padding: 4px 8px; font-size: 12px;";
const char* const NOT_SAVED_PREFIX = "لم يُحفظ التغيير، وبقي ملف المنتجات كما كان:\n";
const char* const DAMAGED_TEXT =
    "⚠️ ملف المنتجات تالف، ولن يُكتب فوقه من هنا. أصلِحه ثم افتح هذه النافذة من جديد:";
const char* const UNREADABLE_TEXT =
    "⚠️ تعذّر فتح ملف المنتجات للتعديل، ولن يُكتب فوقه من هنا:";

enum Column { NAME, WIDTH, HEIGHT, ORIENTATION, KIND, SHAPE, ACTIONS, COLUMN_COUNT };

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(CAPTION_STYLE);
    return label;
}

QDoubleSpinBox* dimension_input(QWidget* parent)
{
    auto* spin = new QDoubleSpinBox(parent);
    spin->setRange(MIN_DIMENSION_CM, MAX_DIMENSION_CM);
    spin->setDecimals(2);
    spin->setSingleStep(1.0);
    spin->setSuffix(" سم");
    // Numbers read left to right also in the right-to-left form.
    spin->setLayoutDirection(Qt::LeftToRight);
    spin->setAlignment(Qt::AlignCenter);
    spin->setValue(MIN_DIMENSION_CM);
    return spin;
}

// The row buttons get the whole 40 px cell. Placed like an editor, a cell widget would lose the
// theme's item padding on every side, leaving the buttons about 22 px of their 33 and cutting
// the bottom off their text (the tail of the final letter of "تعديل").
class FullCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex&) const override
    {
        editor->setGeometry(option.rect);
    }
};

// A path inside Arabic text keeps its left-to-right order, leading "/" included.
QString ltr(const QString& text) { return QChar(LRM) + text + QChar(LRM); }

}  // namespace

PresetManagerDialog::PresetManagerDialog(QWidget* parent) : QDialog(parent)
{
    setStyleSheet(window_stylesheet());
    setWindowTitle("إدارة المنتجات");
    setMinimumSize(900, 560);
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    _build_ui();
    _load();
    _refresh_table();
    update_state();
}

// ---------------------------------------------------------------------------------------------
// Building

void PresetManagerDialog::_build_ui()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(15, 15, 15, 15);
    root->setSpacing(15);

    auto* title = new QLabel("🗂️ إدارة المنتجات والمقاسات", this);
    title->setStyleSheet(section_title_style());
    root->addWidget(title);

    store_problem_label = new QLabel(this);
    store_problem_label->setWordWrap(true);
    store_problem_label->setStyleSheet("color: #ffb74d; background-color: #2c1a04; border: 1px solid #e65100;"
                                       " padding: 8px; border-radius: 8px;");
    store_problem_label->hide();
    root->addWidget(store_problem_label);

    table = new QTableWidget(0, COLUMN_COUNT, this);
    table->setHorizontalHeaderLabels(
        {"الاسم", "العرض (سم)", "الارتفاع (سم)", "الاتجاه", "النوع", "الشكل", "العمليات"});
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(NAME, QHeaderView::Stretch);
    for (int c = WIDTH; c <= SHAPE; ++c)
        header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(ACTIONS, QHeaderView::Fixed);
    header->resizeSection(ACTIONS, 160);
    table->verticalHeader()->setDefaultSectionSize(40);
    table->setItemDelegateForColumn(ACTIONS, new FullCellDelegate(table));
    // Read only: the form below is where a product is changed.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    root->addWidget(table, 1);

    form_card = new QFrame(this);
    form_card->setObjectName(object_names::CARD_FRAME);
    auto* card = new QVBoxLayout(form_card);
    card->setContentsMargins(12, 12, 12, 12);
    card->setSpacing(10);
    auto* heading = new QLabel("➕ إضافة / تعديل منتج", form_card);
    heading->setStyleSheet("font-weight: bold; color: #ff5f38; font-size: 13px;");
    card->addWidget(heading);

    auto* grid = new QGridLayout;
    grid->setSpacing(10);
    grid->addWidget(caption("اسم المنتج:", form_card), 0, 0);
    name_input = new QLineEdit(form_card);
    name_input->setPlaceholderText("مثال: كوب سحري");
    grid->addWidget(name_input, 0, 1);
    width_label = caption(WIDTH_CAPTION, form_card);
    grid->addWidget(width_label, 0, 2);
    width_input = dimension_input(form_card);
    grid->addWidget(width_input, 0, 3);
    height_label = caption("الارتفاع (سم):", form_card);
    grid->addWidget(height_label, 0, 4);
    height_input = dimension_input(form_card);
    grid->addWidget(height_input, 0, 5);

    auto* checks = new QHBoxLayout;
    checks->setSpacing(15);
    lock_checkbox = new QCheckBox("قفل الاتجاه", form_card);
    lock_checkbox->setChecked(true);
    checks->addWidget(lock_checkbox);
    is_sheet_checkbox = new QCheckBox("كحجم ورقة", form_card);
    checks->addWidget(is_sheet_checkbox);
    shape_checkbox = new QCheckBox("شكل دائري (إدخال القطر)", form_card);
    connect(shape_checkbox, &QCheckBox::toggled, this, &PresetManagerDialog::on_shape_toggled);
    checks->addWidget(shape_checkbox);
    checks->addStretch();
    grid->addLayout(checks, 1, 0, 1, 5);

    add_btn = new QPushButton(ADD_TEXT, form_card);
    add_btn->setObjectName(object_names::ACCENT_BTN);
    add_btn->setMinimumSize(120, 36);
    connect(add_btn, &QPushButton::clicked, this, &PresetManagerDialog::on_save_preset);
    grid->addWidget(add_btn, 1, 5);
    card->addLayout(grid);
    root->addWidget(form_card);

    // Every change is already in the file: closing saves nothing, whichever way it happens.
    close_btn = new QPushButton("✅ إغلاق وحفظ", this);
    close_btn->setObjectName(object_names::SECONDARY_ACCENT_BTN);
    close_btn->setMinimumHeight(40);
    connect(close_btn, &QPushButton::clicked, this, &QDialog::accept);
    root->addWidget(close_btn);
}

void PresetManagerDialog::_refresh_table()
{
    // Cells are display only: whatever is typed into one is replaced here, never read back.
    table->setRowCount(0);
    table->setRowCount(int(presets.size()));
    int row = 0;
    for (const auto& [key, p] : presets) {
        const QString texts[] = {
            p.label_ar,
            dimension_text(p.width_cm),   // a round product's unrolled width, not its diameter
            dimension_text(p.height_cm),
            p.orientation_locked ? "ثابت" : "مرن",
            p.is_sheet ? "ورقة" : "منتج",
            p.shape == QLatin1String("cylindrical") ? "دائري" : "مستطيل",
        };
        for (int c = NAME; c <= SHAPE; ++c)
            table->setItem(row, c, new QTableWidgetItem(texts[c]));

        auto* actions = new QWidget(table);
        auto* buttons = new QHBoxLayout(actions);
        buttons->setContentsMargins(4, 2, 4, 2);
        buttons->setSpacing(6);
        buttons->setAlignment(Qt::AlignCenter);
        auto* edit = new QPushButton("✏️ تعديل", actions);
        edit->setStyleSheet(ROW_BUTTON_STYLE);
        connect(edit, &QPushButton::clicked, this, [this, key = key] { on_edit_preset(key); });
        buttons->addWidget(edit);
        auto* remove = new QPushButton("🗑️ حذف", actions);
        remove->setObjectName(object_names::REMOVE_BTN);
        remove->setStyleSheet(ROW_BUTTON_STYLE);
        connect(remove, &QPushButton::clicked, this, [this, key = key] { on_delete_preset(key); });
        buttons->addWidget(remove);
        table->setCellWidget(row, ACTIONS, actions);
        ++row;
    }
}

void PresetManagerDialog::_reset_form()
{
    editing_key.reset();
    name_input->clear();
    width_input->setValue(MIN_DIMENSION_CM);
    height_input->setValue(MIN_DIMENSION_CM);
    lock_checkbox->setChecked(true);
    is_sheet_checkbox->setChecked(false);
    shape_checkbox->setChecked(false);
    width_label->setText(WIDTH_CAPTION);
    add_btn->setText(ADD_TEXT);
}

void PresetManagerDialog::update_state()
{
    // A file that cannot be read is the operator's to mend; nothing here may replace it. The
    // form goes out of sight too: disabled, the theme would still draw it as clickable.
    const bool usable = store_problem.isEmpty();
    form_card->setEnabled(usable);
    form_card->setVisible(usable);
    table->setEnabled(usable);
    store_problem_label->setVisible(!usable);
}

// ---------------------------------------------------------------------------------------------
// The file

void PresetManagerDialog::_load()
{
    try {
        presets = load_presets();
        store_problem.clear();
        return;
    } catch (const PresetsError& e) {
        store_problem = error_text(e);
        store_problem_label->setText(QString::fromUtf8(DAMAGED_TEXT) + '\n' + ltr(e.file_path));
    } catch (const std::exception& e) {
        // Sound but not usable here, e.g. the standard sheets could not be added to it.
        store_problem = error_text(e);
        store_problem_label->setText(QString::fromUtf8(UNREADABLE_TEXT) + '\n' + ltr(presets_path()));
    }
    store_problem_label->setToolTip(store_problem);   // the exact reason, for whoever mends it
    presets = PresetMap();
    _reset_form();
}

bool PresetManagerDialog::_save(const std::function<void(PresetMap&)>& change)
{
    try {
        presets = change_presets(presets_path(), change);
        return true;
    } catch (const std::exception& e) {
        dialogs::critical(this, "خطأ", QString::fromUtf8(NOT_SAVED_PREFIX) + error_text(e));
    }
    // Show what is stored, not the change that was refused. A file found damaged stays so on
    // reading, which also takes the form away.
    _load();
    if (editing_key && !presets.contains(*editing_key))
        _reset_form();
    _refresh_table();
    update_state();
    return false;
}

// ---------------------------------------------------------------------------------------------
// Handlers

void PresetManagerDialog::on_shape_toggled()
{
    // Only the caption changes: the number already typed is taken as a diameter from now on.
    width_label->setText(shape_checkbox->isChecked() ? DIAMETER_CAPTION : WIDTH_CAPTION);
}

void PresetManagerDialog::on_edit_preset(const QString& key)
{
    const Preset* p = presets.find(key);
    if (!p)
        return;
    editing_key = key;
    const PresetEntry entry = entry_from_preset(*p);
    name_input->setText(entry.name);
    shape_checkbox->setChecked(entry.round);
    width_input->setValue(entry.width_value);   // the spin box holds at most 200.0
    height_input->setValue(entry.height_cm);
    lock_checkbox->setChecked(entry.orientation_locked);
    is_sheet_checkbox->setChecked(entry.is_sheet);
    on_shape_toggled();
    add_btn->setText(UPDATE_TEXT);
}

void PresetManagerDialog::on_save_preset()
{
    if (!store_problem.isEmpty())
        return;
    PresetEntry entry;
    entry.name = label_from_name(name_input->text());
    if (entry.name.isEmpty()) {
        dialogs::warning(this, "تنبيه", "أدخل اسم المنتج");
        return;
    }
    entry.width_value = width_input->value();
    entry.height_cm = height_input->value();
    entry.orientation_locked = lock_checkbox->isChecked();
    entry.is_sheet = is_sheet_checkbox->isChecked();
    entry.round = shape_checkbox->isChecked();
    const Preset record = preset_from_entry(entry);
    const std::optional<QString> editing = editing_key;
    QString key = editing.value_or(QString());
    const bool saved = _save([&](PresetMap& stored) {
        if (editing)
            update_preset(stored, *editing, record);   // same key, same place, new name or not
        else
            key = add_preset(stored, record);
    });
    if (!saved)
        return;   // the form keeps what was typed, so the operator can try again
    _reset_form();
    _refresh_table();
    _show_row_of(key);
}

void PresetManagerDialog::_show_row_of(const QString& key)
{
    // The product just added or changed, selected and scrolled into view (new ones are last).
    int row = 0;
    for (const auto& entry : presets) {
        if (entry.first == key) {
            // Through the selection model: the table's own selectRow finds no column in a
            // right-to-left view whose sections end short of the viewport's edge.
            const QModelIndex first = table->model()->index(row, NAME);
            table->selectionModel()->setCurrentIndex(
                first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            table->scrollToItem(table->item(row, NAME));
            return;
        }
        ++row;
    }
}

void PresetManagerDialog::on_delete_preset(const QString& key)
{
    // No is the default: a deletion is not undone.
    if (!dialogs::question(this, "تأكيد", "هل تريد حذف هذا المنتج؟", QMessageBox::No))
        return;
    if (editing_key == key)
        _reset_form();
    // A key already gone is no error.
    if (_save([&](PresetMap& stored) { remove_preset(stored, key); }))
        _refresh_table();
}

}  // namespace vantorel
