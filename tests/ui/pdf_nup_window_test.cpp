// SPDX-License-Identifier: AGPL-3.0-or-later
// The N-up window, offscreen, driven through its own widgets: files are picked and saved through
// the test responder, page numbers typed and confirmed with Return, pages dragged by a real drop
// event on the list, sheets printed through the test print server. The PDFs are written by the
// tests; each page of a coloured one is a single colour, so a cell's colour names its page.
#include "core/base/units.h"
#include "core/pdf/pdf_render.h"
#include "core/store/presets.h"
#include "tests/support/fixtures.h"
#include "tests/support/isolation.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/print_output.h"
#include "tests/support/sheet_strip_pictures.h"
#include "ui/shared/dialogs.h"
#include "ui/shared/page_output.h"
#include "ui/shared/widgets.h"
#include "ui/tools/pdf_nup/pdf_nup_window.h"
#include "ui/tools/registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <memory>

using namespace vantorel;

namespace {

// A small sheet added to every test's presets, so that 300 DPI output stays quick.
const QString CARD_KEY = "test_card";
// At 300 DPI the card is about 708 x 472 px, against 2480 x 3508 px for A4. It is wider than tall,
// and with two pages per sheet the cells stand side by side.
constexpr double CARD_W_CM = 6.0, CARD_H_CM = 4.0;
// The first text is the warning for print or save without generated sheets; the second is what the
// preview shows between loading a PDF and generating.
const QString NO_SNAPSHOT = "اضغط (إنشاء المعاينة) أولاً";
const QString LOADED_PLACEHOLDER = "اضغط (إنشاء المعاينة)";

// 72 points to the inch: 6 cm gives about 170.08 pt and 4 cm about 113.39 pt.
double cm_to_pt(double cm) { return cm * 72 / 2.54; }

// The page count is written into the text, so this fits only tests that load a 20-page PDF.
QString not_found(int number) { return "رقم الصفحة " + QString::number(number) + " غير موجود في هذا المستند — المستند يحتوي على 20 صفحة فقط"; }

// Compares channel by channel and ignores alpha. The default of 3 leaves room for small shifts
// from scaling and rendering, so fixture colours must lie further apart than that.
bool near(QColor a, QColor b, int tolerance = 3)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace

class PdfNupWindowTest : public vantorel::IsolatedTest
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opens_from_the_main_window_with_the_sheet_sizes();
    void loading_lists_every_page_once();
    void typed_page_numbers_data();
    void typed_page_numbers();
    void typed_numbers_without_a_pdf_or_text();
    void range_checks_pages_and_keeps_the_order();
    void dragging_page_4_before_page_1_fills_the_first_cell();
    void drops_from_elsewhere_move_nothing();
    void warnings_before_there_is_anything_to_do_data();
    void warnings_before_there_is_anything_to_do();
    void snapshot_navigation_and_guides();
    void output_follows_the_list_data();
    void output_follows_the_list();
    void preview_follows_the_list_after_a_pause();
    void a_second_pdf_drops_the_snapshot();
    void unreadable_pdfs_keep_the_window_data();
    void unreadable_pdfs_keep_the_window();
    void cancel_is_seen_by_the_next_callback_data();
    void cancel_is_seen_by_the_next_callback();
    void saved_pdf_reads_back();
    void mirror_turns_the_sheets_over();
    void the_strip_follows_the_list_and_a_click_shows_that_sheet();
    void pdf_gone_after_loading();
    void print_through_the_test_queue();
    void failed_or_cancelled_print_leaves_no_temporary_file();
    void presets_without_sheets_or_unreadable();

private:
    QString coloured_pdf(int pages, const QString& name = "مستند.pdf");
    void answer_files(const QString& path);
    void load(const QString& path);
    void type_numbers(const QString& text);
    void choose_sheet(const QString& key, int per_sheet);
    void click(const char* name);
    QList<int> order() const;     // 1-based page numbers in list order
    QList<int> checked() const;   // the checked ones, in list order
    QStringList warnings() const;   // texts of warning boxes seen
    QString status() const { return shown(child<QLabel>("statusLabel")->text()); }
    QString tooltip() const { return shown(child<QLabel>("statusLabel")->toolTip()); }
    QLabel* error_label() const { return child<QLabel>("pageNumbersError"); }
    QListWidget* list() const { return child<QListWidget>("pagesList"); }
    QImage preview_pixmap() const;
    // Looks through the window's whole widget tree by object name and type. An absent widget ends
    // the run through qFatal, which is why callers use the result without a null check. Don't keep
    // the pointer across a window.reset().
    template <typename W> W* child(const char* name) const
    {
        W* w = window->findChild<W*>(name);
        if (!w)
            qFatal("no widget %s", name);
        return w;
    }

    // Members are destroyed in reverse order, so the window goes before the directory holding its
    // PDF, and that before the application data. cleanup() keeps the same order.
    std::unique_ptr<ScopedAppData> appdata;
    std::unique_ptr<TempDir> dir;
    std::unique_ptr<PdfNupWindow> window;
};

void PdfNupWindowTest::initTestCase()
{
    // Set once for the whole application, before a window exists. The drag test depends on it: the
    // leading side of an item is its right side.
    QApplication::setLayoutDirection(Qt::RightToLeft);   // as start-up does
}

