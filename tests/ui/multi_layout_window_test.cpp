// SPDX-License-Identifier: AGPL-3.0-or-later
// The multi-design window, offscreen, driven through its own widgets: images are added through
// the file dialog (answered by the test responder), rows are edited through their widgets, the
// preview is clicked through its imageClicked signal. Every test runs on a fresh user data folder.
#include "core/base/units.h"
#include "core/pdf/pdf_render.h"
#include "core/store/paths.h"
#include "core/store/presets.h"
#include "tests/support/fixtures.h"
#include "tests/support/isolation.h"
#include "tests/support/print_output.h"
#include "tests/support/sheet_strip_pictures.h"
#include "ui/shared/dialogs.h"
#include "ui/shared/page_output.h"
#include "ui/shared/widgets.h"
#include "ui/tools/multi_layout/multi_layout_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <memory>
#include <set>

using namespace vantorel;

namespace {

// Both texts are compared whole, OVERSIZED with the status line and NO_PAGES with the text of a
// warning box, so a change of wording in the window has to be made here as well.
const QString OVERSIZED = "تنبيه: بعض التصاميم أكبر من حجم الورقة";
const QString NO_PAGES = "أضف تصاميم أولاً لمعاينتها وترتيبها";
// qRgb gives these a full alpha byte. The pixel checks mask it off with 0xffffff on both sides
// before comparing.
const QRgb BLACK = qRgb(0, 0, 0);
const QRgb GREEN = qRgb(0, 200, 0);

// PDF page sizes come in points, 72 to the inch: 21 cm is 21 * 72 / 2.54 = 595.28 pt.
double cm_to_pt(double cm) { return cm * 72 / 2.54; }

// A store of the shop's own sizes; the standard sheets are added by loading.
const char* const CUSTOM_PRESETS = R"({
  "a4": {"label_ar": "ورقة كاملة A4", "width_cm": 21.0, "height_cm": 29.7, "is_sheet": true},
  "roll_60": {"label_ar": "لفة 60", "width_cm": 60, "height_cm": 100, "is_sheet": true},
  "big_20x29": {"label_ar": "لوحة 20×29", "width_cm": 20, "height_cm": 29, "is_sheet": false},
  "wide_25x10": {"label_ar": "شريط 25×10", "width_cm": 25, "height_cm": 10, "is_sheet": false},
  "square_21": {"label_ar": "مربع 21", "width_cm": 21, "height_cm": 21, "is_sheet": false},
  "coaster": {"label_ar": "قاعدة أكواب", "width_cm": 9, "height_cm": 9, "orientation_locked": false,
              "is_sheet": false}
})";

}  // namespace

class MultiLayoutWindowTest : public vantorel::IsolatedTest
{
    Q_OBJECT
private slots:
    // Called by Qt Test itself: initTestCase once before the first test, init and cleanup around
    // each test and also around each row of a data table. A row therefore starts with a new folder
    // and no window until it calls open().
    void initTestCase();
    void init();
    void cleanup();

    void starts_empty_with_its_lists();
    void ids_are_never_reused_and_clicks_select_their_own_row();
    void new_designs_take_the_first_product_data();
    void new_designs_take_the_first_product();
    void duplicate_goes_to_the_end();
    void four_turns_come_back_data();
    void four_turns_come_back();
    void oversized_test_data();
    void oversized_test();
    void copies_left_out_are_named_and_asked_about_data();
    void copies_left_out_are_named_and_asked_about();
    void preview_clicks_data();
    void preview_clicks();
    void preview_click_keeps_the_bulk_bar();
    void bulk_size_keeps_the_selection();
    void guides_follow_the_box_and_the_selection_stays_on_screen();
    void escape_clears_the_selection_and_keeps_the_window();
    void return_in_the_copies_field_presses_no_button();
    void saves_every_sheet_and_reports_the_packing();
    void the_background_search_shows_an_arrangement_of_fewer_sheets();
    void an_edit_cancels_the_background_search();
    void cancelled_save_leaves_the_file();
    void prints_through_the_queue_data();
    void prints_through_the_queue();
    void roll_is_as_long_as_its_pages_and_saved_so();
    void roll_width_is_typed_in_centimetres();
    void design_too_large_for_the_roll_data();
    void design_too_large_for_the_roll();
    void unreadable_design_data();
    void unreadable_design();
    void the_strip_shows_every_sheet_and_a_click_shows_it();

private:
    void open(const char* presets_json = nullptr);
    QString image(const QString& name, QColor color = Qt::red, int w = 90, int h = 90);
    void add(const QStringList& files);
    QPushButton* button(const QString& text) const;
    template <typename T> T* cell(int row, int column) const;
    void set_preset(int row, const QString& key);
    void click_copy(const Placement& p, double fx_in = 0.5, double fy_in = 0.5);
    std::vector<int> selected_rows() const;
    QString status() const { return shown(w->findChild<QLabel*>("statusLabel")->text()); }
    QTableWidget* table() const { return w->findChild<QTableWidget*>("designTable"); }
    QString label(const char* name) const { return shown(w->findChild<QLabel*>(name)->text()); }
    void set_roll(bool on) { w->findChild<QCheckBox*>("rollCheckBox")->setChecked(on); }
    QFrame* bulk_bar() const;
    // Eight designs whose quick arrangement on A4 takes three sheets and the deep search's two.
    void add_three_sheets_that_fit_two();
    // Answers every box and file dialog: files for a file dialog, `yes` for a question.
    void answer(const QStringList& files = {}, bool yes = false);

    // Members are destroyed from the last to the first, so the window goes before the image folder
    // and the image folder before the user data. cleanup() keeps the same order.
    std::unique_ptr<ScopedAppData> appdata;
    std::unique_ptr<TempDir> dir;
    std::unique_ptr<MultiLayoutWindow> w;
};

