// SPDX-License-Identifier: AGPL-3.0-or-later
// The preset manager, offscreen, driven through its form and its row buttons on a fresh user
// data folder seeded from the template; the file is read back after every change. Boxes are
// answered by the test responder (questions with the answer each test sets).
#include "core/platform/platform.h"
#include "core/store/presets.h"
#include "tests/support/find_widget.h"
#include "tests/support/fixtures.h"
#include "tests/support/isolation.h"
#include "ui/main/main_window.h"
#include "ui/shared/dialogs.h"
#include "ui/shared/theme.h"
#include "ui/tools/presets/preset_manager_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace vantorel;

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
// Makes a folder read-only for this process while it lives. Permission bits do not stop root,
// and the tests run as root in CI, so root acts as the user "nobody" meanwhile.
class ReadOnlyFolder
{
public:
    // Steps run in this order because only a file's owner or root may chmod it: all three calls
    // come before the switch of user. 0644 keeps presets.json readable by nobody, so loading still
    // works. 0555 on the folder stops entries from being created, renamed or removed in it; it
    // does not by itself stop the file's owner from writing into a file that already exists.
    explicit ReadOnlyFolder(const QString& dir) : dir_(QFile::encodeName(dir))
    {
        ::chmod(QFile::encodeName(QFileInfo(dir).path()).constData(), 0755);   // nobody may enter
        ::chmod((dir_ + "/presets.json").constData(), 0644);
        ::chmod(dir_.constData(), 0555);
        // Only the effective id changes. The real id stays root, which is what lets the destructor
        // switch back.
        if (::geteuid() == 0)
            as_nobody_ = ::seteuid(65534) == 0;
    }
    // Runs on an early return from a failed check too, so the folder is writable again before
    // cleanup() lets go of the data folder.
    ~ReadOnlyFolder()
    {
        // Root comes back first, since nobody does not own the folder and could not chmod it.
        if (as_nobody_)
            (void)::seteuid(0);
        ::chmod(dir_.constData(), 0755);
    }
    // A copy would carry its own destructor, and the first one to die would lift the protection
    // while the other still counts on it.
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

private:
    QByteArray dir_;
    // True only when the switch succeeded, so the destructor never asks for root in a process that
    // did not leave it.
    bool as_nobody_ = false;
};
#endif

}  // namespace

// Qt Test calls the private slots by name: initTestCase() once, then init() and cleanup() around
// every test and every data row. No test sees a file, dialog or answer left by another, so the
// tests may run alone or in any order. The dialog's widgets and its presets are read directly,
// while the file is read separately to prove that both agree.
class PresetManagerDialogTest : public vantorel::IsolatedTest
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    // The _data suffix ties this slot to the test of the same name, which then runs once per row
    // added here.
    void opens_with_every_preset_in_file_order_data();
    void opens_with_every_preset_in_file_order();
    void opens_in_adding_mode();
    void round_product_is_stored_unrolled_and_edited_by_its_diameter();
    void toggling_round_converts_nothing();
    void blank_name_warns_and_changes_nothing();
    void new_presets_take_a_free_key_data();
    void new_presets_take_a_free_key();
    void update_under_a_new_name_keeps_key_and_place();
    void delete_asks_and_resets_the_form_it_empties();
    void cells_cannot_be_typed_into();
    void failed_save_says_so_and_shows_the_file_again();
    void damaged_file_on_opening_offers_no_edits();
    void file_damaged_while_open_is_not_overwritten();
    void keeps_what_another_program_saved_meanwhile();
    void waits_for_another_programs_change_then_says_so();
    void main_window_lists_a_product_added_in_the_manager();

private:
    // Not part of init(), because some tests must alter or damage the file before the dialog first
    // reads it.
    void open();
    int row_of(const QString& key) const;
    QPushButton* row_button(const QString& key, int index) const;   // 0 edit, 1 delete
    void fill(const QString& name, double width, double height, bool round = false);
    // Loads again on each call, so it shows what is stored now and not what the dialog remembers.
    QStringList file_keys() const { return load_presets().keys(); }

    std::unique_ptr<ScopedAppData> appdata;
    std::unique_ptr<PresetManagerDialog> dialog;
    // The responder reads this when a box appears, so a test can change it between two clicks.
    QMessageBox::StandardButton answer = QMessageBox::Yes;
};