void PdfNupWindowTest::init()
{
    appdata = std::make_unique<ScopedAppData>();
    _init_user_data();
    PresetMap presets = load_presets();
    Preset card;
    card.label_ar = "بطاقة";
    card.width_cm = Number(CARD_W_CM, false);
    card.height_cm = Number(CARD_H_CM, false);
    card.is_sheet = true;
    presets.insert_or_assign(CARD_KEY, card);
    save_presets(presets);

    dir = std::make_unique<TempDir>();
    dialogs::set_responder([](const dialogs::Request&) { return dialogs::Answer{}; });
    window = std::make_unique<PdfNupWindow>();
    // Mirrored by default (mirror_turns_the_sheets_over); the cells are easier read unmirrored.
    QVERIFY(child<QCheckBox>("mirrorCheck")->isChecked());
    child<QCheckBox>("mirrorCheck")->setChecked(false);
    window->resize(1280, 800);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void PdfNupWindowTest::cleanup()
{
    // A failed check leaves a test early, with its hook still holding references to dead locals.
    // Clearing it here covers that way out too, before the next test can start a job.
    PageProgress::test_hook() = {};
    window.reset();
    dialogs::set_responder({});
    dir.reset();
    appdata.reset();
}

// Returns the path of a new PDF in the test's directory, where page index k has the colour
// fixture_page_colour(k). The default name is fixed, so a test that needs two PDFs at once must
// name at least one of them.
QString PdfNupWindowTest::coloured_pdf(int pages, const QString& name)
{
    const QString path = dir->file(name);
    write_coloured_pdf(path, pages);
    return path;
}

void PdfNupWindowTest::answer_files(const QString& path)
{
    // Replaces the previous responder; the path is captured by value because the responder
    // outlives this call. Open and save dialogs get the same file, and other boxes get an empty
    // answer.
    dialogs::set_responder([path](const dialogs::Request& r) {
        dialogs::Answer a;
        if (r.kind == dialogs::Kind::OpenFile || r.kind == dialogs::Kind::SaveFile)
            a.files = {path};
        return a;
    });
}

// Picks the file through the window's own button. The answer stays set afterwards, so a test that
// goes on to save must call answer_files again, or the save dialog would be answered with the PDF
// just loaded.
void PdfNupWindowTest::load(const QString& path)
{
    answer_files(path);
    QTest::mouseClick(child<QPushButton>("secondaryAccentBtn"), Qt::LeftButton);
}

void PdfNupWindowTest::type_numbers(const QString& text)
{
    auto* edit = child<QLineEdit>("pageNumbersEdit");
    // Replaces the earlier text instead of adding to it. The list changes on the Return that
    // follows.
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
}

void PdfNupWindowTest::choose_sheet(const QString& key, int per_sheet)
{
    auto* combo = child<QComboBox>("sheetCombo");
    // findData gives -1 for an unknown key, which clears the selection without an error, so a
    // mistyped key shows up only later, as a missing sheet size.
    combo->setCurrentIndex(combo->findData(key));
    child<QSpinBox>("perSheetSpin")->setValue(per_sheet);
}

void PdfNupWindowTest::click(const char* name)
{
    // Returns when the button's handler is done. A save or print runs to its end inside this call,
    // so the status can be checked on the next line.
    QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton);
}

// The role holds a 0-based page index, and 1 is added to match what users type. curated_indices is
// not shifted: page 4 here is index 3 there.
QList<int> PdfNupWindowTest::order() const
{
    QList<int> pages;
    for (int row = 0; row < list()->count(); ++row)
        pages << list()->item(row)->data(PdfNupWindow::PAGE_INDEX_ROLE).toInt() + 1;
    return pages;
}

// Follows the rows, not the page numbers: after typing "8-5" this is 8, 7, 6, 5.
QList<int> PdfNupWindowTest::checked() const
{
    QList<int> pages;
    for (int row = 0; row < list()->count(); ++row)
        if (list()->item(row)->checkState() == Qt::Checked)
            pages << list()->item(row)->data(PdfNupWindow::PAGE_INDEX_ROLE).toInt() + 1;
    return pages;
}

// Collects what the dialogs have recorded since the last clear_requests(), so tests clear first
// when earlier steps may have raised a box. Critical boxes are left out and have to be read from
// dialogs::requests().
QStringList PdfNupWindowTest::warnings() const
{
    QStringList texts;
    for (const dialogs::Request& r : dialogs::requests())
        if (r.kind == dialogs::Kind::Warning)
            texts << r.title + ": " + shown(r.text);
    return texts;
}

QImage PdfNupWindowTest::preview_pixmap() const
{
    // This is the pixmap on screen, whose size need not be that of the sheet image. Callers pick
    // points by fractions of its width and height; exact sheet pixels come from
    // _current_sheet_image().
    return child<ZoomableImageView>("previewView")->image_label->pixmap().toImage();
}

// ---------------------------------------------------------------------------------------------

void PdfNupWindowTest::opens_from_the_main_window_with_the_sheet_sizes()
{
    // Declared before the dialog so that it is destroyed after it. The other way round, the parent
    // would delete its child and the unique_ptr would delete it again.
    QWidget opener;
    const ToolFactory factory = tool_factory(Tool::PdfNup);
    QVERIFY(factory);
    const std::unique_ptr<QDialog> dialog = factory(&opener);
    QVERIFY(qobject_cast<PdfNupWindow*>(dialog.get()));
    QCOMPARE(dialog->parentWidget(), &opener);
    QCOMPARE(dialog->windowTitle(), QString("دمج صفحات PDF في ورقة واحدة"));

    // 1100 px wide at least, and low enough for a 1280 x 720 screen (the title bar and a taskbar
    // take about 60 px), with print and save inside the window.
    QCOMPARE(dialog->minimumSize().width(), 1100);
    QVERIFY2(dialog->minimumSizeHint().height() <= 660, qPrintable(QString::number(dialog->minimumSizeHint().height())));
    // 660 is 720 less the 60 px for the bars. The window from init() is used here because it is
    // already shown, and the events are processed so that the layout has settled before positions
    // are read.
    window->resize(1280, 660);
    QApplication::processEvents();
    for (const char* name : {"printAllBtn", "savePdfBtn", "accentBtn", "sheetCombo"}) {
        auto* w = child<QWidget>(name);
        // A widget's own position is relative to its parent, so its top-left corner is mapped to
        // the window before the whole rectangle is tested.
        QVERIFY2(window->rect().contains(QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size())), name);
    }

    // Only sheets, in the store's order, labelled without direction marks, keyed by preset key.
    auto* combo = child<QComboBox>("sheetCombo");
    QStringList texts, keys;
    for (int i = 0; i < combo->count(); ++i) {
        texts << shown(combo->itemText(i));
        keys << combo->itemData(i).toString();
    }
    QCOMPARE(keys, (QStringList{"a4", "a3", "a5", CARD_KEY}));
    QCOMPARE(texts, (QStringList{"ورقة كاملة A4 (21.0×29.7)", "ورقة كاملة A3 (29.7×42.0)",
                                 "ورقة كاملة A5 (14.8×21.0)", "بطاقة (6.0×4.0)"}));
    QVERIFY(warnings().isEmpty());
    QCOMPARE(shown(child<QLineEdit>("pageNumbersEdit")->placeholderText()), QString("مثال: 1, 5-8, 12"));
}