void MultiLayoutWindowTest::initTestCase()
{
    // The window is tested in the direction its Arabic texts need. This has to be set before a
    // window is built, and it holds for the whole run.
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

void MultiLayoutWindowTest::init()
{
    // The scoped folder must be in place before _init_user_data() fills in the user data, or the
    // files would be set up outside it.
    appdata = std::make_unique<ScopedAppData>();
    _init_user_data();
    dir = std::make_unique<TempDir>();
    // A responder is installed from the start, with no files and No for questions, so a box that a
    // test did not foresee is answered too.
    answer();
}

void MultiLayoutWindowTest::cleanup()
{
    // The hook set by the cancelled save captures this test object and uses the window, so it is
    // dropped before the window. Qt Test calls cleanup() after a failed test as well, which keeps
    // a hook from reaching the next one.
    PageProgress::test_hook() = {};
    // The window goes while the responder and both folders still stand, since closing it may still
    // need them.
    w.reset();
    dialogs::set_responder({});
    dir.reset();
    appdata.reset();
}

void MultiLayoutWindowTest::open(const char* presets_json)
{
    if (presets_json) {
        QFile f(presets_path());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(presets_json);
    }
    w = std::make_unique<MultiLayoutWindow>();
    w->resize(1280, 750);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
}

// Writes an image of one colour into the test's folder and returns its path. The proportions count
// for products that may turn: the default of 90 x 90 has no long side, while 400 x 300 is
// landscape.
QString MultiLayoutWindowTest::image(const QString& name, QColor color, int width, int height)
{
    return save_image(solid_image(width, height, color), dir->file(name));
}

void MultiLayoutWindowTest::answer(const QStringList& files, bool yes)
{
    // The lists are captured by value, because the responder outlives this call and stays in force
    // until the next answer() or cleanup(). One list serves both for opening and for saving, so a
    // test that adds images and then saves has to call answer() again with the output path.
    dialogs::set_responder([files, yes](const dialogs::Request& r) {
        dialogs::Answer a;
        if (r.kind == dialogs::Kind::OpenFiles || r.kind == dialogs::Kind::SaveFile)
            a.files = files;
        if (r.kind == dialogs::Kind::Question)
            a.button = yes ? QMessageBox::Yes : QMessageBox::No;
        // Warnings and errors get the default answer. They stay in the record, where the tests
        // read their kind and text.
        return a;
    });
}

void MultiLayoutWindowTest::add(const QStringList& files)
{
    answer(files);   // also starts a fresh record of what the window asks
    QTest::mouseClick(button("📁 إضافة صور (اختيار متعدد)"), Qt::LeftButton);
}

// Finds a button by its exact text, emoji included, among all buttons of the window. A missing
// text ends the run through qFatal, so callers need no null check.
QPushButton* MultiLayoutWindowTest::button(const QString& text) const
{
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    qFatal("no button %s", qPrintable(text));
}

// A cell holds either the wanted widget itself or a container around it, so the cast is tried
// first and the children after it. The result is null when the cell has no widget or no child of
// that type. Column 5 holds several buttons, so the tests look there by object name instead.
template <typename T> T* MultiLayoutWindowTest::cell(int row, int column) const
{
    QWidget* widget = table()->cellWidget(row, column);
    if (auto* direct = qobject_cast<T*>(widget))
        return direct;
    return widget ? widget->findChild<T*>() : nullptr;
}

// Picks by key, as labels carry sizes and marks. The combo is fetched anew at each call because
// the window may have rebuilt its table since the last one. Choosing the entry that is already
// current emits no change signal, so nothing is re-arranged then.
void MultiLayoutWindowTest::set_preset(int row, const QString& key)
{
    auto* list = cell<QComboBox>(row, 1);
    QVERIFY(list);
    const int index = list->findData(key);
    QVERIFY2(index >= 0, qPrintable(key));
    list->setCurrentIndex(index);
}

// Clicks reach the window as fractions of the sheet, not as pixels, so zoom and window size play
// no part. The middle of a 9 cm coaster at 0.3 cm on a 21 cm sheet is (0.3 + 0.5 * 9) / 21 =
// 0.229. The height used is the sheet's, so this suits sheets and not the shorter pages of a roll.
void MultiLayoutWindowTest::click_copy(const Placement& p, double fx_in, double fy_in)
{
    auto* preview = w->findChild<ZoomableImageView*>("sheetPreview");
    emit preview->imageClicked((p.x_cm + fx_in * p.width_cm) / *w->sheet_w,
                               (p.y_cm + fy_in * p.height_cm) / *w->sheet_h);
}

std::vector<int> MultiLayoutWindowTest::selected_rows() const
{
    // The selection model lists one index per cell, so a selected row turns up once for each of
    // its columns. The set folds these into one number and sorts them, which lets tests compare
    // with a plain list.
    std::set<int> rows;
    for (const QModelIndex& i : table()->selectionModel()->selectedIndexes())
        rows.insert(i.row());
    return {rows.begin(), rows.end()};
}

// Products of the sizes the designs take, each kept its way round.
const char* const FEWER_SHEETS_PRESETS = R"({
  "a4": {"label_ar": "A4", "width_cm": 21.0, "height_cm": 29.7, "is_sheet": true},
  "p0": {"label_ar": "p0", "width_cm": 8, "height_cm": 16, "orientation_locked": true, "is_sheet": false},
  "p1": {"label_ar": "p1", "width_cm": 10, "height_cm": 4, "orientation_locked": true, "is_sheet": false},
  "p2": {"label_ar": "p2", "width_cm": 6, "height_cm": 7, "orientation_locked": true, "is_sheet": false},
  "p3": {"label_ar": "p3", "width_cm": 11, "height_cm": 5, "orientation_locked": true, "is_sheet": false},
  "p4": {"label_ar": "p4", "width_cm": 11, "height_cm": 11, "orientation_locked": true, "is_sheet": false},
  "p5": {"label_ar": "p5", "width_cm": 6, "height_cm": 12, "orientation_locked": true, "is_sheet": false},
  "p6": {"label_ar": "p6", "width_cm": 5, "height_cm": 4, "orientation_locked": true, "is_sheet": false},
  "p7": {"label_ar": "p7", "width_cm": 11, "height_cm": 15, "orientation_locked": true, "is_sheet": false}
})";

void MultiLayoutWindowTest::add_three_sheets_that_fit_two()
{
    const int copies[] = {1, 1, 2, 3, 1, 2, 3, 2};
    QStringList files;
    for (int k = 0; k < 8; ++k)
        files << image(QString("d%1.png").arg(k), GREEN, 40, 40);
    add(files);
    QCOMPARE(int(w->designs.size()), 8);
    for (int k = 0; k < 8; ++k) {
        set_preset(k, QString("p%1").arg(k));
        cell<NumberSpinner>(k, 2)->setValue(copies[k]);
    }
}

QFrame* MultiLayoutWindowTest::bulk_bar() const
{
    // The bar is reached as the parent of its combo. Moving the combo into another container would
    // make this return the wrong widget, or null if that container is no QFrame.
    return qobject_cast<QFrame*>(w->findChild<QComboBox*>("bulkPresetCombo")->parentWidget());
}

// ---------------------------------------------------------------------------------------------