void PresetManagerDialogTest::initTestCase()
{
    // Set before any widget exists, so the dialog is built and laid out right to left from the
    // start.
    QApplication::setLayoutDirection(Qt::RightToLeft);   // as start-up does
}

void PresetManagerDialogTest::init()
{
    // The scoped data folder must exist before anything is seeded, or the steps below would work
    // on a folder that is not this test's own.
    appdata = std::make_unique<ScopedAppData>();
    _init_user_data();
    change_presets(presets_path(), [](PresetMap&) {});   // written with the standard sheets
    answer = QMessageBox::Yes;
    // Without a responder a message box would wait for a person. The lambda holds this object's
    // pointer and looks up the answer at the time of asking; cleanup() takes it out again.
    dialogs::set_responder([this](const dialogs::Request&) {
        dialogs::Answer a;
        a.button = answer;
        return a;
    });
}

void PresetManagerDialogTest::cleanup()
{
    // The dialog goes first, while the folder it works on is still in place, and the responder is
    // removed before the folder is released.
    dialog.reset();
    dialogs::set_responder({});
    appdata.reset();
}

void PresetManagerDialogTest::open()
{
    // Replaces any dialog left from an earlier call, so a test may open more than once.
    dialog = std::make_unique<PresetManagerDialog>();
    dialog->resize(1280, 720);
    dialog->show();
    // A failed check here returns from this helper only: the test is marked as failed but goes on
    // with the line after open().
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
}

int PresetManagerDialogTest::row_of(const QString& key) const
{
    // The table shows presets in the order of the map, so a key's position is its row. A key that
    // is not there gives -1, which the deletion test relies on.
    return int(dialog->presets.keys().indexOf(key));
}

QPushButton* PresetManagerDialogTest::row_button(const QString& key, int index) const
{
    // Column 6 holds a plain widget around the two buttons. For row -1 there is no such widget,
    // the list stays empty and the result is null. Tests ask again before each click instead of
    // keeping a pointer, since a change can refresh the rows.
    QWidget* cell = dialog->table->cellWidget(row_of(key), 6);
    const auto buttons = cell ? cell->findChildren<QPushButton*>() : QList<QPushButton*>();
    return index < buttons.size() ? buttons[index] : nullptr;
}

void PresetManagerDialogTest::fill(const QString& name, double width, double height, bool round)
{
    // With round set, the width argument is a diameter. The lock and sheet boxes are not touched,
    // so a new product gets the form's defaults for them: locked, and not a sheet.
    dialog->name_input->setText(name);
    dialog->shape_checkbox->setChecked(round);
    dialog->width_input->setValue(width);
    dialog->height_input->setValue(height);
}

void PresetManagerDialogTest::opens_with_every_preset_in_file_order_data()
{
    // The cells cover the first six columns; the seventh holds buttons and is checked apart.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("cells");
    // Sizes show as they are written in the file: a whole number stays "20" here, while the sheet
    // below keeps the decimal in "21.0".
    QTest::newRow("integer sizes, locked product") << "mug_11oz"
        << QStringList{"كوب سيراميك 11 أونصة", "20", "9.5", "ثابت", "منتج", "مستطيل"};
    // The width column shows the circumference and not the diameter: 7 * pi = 21.991, shown as
    // 21.99.
    QTest::newRow("round product shows its unrolled width") << "bottle_500"
        << QStringList{"زمزمية معدنية 500 مل", "21.99", "20", "ثابت", "منتج", "دائري"};
    QTest::newRow("flexible standard sheet") << "a4"
        << QStringList{"ورقة كاملة A4", "21.0", "29.7", "مرن", "ورقة", "مستطيل"};
}