void PdfNupWindowTest::loading_lists_every_page_once()
{
    load(coloured_pdf(20, "كتالوج المحل.pdf"));
    QCOMPARE(shown(child<QLabel>("fileLabel")->text()), QString("📄 كتالوج المحل.pdf"));
    QCOMPARE(order().size(), 20);
    // A fresh load leaves each page checked. Together with the loop below, which ties row to page
    // index, this fixes the starting state other tests build on.
    QCOMPARE(checked(), order());
    for (int row = 0; row < 20; ++row) {
        const QListWidgetItem* item = list()->item(row);
        QCOMPARE(item->text(), "صفحة " + QString::number(row + 1));
        QCOMPARE(item->data(PdfNupWindow::PAGE_INDEX_ROLE).toInt(), row);
        QVERIFY(item->flags() & Qt::ItemIsUserCheckable);
    }
    // The thumbnail's longer side is 140 px and it shows the page (A4 portrait: 99 x 140).
    const QPixmap thumb = list()->item(3)->icon().pixmap(QSize(110, 140));
    // The icon is asked for at 110 x 140. An A4 page is narrower than that shape, so height is the
    // limit: 140 * 21 / 29.7 is about 99 px wide. The colour is sampled at the middle.
    QCOMPARE(thumb.height(), 140);
    QVERIFY(near(thumb.toImage().pixelColor(thumb.width() / 2, 70), fixture_page_colour(3)));
    auto* from = child<QSpinBox>("rangeFromSpin");
    auto* to = child<QSpinBox>("rangeToSpin");
    // Both spin boxes are bounded by 1 and the page count, and start out covering the whole
    // document, 1 to 20.
    QCOMPARE(QList<int>({from->minimum(), from->maximum(), from->value()}), QList<int>({1, 20, 1}));
    QCOMPARE(QList<int>({to->minimum(), to->maximum(), to->value()}), QList<int>({1, 20, 20}));
    QCOMPARE(child<ZoomableImageView>("previewView")->image_label->text(), LOADED_PLACEHOLDER);

    // Another PDF replaces the items; a typed text and its error stay as they were.
    type_numbers("abc");
    load(coloured_pdf(3, "ثلاث.pdf"));
    QCOMPARE(order(), QList<int>({1, 2, 3}));
    // The upper bound follows the new document: 20 would be past the end of three pages.
    QCOMPARE(child<QSpinBox>("rangeToSpin")->value(), 3);
    QCOMPARE(child<QLineEdit>("pageNumbersEdit")->text(), QString("abc"));
    QVERIFY(error_label()->isVisibleTo(window.get()));
}

void PdfNupWindowTest::typed_page_numbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("first");   // the pages put first, checked
    QTest::addColumn<QString>("error");      // or the message shown

    QTest::newRow("list and range") << "1, 5-8, 12" << QList<int>{1, 5, 6, 7, 8, 12} << "";
    QTest::newRow("descending range") << "8-5" << QList<int>{8, 7, 6, 5} << "";
    // A page keeps the place where it first appears, and later repeats are dropped. In the next
    // row 5 is typed first, so the range 1-5 adds just 1, 2, 3 and 4 after it.
    QTest::newRow("repeat inside a range") << "1-3, 2" << QList<int>{1, 2, 3} << "";
    QTest::newRow("repeat later") << "5, 1-5" << QList<int>{5, 1, 2, 3, 4} << "";
    QTest::newRow("empty parts") << "3,,7," << QList<int>{3, 7} << "";
    QTest::newRow("spaces around parts") << "3 , 7" << QList<int>{3, 7} << "";
    QTest::newRow("arabic-indic digits") << "١, ٣-٥" << QList<int>{1, 3, 4, 5} << "";
    // Empty parts are skipped, but if nothing remains it is an error, unlike blank text, which is
    // ignored.
    QTest::newRow("only a comma") << "," << QList<int>{} << "لم يتم إدخال أي رقم صفحة";
    // Typed numbers start at 1, so 0 is reported like a number past the end and is not treated as
    // a format error.
    QTest::newRow("zero") << "0" << QList<int>{} << not_found(0);
    QTest::newRow("past the end") << "21" << QList<int>{} << not_found(21);
    // The message names the end that is out of range, here 25, whichever side of the hyphen it
    // stands on.
    QTest::newRow("range end past the end") << "2-25" << QList<int>{} << not_found(25);
    QTest::newRow("range start past the end") << "25-2" << QList<int>{} << not_found(25);
    QTest::newRow("open range") << "5-" << QList<int>{}
                                << "صيغة غير صحيحة في '5-' — النطاق يجب أن يكون مثل '5-8'";
    QTest::newRow("two hyphens") << "1-2-3" << QList<int>{}
                                 << "صيغة غير صحيحة في '1-2-3' — النطاق يجب أن يكون مثل '5-8'";
    // A hyphen makes the part a range, so "-3" is a range without a start and gets the format
    // message, not the one for a missing page.
    QTest::newRow("negative number") << "-3" << QList<int>{}
                                     << "صيغة غير صحيحة في '-3' — النطاق يجب أن يكون مثل '5-8'";
    QTest::newRow("range with a word") << "a-3" << QList<int>{}
                                       << "صيغة غير صحيحة في 'a-3' — يجب أن يكون رقمًا صحيحًا";
    QTest::newRow("word") << "abc" << QList<int>{} << "'abc' ليس رقمًا صحيحًا";
    QTest::newRow("decimal") << "3.5" << QList<int>{} << "'3.5' ليس رقمًا صحيحًا";
    // Only the Latin comma splits the text. The whole entry is therefore one part, and the message
    // quotes it in full.
    QTest::newRow("arabic comma is no separator") << "1، 5" << QList<int>{} << "'1، 5' ليس رقمًا صحيحًا";
}

void PdfNupWindowTest::typed_page_numbers()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, first);
    QFETCH(QString, error);

    load(coloured_pdf(20));
    // A drag order and an unchecked page from before: a successful entry replaces both, an
    // error leaves them.
    type_numbers("20, 1-19");
    // After "20, 1-19" row 0 holds page 20 and row 5 holds page 5, so page 5 is the one left
    // unchecked.
    list()->item(5)->setCheckState(Qt::Unchecked);
    const QList<int> before_order = order(), before_checked = checked();

    type_numbers(text);
    // A row with an error text must leave both the order and the checks as they were, so a
    // half-applied entry would fail here.
    if (!error.isEmpty()) {
        QVERIFY(error_label()->isVisibleTo(window.get()));
        QCOMPARE(shown(error_label()->text()), "⚠️ " + error);
        QCOMPARE(order(), before_order);
        QCOMPARE(checked(), before_checked);
        return;
    }
    QVERIFY(!error_label()->isVisibleTo(window.get()));
    // Pages not typed follow in ascending order, not in their previous order. For "8-5" the list
    // is 8, 7, 6, 5, 1, 2, 3, 4, 9 up to 20, so page 20, which had been first, goes back to the
    // end.
    QList<int> expected = first;
    for (int page = 1; page <= 20; ++page)
        if (!first.contains(page))
            expected << page;
    QCOMPARE(order(), expected);
    QCOMPARE(checked(), first);
    QVERIFY(warnings().isEmpty());   // Return pressed no other button of the dialog
}