void MultiLayoutWindowTest::starts_empty_with_its_lists()
{
    open();
    QCOMPARE(w->windowTitle(), QString("طباعة عدة تصاميم على ورقة واحدة"));
    QVERIFY(w->minimumWidth() >= 1200);   // its height is the layout's (see window_fit_test)
    QVERIFY(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    QVERIFY(w->designs.empty() && w->last_pages.empty());
    QCOMPARE(w->findChild<QLabel*>("pageLabel")->text(), QString("لا توجد صفحات"));
    QCOMPARE(w->findChild<ZoomableImageView*>("sheetPreview")->image_label->text(),
             QString("✨ أضف تصاميم ثم اضغط (ترتيب تلقائي ذكي) لمعاينتها هنا"));
    QVERIFY(bulk_bar()->isHidden());
    QVERIFY(w->findChild<QCheckBox*>("guidesCheckBox")->isChecked());
    QCOMPARE(table()->columnCount(), 6);
    QCOMPARE(table()->horizontalHeaderItem(5)->text(), QString("🔧 إجراءات"));

    // Sheets only in the sheet list, products only in the others, each "label (‎W×H‎)".
    auto* sheets = w->findChild<QComboBox*>("sheetCombo");
    QCOMPARE(sheets->itemData(0).toString(), QString("a4"));
    QCOMPARE(shown(sheets->itemText(0)), QString("ورقة كاملة A4 (\u200E21.0×29.7\u200E)"));
    auto* bulk = w->findChild<QComboBox*>("bulkPresetCombo");
    QCOMPARE(bulk->itemData(0).toString(), QString("mug_11oz"));
    QCOMPARE(shown(bulk->itemText(0)), QString("كوب سيراميك 11 أونصة (\u200E20×9.5\u200E)"));
    for (int i = 0; i < bulk->count(); ++i)
        QVERIFY(!w->presets.at(bulk->itemData(i).toString()).is_sheet);
    for (int i = 0; i < sheets->count(); ++i)
        QVERIFY(w->presets.at(sheets->itemData(i).toString()).is_sheet);

    // Print, save and arrange with nothing to do say so.
    const std::pair<QString, QString> nothing_to_do[] = {
        {"🖨️ طباعة كل الصفحات الآن", NO_PAGES},
        {"💾 حفظ كملف PDF للطباعة", NO_PAGES},
        {"✨ ترتيب تلقائي ذكي وتوزيع على الصفحات", "أضف تصميمًا واحدًا على الأقل"}};
    for (const auto& [text, says] : nothing_to_do) {
        dialogs::clear_requests();
        QTest::mouseClick(button(text), Qt::LeftButton);
        QCOMPARE(int(dialogs::requests().size()), 1);
        QCOMPARE(dialogs::requests()[0].kind, dialogs::Kind::Warning);
        QCOMPARE(dialogs::requests()[0].text, says);
    }
}

void MultiLayoutWindowTest::ids_are_never_reused_and_clicks_select_their_own_row()
{
    open();
    add({image("a.png", Qt::red), image("b.png", Qt::green), image("c.png", Qt::blue)});
    // Reads the ids in list order, so one comparison checks the ids and their places together.
    const auto ids = [&] {
        QList<int> out;
        for (const auto& d : w->designs)
            out << d->id;
        return out;
    };
    QCOMPARE(ids(), (QList<int>{0, 1, 2}));
    // This refers into the list and is not used once the first design is removed below.
    const Design& first = *w->designs[0];
    QCOMPARE(first.preset_key, QString("mug_11oz"));
    QCOMPARE(std::make_tuple(first.width_cm, first.height_cm, first.copies, first.mirror, first.rotation),
             std::make_tuple(20.0, 9.5, 1, true, 0));
    QCOMPARE(cell<QComboBox>(0, 1)->toolTip(), QString("\u200E20×9.5\u200E سم (الحجم الفعلي)"));

    // Removing from inside the row's own button rebuilds the table under it.
    QTest::mouseClick(table()->cellWidget(0, 5)->findChild<QPushButton*>("removeBtn"), Qt::LeftButton);
    add({image("d.png", Qt::yellow)});
    // Two designs are left after the removal, so an id taken from the list's length would be 2 and
    // clash with c.png. The new design gets 3, and id 0 stays unused.
    QCOMPARE(ids(), (QList<int>{1, 2, 3}));
    QCOMPARE(table()->rowCount(), 3);
    QCOMPARE(table()->item(2, 0)->text(), QString("d.png"));

    // Three mug wraps share one A4 sheet; each copy selects its own row and nothing else.
    QCOMPARE(int(w->last_pages.size()), 1);
    // The three fit because 3 x (9.5 + 0.2) = 29.1 cm is just the height inside the A4 margins.
    // The loop walks last_pages by reference, so selecting a copy must not re-arrange the sheets.
    for (const Placement& p : w->last_pages[0]) {
        click_copy(p);
        const std::vector<int> rows = selected_rows();
        QCOMPARE(int(rows.size()), 1);
        // Row k of the table shows designs[k]. The id and the row differ here, as id 0 is gone, so
        // treating the id as a row number would fail this check.
        QCOMPARE(w->designs[std::size_t(rows[0])]->id, p.id);
        QCOMPARE(w->selected_design_id, std::optional<int>(p.id));
    }

    // Another sheet size re-arranges at once.
    auto* sheets = w->findChild<QComboBox*>("sheetCombo");
    sheets->setCurrentIndex(sheets->findData("a3"));
    QCOMPARE(std::make_pair(*w->sheet_w, *w->sheet_h), std::make_pair(29.7, 42.0));
}

void MultiLayoutWindowTest::new_designs_take_the_first_product_data()
{
    QTest::addColumn<QString>("presets");
    QTest::addColumn<QString>("expected_key");   // empty: nothing is added

    // The first two entries of the store, a4 and roll_60, are sheets and have to be passed over.
    // Taking simply the first entry would give a4.
    QTest::newRow("products after several sheets") << QString(CUSTOM_PRESETS) << "big_20x29";
    QTest::newRow("sheets only") << QString(R"({"a4": {"label_ar": "A4", "width_cm": 21.0,
        "height_cm": 29.7, "is_sheet": true}})") << QString();
}

void MultiLayoutWindowTest::new_designs_take_the_first_product()
{
    QFETCH(QString, presets);
    QFETCH(QString, expected_key);
    // A named variable keeps the bytes alive while open() reads them through the bare pointer.
    const QByteArray json = presets.toUtf8();
    open(json.constData());
    add({image("a.png")});
    if (expected_key.isEmpty()) {
        QVERIFY(w->designs.empty());
        // The last request is read because the file dialog was recorded before it.
        QCOMPARE(dialogs::requests().back().text,
                 QString("لا يوجد منتج متاح، أضف منتجًا من إدارة المنتجات أولاً"));
        return;
    }
    QCOMPARE(int(w->designs.size()), 1);
    QCOMPARE(w->designs[0]->preset_key, expected_key);
}

void MultiLayoutWindowTest::duplicate_goes_to_the_end()
{
    open();
    add({image("a.png"), image("b.png"), image("c.png")});
    // Each setting is moved away from what a new design gets: 3 copies for 1, mirror off for on,
    // 90 degrees for 0 and coaster for mug_11oz. A duplicate built from the defaults would differ
    // in all of them.
    cell<NumberSpinner>(0, 2)->setValue(3);
    QTest::mouseClick(cell<QCheckBox>(0, 3), Qt::LeftButton);
    QTest::mouseClick(cell<QPushButton>(0, 4), Qt::LeftButton);
    // The product is changed after the turn, so this also shows that the rotation survives a
    // change of product.
    set_preset(0, "coaster");
    QTest::mouseClick(table()->cellWidget(0, 5)->findChild<QPushButton*>("duplicateBtn"), Qt::LeftButton);

    QCOMPARE(int(w->designs.size()), 4);
    const Design& original = *w->designs[0];
    // The copy stands at the end, not beside its original, and takes the next unused id after 0, 1
    // and 2. The table row is checked as well as the design, since both have to follow.
    const Design& copy = *w->designs[3];
    QCOMPARE(copy.id, 3);
    QCOMPARE(table()->item(3, 0)->text(), QString("a.png"));
    QCOMPARE(std::make_tuple(copy.image_path, copy.preset_key, copy.width_cm, copy.height_cm,
                             copy.copies, copy.mirror, copy.rotation),
             std::make_tuple(original.image_path, QString("coaster"), 9.0, 9.0, 3, false, 90));
    QCOMPARE(cell<NumberSpinner>(3, 2)->value(), 3);
    QCOMPARE(cell<QPushButton>(3, 4)->text(), QString("90°"));
}

void MultiLayoutWindowTest::four_turns_come_back_data()
{
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QList<double>>("widths");   // after 0, 1, 2, 3 and 4 clicks

    // A 15 x 20 cm slate may turn: a landscape image makes it 20 x 15, its content turned makes
    // it 15 x 20 again.
    QTest::newRow("flexible product") << "rock_slate" << QList<double>{20, 15, 20, 15, 20};
    // The mug's box is locked, so the turns change the rotation alone and the width stays at 20.
    QTest::newRow("locked product keeps its box") << "mug_11oz" << QList<double>{20, 20, 20, 20, 20};
}

void MultiLayoutWindowTest::four_turns_come_back()
{
    QFETCH(QString, preset);
    QFETCH(QList<double>, widths);
    open();
    add({image("landscape.png", Qt::red, 400, 300)});
    set_preset(0, preset);
    const QStringList labels{"0°", "90°", "180°", "270°", "0°"};
    // The first round checks the state before a click. After the fourth click (4 * 90) % 360 is 0
    // again, and the width must be the one it started with. The button is fetched in each round
    // because a turn may rebuild the row.
    for (int click = 0; click <= 4; ++click) {
        if (click > 0)
            QTest::mouseClick(cell<QPushButton>(0, 4), Qt::LeftButton);
        QCOMPARE(w->designs[0]->rotation, (click * 90) % 360);
        QCOMPARE(cell<QPushButton>(0, 4)->text(), labels[click]);
        QCOMPARE(w->designs[0]->width_cm, widths[click]);
    }
}