void PresetManagerDialogTest::opens_with_every_preset_in_file_order()
{
    QFETCH(QString, key);
    QFETCH(QStringList, cells);
    open();
    // Compares order as well as content, and row_of() depends on that order.
    QCOMPARE(dialog->presets.keys(), file_keys());
    QCOMPARE(dialog->table->rowCount(), int(file_keys().size()));
    const int row = row_of(key);
    // Stops here for a missing key, because item(-1, c) below would be null.
    QVERIFY(row >= 0);
    for (int c = 0; c < cells.size(); ++c)
        QCOMPARE(dialog->table->item(row, c)->text(), cells[c]);
    QCOMPARE(dialog->table->rowHeight(row), 40);
    QCOMPARE(row_button(key, 0)->text(), QString("✏️ تعديل"));
    QCOMPARE(row_button(key, 1)->text(), QString("🗑️ حذف"));
    QCOMPARE(row_button(key, 1)->objectName(), QString("removeBtn"));
    QCOMPARE(row_button(key, 1)->styleSheet(), QString("padding: 4px 8px; font-size: 12px;"));
    for (int b = 0; b < 2; ++b)   // the whole text shows: no button squeezed below its height
        QVERIFY(row_button(key, b)->height() >= row_button(key, b)->sizeHint().height());
}