void PdfNupWindowTest::typed_numbers_without_a_pdf_or_text()
{
    child<QLineEdit>("pageNumbersEdit")->setText("1-3");
    // Applies by the button here, while type_numbers uses Return; both routes must reach the same
    // check.
    click("pageNumbersApplyBtn");
    QVERIFY(error_label()->isVisibleTo(window.get()));
    QCOMPARE(shown(error_label()->text()), QString("⚠️ اختر ملف PDF أولاً"));

    // Blank text changes nothing, the error included; a good entry hides it.
    load(coloured_pdf(5));
    type_numbers("   ");
    QVERIFY(error_label()->isVisibleTo(window.get()));
    QCOMPARE(order(), QList<int>({1, 2, 3, 4, 5}));
    type_numbers("4");
    QVERIFY(!error_label()->isVisibleTo(window.get()));
    QCOMPARE(order(), QList<int>({4, 1, 2, 3, 5}));
}

void PdfNupWindowTest::range_checks_pages_and_keeps_the_order()
{
    load(coloured_pdf(10));
    // Taken straight after loading, when row and page index agree, so items[k] and icons[k] belong
    // to page index k whatever order the list takes later.
    QList<QListWidgetItem*> items;
    QList<qint64> icons;
    for (int row = 0; row < 10; ++row) {
        items << list()->item(row);
        icons << list()->item(row)->icon().cacheKey();
    }
    type_numbers("10, 2");
    const QList<int> typed = order();
    // The ends are given in reverse, 7 to 3, and still mean pages 3 to 7. The range replaces the
    // checks on 10 and 2 but leaves both at the front, where typing had put them.
    child<QSpinBox>("rangeFromSpin")->setValue(7);
    child<QSpinBox>("rangeToSpin")->setValue(3);
    click("rangeApplyBtn");
    QCOMPARE(order(), typed);
    QCOMPARE(checked(), QList<int>({3, 4, 5, 6, 7}));

    // The very items made when the PDF was loaded, with their thumbnails, only moved.
    for (int row = 0; row < 10; ++row) {
        QListWidgetItem* item = list()->item(row);
        const int page = item->data(PdfNupWindow::PAGE_INDEX_ROLE).toInt();
        // Comparing pointers shows that the item was moved and not made again. An equal cache key
        // shows the same for its thumbnail, which would otherwise have to be rendered anew.
        QCOMPARE(item, items[page]);
        QCOMPARE(item->icon().cacheKey(), icons[page]);
    }
}

void PdfNupWindowTest::dragging_page_4_before_page_1_fills_the_first_cell()
{
    load(coloured_pdf(6));
    choose_sheet("a4", 2);
    QListWidget* pages = list();
    QApplication::processEvents();   // the icon view lays its items out late

    // Page 4 dropped on the leading half of page 1 (the right half, in this right-to-left view).
    std::unique_ptr<QMimeData> data(pages->model()->mimeData({pages->model()->index(3, 0)}));
    const QRect first = pages->visualItemRect(pages->item(0));
    // A quarter of the width in from the right edge, well inside the leading half. A point in the
    // other half would not mean "before page 1".
    const QPoint at(first.right() - first.width() / 4, first.center().y());
    // The actions the list's own drags offer.
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    // The enter event goes first, as in a real drag, and must be accepted for a user to be able to
    // drop at all.
    QDragEnterEvent enter(at, actions, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pages->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, actions, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pages->viewport(), &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(drop.dropAction(), Qt::CopyAction);   // so the view deletes no dragged row
    QCOMPARE(order(), QList<int>({4, 1, 2, 3, 5, 6}));
    QCOMPARE(checked(), order());
    // On screen too: page 4 now leads the first line, at its right end.
    QApplication::processEvents();
    QVERIFY(pages->visualItemRect(pages->item(0)).x() > pages->visualItemRect(pages->item(1)).x());
    QCOMPARE(pages->visualItemRect(pages->item(0)).y(), pages->visualItemRect(pages->item(1)).y());

    click("accentBtn");
    // The snapshot takes the checked pages in list order as 0-based indices, so page 4 becomes
    // index 3 at the front. Six pages at two per sheet give three sheets.
    QCOMPARE(window->curated_indices, std::vector<int>({3, 0, 1, 2, 4, 5}));
    QCOMPARE(window->total_sheets, 3);
    // A4 at 96 DPI: 793 x 1122 px, two cells of 382 x 1100 px from an 11 px margin, 7 px apart.
    const QImage shown = preview_pixmap();
    QVERIFY(!shown.isNull());
    // Turns fractions of the sheet into pixels of the displayed pixmap, so the positions below
    // hold at whatever size the preview draws it.
    auto at_fraction = [&](double fx, double fy) {
        return shown.pixelColor(int(fx * shown.width()), int(fy * shown.height()));
    };
    // Half a cell is 191 px, so the first centre is at 11 + 191 = 202 px and the second at 11 +
    // 382 + 7 + 191 = 591 px. The first cell is the left one, although the list runs from right to
    // left.
    QVERIFY(near(at_fraction((11 + 191) / 793.0, 0.5), fixture_page_colour(3)));
    QVERIFY(near(at_fraction((11 + 382 + 7 + 191) / 793.0, 0.5), fixture_page_colour(0)));
}

void PdfNupWindowTest::drops_from_elsewhere_move_nothing()
{
    load(coloured_pdf(4));
    QApplication::processEvents();
    QListWidget* pages = list();
    const QPoint at = pages->visualItemRect(pages->item(0)).center();
    // A file that is no PDF from the desktop, and item data from another list (no mark of this
    // one). (A PDF dropped here opens: file_drops_test.)
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(dir->file("x.png"))});
    QMimeData foreign;
    foreign.setData("application/x-vantorel-pdf-pages", QByteArray("\0\0\0\0", 4));
    for (QMimeData* data : {&files, &foreign}) {
        QDropEvent drop(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pages->viewport(), &drop);
        QVERIFY(!drop.isAccepted());
    }
    QCOMPARE(order(), QList<int>({1, 2, 3, 4}));
}