void MultiLayoutWindowTest::oversized_test_data()
{
    QTest::addColumn<QString>("preset");
    QTest::addColumn<bool>("oversized");

    // A4 inside its margins is 20.4 x 29.1 cm; copies may turn, so only the sides' order counts.
    QTest::newRow("25 x 10 fits turned") << "wide_25x10" << false;
    QTest::newRow("21 x 21 is wider than 20.4 either way") << "square_21" << true;
}

void MultiLayoutWindowTest::oversized_test()
{
    QFETCH(QString, preset);
    QFETCH(bool, oversized);
    open(CUSTOM_PRESETS);
    add({image("coaster.png"), image("design.png")});
    // New designs would take big_20x29, the first product of this store, so both are set to a size
    // that surely fits before the state is recorded.
    set_preset(0, "coaster");
    set_preset(1, "coaster");
    // A copy, not a reference: it has to keep the arrangement that fitted while the window tries
    // the next size.
    const std::vector<Page> before = w->last_pages;
    set_preset(1, preset);

    // Drops the file dialog recorded by add(), so the checks below see only what the size change
    // and the buttons ask.
    dialogs::clear_requests();
    if (!oversized) {
        QCOMPARE(status(), QString());
        // The two copies may share a sheet or take one each, so they are counted over all pages.
        int placed = 0;
        for (const Page& page : w->last_pages)
            placed += int(page.size());
        QCOMPARE(placed, 2);
        QTest::mouseClick(button("✨ ترتيب تلقائي ذكي وتوزيع على الصفحات"), Qt::LeftButton);
        QVERIFY(dialogs::requests().empty());
        return;
    }
    QCOMPARE(status(), OVERSIZED);
    // A size that cannot be placed leaves the previous sheets in view, with the same number of
    // pages and copies. The size change only writes to the status line, while pressing the arrange
    // button brings up the error box.
    QCOMPARE(int(w->last_pages.size()), int(before.size()));
    QCOMPARE(w->last_pages[0].size(), before[0].size());
    QTest::mouseClick(button("✨ ترتيب تلقائي ذكي وتوزيع على الصفحات"), Qt::LeftButton);
    QCOMPARE(dialogs::requests().back().kind, dialogs::Kind::Critical);
    QCOMPARE(dialogs::requests().back().text, QString("أحد التصاميم أكبر من حجم الورقة المحددة"));
    // The sheets in view are the list as it was: output refuses them, naming the design.
    QTest::mouseClick(button("💾 حفظ كملف PDF للطباعة"), Qt::LeftButton);
    QCOMPARE(dialogs::requests().back().kind, dialogs::Kind::Warning);
    QVERIFY(dialogs::requests().back().text.contains("design.png"));
    // No save dialog in the record shows that the refusal came before a file name was asked for.
    for (const dialogs::Request& r : dialogs::requests())
        QVERIFY(r.kind != dialogs::Kind::SaveFile);
    // Back to a size that fits: arranged again, warning gone.
    set_preset(1, "coaster");
    QCOMPARE(status(), QString());
    QCOMPARE(int(w->last_pages[0].size()), 2);
}

void MultiLayoutWindowTest::copies_left_out_are_named_and_asked_about_data()
{
    QTest::addColumn<QString>("preset");
    QTest::addColumn<int>("copies");
    QTest::addColumn<int>("left_out");   // in all

    // 20 x 29 cm passes the oversized test but needs 20.2 x 29.2 with its spacing.
    QTest::newRow("too large with its spacing") << "big_20x29" << 2 << 2;
    // A5 puzzles go one to an A4 sheet: 200 of them and 5 more leave 5 past the last sheet.
    QTest::newRow("past the last sheet") << "puzzle_a5" << 200 << 5;
}

void MultiLayoutWindowTest::copies_left_out_are_named_and_asked_about()
{
    QFETCH(QString, preset);
    QFETCH(int, copies);
    QFETCH(int, left_out);
    // One flag picks the whole setting. The puzzle row uses the standard presets with 5 + 200
    // copies of puzzle_a5, the other row uses the custom store with one coaster beside two big
    // designs.
    const bool past_the_end = preset == "puzzle_a5";
    open(past_the_end ? nullptr : CUSTOM_PRESETS);
    add({image("small.png"), image("big.png", Qt::blue)});
    set_preset(0, past_the_end ? preset : "coaster");
    cell<NumberSpinner>(0, 2)->setValue(past_the_end ? 5 : 1);
    set_preset(1, preset);
    cell<NumberSpinner>(1, 2)->setValue(copies);

    // Named at once, each design with its own count.
    QVERIFY(!w->last_pages.empty());
    QVERIFY(!w->last_report.unplaced.empty());
    int total = 0;
    QStringList named;
    // Which design loses its copies is not fixed here, just their sum. The expected phrases are
    // built from the report, so the status line has to agree with it design by design.
    for (const UnplacedCopies& u : w->last_report.unplaced) {
        total += u.copies;
        for (const auto& d : w->designs)
            if (d->id == u.id)
                named << QString::number(u.copies) + " من " + QFileInfo(d->image_path).fileName();
    }
    QCOMPARE(total, left_out);
    for (const QString& n : named)
        QVERIFY2(status().contains(n), qPrintable(status()));

    // Output asks first, naming them; No stops before anything is chosen or written.
    for (const QString text : {"🖨️ طباعة كل الصفحات الآن", "💾 حفظ كملف PDF للطباعة"}) {
        // Each round starts a fresh record, so a single request means that the question was asked
        // and no print or file dialog came after No.
        answer({dir->file("out.pdf")}, false);
        QTest::mouseClick(button(text), Qt::LeftButton);
        QCOMPARE(int(dialogs::requests().size()), 1);
        QCOMPARE(dialogs::requests()[0].kind, dialogs::Kind::Question);
        for (const QString& n : named)
            QVERIFY(dialogs::requests()[0].text.contains(n));
    }
    QVERIFY(!QFile::exists(dir->file("out.pdf")));
    if (past_the_end)
        return;   // two hundred 300 DPI sheets are the benchmark's business
    answer({dir->file("out.pdf")}, true);
    QTest::mouseClick(button("💾 حفظ كملف PDF للطباعة"), Qt::LeftButton);
    // With Yes the rest goes out: the one coaster, on one page.
    QCOMPARE(get_pdf_page_count(dir->file("out.pdf")), 1);
    QCOMPARE(status(), QString("تم الحفظ"));
}

void MultiLayoutWindowTest::preview_clicks_data()
{
    QTest::addColumn<double>("x_cm");   // from the sheet's top-left corner
    QTest::addColumn<double>("y_cm");
    QTest::addColumn<bool>("selects");

    // One coaster at the margin: its box runs from 0.3 to 9.3 cm on both axes.
    QTest::newRow("top-left edge") << 0.3 << 0.3 << true;
    QTest::newRow("bottom-right edge") << 9.3 << 9.3 << true;
    QTest::newRow("inside") << 4.0 << 6.0 << true;
    QTest::newRow("margin") << 0.1 << 0.1 << false;
    // Just 0.05 cm past the box, so any tolerance at the edges must stay below half a millimetre.
    QTest::newRow("just past the edge") << 9.35 << 5.0 << false;
}