void PresetManagerDialogTest::opens_in_adding_mode()
{
    open();
    PresetManagerDialog& d = *dialog;
    QCOMPARE(d.windowTitle(), QString("إدارة المنتجات"));
    QVERIFY(d.styleSheet().startsWith(APP_STYLESHEET));   // the theme, then the focus marks
    QVERIFY(d.minimumWidth() == 900 && d.minimumHeight() == 560);
    // Both buttons are asked for explicitly, as a dialog does not get them on every desktop by
    // default.
    QVERIFY(d.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(d.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QStringList headers;
    for (int c = 0; c < d.table->columnCount(); ++c)
        headers << d.table->horizontalHeaderItem(c)->text();
    QCOMPARE(headers, (QStringList{"الاسم", "العرض (سم)", "الارتفاع (سم)", "الاتجاه", "النوع", "الشكل",
                                   "العمليات"}));
    // The name takes the width that is left over, while the last column is fixed so that both
    // buttons fit.
    QCOMPARE(d.table->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
    QCOMPARE(d.table->horizontalHeader()->sectionResizeMode(3), QHeaderView::ResizeToContents);
    QCOMPARE(d.table->columnWidth(6), 160);
    QCOMPARE(d.form_card->objectName(), QString("cardFrame"));

    // An empty editing_key means adding; a set one names the preset that the next save replaces.
    QVERIFY(!d.editing_key);
    QCOMPARE(d.name_input->text(), QString());
    QCOMPARE(d.name_input->placeholderText(), QString("مثال: كوب سحري"));
    for (QDoubleSpinBox* spin : {d.width_input, d.height_input}) {
        // An untouched size sits at its lower limit, so the form cannot hand over a zero or
        // negative size. Two decimals also set how finely a diameter can be typed.
        QCOMPARE(spin->value(), 0.1);
        QVERIFY(spin->minimum() == 0.1 && spin->maximum() == 200.0 && spin->decimals() == 2);
        QCOMPARE(spin->suffix(), QString(" سم"));
        // The application runs right to left, so this holds only if the form sets the direction of
        // its number fields itself.
        QCOMPARE(spin->layoutDirection(), Qt::LeftToRight);
    }
    QCOMPARE(d.width_label->text(), QString("العرض (سم):"));
    QCOMPARE(d.height_label->text(), QString("الارتفاع (سم):"));
    QCOMPARE(d.lock_checkbox->text(), QString("قفل الاتجاه"));
    QCOMPARE(d.is_sheet_checkbox->text(), QString("كحجم ورقة"));
    QCOMPARE(d.shape_checkbox->text(), QString("شكل دائري (إدخال القطر)"));
    // These are the defaults that fill() leaves in place for the tests that add a product.
    QVERIFY(d.lock_checkbox->isChecked() && !d.is_sheet_checkbox->isChecked() && !d.shape_checkbox->isChecked());
    QCOMPARE(d.add_btn->text(), QString("➕ إضافة المنتج"));
    QCOMPARE(d.add_btn->objectName(), QString("accentBtn"));
    QCOMPARE(d.close_btn->text(), QString("✅ إغلاق وحفظ"));
    QCOMPARE(d.close_btn->objectName(), QString("secondaryAccentBtn"));
    QVERIFY(d.form_card->isVisible() && d.form_card->isEnabled() && !d.store_problem_label->isVisible());

    // Closing writes nothing: every change is already in the file.
    const QByteArray before = read_all(presets_path());
    QTest::mouseClick(d.close_btn, Qt::LeftButton);
    // The fixture still owns the dialog after it closes, so its result can be read here.
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(read_all(presets_path()), before);
}

void PresetManagerDialogTest::round_product_is_stored_unrolled_and_edited_by_its_diameter()
{
    open();
    // The width stored for a diameter of 7.5 is 7.5 * pi = 23.5619, rounded to 23.56.
    fill("كوب حراري", 7.5, 9.5, true);
    QTest::mouseClick(dialog->add_btn, Qt::LeftButton);

    const QString key = dialog->presets.keys().last();
    const QByteArray text = read_all(presets_path());
    // Matching the end of the file checks field order, indentation and number format at once, and
    // also that the new record comes last with nothing after the closing brace.
    QVERIFY2(text.endsWith("\"label_ar\": \"كوب حراري\",\n    \"width_cm\": 23.56,\n    \"height_cm\": 9.5,\n"
                           "    \"orientation_locked\": true,\n    \"is_sheet\": false,\n"
                           "    \"shape\": \"cylindrical\"\n  }\n}"),
             text.right(300).constData());
    const int row = row_of(key);
    QCOMPARE(dialog->table->item(row, 1)->text(), QString("23.56"));
    QCOMPARE(dialog->table->item(row, 5)->text(), QString("دائري"));
    // Saved: the form is back to adding a new one.
    QVERIFY(!dialog->editing_key);
    QCOMPARE(dialog->name_input->text(), QString());
    QCOMPARE(dialog->width_label->text(), QString("العرض (سم):"));

    QTest::mouseClick(row_button(key, 0), Qt::LeftButton);
    QCOMPARE(dialog->editing_key, std::optional<QString>(key));
    QCOMPARE(dialog->name_input->text(), QString("كوب حراري"));
    // Going back divides by pi: 23.56 / pi = 7.4994, which the two decimals of the field bring
    // back to 7.5. The rounding on saving therefore does not show when the product is edited.
    QCOMPARE(dialog->width_input->value(), 7.5);
    QCOMPARE(dialog->width_label->text(), QString("القطر (سم):"));
    QVERIFY(dialog->shape_checkbox->isChecked());
    QCOMPARE(dialog->add_btn->text(), QString("🔄 تحديث المنتج"));
}

void PresetManagerDialogTest::toggling_round_converts_nothing()
{
    open();
    // The shape is left rectangular, so 12.34 goes in as a plain width before the box is clicked.
    fill("Tumbler", 12.34, 20);
    QTest::mouseClick(dialog->shape_checkbox, Qt::LeftButton);
    QCOMPARE(dialog->width_label->text(), QString("القطر (سم):"));
    QCOMPARE(dialog->width_input->value(), 12.34);
    // The very number typed as a width is now taken as the diameter.
    QTest::mouseClick(dialog->add_btn, Qt::LeftButton);
    QCOMPARE(double(load_presets().at("tumbler").width_cm), 38.77);   // 12.34 * pi
    // The save has reset the form to a rectangle, so these two clicks turn round on and off again
    // and must end on the width label.
    QTest::mouseClick(dialog->shape_checkbox, Qt::LeftButton);
    QTest::mouseClick(dialog->shape_checkbox, Qt::LeftButton);
    QCOMPARE(dialog->width_label->text(), QString("العرض (سم):"));
}

void PresetManagerDialogTest::blank_name_warns_and_changes_nothing()
{
    open();
    const QByteArray before = read_all(presets_path());
    const int rows = dialog->table->rowCount();
    // Spaces and a tab: a name of white space alone has to count as blank.
    fill(" \t  ", 20, 9.5);
    // Drops earlier requests so that the count below belongs to this click alone.
    dialogs::clear_requests();
    QTest::mouseClick(dialog->add_btn, Qt::LeftButton);
    QCOMPARE(int(dialogs::requests().size()), 1);
    QCOMPARE(dialogs::requests().front().kind, dialogs::Kind::Warning);
    QCOMPARE(dialogs::requests().front().title, QString("تنبيه"));
    QCOMPARE(dialogs::requests().front().text, QString("أدخل اسم المنتج"));
    QCOMPARE(read_all(presets_path()), before);
    QCOMPARE(dialog->table->rowCount(), rows);
    QCOMPARE(dialog->width_input->value(), 20.0);   // nothing typed is lost
}

void PresetManagerDialogTest::new_presets_take_a_free_key_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");   // "item_" stands for item_<seconds at the click>
    // The name becomes mug_11oz, which the template already uses, so the key gets the suffix _2.
    QTest::newRow("the template's key") << "Mug 11oz" << "mug_11oz_2";
    QTest::newRow("a standard sheet's key") << "A4" << "a4_2";
    // Letters go to lower case and the space becomes an underscore.
    QTest::newRow("a fresh key") << "Tray 30x20" << "tray_30x20";
    // This name yields no usable key, so the time in seconds is used instead.
    QTest::newRow("purely Arabic") << "صينية تقديم" << "item_";
}

void PresetManagerDialogTest::new_presets_take_a_free_key()
{
    QFETCH(QString, name);
    QFETCH(QString, key);
    open();
    // The last two characters, a line break and the closing brace, are cut off before the final
    // comparison, because an added record puts a comma in that place. All that comes before them
    // must stay byte for byte the same.
    const QByteArray before = read_all(presets_path());
    const QStringList keys_before = file_keys();
    fill(name, 30, 20);
    // The clock is read on both sides of the click, so the seconds in the key can be checked as a
    // range even when the second turns over in between.
    const qint64 before_s = QDateTime::currentSecsSinceEpoch();
    QTest::mouseClick(dialog->add_btn, Qt::LeftButton);
    const qint64 after_s = QDateTime::currentSecsSinceEpoch();

    const QStringList keys = file_keys();
    QCOMPARE(keys.mid(0, keys.size() - 1), keys_before);   // appended; nothing replaced
    const QString added = keys.last();
    if (key == "item_") {
        QVERIFY2(added.startsWith("item_"), qPrintable(added));
        // Position 5 is just past "item_". Text that is not a number converts to 0 and fails the
        // lower bound.
        QVERIFY(added.mid(5).toLongLong() >= before_s && added.mid(5).toLongLong() <= after_s);
    } else {
        QCOMPARE(added, key);
    }
    QCOMPARE(load_presets().at(added).label_ar, name);
    // The new product's row is selected and in view, at the end of the table.
    const int row = dialog->table->rowCount() - 1;
    QCOMPARE(dialog->table->item(row, 0)->text(), name);
    QCOMPARE(dialog->table->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(dialog->table->selectionModel()->selectedRows().front().row(), row);
    // Lets pending layout and scrolling finish before positions are measured.
    QApplication::processEvents();
    QVERIFY(dialog->table->viewport()->rect().intersects(
        dialog->table->visualItemRect(dialog->table->item(row, 0))));
    // Every record that was there is written as it was.
    QVERIFY(read_all(presets_path()).startsWith(before.chopped(2)));
}

void PresetManagerDialogTest::update_under_a_new_name_keeps_key_and_place()
{
    // A record with a field the program does not know; an update replaces the whole record.
    write_all(presets_path(), read_all(presets_path()).replace(
        "\"label_ar\": \"كوب سيراميك 15 أونصة\",", "\"label_ar\": \"كوب سيراميك 15 أونصة\", \"sku\": 7,"));
    // A replace that finds nothing changes nothing and says nothing, so this proves the extra
    // field really went in.
    QVERIFY(read_all(presets_path()).contains("\"sku\": 7"));
    open();
    const QStringList keys = file_keys();
    QTest::mouseClick(row_button("mug_15oz", 0), Qt::LeftButton);
    QCOMPARE(dialog->width_input->value(), 22.0);
    QVERIFY(dialog->lock_checkbox->isChecked());
    // The new name would make a different key, yet the key must stay, since it is how the preset
    // is known elsewhere in the file and the table.
    dialog->name_input->setText("Big Mug");
    dialog->height_input->setValue(11);
    dialog->is_sheet_checkbox->setChecked(true);
    QTest::mouseClick(dialog->add_btn, Qt::LeftButton);

    // Equal lists show both that no second record was added and that the edited one did not move
    // to the end.
    QCOMPARE(file_keys(), keys);
    QCOMPARE(dialog->table->item(row_of("mug_15oz"), 0)->text(), QString("Big Mug"));
    QCOMPARE(dialog->table->item(row_of("mug_15oz"), 4)->text(), QString("ورقة"));
    // The text runs from the key to the closing brace, so there is no room in it for the "sku"
    // field. 11 is written as 11.0.
    QVERIFY(read_all(presets_path()).contains(
        "\"mug_15oz\": {\n    \"label_ar\": \"Big Mug\",\n    \"width_cm\": 22.0,\n    \"height_cm\": 11.0,\n"
        "    \"orientation_locked\": true,\n    \"is_sheet\": true,\n    \"shape\": \"rectangular\"\n  },"));
    QVERIFY(!dialog->editing_key);
    QCOMPARE(dialog->add_btn->text(), QString("➕ إضافة المنتج"));
}

void PresetManagerDialogTest::delete_asks_and_resets_the_form_it_empties()
{
    open();
    // Puts the coaster in the form first, so each deletion below can be checked against what the
    // form is editing.
    QTest::mouseClick(row_button("coaster", 0), Qt::LeftButton);
    const QByteArray before = read_all(presets_path());

    // No: nothing changes, the form stays on the Preset.
    answer = QMessageBox::No;
    // front() is read after the click, so the list has to start empty.
    dialogs::clear_requests();
    QTest::mouseClick(row_button("coaster", 1), Qt::LeftButton);
    QCOMPARE(dialogs::requests().front().kind, dialogs::Kind::Question);
    QCOMPARE(dialogs::requests().front().title, QString("تأكيد"));
    QCOMPARE(dialogs::requests().front().text, QString("هل تريد حذف هذا المنتج؟"));
    // Enter answers No: a deletion is not undone.
    QCOMPARE(dialogs::requests().front().default_button, QMessageBox::No);
    QCOMPARE(read_all(presets_path()), before);
    QCOMPARE(dialog->editing_key, std::optional<QString>("coaster"));

    // Deleting another Preset leaves the form alone; deleting the edited one resets it.
    answer = QMessageBox::Yes;
    QTest::mouseClick(row_button("keychain", 1), Qt::LeftButton);
    QCOMPARE(dialog->editing_key, std::optional<QString>("coaster"));
    QTest::mouseClick(row_button("coaster", 1), Qt::LeftButton);
    QVERIFY(!dialog->editing_key);
    QCOMPARE(dialog->name_input->text(), QString());
    QCOMPARE(dialog->add_btn->text(), QString("➕ إضافة المنتج"));
    QVERIFY(!file_keys().contains("coaster") && !file_keys().contains("keychain"));
    QCOMPARE(dialog->table->rowCount(), int(dialog->presets.size()));
    // -1 means the key is gone from the dialog's own presets as well as from the file.
    QCOMPARE(row_of("coaster"), -1);
}

void PresetManagerDialogTest::cells_cannot_be_typed_into()
{
    // The form is where a product changes; typing into a cell would be thrown away unsaved.
    open();
    QTableWidget* table = dialog->table;
    QTableWidgetItem* cell = table->item(row_of("coaster"), 0);
    const QString before = cell->text();
    const QRect at = table->visualItemRect(cell);
    // Double click, F2 and plain typing are the usual ways to start editing a cell, and each is
    // tried. The keys act on the current cell, which is why it is set in between.
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at.center());
    table->setCurrentItem(cell);
    QTest::keyClick(table, Qt::Key_F2);
    QTest::keyClicks(table, "xyz");
    QVERIFY(!table->findChild<QLineEdit*>());   // no editor opened
    QCOMPARE(cell->text(), before);
}

void PresetManagerDialogTest::failed_save_says_so_and_shows_the_file_again()
{
#ifndef Q_OS_UNIX
    QSKIP("needs POSIX permissions");
#else
    open();
    const QByteArray before = read_all(presets_path());
    const int rows = dialog->table->rowCount();
    {
        // The inner block ends the read-only state before the later checks, which need the folder
        // to be writable again.
        ReadOnlyFolder read_only(QFileInfo(presets_path()).path());
        fill("Tray", 30, 20);
        dialogs::clear_requests();
        QTest::mouseClick(dialog->add_btn, Qt::LeftButton);
        QCOMPARE(int(dialogs::requests().size()), 1);
        // A copy, so it keeps its content whatever later clicks add to the list.
        const dialogs::Request box = dialogs::requests().front();
        QCOMPARE(box.kind, dialogs::Kind::Critical);
        QVERIFY2(box.text.startsWith("لم يُحفظ التغيير، وبقي ملف المنتجات كما كان:\n"), qPrintable(box.text));
        QVERIFY2(box.text.contains(presets_path()), qPrintable(box.text));
        // The list is what the file holds, and the typed Preset is still there to try again.
        QCOMPARE(dialog->table->rowCount(), rows);
        QCOMPARE(dialog->presets.keys(), file_keys());
        QCOMPARE(dialog->name_input->text(), QString("Tray"));

        // The answer is still Yes from init(), so the deletion gets past its question and reaches
        // the save.
        QTest::mouseClick(row_button("coaster", 1), Qt::LeftButton);   // a delete fails alike
        QVERIFY(row_of("coaster") >= 0);
        QCOMPARE(dialog->table->rowCount(), rows);
    }
    QCOMPARE(read_all(presets_path()), before);
    // Hidden files are listed too, so a temporary file with a leading dot would be noticed. The
    // lock file is expected to stay.
    QCOMPARE(QDir(QFileInfo(presets_path()).path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"presets.json", "presets.json.lock"}));   // no temporary file left behind

    // The dialog stayed usable: once the folder can be written again, the same click saves.
    QVERIFY(dialog->form_card->isVisible() && dialog->form_card->isEnabled());
    // The failed save kept "Tray" in the form, so nothing is typed again.
    QTest::mouseClick(dialog->add_btn, Qt::LeftButton);
    QCOMPARE(file_keys().last(), QString("tray"));
#endif
}

void PresetManagerDialogTest::damaged_file_on_opening_offers_no_edits()
{
    // Cutting off the last 40 bytes removes the closing braces, so the text no longer parses.
    const QByteArray damaged = read_all(presets_path()).chopped(40);
    write_all(presets_path(), damaged);
    open();
    QVERIFY(dialog->store_problem_label->isVisible());
    QVERIFY2(dialog->store_problem_label->text().startsWith("⚠️ ملف المنتجات تالف"),
             qPrintable(dialog->store_problem_label->text()));
    QVERIFY(dialog->store_problem_label->text().contains(presets_path()));
    // The visible text is for the operator; the technical reason goes into the tool tip.
    QVERIFY(dialog->store_problem_label->toolTip().contains("not valid JSON"));
    QVERIFY(!dialog->form_card->isEnabled() && !dialog->form_card->isVisible());
    QCOMPARE(dialog->table->rowCount(), 0);
    QVERIFY(dialog->close_btn->isEnabled());
    // Closing is still allowed, but it must leave the damaged bytes as they are so that they can
    // be repaired by hand.
    QTest::mouseClick(dialog->close_btn, Qt::LeftButton);
    QCOMPARE(read_all(presets_path()), damaged);
}

void PresetManagerDialogTest::file_damaged_while_open_is_not_overwritten()
{
    open();
    // This parses as JSON, so only a check of the record's fields can reject it.
    const QByteArray damaged = "{\"mug_11oz\": {\"label_ar\": \"كوب\", \"width_cm\": 20}}";   // no height
    // Written after opening, so the dialog still holds a good list in memory and must not save
    // that list over the file.
    write_all(presets_path(), damaged);
    fill("Tray", 30, 20);
    dialogs::clear_requests();
    QTest::mouseClick(dialog->add_btn, Qt::LeftButton);
    QCOMPARE(int(dialogs::requests().size()), 1);
    QCOMPARE(dialogs::requests().front().kind, dialogs::Kind::Critical);
    QVERIFY(dialogs::requests().front().text.contains("height_cm"));
    QCOMPARE(read_all(presets_path()), damaged);
    // The dialog ends in the same state as when the file is already damaged on opening: no form,
    // an empty table and the problem label.
    QVERIFY(!dialog->form_card->isEnabled() && !dialog->form_card->isVisible());
    QVERIFY(dialog->store_problem_label->isVisible());
    QCOMPARE(dialog->table->rowCount(), 0);
}

void PresetManagerDialogTest::keeps_what_another_program_saved_meanwhile()
{
    open();
    // The command line adds a product and removes another while the dialog is open.
    change_presets(presets_path(), [](PresetMap& presets) {
        // A copy of the record, so the new label does not change the mug it was taken from.
        Preset cup = presets.at("mug_11oz");
        cup.label_ar = "Cup";
        presets.insert_or_assign("cup", cup);
        presets.erase("coaster");
    });
    fill("Tray", 30, 20);
    QTest::mouseClick(dialog->add_btn, Qt::LeftButton);
    // The order shows that the save added to the file's present content. Writing back the list the
    // dialog had loaded would have lost "cup" and brought "coaster" back.
    QCOMPARE(file_keys().mid(file_keys().size() - 2), (QStringList{"cup", "tray"}));
    QVERIFY(!file_keys().contains("coaster"));
    QCOMPARE(dialog->presets.keys(), file_keys());   // the table shows the file as saved
    QCOMPARE(row_of("cup"), dialog->table->rowCount() - 2);
}

void PresetManagerDialogTest::waits_for_another_programs_change_then_says_so()
{
    open();
    const QByteArray before = read_all(presets_path());
    {
        // Holds the lock file beside presets.json, the one that saves leave behind, until the
        // inner block ends.
        const platform::FileLock held((presets_path() + ".lock").toStdString(), 0);
        fill("Tray", 30, 20);
        dialogs::clear_requests();
        // Returns only once the save has given up on the lock and the box has been answered.
        QTest::mouseClick(dialog->add_btn, Qt::LeftButton);
        QCOMPARE(int(dialogs::requests().size()), 1);
        const dialogs::Request box = dialogs::requests().front();
        QCOMPARE(box.kind, dialogs::Kind::Critical);
        QVERIFY2(box.text.contains("another program has kept the product list locked"), qPrintable(box.text));
        QCOMPARE(read_all(presets_path()), before);
    }
    QTest::mouseClick(dialog->add_btn, Qt::LeftButton);   // the lock is free again
    QCOMPARE(file_keys().last(), QString("tray"));
}

void PresetManagerDialogTest::main_window_lists_a_product_added_in_the_manager()
{
    // The window opens a manager of its own, so the fixture's dialog and open() are not used here.
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* products = child<QComboBox>(&window, "presetCombo");
    const int count = products->count();

    // The real dialog runs modally from the button; the operator's clicks arrive inside its loop.
    bool added = false;
    // Queued before the button is clicked, because that click does not return until the dialog has
    // closed. The references stay valid, since this function is still waiting in the click when
    // the timer runs.
    QTimer::singleShot(0, [&] {
        auto* manager = qobject_cast<PresetManagerDialog*>(QApplication::activeModalWidget());
        // Leaves added false, so the check after the click fails.
        if (!manager)
            return;
        manager->name_input->setText("Serving Tray");
        manager->width_input->setValue(30);
        manager->height_input->setValue(20);
        QTest::mouseClick(manager->add_btn, Qt::LeftButton);
        // Read before closing, while the manager is certain to exist.
        added = manager->presets.contains("serving_tray");
        QTest::mouseClick(manager->close_btn, Qt::LeftButton);
    });
    // Should the dialog not be found, it is closed so the test fails instead of hanging.
    QTimer::singleShot(10000, [] {
        if (QWidget* w = QApplication::activeModalWidget())
            w->close();
    });
    QTest::mouseClick(button_with_text(&window, "🗂️ إدارة مقاسات المنتجات"), Qt::LeftButton);

    QVERIFY(added);
    // The box has to refresh once the manager closes. The old count is also the index of the new
    // last entry, which is how it is read below.
    QCOMPARE(products->count(), count + 1);
    QCOMPARE(products->itemData(count).toString(), QString("serving_tray"));
    QVERIFY(shown(products->itemText(count)).startsWith("Serving Tray — "));
}

// Creates the application object and runs the slots. The class has Q_OBJECT inside a .cpp file, so
// its generated moc code must be included after it.
QTEST_MAIN(PresetManagerDialogTest)
#include "preset_manager_dialog_test.moc"