void PdfNupWindowTest::warnings_before_there_is_anything_to_do_data()
{
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<bool>("uncheck_all");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("warning");

    QTest::newRow("generate without a pdf") << false << false << "accentBtn" << "اختر ملف PDF أولاً";
    QTest::newRow("generate with nothing checked") << true << true << "accentBtn"
                                                   << "اختر صفحة واحدة على الأقل";
    QTest::newRow("print without a pdf") << false << false << "printAllBtn" << NO_SNAPSHOT;
    QTest::newRow("print before generating") << true << false << "printAllBtn" << NO_SNAPSHOT;
    QTest::newRow("save before generating") << true << false << "savePdfBtn" << NO_SNAPSHOT;
}

// Each row stops at a different missing step: no PDF, nothing checked, or no generated sheets. The
// requests are cleared after loading so that the comparison covers the button press alone.
void PdfNupWindowTest::warnings_before_there_is_anything_to_do()
{
    QFETCH(bool, loaded);
    QFETCH(bool, uncheck_all);
    QFETCH(QString, button);
    QFETCH(QString, warning);

    if (loaded)
        load(coloured_pdf(3));
    if (uncheck_all)
        for (int row = 0; row < list()->count(); ++row)
            list()->item(row)->setCheckState(Qt::Unchecked);
    dialogs::clear_requests();
    click(button.toUtf8().constData());
    QCOMPARE(warnings(), QStringList{"تنبيه: " + warning});   // and no save dialog
    // No sheets means that no snapshot was taken, so the refused click left nothing behind for
    // print or save to use.
    QCOMPARE(window->total_sheets, 0);
}

void PdfNupWindowTest::snapshot_navigation_and_guides()
{
    load(coloured_pdf(5));
    choose_sheet("a4", 2);
    click("accentBtn");
    auto* label = child<QLabel>("pageLabel");
    QCOMPARE(shown(label->text()), QString("صفحة 1 من 3"));
    QCOMPARE(child<ZoomableImageView>("previewView")->image_size(), QSize(793, 1122));

    const QStringList expected = {"صفحة 2 من 3", "صفحة 3 من 3", "صفحة 3 من 3", "صفحة 2 من 3",
                                  "صفحة 1 من 3", "صفحة 1 من 3"};
    const char* buttons[] = {"nextPageBtn", "nextPageBtn", "nextPageBtn", "prevPageBtn",
                             "prevPageBtn", "prevPageBtn"};
    for (int i = 0; i < 6; ++i) {
        click(buttons[i]);
        QCOMPARE(shown(label->text()), expected[i]);
    }
    // The last sheet holds page 5 in its first cell; the second cell is blank paper.
    click("nextPageBtn");
    click("nextPageBtn");
    QImage sheet = preview_pixmap();
    QVERIFY(near(sheet.pixelColor(sheet.width() / 4, sheet.height() / 2), fixture_page_colour(4)));
    QVERIFY(near(sheet.pixelColor(sheet.width() * 3 / 4, sheet.height() / 2), Qt::white));

    // The guides are the cell outlines: black at the first cell's corner (the page, fitted to
    // the cell's width, leaves paper above it), or paper; the check box shows the sheet again.
    QCOMPARE(window->_current_sheet_image().pixelColor(11, 11), QColor(Qt::black));
    child<QCheckBox>("guidesCheck")->setChecked(false);
    QCOMPARE(window->_current_sheet_image().pixelColor(11, 11), QColor(Qt::white));
    QVERIFY(preview_pixmap() != sheet);
    QCOMPARE(shown(label->text()), QString("صفحة 3 من 3"));

    // Generate again starts at the first sheet.
    click("accentBtn");
    QCOMPARE(shown(label->text()), QString("صفحة 1 من 3"));
}

void PdfNupWindowTest::output_follows_the_list_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QList<int>>("pages");   // 1-based, in the order of the saved cells
    QTest::addColumn<int>("per_sheet");
    QTest::newRow("typed 1-3,5 and Enter") << "numbers" << QList<int>{1, 2, 3, 5} << 2;
    QTest::newRow("page 1 unchecked") << "uncheck" << QList<int>{5, 2, 4, 6, 8} << 2;
    QTest::newRow("one page per sheet") << "per sheet" << QList<int>{5, 1, 2, 4, 6, 8} << 1;
}

void PdfNupWindowTest::output_follows_the_list()
{
    // The preview was generated for 5,1,2,4,6,8; the list changes and Ctrl+S comes at once,
    // before the preview's pause is over: the file holds what the list shows.
    QFETCH(QString, change);
    QFETCH(QList<int>, pages);
    QFETCH(int, per_sheet);
    load(coloured_pdf(8));
    type_numbers("5,1,2,4,6,8");
    choose_sheet(CARD_KEY, 2);
    click("accentBtn");
    if (change == "numbers")
        type_numbers("1-3,5");
    else if (change == "uncheck")
        list()->item(1)->setCheckState(Qt::Unchecked);   // page 1, second in the list
    else
        child<QSpinBox>("perSheetSpin")->setValue(1);

    const QString path = dir->file("ناتج.pdf");
    answer_files(path);
    QTest::keySequence(window.get(), QKeySequence::Save);
    QCOMPARE(status(), QString("تم الحفظ بنجاح"));

    const int sheets = int((pages.size() + per_sheet - 1) / per_sheet);
    QCOMPARE(get_pdf_page_count(path), sheets);
    const double scale = 100.0 / 72;
    for (int sheet = 0; sheet < sheets; ++sheet) {
        const QImage image = render_pdf_page(path, sheet, scale, scale);
        for (int cell = 0; cell < per_sheet; ++cell) {
            const int at = sheet * per_sheet + cell;
            // Cells run right to left as the pages are read: the first is on the left of the
            // sheet, as the preview draws it.
            const QColor seen = image.pixelColor(image.width() * (2 * cell + 1) / (2 * per_sheet),
                                                 image.height() / 2);
            const QColor wanted = at < pages.size() ? fixture_page_colour(pages[at] - 1) : QColor(Qt::white);
            QVERIFY2(near(seen, wanted), qPrintable(QString("sheet %1 cell %2").arg(sheet).arg(cell)));
        }
    }
}