void MultiLayoutWindowTest::preview_clicks()
{
    QFETCH(double, x_cm);
    QFETCH(double, y_cm);
    QFETCH(bool, selects);
    open();
    add({image("a.png")});
    set_preset(0, "coaster");
    const Placement p = w->last_pages.at(0).at(0);
    // Guards the numbers in the data table: they mean what their names say only while the box
    // starts at 0.3 cm and is 9 cm wide.
    QCOMPARE(std::make_pair(p.x_cm, p.width_cm), std::make_pair(0.3, 9.0));
    emit w->findChild<ZoomableImageView*>("sheetPreview")->imageClicked(x_cm / 21.0, y_cm / 29.7);
    QCOMPARE(w->selected_design_id.has_value(), selects);
    // Nothing was selected before, so a miss must leave both the table and the selected id empty.
    QCOMPARE(selected_rows(), selects ? std::vector<int>{0} : std::vector<int>{});
}

void MultiLayoutWindowTest::preview_click_keeps_the_bulk_bar()
{
    open();
    add({image("a.png"), image("b.png"), image("c.png")});
    QTest::mouseClick(button("☑️ تحديد الكل"), Qt::LeftButton);
    QCOMPARE(selected_rows(), (std::vector<int>{0, 1, 2}));
    QVERIFY(bulk_bar()->isVisible());
    // With several rows selected, the selected design is that of the first row.
    QCOMPARE(w->selected_design_id, std::optional<int>(0));

    // Nothing was removed in this test, so id 2 is also row 2.
    for (const Placement& p : w->last_pages[0])
        if (p.id == 2)
            click_copy(p);
    // The click narrows three rows to one. The bar has to stay, as one selected row is enough for
    // it.
    QCOMPARE(selected_rows(), std::vector<int>{2});
    QVERIFY(bulk_bar()->isVisible());
    QCOMPARE(w->selected_design_id, std::optional<int>(2));
}