void PdfNupWindowTest::preview_follows_the_list_after_a_pause()
{
    load(coloured_pdf(6));
    choose_sheet(CARD_KEY, 2);
    click("accentBtn");
    auto* label = child<QLabel>("pageLabel");
    QCOMPARE(shown(label->text()), QString("صفحة 1 من 3"));
    // Three clicks in a row render once, when the operator stops.
    for (int row : {0, 1, 2})
        list()->item(row)->setCheckState(Qt::Unchecked);
    QCOMPARE(shown(label->text()), QString("صفحة 1 من 3"));
    QTRY_COMPARE(shown(label->text()), QString("صفحة 1 من 2"));
    QCOMPARE(window->curated_indices, std::vector<int>({3, 4, 5}));
    const QImage sheet = preview_pixmap();
    QVERIFY(near(sheet.pixelColor(sheet.width() / 4, sheet.height() / 2), fixture_page_colour(3)));

    // Nothing checked: no sheets, and print says what to do.
    for (int row = 0; row < list()->count(); ++row)
        list()->item(row)->setCheckState(Qt::Unchecked);
    QTRY_COMPARE(window->total_sheets, 0);
    dialogs::clear_requests();
    click("printAllBtn");
    QCOMPARE(warnings(), QStringList{"تنبيه: اختر صفحة واحدة على الأقل"});
    // And checked again, the preview is back without pressing generate.
    list()->item(5)->setCheckState(Qt::Checked);
    QTRY_COMPARE(shown(label->text()), QString("صفحة 1 من 1"));
}

void PdfNupWindowTest::a_second_pdf_drops_the_snapshot()
{
    load(coloured_pdf(4));
    click("accentBtn");
    QVERIFY(child<ZoomableImageView>("previewView")->has_image());

    load(coloured_pdf(2, "الثاني.pdf"));
    auto* preview = child<ZoomableImageView>("previewView");
    QVERIFY(!preview->has_image());
    QCOMPARE(preview->image_label->text(), LOADED_PLACEHOLDER);
    QCOMPARE(shown(child<QLabel>("pageLabel")->text()), QString());
    dialogs::clear_requests();
    // Print and save each warn, while the next button does nothing without a snapshot; that is why
    // two warnings are expected from three clicks.
    click("printAllBtn");
    click("savePdfBtn");
    click("nextPageBtn");
    QCOMPARE(warnings(), (QStringList{"تنبيه: " + NO_SNAPSHOT, "تنبيه: " + NO_SNAPSHOT}));
    QVERIFY(!preview->has_image());

    click("accentBtn");
    QVERIFY(preview->has_image());
    QCOMPARE(shown(child<QLabel>("pageLabel")->text()), QString("صفحة 1 من 1"));
}

// Five kinds cannot be read and raise a critical box with a common prefix. A PDF without pages can
// be read, so it raises a plain warning without the prefix.
void PdfNupWindowTest::unreadable_pdfs_keep_the_window_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");   // the box's text starts so
    QTest::addColumn<bool>("critical");

    const QString failed = "فشل قراءة ملف PDF: ";
    QTest::newRow("missing") << "missing" << failed + "الملف غير موجود\n" << true;
    QTest::newRow("damaged") << "damaged" << failed + "ملف PDF تالف أو لا يمكن قراءته\n" << true;
    QTest::newRow("not a pdf") << "png" << failed + "الملف ليس بصيغة PDF\n" << true;
    QTest::newRow("empty file") << "empty" << failed + "الملف فارغ\n" << true;
    QTest::newRow("password") << "password" << failed + "ملف PDF محمي بكلمة مرور\n" << true;
    QTest::newRow("no pages") << "no pages" << "ملف PDF لا يحتوي على صفحات" << false;
}

void PdfNupWindowTest::unreadable_pdfs_keep_the_window()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(bool, critical);

    const QString good = coloured_pdf(4, "جيد.pdf");
    load(good);
    type_numbers("3, 1");
    click("accentBtn");
    QCOMPARE(window->total_sheets, 1);

    const QString bad = dir->file("سيئ.pdf");
    if (kind == "damaged") {
        write_damaged_pdf(bad);
    } else if (kind == "png") {
        save_image(solid_image(20, 20, Qt::red), dir->file("صورة.png"));
        QVERIFY(QFile::rename(dir->file("صورة.png"), bad));
    } else if (kind == "empty") {
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (kind == "password") {
        write_encrypted_pdf(good, bad);
    } else if (kind == "no pages") {
        write_fixture_pdf(bad, {});
    }
    dialogs::clear_requests();
    load(bad);

    QCOMPARE(int(dialogs::requests().size()), 2);   // the file dialog, then the box
    const dialogs::Request box = dialogs::requests().back();
    QCOMPARE(box.kind, critical ? dialogs::Kind::Critical : dialogs::Kind::Warning);
    QCOMPARE(box.title, critical ? QString("خطأ") : QString("تنبيه"));
    QVERIFY2(shown(box.text).startsWith(message), qPrintable(box.text));
    if (critical)   // the English detail, naming the file, on a line of its own
        QVERIFY2(shown(box.text).contains("\n\n" + bad + ": "), qPrintable(box.text));

    QCOMPARE(window->pdf_path, std::optional<QString>(good));
    QCOMPARE(shown(child<QLabel>("fileLabel")->text()), QString("📄 جيد.pdf"));
    QCOMPARE(order(), QList<int>({3, 1, 2, 4}));
    QCOMPARE(window->total_sheets, 1);
    QVERIFY(child<ZoomableImageView>("previewView")->has_image());
}

void PdfNupWindowTest::cancel_is_seen_by_the_next_callback_data()
{
    QTest::addColumn<int>("cancel_in_callback");   // 0: never
    QTest::addColumn<bool>("cancelled");

    // Four sheets. A click delivered in the callback of sheet k is seen in the callback of
    // sheet k + 1; during the last sheet it comes after the last look.
    QTest::newRow("no click") << 0 << false;
    QTest::newRow("click in the first callback") << 1 << true;
    QTest::newRow("click in the second, the fourth is composed and dropped") << 2 << true;
    QTest::newRow("click in the third, seen after the last sheet") << 3 << true;
    QTest::newRow("click in the last callback comes too late") << 4 << false;
}

void PdfNupWindowTest::cancel_is_seen_by_the_next_callback()
{
    QFETCH(int, cancel_in_callback);
    QFETCH(bool, cancelled);

    load(coloured_pdf(8));
    choose_sheet(CARD_KEY, 2);
    click("accentBtn");
    QCOMPARE(window->total_sheets, 4);

    const QString path = dir->file("الأوراق.pdf");
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the shop's earlier file");
    }
    QList<int> callbacks;
    QString dialog_text, cancel_text, dialog_title;
    PageProgress::test_hook() = [&](PageProgress& p, int written) {
        callbacks << written;
        dialog_text = p.dialog()->labelText();
        dialog_title = p.dialog()->windowTitle();
        QVERIFY(p.dialog()->parentWidget() == window.get());
        if (auto* b = p.dialog()->findChild<QPushButton*>())
            cancel_text = b->text();
        if (written == cancel_in_callback)
            p.dialog()->cancel();
        window->reject();   // Escape while the job runs: the window stays
    };
    answer_files(path);
    click("savePdfBtn");
    QVERIFY(window->isVisible());

    QCOMPARE(dialog_text, QString("جاري تصدير وحفظ ملف PDF..."));
    QCOMPARE(cancel_text, QString("إلغاء"));
    QCOMPARE(dialog_title, window->windowTitle());   // the window's Arabic title, not "vantorel"
    if (cancelled) {
        // The hook runs where events are let through; the callback that sees the click stops
        // before it.
        QList<int> expected;
        for (int k = 1; k <= cancel_in_callback; ++k)
            expected << k;
        QCOMPARE(callbacks, expected);
        QCOMPARE(status(), QString("تم إلغاء عملية الحفظ"));
        QCOMPARE(read_all(path), QByteArray("the shop's earlier file"));
    } else {
        QCOMPARE(callbacks, QList<int>({1, 2, 3, 4}));
        QCOMPARE(status(), QString("تم الحفظ بنجاح"));
        QCOMPARE(get_pdf_page_count(path), 4);
    }
    QVERIFY(child<QPushButton>("savePdfBtn")->isEnabled());
}

void PdfNupWindowTest::saved_pdf_reads_back()
{
    load(coloured_pdf(5));
    type_numbers("5, 2-3");
    choose_sheet(CARD_KEY, 2);
    click("accentBtn");
    const QString chosen = dir->file("ناتج");
    answer_files(chosen);
    click("savePdfBtn");
    QCOMPARE(status(), QString("تم الحفظ بنجاح"));

    const QString path = chosen + ".pdf";   // the ending is added
    QVERIFY(!pdf_check_problems(path));
    const auto sizes = pdf_page_sizes_pt(path);
    QCOMPARE(int(sizes.size()), 2);
    for (const QSizeF& s : sizes)
        QVERIFY2(qAbs(s.width() - cm_to_pt(CARD_W_CM)) < 0.01 && qAbs(s.height() - cm_to_pt(CARD_H_CM)) < 0.01,
                 qPrintable(QString("%1 x %2 pt").arg(s.width()).arg(s.height())));
    // At 300 DPI back: the cells hold pages 5 and 2, then 3 and blank paper.
    const double scale = 300.0 / 72;
    const QImage first = render_pdf_page(path, 0, scale, scale);
    const QImage second = render_pdf_page(path, 1, scale, scale);
    const int y = first.height() / 2;
    QVERIFY(near(first.pixelColor(first.width() / 4, y), fixture_page_colour(4)));
    QVERIFY(near(first.pixelColor(first.width() * 3 / 4, y), fixture_page_colour(1)));
    QVERIFY(near(second.pixelColor(second.width() / 4, y), fixture_page_colour(2)));
    QVERIFY(near(second.pixelColor(second.width() * 3 / 4, y), Qt::white));
}

void PdfNupWindowTest::mirror_turns_the_sheets_over()
{
    // Transfer paper prints mirrored: the first page's cell stands on the right of the sheet,
    // in the preview and in the file alike.
    load(coloured_pdf(2));
    choose_sheet(CARD_KEY, 2);
    child<QCheckBox>("mirrorCheck")->setChecked(true);
    click("accentBtn");
    const QImage preview = preview_pixmap();
    QVERIFY(near(preview.pixelColor(preview.width() * 3 / 4, preview.height() / 2), fixture_page_colour(0)));
    QVERIFY(near(preview.pixelColor(preview.width() / 4, preview.height() / 2), fixture_page_colour(1)));
    answer_files(dir->file("مقلوب.pdf"));
    click("savePdfBtn");
    const QImage saved = render_pdf_page(dir->file("مقلوب.pdf"), 0, 1.0, 1.0);
    QVERIFY(near(saved.pixelColor(saved.width() * 3 / 4, saved.height() / 2), fixture_page_colour(0)));
    QVERIFY(near(saved.pixelColor(saved.width() / 4, saved.height() / 2), fixture_page_colour(1)));
}

void PdfNupWindowTest::pdf_gone_after_loading()
{
    if (running_under_wine())
        QSKIP("Wine keeps a deleted file's name while the window's job holds it open (Windows "
              "removes the name at once), so the next sheet still comes from the file it opened");
    const QString pdf = coloured_pdf(4);
    load(pdf);
    choose_sheet(CARD_KEY, 1);
    click("accentBtn");
    QVERIFY(QFile::remove(pdf));

    // The preview says so and the window goes on; a save fails and leaves the earlier file. The
    // long failures do not widen the window.
    const QSize size = window->size();
    click("nextPageBtn");
    QVERIFY2(status().startsWith("تعذّر عرض الورقة: "), qPrintable(status()));
    QVERIFY(!child<ZoomableImageView>("previewView")->has_image());
    const QString out = dir->file("قديم.pdf");
    {
        QFile old(out);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("before");
    }
    answer_files(out);
    click("savePdfBtn");
    QCOMPARE(status(), QString("خطأ أثناء الحفظ: ملف PDF تالف أو لا يمكن قراءته"));
    QVERIFY2(tooltip().contains(pdf + ": "), qPrintable(tooltip()));   // the English detail
    QCOMPARE(read_all(out), QByteArray("before"));
    QApplication::processEvents();
    QCOMPARE(window->size(), size);
}