void MultiLayoutWindowTest::bulk_size_keeps_the_selection()
{
    open();
    add({image("a.png"), image("b.png"), image("c.png")});
    // Rows 0 and 2 are selected with a gap, so that row 1 shows whether the bulk change keeps to
    // the selection. Select without Clear makes the second call add to the first.
    table()->selectionModel()->select(
        QItemSelection(table()->model()->index(0, 0), table()->model()->index(0, 5)),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table()->selectionModel()->select(
        QItemSelection(table()->model()->index(2, 0), table()->model()->index(2, 5)),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QVERIFY(bulk_bar()->isVisible());
    auto* bulk = w->findChild<QComboBox*>("bulkPresetCombo");
    bulk->setCurrentIndex(bulk->findData("keychain"));
    QTest::mouseClick(button("تطبيق"), Qt::LeftButton);

    // Applying a size changes the rows and re-arranges the sheets, and the selection has to
    // outlive both.
    QCOMPARE(selected_rows(), (std::vector<int>{0, 2}));
    QVERIFY(bulk_bar()->isVisible());
    QCOMPARE(w->selected_design_id, std::optional<int>(0));
    const QStringList keys{w->designs[0]->preset_key, w->designs[1]->preset_key, w->designs[2]->preset_key};
    QCOMPARE(keys, (QStringList{"keychain", "mug_11oz", "keychain"}));
    // The row's own list must show the new product too, not just the design behind it.
    QCOMPARE(cell<QComboBox>(2, 1)->currentData().toString(), QString("keychain"));
    // The sheets follow: the keychains are placed at 5 x 5 cm.
    for (const Page& page : w->last_pages)
        for (const Placement& p : page)
            if (p.id != 1)
                QCOMPARE(std::make_pair(p.width_cm, p.height_cm), std::make_pair(5.0, 5.0));
}

void MultiLayoutWindowTest::guides_follow_the_box_and_the_selection_stays_on_screen()
{
    open();
    add({image("green.png", QColor(GREEN))});
    set_preset(0, "coaster");
    auto* guides = w->findChild<QCheckBox*>("guidesCheckBox");
    // The copy's top-left pixel carries its outline, if any. A page rendered back from the PDF
    // is a fraction of a pixel off the sheet's grid, so colours are compared roughly.
    const auto corner = [](const QImage& sheet, int dpi) {
        // The coaster's box starts at the 0.3 cm margin, and cm_to_px finds that corner at the
        // preview's resolution as well as at the output's. A colour counts as known if its three
        // channel differences add up to less than 30; black and green are 200 apart, so they
        // cannot be mixed up.
        const QRgb c = sheet.pixel(cm_to_px(0.3, dpi), cm_to_px(0.3, dpi));
        for (const QRgb known : {BLACK, GREEN, SELECTION_COLOR})
            if (std::abs(qRed(c) - qRed(known)) + std::abs(qGreen(c) - qGreen(known))
                    + std::abs(qBlue(c) - qBlue(known)) < 30)
                return known & 0xffffff;
        // An unknown colour is returned as it is, so a failed comparison prints what was really
        // drawn.
        return c & 0xffffff;
    };
    const auto saved_corner = [&](const QString& name) {
        answer({dir->file(name)});
        QTest::mouseClick(button("💾 حفظ كملف PDF للطباعة"), Qt::LeftButton);
        answer();
        // A PDF has 72 points to the inch, so a scale of DPI / 72 renders the page at DPI pixels
        // per inch, the grid that corner() is asked for.
        return corner(render_pdf_page(dir->file(name), 0, DPI / 72.0, DPI / 72.0), DPI);
    };
    const QRgb accent = SELECTION_COLOR & 0xffffff;

    // The guides are on from the start, so the outline is black until the copy is selected, and
    // then the selection colour lies over it.
    QCOMPARE(corner(w->shown_sheet, MultiLayoutWindow::PREVIEW_DPI), BLACK & 0xffffff);
    click_copy(w->last_pages[0][0]);
    QCOMPARE(corner(w->shown_sheet, MultiLayoutWindow::PREVIEW_DPI), accent);
    QCOMPARE(saved_corner("guides.pdf"), BLACK & 0xffffff);   // guides yes, selection never

    // The selection has its own outline on screen and does not depend on the guides. In the saved
    // file nothing is drawn over the design now, so its own green shows.
    guides->setChecked(false);
    QCOMPARE(corner(w->shown_sheet, MultiLayoutWindow::PREVIEW_DPI), accent);
    QCOMPARE(saved_corner("plain.pdf"), GREEN & 0xffffff);
    // With the guides off and the selection cleared, the preview has no outline left either.
    QTest::keyClick(w.get(), Qt::Key_Escape);
    QCOMPARE(corner(w->shown_sheet, MultiLayoutWindow::PREVIEW_DPI), GREEN & 0xffffff);
}

void MultiLayoutWindowTest::escape_clears_the_selection_and_keeps_the_window()
{
    open();
    add({image("a.png"), image("b.png")});
    QTest::mouseClick(button("☑️ تحديد الكل"), Qt::LeftButton);
    QVERIFY(bulk_bar()->isVisible());
    // The key goes to the table, so the window has to act on it although a child has the focus. A
    // QDialog closes on Escape by default, which is why the window is checked to be still open
    // with its designs.
    QTest::keyClick(table(), Qt::Key_Escape);   // the table has the focus after "select all"
    QVERIFY(selected_rows().empty());
    QVERIFY(bulk_bar()->isHidden());
    QVERIFY(!w->selected_design_id);
    QVERIFY(w->isVisible());
    QCOMPARE(int(w->designs.size()), 2);
}

void MultiLayoutWindowTest::return_in_the_copies_field_presses_no_button()
{
    open();
    add({image("a.png"), image("b.png")});
    // With the bulk bar showing, a dialog would take its "تطبيق" as the default button.
    QTest::mouseClick(button("☑️ تحديد الكل"), Qt::LeftButton);
    auto* bulk = w->findChild<QComboBox*>("bulkPresetCombo");
    // Choosing a size in the bar changes nothing until it is applied. If Return pressed the apply
    // button, both designs would become keychain, and the mug_11oz checks below would show it.
    bulk->setCurrentIndex(bulk->findData("keychain"));
    QLineEdit* field = cell<NumberSpinner>(0, 2)->line_edit;
    field->setFocus();
    // The typed digit must replace the 1 in the field; without the selection it would be added
    // beside it.
    field->selectAll();
    // A file lies ready in case Return presses the add button: the list would then grow to three
    // and the record would hold a file dialog.
    answer({image("c.png")});
    QTest::keyClicks(field, "4");
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(w->designs[0]->copies, 4);
    QCOMPARE(w->designs[0]->preset_key, QString("mug_11oz"));
    QCOMPARE(w->designs[1]->preset_key, QString("mug_11oz"));
    QVERIFY(dialogs::requests().empty());   // no file dialog, no box
    QCOMPARE(int(w->designs.size()), 2);
    QVERIFY(w->isVisible());
}

void MultiLayoutWindowTest::saves_every_sheet_and_reports_the_packing()
{
    open();
    add({image("mug.png")});
    cell<NumberSpinner>(0, 2)->setValue(4);   // three mug wraps to an A4 sheet
    // Three wraps go on the first sheet and one on the second. The report agrees with this: 760
    // cm² of designs over 593.64 cm² a sheet is 1.28, so at least 2 sheets, and 760 / 1187.28 is
    // 64.0%.
    QCOMPARE(w->findChild<QLabel*>("pageLabel")->text(), QString("صفحة 1 من 2"));
    // 4 x 190 cm² over two sheets of 20.4 x 29.1 cm.
    QCOMPARE(w->findChild<QLabel*>("packingReportLabel")->text(),
             QString("الأوراق: 2 · الحد الأدنى: 2 · تغطية الورق: \u200E64.0%\u200E"));

    answer({dir->file("ورق المطبعة")});   // the ending is added
    QTest::mouseClick(button("💾 حفظ كملف PDF للطباعة"), Qt::LeftButton);
    const QString path = dir->file("ورق المطبعة.pdf");
    QCOMPARE(status(), QString("تم الحفظ"));
    const std::vector<QSizeF> sizes = pdf_page_sizes_pt(path);
    QCOMPARE(int(sizes.size()), 2);
    for (const QSizeF& s : sizes) {
        // A hundredth of a point is allowed for rounding in the file, so a page rounded to whole
        // points would fail: A4 is 595.28 pt wide.
        QVERIFY(std::abs(s.width() - cm_to_pt(21.0)) < 0.01);
        QVERIFY(std::abs(s.height() - cm_to_pt(29.7)) < 0.01);
    }
}

void MultiLayoutWindowTest::cancelled_save_leaves_the_file()
{
    open();
    add({image("mug.png")});
    // More than one sheet is needed, so that the cancel after the first comes while two are still
    // to be written.
    cell<NumberSpinner>(0, 2)->setValue(9);   // three sheets
    const QString path = dir->file("sheets.pdf");
    {
        // The inner block closes the file before the save starts, so the old content is complete
        // on disk.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("yesterday's job");
    }
    // The hook is called from inside the running save with the number of pages written so far.
    // Acting at 1 puts both the attempt to close the window and the cancel in the middle of the
    // job.
    PageProgress::test_hook() = [this](PageProgress& p, int written) {
        if (written == 1) {
            w->reject();   // Escape or the close button while the job runs: the window stays
            p.dialog()->cancel();
        }
    };
    answer({path});
    QTest::mouseClick(button("💾 حفظ كملف PDF للطباعة"), Qt::LeftButton);
    QCOMPARE(status(), QString("تم إلغاء عملية الحفظ"));
    QFile after(path);
    QVERIFY(after.open(QIODevice::ReadOnly));
    // A page had already been produced by then, so the file at the chosen path must stay untouched
    // until the whole job is done.
    QCOMPARE(after.readAll(), QByteArray("yesterday's job"));
    QVERIFY(w->isVisible());
    QVERIFY(button("💾 حفظ كملف PDF للطباعة")->isEnabled());   // the window is free again
}

void MultiLayoutWindowTest::prints_through_the_queue_data()
{
    QTest::addColumn<bool>("on_roll");
    QTest::newRow("sheets") << false;
    QTest::newRow("roll: every page its own length") << true;
}

void MultiLayoutWindowTest::prints_through_the_queue()
{
    QFETCH(bool, on_roll);
    const auto server = test_print_server();
    if (!server)
        QSKIP(NO_PRINT_SERVER);
    open();
    add({image("mug.png"), image("coaster.png")});
    set_preset(1, "coaster");
    cell<NumberSpinner>(0, 2)->setValue(4);
    set_roll(on_roll);
    const int sheets = int(w->last_pages.size());
    QVERIFY(sheets >= 2);

    // One job on sheets; on the roll, through CUPS, one per run of pages of one length, as the
    // queue's media is one size per job (a Windows printer takes each page's paper in one job).
    int jobs = 1;
#ifndef _WIN32
    if (on_roll)
        for (int k = 1; k < sheets; ++k)
            jobs += w->roll->page_lengths_cm[std::size_t(k)] != w->roll->page_lengths_cm[std::size_t(k - 1)];
#endif
    PrintCapture capture(*server);
    QTest::mouseClick(button("🖨️ طباعة كل الصفحات الآن"), Qt::LeftButton);
    QCOMPARE(status(), QString("تم إرسال كل الصفحات للطابعة"));
    std::vector<QSizeF> pages;
    for (const QString& pdf : capture.wait_for_pdfs(jobs))
        for (const QSizeF& size : pdf_page_sizes_pt(pdf))
            pages.push_back(size);
    QCOMPARE(int(pages.size()), sheets);
    for (int k = 0; k < sheets; ++k) {   // the queue writes whole points
        const double height_cm = on_roll ? w->roll->page_lengths_cm[std::size_t(k)] : 29.7;
        QVERIFY(std::abs(pages[std::size_t(k)].width() - cm_to_pt(21.0)) <= 1.0);
        QVERIFY2(std::abs(pages[std::size_t(k)].height() - cm_to_pt(height_cm)) <= 1.0,
                 qPrintable(QString::number(pages[std::size_t(k)].height())));
    }
}

void MultiLayoutWindowTest::roll_is_as_long_as_its_pages_and_saved_so()
{
    open();
    add({image("coaster.png")});
    set_preset(0, "coaster");
    // Eight coasters on a roll 21 cm wide go two to a row; an A4-long page holds three rows, so
    // however the four rows are split over two pages the roll needs 4 x 9 cm, the spacing between
    // the rows of each page and the margins above and below each page: 37.6 cm.
    cell<NumberSpinner>(0, 2)->setValue(8);
    // First on sheets: two to a row and three rows make six on the first A4 and two on the second.
    QCOMPARE(label("pageLabel"), QString("صفحة 1 من 2"));
    set_roll(true);
    QVERIFY(w->roll);
    QCOMPARE(int(w->last_pages.size()), 2);
    QCOMPARE(int(w->roll->page_lengths_cm.size()), 2);
    // 36 cm of coasters, 4 x 0.3 cm of margins and two gaps of 0.2 cm make 37.6. Rows split 3 and
    // 1 have two gaps on one page, rows split 2 and 2 have one gap on each, so the sum is the
    // same.
    QVERIFY(std::abs(w->roll->length_cm - 37.6) < 1e-9);
    QVERIFY(w->roll->lower_bound_cm <= w->roll->length_cm);
    const std::vector<double> lengths = w->roll->page_lengths_cm;
    const auto length_text = [](double cm) { return QString::number(cm, 'f', 1) + " سم"; };
    QCOMPARE(label("pageLabel"), "صفحة 1 من 2 · الطول " + length_text(lengths[0]));
    // Only the start is compared, as the lower bound is left open here beyond not being above the
    // length.
    QVERIFY2(label("packingReportLabel").startsWith("الرول: 37.6 سم · الحد الأدنى: "),
             qPrintable(label("packingReportLabel")));
    // The preview is the page at its own length, not the sheet's.
    QCOMPARE(w->shown_sheet.height(), cm_to_px(lengths[0], MultiLayoutWindow::PREVIEW_DPI));
    button("الصفحة التالية ▶")->click();
    QCOMPARE(label("pageLabel"), "صفحة 2 من 2 · الطول " + length_text(lengths[1]));
    QCOMPARE(w->shown_sheet.height(), cm_to_px(lengths[1], MultiLayoutWindow::PREVIEW_DPI));

    answer({dir->file("roll.pdf")});
    QTest::mouseClick(button("💾 حفظ كملف PDF للطباعة"), Qt::LeftButton);
    QCOMPARE(status(), QString("تم الحفظ"));
    const std::vector<QSizeF> sizes = pdf_page_sizes_pt(dir->file("roll.pdf"));
    QCOMPARE(int(sizes.size()), 2);
    // Each page of the file has its own height, while the width stays that of the roll.
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        QVERIFY(std::abs(sizes[k].width() - cm_to_pt(21.0)) < 0.01);
        QVERIFY(std::abs(sizes[k].height() - cm_to_pt(lengths[k])) < 0.01);
    }

    // Off again: sheets, counted as sheets.
    set_roll(false);
    QVERIFY(!w->roll);
    QCOMPARE(label("pageLabel"), QString("صفحة 1 من 2"));
    QVERIFY(label("packingReportLabel").startsWith("الأوراق: 2 · "));
    QCOMPARE(w->shown_sheet.height(), cm_to_px(29.7, MultiLayoutWindow::PREVIEW_DPI));
}

void MultiLayoutWindowTest::roll_width_is_typed_in_centimetres()
{
    open();
    add({image("coaster.png")});
    set_preset(0, "coaster");
    cell<NumberSpinner>(0, 2)->setValue(8);
    auto* width = w->findChild<QDoubleSpinBox*>("rollWidthSpin");
    auto* longest = w->findChild<QDoubleSpinBox*>("rollLengthSpin");
    QVERIFY(width->isHidden() || !width->isVisibleTo(w.get()));
    set_roll(true);
    // In place of the sheet list, started from the chosen sheet.
    QVERIFY(width->isVisibleTo(w.get()) && !w->findChild<QComboBox*>("sheetCombo")->isVisibleTo(w.get()));
    QCOMPARE(width->value(), 21.0);
    QCOMPARE(longest->value(), 29.7);
    // A 40 cm roll takes four coasters a row: eight go in two rows on one page.
    width->setValue(40.0);
    QCOMPARE(*w->sheet_w, 40.0);
    QCOMPARE(int(w->last_pages.size()), 1);
    QCOMPARE(w->shown_sheet.width(), cm_to_px(40.0, MultiLayoutWindow::PREVIEW_DPI));
    // The longest page bounds each page: at 10 cm one row of 9 cm coasters fits per page.
    longest->setValue(10.0);
    QCOMPARE(int(w->last_pages.size()), 2);
    for (const double length : w->roll->page_lengths_cm)
        QVERIFY(length <= 10.0);
}

void MultiLayoutWindowTest::design_too_large_for_the_roll_data()
{
    QTest::addColumn<bool>("with_others");
    // 21 x 21 cm is wider than the 20.4 cm a 21 cm roll leaves inside its margins, either way.
    QTest::newRow("beside copies that fit") << true;
    QTest::newRow("alone: nothing to output") << false;
}

void MultiLayoutWindowTest::design_too_large_for_the_roll()
{
    QFETCH(bool, with_others);
    open(CUSTOM_PRESETS);
    auto* sheets = w->findChild<QComboBox*>("sheetCombo");
    // The roll takes its width from the chosen sheet size. This store also offers roll_60, on
    // which a 21 cm square would fit, so a4 is chosen by its key.
    sheets->setCurrentIndex(sheets->findData("a4"));
    set_roll(true);
    add(with_others ? QStringList{image("coaster.png"), image("design.png")}
                    : QStringList{image("design.png")});
    // New designs start as big_20x29 in this store, so the companion is set to a size that fits
    // the roll.
    if (with_others)
        set_preset(0, "coaster");
    // The design is row 1 beside the coaster and row 0 when it is alone.
    set_preset(with_others ? 1 : 0, "square_21");

    // Left out and named, not refused as on sheets: the rest of the job goes on the roll.
    const QString named = "1 من design.png (لا يتسع على الرول)";
    QVERIFY2(status().contains("نسخ لم تجد مكانًا على الرول: " + named), qPrintable(status()));
    QCOMPARE(int(w->last_report.unplaced.size()), 1);
    // The coaster alone makes one page. With nothing placed there is no page at all.
    QCOMPARE(int(w->last_pages.size()), with_others ? 1 : 0);

    for (const QString text : {"🖨️ طباعة كل الصفحات الآن", "💾 حفظ كملف PDF للطباعة"}) {
        answer({dir->file("out.pdf")}, false);
        QTest::mouseClick(button(text), Qt::LeftButton);
        QCOMPARE(int(dialogs::requests().size()), 1);
        // With something left to output the user is asked whether to go on; with nothing left
        // there is no choice to offer, so it is a warning. Both name the design, and in neither
        // case does a file dialog follow.
        QCOMPARE(dialogs::requests()[0].kind,
                 with_others ? dialogs::Kind::Question : dialogs::Kind::Warning);
        QVERIFY2(dialogs::requests()[0].text.contains(named), qPrintable(dialogs::requests()[0].text));
    }
    QVERIFY(!QFile::exists(dir->file("out.pdf")));
    if (!with_others)
        return;
    answer({dir->file("out.pdf")}, true);
    QTest::mouseClick(button("💾 حفظ كملف PDF للطباعة"), Qt::LeftButton);
    QCOMPARE(status(), QString("تم الحفظ"));
    QCOMPARE(get_pdf_page_count(dir->file("out.pdf")), 1);

    // On sheets the same design is refused outright, as ever.
    set_roll(false);
    QCOMPARE(status(), OVERSIZED);
}

void MultiLayoutWindowTest::unreadable_design_data()
{
    QTest::addColumn<QString>("when");

    QTest::newRow("no image at all, found when added") << "adding";
    QTest::newRow("gone before its sheet is shown") << "showing";
    QTest::newRow("gone before the sheets are saved") << "saving";
}

void MultiLayoutWindowTest::unreadable_design()
{
    QFETCH(QString, when);
    open();
    const QString good = image("good.png");
    QString bad = image("bad.png", Qt::blue);
    if (when == "adding") {
        bad = dir->file("notes.png");
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not an image");
    }
    add({good, bad});
    QCOMPARE(int(w->designs.size()), 2);
    if (when == "showing") {
        QVERIFY(QFile::remove(bad));
        cell<NumberSpinner>(0, 2)->setValue(2);   // re-arranges and shows the sheet again
    }
    const QString bad_name = QFileInfo(bad).fileName();

    if (when == "saving") {
        QVERIFY(QFile::remove(bad));
        answer({dir->file("out.pdf")});
        QTest::mouseClick(button("💾 حفظ كملف PDF للطباعة"), Qt::LeftButton);
        QVERIFY2(status().startsWith("خطأ أثناء الحفظ: ") && status().contains(bad_name),
                 qPrintable(status()));
        QVERIFY(w->findChild<QLabel*>("statusLabel")->toolTip().contains(bad));   // the whole path
        QVERIFY(!QFile::exists(dir->file("out.pdf")));
    } else {
        QVERIFY2(status().contains(bad_name), qPrintable(status()));
    }
    // Its row is marked; the rest of the list goes on being arranged and shown.
    QVERIFY(table()->item(1, 0)->text().startsWith("⚠️"));
    QVERIFY(table()->item(1, 0)->toolTip().contains(bad_name));
    QVERIFY(!table()->item(0, 0)->text().startsWith("⚠️"));
    cell<NumberSpinner>(0, 2)->setValue(2);
    QCOMPARE(int(w->last_pages.at(0).size()), 3);   // two mugs of the good design and the bad one
    QVERIFY(!w->shown_sheet.isNull());
    // The bad copy's mark lies on the box its print would take: a 3 px outline growing inward
    // from the box's edge, the pale fill inside it, nothing of the mark outside.
    const int bad_id = w->designs.at(1)->id;
    for (const Placement& p : w->last_pages.at(0)) {
        if (p.id != bad_id)
            continue;
        const QRect box = placement_box_px(p, MultiLayoutWindow::PREVIEW_DPI);
        const QImage& shown = w->shown_sheet;
        const int mid_y = box.y() + box.height() / 2;
        const QRgb line = qRgb(220, 38, 38), fill = qRgb(254, 226, 226);
        QCOMPARE(shown.pixel(box.x(), box.y()), line);
        QCOMPARE(shown.pixel(box.x() + box.width() - 1, box.y() + box.height() - 1), line);
        QCOMPARE(shown.pixel(box.x() + 2, mid_y), line);
        QCOMPARE(shown.pixel(box.x() + 3, mid_y), fill);
        QCOMPARE(shown.pixel(box.x() + box.width() - 3, mid_y), line);
        QCOMPARE(shown.pixel(box.x() + box.width() - 4, mid_y), fill);
        if (box.x() > 0)
            QVERIFY(shown.pixel(box.x() - 1, mid_y) != line);
        if (box.x() + box.width() < shown.width())
            QVERIFY(shown.pixel(box.x() + box.width(), mid_y) != line);
    }

    // Output refuses, naming the file, and asks for nothing else.
    for (const QString text : {"🖨️ طباعة كل الصفحات الآن", "💾 حفظ كملف PDF للطباعة"}) {
        answer({dir->file("out.pdf")});
        QTest::mouseClick(button(text), Qt::LeftButton);
        QCOMPARE(int(dialogs::requests().size()), 1);
        QCOMPARE(dialogs::requests()[0].kind, dialogs::Kind::Warning);
        QVERIFY(dialogs::requests()[0].text.contains(bad_name));
    }
    QVERIFY(!QFile::exists(dir->file("out.pdf")));

    // Removing it clears the way.
    QTest::mouseClick(table()->cellWidget(1, 5)->findChild<QPushButton*>("removeBtn"), Qt::LeftButton);
    QVERIFY(w->unreadable.empty());
    QVERIFY(!status().contains(bad_name));
}

void MultiLayoutWindowTest::the_strip_shows_every_sheet_and_a_click_shows_it()
{
    // One copy fills a sheet.
    open(R"({"a4": {"label_ar": "A4", "width_cm": 21.0, "height_cm": 29.7, "is_sheet": true},
             "panel": {"label_ar": "لوحة", "width_cm": 18, "height_cm": 26, "is_sheet": false}})");
    add({image("red.png", Qt::red), image("green.png", Qt::green), image("blue.png", Qt::blue)});
    auto* strip = w->findChild<SheetStrip*>("sheetStrip");
    // Each edit makes the pictures again from the sheets as they are now.
    for (const int copies : {1, 2}) {
        cell<NumberSpinner>(0, 2)->setValue(copies);
        const int sheets = 2 + copies;
        QCOMPARE(int(w->last_pages.size()), sheets);
        QVERIFY(strip->isVisible());
        QCOMPARE(strip->count(), sheets);
        QTRY_VERIFY(!strip->making());
        for (int i = sheets - 1; i >= 0; --i) {
            click_strip_picture(*strip, i);
            QCOMPARE(w->current_page_index, i);
            QCOMPARE(label("pageLabel"), QString("صفحة %1 من %2").arg(i + 1).arg(sheets));
            const QColor shown = w->shown_sheet.pixelColor(w->shown_sheet.width() / 2, w->shown_sheet.height() / 2);
            QVERIFY2(alike(strip_picture_colour(*strip, i), shown),
                     qPrintable(QString("copies %1, sheet %2: %3 in the strip, %4 in the preview")
                                    .arg(copies).arg(i).arg(strip_picture_colour(*strip, i).name(), shown.name())));
        }
    }
    // The next and previous buttons move the strip's mark with the preview.
    QTest::mouseClick(w->findChild<QPushButton*>("nextPageBtn"), Qt::LeftButton);
    QCOMPARE(strip->currentRow(), w->current_page_index);
    QCOMPARE(w->current_page_index, 1);
}