void PdfNupWindowTest::print_through_the_test_queue()
{
    const auto server = test_print_server();
    if (!server)
        QSKIP(NO_PRINT_SERVER);
    TempDir tmp;
    // Temporary files go to a directory of their own, where leftovers can be listed. It is
    // declared after tmp, so the variable is restored before the directory is removed.
    const ScopedEnv tmpdir("TMPDIR", tmp.path().toUtf8());
    load(coloured_pdf(5));
    choose_sheet(CARD_KEY, 2);
    click("accentBtn");

    // Made before the click so that it is already there when the job reaches the queue. The wait
    // that follows is needed because the queue delivers on its own time, after the window has
    // reported success.
    PrintCapture capture(*server);
    click("printAllBtn");
    QCOMPARE(status(), QString("تم إرسال كل الصفحات للطابعة بنجاح"));
    const QStringList pdfs = capture.wait_for_pdfs(1);
    const auto sizes = pdf_page_sizes_pt(pdfs.at(0));
    // Five pages at two per sheet reach the queue as one document of three pages. The sizes are
    // allowed 1 pt here, against 0.01 pt for a saved file, since they have passed through the
    // printing system.
    QCOMPARE(int(sizes.size()), 3);
    for (const QSizeF& s : sizes)
        QVERIFY2(qAbs(s.width() - cm_to_pt(CARD_W_CM)) < 1.0 && qAbs(s.height() - cm_to_pt(CARD_H_CM)) < 1.0,
                 qPrintable(QString("%1 x %2 pt").arg(s.width()).arg(s.height())));
    QCOMPARE(QDir(tmp.path()).entryList(QDir::Files), QStringList());
}

void PdfNupWindowTest::failed_or_cancelled_print_leaves_no_temporary_file()
{
    if (!test_print_server())
        QSKIP(NO_PRINT_SERVER);   // the default printer is asked for before the tool runs
    TempDir tmp;
    const ScopedEnv tmpdir("TMPDIR", tmp.path().toUtf8());
    load(coloured_pdf(4));
    choose_sheet(CARD_KEY, 1);
    click("accentBtn");

    window->sumatra_path = write_tool_script(dir->path(), "أداة فاشلة.sh", "echo 'out of paper' >&2\nexit 1\n");
    click("printAllBtn");
    QCOMPARE(status(), QString("خطأ في الطباعة: فشلت أداة الطباعة في إرسال الملف إلى الطابعة"));
    QVERIFY(tooltip().contains("Print failed: "));
    QCOMPARE(QDir(tmp.path()).entryList(QDir::Files), QStringList());

    // Cancelled: the tool is never reached (a missing one would have failed the print).
    window->sumatra_path = dir->file("no such tool");
    PageProgress::test_hook() = [](PageProgress& p, int written) {
        QCOMPARE(p.dialog()->labelText(), QString("جاري معالجة الصفحات للطباعة..."));
        // The click in callback 1 is seen in callback 2, well before the fourth sheet, so the job
        // ends before it would hand anything to the tool.
        if (written == 1)
            p.dialog()->cancel();
    };
    click("printAllBtn");
    QCOMPARE(status(), QString("تم إلغاء الطباعة"));
    QCOMPARE(QDir(tmp.path()).entryList(QDir::Files), QStringList());
    // A cancelled print must leave the window ready for another try.
    QVERIFY(child<QPushButton>("printAllBtn")->isEnabled());
}

void PdfNupWindowTest::presets_without_sheets_or_unreadable()
{
    // The standard sheets are present but none is a sheet any more.
    window.reset();
    PresetMap presets = load_presets();
    for (auto& [key, preset] : presets)
        preset.is_sheet = false;
    save_presets(presets);
    const QString no_sheets = "تنبيه: لا يوجد حجم ورقة متاح. أضف منتجًا من نوع (ورقة) في إدارة المنتجات أولاً.";
    dialogs::clear_requests();
    window = std::make_unique<PdfNupWindow>();
    QCOMPARE(warnings(), QStringList{no_sheets});
    QCOMPARE(child<QComboBox>("sheetCombo")->count(), 0);
    load(coloured_pdf(2));
    dialogs::clear_requests();
    click("accentBtn");
    QCOMPARE(warnings(), QStringList{"تنبيه: لا يوجد حجم ورقة متاح"});

    // A store that cannot be read: the window still opens and says why.
    window.reset();
    {
        QFile file(presets_path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{ not json");
    }
    dialogs::clear_requests();
    window = std::make_unique<PdfNupWindow>();
    QCOMPARE(int(dialogs::requests().size()), 2);
    QCOMPARE(dialogs::requests()[0].kind, dialogs::Kind::Critical);
    QVERIFY2(shown(dialogs::requests()[0].text).startsWith("تعذّرت قراءة ملف المنتجات: ملف المقاسات تالف أو لا يمكن قراءته\n\n" + presets_path()),
             qPrintable(dialogs::requests()[0].text));
    QCOMPARE(warnings(), QStringList{no_sheets});
}

void PdfNupWindowTest::the_strip_follows_the_list_and_a_click_shows_that_sheet()
{
    load(coloured_pdf(4));
    choose_sheet("a4", 1);   // one page a sheet: each picture is its page's colour
    click("accentBtn");
    auto* strip = child<SheetStrip>("sheetStrip");
    QVERIFY(strip->isVisible());
    QCOMPARE(strip->count(), 4);
    QTRY_VERIFY(!strip->making());
    for (int i = 0; i < 4; ++i)
        QVERIFY2(alike(strip_picture_colour(*strip, i), fixture_page_colour(i)),
                 qPrintable(QString("%1: %2 for %3").arg(i).arg(strip_picture_colour(*strip, i).name(),
                                                              fixture_page_colour(i).name())));

    // A new order makes the pictures again, in that order; a click shows the sheet it names.
    type_numbers("3, 1");
    QCOMPARE(strip->count(), 2);
    QTRY_VERIFY(!strip->making());
    QVERIFY(alike(strip_picture_colour(*strip, 0), fixture_page_colour(2)));
    QVERIFY(alike(strip_picture_colour(*strip, 1), fixture_page_colour(0)));
    click_strip_picture(*strip, 1);
    QCOMPARE(window->current_page_index, 1);
    const QImage shown = preview_pixmap();
    QVERIFY(alike(shown.pixelColor(shown.width() / 2, shown.height() / 2), fixture_page_colour(0)));

    // One page left: one sheet, no strip.
    type_numbers("2");
    QVERIFY(!strip->isVisible());
}

// Supplies main() with the QApplication that the widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(PdfNupWindowTest)
#include "pdf_nup_window_test.moc"