QTEST_MAIN(MultiLayoutWindowTest)
void MultiLayoutWindowTest::the_background_search_shows_an_arrangement_of_fewer_sheets()
{
    open(FEWER_SHEETS_PRESETS);
    w->background_search_ms = 600'000;   // to its end however loaded the machine
    QSignalSpy ended(w.get(), &MultiLayoutWindow::background_search_ended);
    add_three_sheets_that_fit_two();
    QCOMPARE(int(w->last_pages.size()), 3);   // at once: the quick arrangement
    QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty() && ended.last().at(0).toBool(), 600'000);
    QCOMPARE(int(w->last_pages.size()), 2);
    QCOMPARE(status(), QString("تم تحسين الترتيب: ورقة أقل"));
    QCOMPARE(w->findChild<QLabel*>("pageLabel")->text(), QString("صفحة 1 من 2"));
    QCOMPARE(w->last_report.sheets, 2);
    int copies = 0;
    for (const Page& page : w->last_pages)
        copies += int(page.size());
    QCOMPARE(copies, 15);
    QVERIFY(w->last_report.unplaced.empty());
}

void MultiLayoutWindowTest::an_edit_cancels_the_background_search()
{
    open(FEWER_SHEETS_PRESETS);
    w->background_search_ms = 600'000;
    QSignalSpy started(w.get(), &MultiLayoutWindow::background_search_started);
    QSignalSpy ended(w.get(), &MultiLayoutWindow::background_search_ended);
    add_three_sheets_that_fit_two();
    QTRY_VERIFY_WITH_TIMEOUT(!started.isEmpty(), 60'000);
    QVERIFY(ended.isEmpty());
    // The search of the last list is running; the edit stops it and, with no time for another
    // search, leaves the edited list's quick arrangement in view.
    w->background_search_ms = 0;
    cell<NumberSpinner>(6, 2)->setValue(4);
    const std::vector<Page> quick = w->last_pages;
    QCOMPARE(int(quick.size()), 3);
    QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty() && ended.last().at(1).toBool(), 600'000);
    for (const QList<QVariant>& e : ended) {
        QVERIFY(!e.at(0).toBool());   // nothing replaced the arrangement
        QVERIFY(e.at(1).toBool());    // every search was cut short
    }
    QTest::qWait(50);
    QCOMPARE(int(w->last_pages.size()), 3);
    QCOMPARE(w->last_pages[0].size(), quick[0].size());
    QVERIFY(status() != QString("تم تحسين الترتيب: ورقة أقل"));
}

#include "multi_layout_window_test.moc"
