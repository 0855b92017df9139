// SPDX-License-Identifier: AGPL-3.0-or-later
// The main window, offscreen, driven through its own widgets: the picker is clicked (the file
// dialog answered by the test responder) or dropped on, products are chosen in the list, the
// buttons are clicked. Every test runs on a fresh user data folder seeded from the template.
#include "core/store/presets.h"
#include "core/base/errors.h"
#include "core/base/units.h"
#include "core/base/worker_pool.h"
#include "core/image/canvas.h"
#include "core/output/printing.h"
#include "tests/support/fixtures.h"
#include "tests/support/isolation.h"
#include "tests/support/main_window_widgets.h"
#include "tests/support/memory_limit.h"
#include "tests/support/print_output.h"
#include "ui/shared/page_output.h"
#include "ui/shared/dialogs.h"
#include "core/reference/heat_press.h"
#include "ui/main/main_window.h"
#include "ui/tools/registry.h"
#include "ui/shared/theme.h"
#include "ui/shared/upload_box.h"
#include "ui/shared/widgets.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QTest>
#include <QDialog>
#include <QTimer>
#include <QUrl>

#include <memory>

using namespace vantorel;

namespace {

// Compared as a whole, so the status line must hold exactly this sentence. UNREADABLE is only a
// beginning: the tests match it with startsWith and then check that more text follows.
const QString NO_IMAGE = "الرجاء رفع صورة أولاً";
const QString UNREADABLE = "تعذّرت قراءة الصورة: ";

// PDF page sizes are in points, 72 to the inch of 2.54 cm. The A4 sides give 29.7 * 72 / 2.54 =
// 841.89 and 21.0 * 72 / 2.54 = 595.28.
double cm_to_pt(double cm) { return cm * 72 / 2.54; }

// The tool buttons go by their text: all but the first share the theme's object name.
const QString MULTI_LAYOUT = "🧩 طباعة تصاميم متعددة (Multi-Layout)";
// These texts must match the buttons to the letter, emoji included, because tool_button() finds a
// button by nothing else.
const QString PDF_NUP = "📄 دمج ملفات PDF (PDF Merge)";
const QString POSTER = "🖼️ تقسيم الصور (Poster)";
const QString PROMPT_GENERATOR = "🤖 مولد البرومبت (AI Prompt)";
const QString PRESET_MANAGER = "🗂️ إدارة مقاسات المنتجات";
const QString PRINT_GUIDE = "💡 دليل الطباعة والصيانة";
const QString PRINTER_MAINTENANCE = "🧼 صيانة الطابعة";
const QString ABOUT = "ℹ️ حول البرنامج";

}  // namespace

// Qt Test finds the private slots through the meta-object and runs them in declaration order, and
// a slot ending in _data supplies the rows for the test of the same name. Tests share no state:
// init() builds the data folder, the window and the widget access anew, and cleanup() takes them
// down. The helpers pick(), drop() and select() stand for the user's actions, and the results are
// read back from the window's own labels.
class MainWindowTest : public vantorel::IsolatedTest
{
    Q_OBJECT
private slots:
    // Runs once before the first test, whereas init() and cleanup() run around each test and, in a
    // test with data, around each of its rows.
    void initTestCase();
    void init();
    void cleanup();

    void starts_in_its_initial_state();
    void rows_run_right_to_left();
    void product_list_lists_every_preset_in_file_order();
    void picking_an_image_shows_its_preview();
    void drops_data();
    void drops();
    void drag_is_accepted_only_with_urls();
    void orientation_and_dimensions_line_data();
    void orientation_and_dimensions_line();
    void warning_thresholds_data();
    void warning_thresholds();
    void heat_press_row_follows_the_product_data();
    void heat_press_row_follows_the_product();
    void reference_list_shows_the_chosen_material();
    void zoom_button_shows_the_truncated_percentage();
    void print_and_save_without_an_image_ask_for_one();
    void save_writes_a_pdf_of_the_effective_size();
    void save_cancelled_or_failing();
    void save_short_of_memory_keeps_the_design();
    void unreadable_image_data();
    void unreadable_image();
    void image_removed_after_it_was_chosen();
    void preview_follows_the_file_when_it_changes_on_disk();
    void print_through_the_real_queue();
    void print_through_a_failing_tool();
    void clicks_queued_during_a_print_start_nothing();
    void output_cancelled_in_its_progress_dialog_data();
    void output_cancelled_in_its_progress_dialog();
    void presets_reload_after_the_manager_closes();
    void presets_reload_keeps_the_list_when_the_file_is_damaged();
    void tool_buttons_open_their_tools_data();
    void tool_buttons_open_their_tools();
    void prompt_generator_failure_is_shown_and_survived();

private:
    // Writes a test picture into the test's own folder and returns its full path. Without a format
    // the save_image() helper writes it; with one, that format is used whatever the file name's
    // suffix.
    QString image(int w, int h, const QString& name, const char* format = nullptr);
    void pick(const QString& path);
    void drop(const QList<QUrl>& urls);
    void select(const QString& key);
    // Read afresh at each call, so a test sees the message of its latest action. An older message
    // stays until something replaces or clears it, hence the explicit clear() between two checks
    // for the same text.
    QString status() const { return shown(ui->status_label->text()); }
    QPushButton* tool_button(const QString& text) const { return button_with_text(window.get(), text); }

    // Declared in the order init() fills them. Members are destroyed in reverse, so even without
    // cleanup() the widget access would go before the window, and the window before the folders it
    // reads from.
    std::unique_ptr<ScopedAppData> appdata;
    std::unique_ptr<TempDir> dir;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowWidgets> ui;
};

void MainWindowTest::initTestCase()
{
    // The direction belongs to the whole application and is set before any window exists.
    // rows_run_right_to_left() depends on it, since the layouts place their first item at the
    // right only under this setting.
    QApplication::setLayoutDirection(Qt::RightToLeft);   // as start-up does
}

// The order matters: the user data folder must exist and be seeded before the window is built,
// because the window fills its product list from the presets stored there.
void MainWindowTest::init()
{
    appdata = std::make_unique<ScopedAppData>();
    _init_user_data();
    dir = std::make_unique<TempDir>();
    // An answer without files is what a cancelled dialog returns. It is the default in every test,
    // so a dialog nobody prepared for ends at once instead of waiting for a user.
    dialogs::set_responder([](const dialogs::Request&) { return dialogs::Answer{}; });
    window = std::make_unique<MainWindow>();
    ui = std::make_unique<MainWindowWidgets>(window.get());
    window->resize(1280, 900);
    window->show();
    // Sizes and positions are only final once the window has been shown and laid out. The tests
    // that compare widths, heights and x positions rely on this wait.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void MainWindowTest::cleanup()
{
    // A failed check returns from the test at once, before the test can clear its own hook. The
    // hook's lambda holds references to that test's local variables, so it must not survive into
    // the next test.
    PageProgress::test_hook() = {};
    // The widget access goes first because it points into the window's widgets. The window follows
    // while its data folder and pictures still exist, and the folders are removed last.
    ui.reset();
    window.reset();
    dialogs::set_responder({});
    dir.reset();
    appdata.reset();
}

QString MainWindowTest::image(int w, int h, const QString& name, const char* format)
{
    QImage img = coordinate_image(w, h);
    const QString path = dir->file(name);
    if (format) {
        img.save(path, format);
        return path;
    }
    return save_image(img, path);
}

// Chooses a picture as a user would: the click on the box opens the file dialog, and the responder
// answers it with this path. The picture is handled before mouseClick() returns, so callers can
// check the result on the next line.
void MainWindowTest::pick(const QString& path)
{
    dialogs::set_responder([path](const dialogs::Request&) {
        dialogs::Answer a;
        a.files = {path};
        return a;
    });
    QTest::mouseClick(ui->upload_box, Qt::LeftButton);
    // Back to cancelling every dialog. A test that wants a save dialog answered must therefore
    // install its responder after its last pick(), or the save counts as cancelled.
    dialogs::set_responder([](const dialogs::Request&) { return dialogs::Answer{}; });
}

// Sends the two events of a real drop straight to the box, enter first and then the drop itself.
// Both are delivered synchronously, so the mime data on the stack outlives its use.
void MainWindowTest::drop(const QList<QUrl>& urls)
{
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at = ui->upload_box->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ui->upload_box, &enter);
    // On failure this leaves only the helper, before the drop is sent. The calling test is marked
    // as failed but runs on, so its later checks may fail as a consequence.
    QVERIFY(enter.isAccepted());
    QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ui->upload_box, &dropped);
}

// Finds the product by its key rather than its position or label. Choosing the product that is
// already current emits no index change, so a test that needs a rebuild has to move to a different
// product.
void MainWindowTest::select(const QString& key)
{
    const int index = ui->preset_combo->findData(key);
    // An unknown key gives index -1, which would otherwise clear the selection silently. The
    // message names the missing key.
    QVERIFY2(index >= 0, qPrintable(key));
    ui->preset_combo->setCurrentIndex(index);
}

// ---------------------------------------------------------------------------------------------

void MainWindowTest::starts_in_its_initial_state()
{
    MainWindow& w = *window;
    QCOMPARE(w.windowTitle(), QString("Vantorel"));
    // At least 1120 px wide, and small enough for a 1280 x 720 screen (title bar and frame
    // included) or 1920 x 1080 at 150 % display scaling.
    QVERIFY(w.minimumWidth() >= 1120);
    // Lets the layouts finish their pending work, so that the size hint read next is current.
    QApplication::processEvents();
    // 1920 x 1080 at 150 % is 1280 x 720 in logical pixels, so both screens set the same limit.
    // 1260 x 660 leaves 20 px across for the frame and 60 px down for the title bar and frame.
    QVERIFY2(w.minimumSizeHint().width() <= 1260 && w.minimumSizeHint().height() <= 660,
             qPrintable(QString("%1 x %2").arg(w.minimumSizeHint().width()).arg(w.minimumSizeHint().height())));
    // Never smaller than its widgets need: nothing is cut off at the minimum size.
    QApplication::processEvents();   // the layout's pending update
    QVERIFY(w.minimumHeight() >= w.centralWidget()->layout()->minimumSize().height());
    QVERIFY(w.styleSheet().startsWith(APP_STYLESHEET));   // the theme, then the focus marks
    QCOMPARE(w.centralWidget()->objectName(), QString("centralWidget"));

    QCOMPARE(ui->preset_combo->currentIndex(), 0);
    QVERIFY(ui->mirror_checkbox->isChecked());
    QCOMPARE(shown(ui->mirror_checkbox->text()), QString("قلب أفقي"));
    // isHidden() tells whether the label itself was hidden, independently of its parents, so the
    // check does not depend on the window being on screen.
    QVERIFY(ui->warning_label->isHidden());
    QCOMPARE(shown(ui->warning_label->text()), QString("⚠️ دقة الصورة منخفضة لهذا المقاس"));
    QVERIFY(!ui->preview_view->has_image());
    QCOMPARE(shown(ui->preview_view->image_label->text()), QString("لم يتم تحميل صورة"));
    QVERIFY(ui->preview_view->minimumWidth() <= 400 && ui->preview_view->minimumHeight() <= 240);   // gives way first
    QCOMPARE(shown(ui->zoom_reset_btn->text()), QString("100%"));
    QCOMPARE(shown(ui->dimensions_label->text()), QString());
    QCOMPARE(shown(ui->status_label->text()), QString());
    QCOMPARE(shown(ui->upload_box->label->text()), QString("📁 اسحب الصورة هنا أو اضغط للاختيار"));
    QCOMPARE(ui->upload_box->objectName(), QString("uploadBox"));
    QVERIFY(ui->upload_box->minimumHeight() >= 110);
    QCOMPARE(ui->upload_stack->currentIndex(), 0);
    QCOMPARE(ui->preview_stack->currentIndex(), 0);

    QCOMPARE(shown(ui->print_btn->text()), QString("🖨️ اطبع الآن"));
    QCOMPARE(ui->print_btn->objectName(), QString("printAllBtn"));
    QCOMPARE(shown(ui->save_pdf_btn->text()), QString("💾 حفظ كملف PDF"));
    // These are the real sizes after layout, not the minimum sizes, which is why they need the
    // exposed window from init().
    QVERIFY(ui->print_btn->width() >= 140 && ui->print_btn->height() >= 42);
    QVERIFY(ui->save_pdf_btn->width() >= 140 && ui->save_pdf_btn->height() >= 42);
    QCOMPARE(ui->heat_press_row->objectName(), QString("cardFrame"));

    // The detected-product labels show the product selected at start (the template's first,
    // a mug); the reference shows the mug too.
    QCOMPARE(shown(ui->selected_heat_label->text()), QString("المنتج المكتشف: كوب سيراميك (Ceramic Mug)"));
    QCOMPARE(shown(ui->selected_heat_details->text()), QString("🌡️ الحرارة: 180°C (360°F)  |  ⏱️ الزمن: 80 ثانية"));
    QCOMPARE(ui->ref_material_combo->count(), 13);
    // Index 12 is the last of the 13 entries, so this fixes the end of the list as well as its
    // length.
    QCOMPARE(ui->ref_material_combo->itemData(12).toString(), QString("mousepad"));
    QCOMPARE(shown(ui->ref_material_combo->itemText(0)), QString("كوب سيراميك (Ceramic Mug)"));
    QCOMPARE(shown(ui->ref_material_details->text()), QString("🌡️ الحرارة: 180°C (360°F)  |  ⏱️ الزمن: 80 ثانية"));
}

void MainWindowTest::rows_run_right_to_left()
{
    MainWindow& w = *window;
    // Left edges in the window's own coordinates, so widgets in different containers can be
    // compared. In a right-to-left row the earlier widget has the larger x.
    auto x_of = [&](QWidget* widget) { return widget->mapTo(&w, QPoint(0, 0)).x(); };
    // Row 1 starts at the right with the multi-design button.
    QVERIFY(x_of(tool_button(MULTI_LAYOUT)) > x_of(tool_button(PDF_NUP)));
    QVERIFY(x_of(tool_button(PDF_NUP)) > x_of(tool_button(POSTER)));
    QVERIFY(x_of(tool_button(POSTER)) > x_of(tool_button(PROMPT_GENERATOR)));
    // The preset manager and the print guide are compared with each other only; nothing here
    // relates them to the four buttons checked above.
    QVERIFY(x_of(tool_button(PRESET_MANAGER)) > x_of(tool_button(PRINT_GUIDE)));
    // The sidebar is right of the preview; the heat-press row right of the output buttons, and
    // print is the last, leftmost, button.
    QVERIFY(x_of(ui->upload_box) > x_of(ui->preview_view));
    QVERIFY(x_of(ui->heat_press_row) > x_of(ui->save_pdf_btn));
    QVERIFY(x_of(ui->save_pdf_btn) > x_of(ui->print_btn));
    // Column 0 of the heat-press row is its right-hand side.
    QVERIFY(x_of(ui->selected_heat_label) > x_of(ui->ref_material_combo));
}

void MainWindowTest::product_list_lists_every_preset_in_file_order()
{
    // Loaded a second time from the same folder the window used. The comparison goes by position,
    // so it fails on a changed order as well as on a missing or extra product.
    const PresetMap presets = load_presets();
    QCOMPARE(ui->preset_combo->count(), int(presets.size()));
    int i = 0;
    for (const auto& [key, preset] : presets) {
        QCOMPARE(ui->preset_combo->itemData(i).toString(), key);
        ++i;
    }
    // U+200E is the left-to-right mark. Placed on both sides of the size, it keeps 21.0×29.7 from
    // being shown with its sides swapped inside the Arabic text.
    const QString lrm(QChar(0x200E));
    const int a4 = ui->preset_combo->findData("a4");
    QCOMPARE(shown(ui->preset_combo->itemText(a4)),
             "ورقة كاملة A4" + QString(" — ") + lrm + "21.0×29.7" + lrm + " سم");
    QCOMPARE(shown(ui->preset_combo->itemText(0)),
             "كوب سيراميك 11 أونصة" + QString(" — ") + lrm + "20×9.5" + lrm + " سم");
}

void MainWindowTest::picking_an_image_shows_its_preview()
{
    const QString path = image(600, 400, "صورة تصميم 1.png");
    // Empties the request log so that the count of 1 below stands for this click alone.
    dialogs::clear_requests();
    dialogs::set_responder([](const dialogs::Request&) { return dialogs::Answer{}; });
    QTest::mouseClick(ui->upload_box, Qt::LeftButton);   // cancelled: nothing changes
    QCOMPARE(int(dialogs::requests().size()), 1);
    const dialogs::Request req = dialogs::requests().front();
    QCOMPARE(req.kind, dialogs::Kind::OpenFile);
    QCOMPARE(req.title, QString("اختر صورة التصميم"));
    QCOMPARE(req.text, QString("الصور (*.png *.jpg *.jpeg *.tif *.tiff);;كل الملفات (*)"));
    // A cancelled dialog must leave the path unset, not set to an empty one.
    QVERIFY(!window->current_image_path);
    QVERIFY(!ui->preview_view->has_image());

    pick(path);
    QCOMPARE(window->current_image_path.value_or(""), path);
    QCOMPARE(shown(ui->upload_box->label->text()), QString("📁 صورة تصميم 1.png"));
    // The mug at 96 DPI: 755 x 359.
    QCOMPARE(ui->preview_view->image_size(), QSize(755, 359));
    // The line gives the product's size at the output resolution of 300 DPI, although the preview
    // itself is only a 96 DPI canvas.
    QCOMPARE(shown(ui->dimensions_label->text()), QString("20 × 9.5 سم · 300 DPI"));
}

void MainWindowTest::drops_data()
{
    QTest::addColumn<QStringList>("names");   // files made for the drop; "" names a web link
    QTest::addColumn<QString>("expected_label");
    QTest::addColumn<bool>("expect_preview_of_drop");

    QTest::newRow("two files: the first is used") << QStringList{"أول.png", "ثاني.jpg"}
                                                  << "📁 أول.png" << true;
    // The picker's filter does not list BMP, but a dropped file does not pass through that filter
    // and is shown like the others.
    QTest::newRow("format outside the filter") << QStringList{"رسم.bmp"} << "📁 رسم.bmp" << true;
    // A web address has no local path, so the box ends up with its icon and no file name, while
    // the preview keeps the earlier picture.
    QTest::newRow("link that names no local file") << QStringList{""} << "📁 " << false;
}

// Sets up a known earlier picture, drops the files of the row and tells the outcome from the
// preview's shape: 1122 x 793 means the dropped landscape picture, 793 x 1122 the earlier portrait
// one.
void MainWindowTest::drops()
{
    QFETCH(QStringList, names);
    QFETCH(QString, expected_label);
    QFETCH(bool, expect_preview_of_drop);

    // A picture is showing already: a drop that brings no file must leave it.
    pick(image(500, 700, "سابق.png"));
    // The mug's size is locked, so even a portrait picture leaves it at 755 x 359. That is why the
    // test moves on to A4, whose preview does show which picture is in use.
    QCOMPARE(ui->preview_view->image_size(), QSize(755, 359));
    select("a4");   // the portrait picture keeps the flexible A4 portrait: 793 x 1122
    QCOMPARE(ui->preview_view->image_size(), QSize(793, 1122));

    // Only the first file is 900 x 600; any later one is 300 x 900. Had the second file been
    // taken, the A4 would have stayed upright and the size check would fail.
    QList<QUrl> urls;
    for (int i = 0; i < names.size(); ++i) {
        if (names[i].isEmpty()) {
            urls << QUrl("https://example.com/design.png");
            continue;
        }
        const bool bmp = names[i].endsWith(".bmp");
        // The first dropped file is landscape so its preview is told apart from the previous one.
        urls << QUrl::fromLocalFile(image(i == 0 ? 900 : 300, i == 0 ? 600 : 900, names[i], bmp ? "BMP" : nullptr));
    }
    drop(urls);
    QCOMPARE(shown(ui->upload_box->label->text()), expected_label);
    if (expect_preview_of_drop) {
        QCOMPARE(ui->preview_view->image_size(), QSize(1122, 793));
        QCOMPARE(shown(ui->dimensions_label->text()), QString("29.7 × 21.0 سم · 300 DPI (تم ضبط الاتجاه تلقائيًا)"));
    } else {
        QCOMPARE(ui->preview_view->image_size(), QSize(793, 1122));   // the last picture stays
        // The earlier picture is still on show, yet after such a drop no design counts as chosen,
        // so both outputs ask for one.
        QTest::mouseClick(ui->print_btn, Qt::LeftButton);
        QCOMPARE(status(), NO_IMAGE);
        // Without this the second check would pass on the message left by the first button.
        ui->status_label->clear();
        QTest::mouseClick(ui->save_pdf_btn, Qt::LeftButton);
        QCOMPARE(status(), NO_IMAGE);
    }
}

// The decision rests on whether the drag carries URLs, not on what they point to: a link to a text
// file is accepted, and a plain text holding an image path is refused.
void MainWindowTest::drag_is_accepted_only_with_urls()
{
    QMimeData with_url;
    with_url.setUrls({QUrl("https://example.com/not-even-an-image.txt")});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &with_url, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ui->upload_box, &enter);
    QVERIFY(enter.isAccepted());

    QMimeData text_only;
    text_only.setText("/tmp/design.png");
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &text_only, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ui->upload_box, &refused);
    QVERIFY(!refused.isAccepted());
}

void MainWindowTest::orientation_and_dimensions_line_data()
{
    QTest::addColumn<QString>("preset_key");
    QTest::addColumn<QSize>("image_px");
    QTest::addColumn<QString>("expected_line");
    QTest::addColumn<QSize>("expected_preview_px");   // the 96 DPI canvas

    // Sides at 96 DPI are cut to whole pixels, not rounded: 29.7 * 96 / 2.54 = 1122.5 gives 1122,
    // and 21.0 * 96 / 2.54 = 793.7 gives 793. Turning the sheet swaps the two.
    QTest::newRow("A4, landscape image: turned") << "a4" << QSize(600, 400)
        << "29.7 × 21.0 سم · 300 DPI (تم ضبط الاتجاه تلقائيًا)" << QSize(1122, 793);
    QTest::newRow("A4, portrait image") << "a4" << QSize(400, 600)
        << "21.0 × 29.7 سم · 300 DPI" << QSize(793, 1122);
    // 8 cm is 302.4 px and 16 cm is 604.7 px, cut to 302 x 604. The line carries no note about the
    // orientation because nothing was turned.
    QTest::newRow("locked phone cover, landscape image: never turned") << "phone_cover" << QSize(600, 400)
        << "8 × 16 سم · 300 DPI" << QSize(302, 604);
    // Turning a square changes nothing, so no note is expected even though the product is flexible
    // and the picture is landscape.
    QTest::newRow("flexible square plate") << "plate_20" << QSize(600, 400)
        << "20 × 20 سم · 300 DPI" << QSize(755, 755);
    QTest::newRow("locked mug, portrait image") << "mug_11oz" << QSize(400, 600)
        << "20 × 9.5 سم · 300 DPI" << QSize(755, 359);
}

void MainWindowTest::orientation_and_dimensions_line()
{
    QFETCH(QString, preset_key);
    QFETCH(QSize, image_px);
    QFETCH(QString, expected_line);
    QFETCH(QSize, expected_preview_px);

    // The product is chosen before the picture, so the orientation has to be settled as the
    // picture arrives and not only when the product changes.
    select(preset_key);
    pick(image(image_px.width(), image_px.height(), "تصميم.png"));
    QCOMPARE(shown(ui->dimensions_label->text()), expected_line);
    QCOMPARE(ui->preview_view->image_size(), expected_preview_px);
    QCOMPARE(shown(ui->zoom_reset_btn->text()), QString("100%"));
}

void MainWindowTest::warning_thresholds_data()
{
    QTest::addColumn<QString>("preset_key");
    QTest::addColumn<QSize>("image_px");
    QTest::addColumn<bool>("warns");

    // At 300 DPI an A4 needs 21.0 * 300 / 2.54 = 2480 by 29.7 * 300 / 2.54 = 3507 pixels,
    // fractions dropped. Here both sides fall short.
    QTest::newRow("2000 x 3000 on A4 warns") << "a4" << QSize(2000, 3000) << true;
    QTest::newRow("2480 x 3507 on A4 does not") << "a4" << QSize(2480, 3507) << false;
    // The width is exactly enough and only the height is short, so a single side below its need is
    // sufficient to warn.
    QTest::newRow("one pixel short warns") << "a4" << QSize(2480, 3506) << true;
    // Turned to landscape, the A4 needs 3507 x 2480, which this landscape image has.
    QTest::newRow("landscape 3507 x 2480 on A4 does not") << "a4" << QSize(3507, 2480) << false;
}

void MainWindowTest::warning_thresholds()
{
    QFETCH(QString, preset_key);
    QFETCH(QSize, image_px);
    QFETCH(bool, warns);

    select(preset_key);
    const QString path = dir->file("كبيرة.png");
    // Only the pixel count matters to the warning, so a plain colour serves for these large
    // pictures.
    save_image(solid_image(image_px.width(), image_px.height(), Qt::darkCyan), path);
    pick(path);
    QCOMPARE(ui->warning_label->isHidden(), !warns);

    // Another product settles it afresh: the small mug needs 2362 x 1122.
    select("keychain");
    // On the rows that warned, this shows the warning being taken back and not left over from the
    // A4. Even 2000 x 3000, the smallest picture of the set, is enough for the keychain.
    QVERIFY(ui->warning_label->isHidden());
}

void MainWindowTest::heat_press_row_follows_the_product_data()
{
    QTest::addColumn<QString>("preset_key");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("details");

    // Shown in place of temperature and time when no material matches the product.
    const QString hint = "لم يتم العثور على خامة مطابقة تلقائياً.\nاستخدم الدليل المرجعي بالأسفل للاستعلام.";
    QTest::newRow("rock slate") << "rock_slate" << "المنتج المكتشف: صخرة / Slate (Rock Slate)"
                                << "🌡️ الحرارة: 180°C (360°F)  |  ⏱️ الزمن: 300+ ثانية";
    // The product and the material have different names here: the keychain is expected to find the
    // MDF entry, so the caption names the material and not the product.
    QTest::newRow("keychain as mdf") << "keychain" << "المنتج المكتشف: خشب MDF / علاقات"
                                     << "🌡️ الحرارة: 180°C (345°F)  |  ⏱️ الزمن: 80 ثانية";
    // Without a match the caption changes its wording too, from the detected product to the chosen
    // product, and carries the product's own label.
    QTest::newRow("A4 sheet, no match") << "a4" << "المنتج المختار: ورقة كاملة A4" << hint;
}

void MainWindowTest::heat_press_row_follows_the_product()
{
    QFETCH(QString, preset_key);
    QFETCH(QString, caption);
    QFETCH(QString, details);

    select(preset_key);   // no image yet: the row follows the product all the same
    QCOMPARE(shown(ui->selected_heat_label->text()), caption);
    QCOMPARE(shown(ui->selected_heat_details->text()), details);

    // The mirror setting refreshes it too (here after the labels were scribbled over).
    ui->selected_heat_label->setText("x");
    // The box starts out checked, so clearing it is a real change and sends the signal. Setting it
    // to checked again would send nothing and prove nothing.
    ui->mirror_checkbox->setChecked(false);
    QCOMPARE(shown(ui->selected_heat_label->text()), caption);
}

void MainWindowTest::reference_list_shows_the_chosen_material()
{
    // The row shows the product selected at start before anything is changed.
    const QString caption = shown(ui->selected_heat_label->text());
    // A lone dash would mean that the row still waits for its first selection.
    QVERIFY2(caption != "المنتج المكتشف: -", qPrintable(caption));
    ui->ref_material_combo->setCurrentIndex(ui->ref_material_combo->findData("glass"));
    QCOMPARE(shown(ui->ref_material_details->text()), QString("🌡️ الحرارة: 180°C (360°F)  |  ⏱️ الزمن: 180 ثانية"));
    // The reference list does not touch the detected-product labels.
    QCOMPARE(shown(ui->selected_heat_label->text()), caption);
}

void MainWindowTest::zoom_button_shows_the_truncated_percentage()
{
    // Sending the signal by hand tests the button's text alone, with values that clicks would not
    // reach; the preview's real zoom is left as it was.
    emit ui->preview_view->zoomChanged(1.57);
    QCOMPARE(shown(ui->zoom_reset_btn->text()), QString("157%"));
    // 0.999 is 99.9 %, which is cut to 99. Rounding would show 100% for a preview that is not
    // quite at full size.
    emit ui->preview_view->zoomChanged(0.999);
    QCOMPARE(shown(ui->zoom_reset_btn->text()), QString("99%"));

    // The button still reads 99% from the signal above, so the 100% that follows shows that a new
    // picture resets the text.
    pick(image(400, 300, "زوم.png"));
    QCOMPARE(shown(ui->zoom_reset_btn->text()), QString("100%"));
    // The same button is listed three times for three clicks. They bring 100% to 103%, and one
    // click out brings it back to 102%.
    for (QPushButton* b : {ui->zoom_in_btn, ui->zoom_in_btn, ui->zoom_in_btn})
        QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(shown(ui->zoom_reset_btn->text()), QString("103%"));
    QTest::mouseClick(ui->zoom_out_btn, Qt::LeftButton);
    QCOMPARE(shown(ui->zoom_reset_btn->text()), QString("102%"));
    QTest::mouseClick(ui->zoom_reset_btn, Qt::LeftButton);
    QCOMPARE(shown(ui->zoom_reset_btn->text()), QString("100%"));
}

void MainWindowTest::print_and_save_without_an_image_ask_for_one()
{
    dialogs::clear_requests();
    QTest::mouseClick(ui->print_btn, Qt::LeftButton);
    QCOMPARE(status(), NO_IMAGE);
    // Cleared so that the next check needs a new message from the save button.
    ui->status_label->clear();
    QTest::mouseClick(ui->save_pdf_btn, Qt::LeftButton);
    QCOMPARE(status(), NO_IMAGE);
    QVERIFY(dialogs::requests().empty());   // no save dialog either
}

void MainWindowTest::save_writes_a_pdf_of_the_effective_size()
{
    select("a4");
    pick(image(900, 600, "أفقي.png"));
    const QString out = dir->file("حفظ ملف.pdf");
    // Installed after pick(), which leaves the cancelling responder behind. The name has a space
    // and Arabic letters, so the path must come through the save intact.
    dialogs::set_responder([out](const dialogs::Request&) {
        dialogs::Answer a;
        a.files = {out};
        return a;
    });
    QTest::mouseClick(ui->save_pdf_btn, Qt::LeftButton);
    QCOMPARE(status(), QString("تم الحفظ"));
    // Exactly one request: saving asks once, and the picker's request from pick() must no longer
    // be in the log by now.
    QCOMPARE(int(dialogs::requests().size()), 1);
    QCOMPARE(dialogs::requests().front().kind, dialogs::Kind::SaveFile);
    QCOMPARE(dialogs::requests().front().title, QString("حفظ كملف PDF"));
    QCOMPARE(dialogs::requests().front().text, QString("ملفات PDF (*.pdf)"));
    QCOMPARE(dialogs::requests().front().directory, QString());

    // The landscape image turned the A4: the page is 29.7 x 21.0 cm.
    const auto pages = pdf_page_sizes_pt(out);
    QCOMPARE(int(pages.size()), 1);
    // The page must be 841.89 by 595.28 points. A hundredth of a point leaves room for number
    // formatting only, not for a size taken from whole pixels.
    QVERIFY(qAbs(pages[0].width() - cm_to_pt(29.7)) < 0.01);
    QVERIFY(qAbs(pages[0].height() - cm_to_pt(21.0)) < 0.01);
    // Compressed while the source decodes, the page is still the design's mirrored 300 DPI canvas.
    const QString composed = dir->file("composed.pdf");
    // The reference is built from the same file with the turned size and with mirroring on, as the
    // check box has it at the start. The files are compared byte for byte, so any difference in
    // pixels, compression or page size shows.
    export_pdf(single_page(prepare_canvas(dir->file("أفقي.png"), 29.7, 21.0, true, DPI), 29.7, 21.0), composed);
    QVERIFY(read_all(out) == read_all(composed));
}

void MainWindowTest::save_cancelled_or_failing()
{
    pick(image(400, 300, "حفظ.png"));
    // Cancelled: nothing is said and nothing written.
    QTest::mouseClick(ui->save_pdf_btn, Qt::LeftButton);
    QCOMPARE(status(), QString());

    // The folders in this path do not exist, so the file cannot be created.
    const QString out = dir->file("لا يوجد/مجلد/ملف.pdf");
    dialogs::set_responder([out](const dialogs::Request&) {
        dialogs::Answer a;
        a.files = {out};
        return a;
    });
    QTest::mouseClick(ui->save_pdf_btn, Qt::LeftButton);
    QVERIFY2(status().startsWith("خطأ أثناء حفظ ملف PDF: "), qPrintable(status()));
    // Something must follow the fixed beginning: the operator is told the reason, not just that
    // saving failed.
    QVERIFY(status().size() > QString("خطأ أثناء حفظ ملف PDF: ").size());
    QVERIFY(!QFile::exists(out));
    // The buttons are disabled while an output runs, and a failure has to enable them again like a
    // success does.
    QVERIFY(ui->save_pdf_btn->isEnabled() && ui->print_btn->isEnabled());
}

// Saves once with too little memory and once with enough. The point is the difference from an
// unreadable picture: running out of memory says nothing against the file, so the design must stay
// chosen.
void MainWindowTest::save_short_of_memory_keeps_the_design()
{
    if (!AddressSpaceLimit::available())
        QSKIP("no address-space limit on this system or under a sanitizer");
    // A 29.7 x 42 cm product at 300 DPI needs some 70 MB for its canvas; 40 MB are left.
    select("tshirt_a3");
    const QString photo = image(1200, 1800, "صورة كبيرة.jpg", "JPEG");
    pick(photo);
    const QString out = dir->file("ذاكرة.pdf");
    dialogs::set_responder([out](const dialogs::Request&) {
        dialogs::Answer a;
        a.files = {out};
        return a;
    });
    // Threads need address space for their stacks. Running twice as many empty tasks as there are
    // threads gets the pool started before the limit is set, so that the canvas and not a thread
    // is what fails.
    run_tasks(std::size_t(pool_thread_count()) * 2, [](std::size_t) {});   // the pool's threads first
    {
        // 40 << 20 is 41,943,040 bytes. The canvas is 3507 x 4960 pixels, about 69.6 million bytes
        // at four per pixel, so it cannot fit. The limit ends with this block, before the checks
        // and the second save need memory.
        const AddressSpaceLimit limit(std::size_t(40) << 20);
        QVERIFY(limit.ok());
        QTest::mouseClick(ui->save_pdf_btn, Qt::LeftButton);
    }
    // Memory, told as memory, with what was made and from which file in the detail.
    QCOMPARE(status(), QString("خطأ أثناء حفظ ملف PDF: لا تكفي ذاكرة الجهاز لهذا المقاس"));
    QVERIFY2(ui->status_label->toolTip().contains("not enough memory for"), qPrintable(ui->status_label->toolTip()));
    QVERIFY(ui->status_label->toolTip().contains("صورة كبيرة.jpg"));
    QVERIFY(!QFile::exists(out));
    // The design is not called damaged and forgotten: with memory to spare it saves.
    QVERIFY(ui->preview_view->has_image());
    QVERIFY(shown(ui->upload_box->label->text()).contains("صورة كبيرة.jpg"));
    // The same click with the same responder; only the memory limit is gone.
    QTest::mouseClick(ui->save_pdf_btn, Qt::LeftButton);
    QCOMPARE(status(), QString("تم الحفظ"));
}

void MainWindowTest::unreadable_image_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");

    QTest::newRow("not an image") << QByteArray("hello, this is text") << "نص.png";
    QTest::newRow("empty file") << QByteArray() << "فارغ.jpg";
    QImage photo = coordinate_image(300, 200);
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        photo.save(&buffer, "JPEG", 90);
    }
    // The first half keeps the start of a valid JPEG but lacks the rest of its picture data, so
    // the file looks right at first and fails only when it is decoded.
    QTest::newRow("damaged jpeg") << jpeg.left(jpeg.size() / 2) << "تالف.jpg";
}

// A good picture is chosen first, because the rule under test is that a failed choice changes
// nothing but the status line.
void MainWindowTest::unreadable_image()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);

    pick(image(400, 300, "جيد.png"));
    QVERIFY(ui->preview_view->has_image());

    QFile file(dir->file(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    // Taken after the good picture and before the bad one, as the values that must survive.
    const QString good_label = shown(ui->upload_box->label->text());
    const QString good_dims = shown(ui->dimensions_label->text());
    pick(file.fileName());
    QVERIFY2(status().startsWith(UNREADABLE), qPrintable(status()));
    QVERIFY(status().size() > UNREADABLE.size());   // with the reason, in Arabic
    QVERIFY(ui->status_label->toolTip().contains(name));   // the file named in the detail
    // The good design is not lost to a bad file: preview, name and size stay, and it prints.
    QVERIFY(ui->preview_view->has_image());
    QCOMPARE(shown(ui->upload_box->label->text()), good_label);
    QCOMPARE(shown(ui->dimensions_label->text()), good_dims);
    // This asks for the full-size output image, so the good design is shown to be usable and not
    // merely still on display.
    QVERIFY(window->get_processed_image_high_res().has_value());

    // And a readable one replaces it as usual.
    select("a4");
    pick(image(400, 600, "جيد ثان.png"));
    QCOMPARE(ui->preview_view->image_size(), QSize(793, 1122));
    QCOMPARE(shown(ui->dimensions_label->text()), QString("21.0 × 29.7 سم · 300 DPI"));
}

// A chosen file that has vanished is reported once as unreadable and then forgotten, so the next
// attempt asks for a picture. This differs from a bad new choice, which leaves the earlier design
// in place.
void MainWindowTest::image_removed_after_it_was_chosen()
{
    const QString path = image(400, 300, "سيحذف.png");
    pick(path);
    QVERIFY(QFile::remove(path));
    QTest::mouseClick(ui->print_btn, Qt::LeftButton);
    QVERIFY2(status().startsWith(UNREADABLE), qPrintable(status()));
    // The second click finds no design any more, hence the other message.
    QTest::mouseClick(ui->print_btn, Qt::LeftButton);
    QCOMPARE(status(), NO_IMAGE);

    // Removed before a change of product: the rebuild says so.
    const QString other = image(400, 300, "سيحذف أيضا.png");
    pick(other);
    QVERIFY(QFile::remove(other));
    // No output is asked for here: the change from the mug to the A4 alone makes the window go
    // back to the file and notice that it is gone.
    select("a4");
    QVERIFY2(status().startsWith(UNREADABLE), qPrintable(status()));
    QTest::mouseClick(ui->save_pdf_btn, Qt::LeftButton);
    QCOMPARE(status(), NO_IMAGE);
}

void MainWindowTest::preview_follows_the_file_when_it_changes_on_disk()
{
    // A product change reuses the decoded design; an edit of the file in another program must
    // still show up at the next rebuild.
    const QString path = dir->file("يتغير.png");
    // One flat colour, so the centre pixel identifies the version of the file whatever size the
    // preview has.
    save_image(solid_image(600, 400, Qt::red), path);
    pick(path);
    // Reads the pixmap that is actually displayed, not the file or any stored copy of it.
    const auto centre_colour = [this] {
        const QImage shown = ui->preview_view->image_label->pixmap().toImage();
        return QColor(shown.pixel(shown.width() / 2, shown.height() / 2));
    };
    QCOMPARE(centre_colour(), QColor(Qt::red));
    select("a4");
    QCOMPARE(centre_colour(), QColor(Qt::red));

    // Path and pixel size stay the same, so only the file's own state on disk can reveal the edit.
    save_image_as_edited(solid_image(600, 400, Qt::blue), path);
    // No new pick(): the change of product is the only thing that triggers the rebuild.
    select("mug_11oz");
    QCOMPARE(centre_colour(), QColor(Qt::blue));
}

void MainWindowTest::print_through_the_real_queue()
{
    const auto server = test_print_server();
    if (!server)
        QSKIP(NO_PRINT_SERVER);
    select("a4");
    pick(image(900, 600, "طباعة.png"));

    // Set up before the click, so the job cannot arrive while nothing is watching.
    PrintCapture capture(*server);
    QTest::mouseClick(ui->print_btn, Qt::LeftButton);
    QCOMPARE(status(), QString("تم الإرسال للطابعة"));
    // The status line speaks of handing the job over; the printed file appears later, so the test
    // waits for it.
    const QStringList pdfs = capture.wait_for_pdfs(1);
    // The landscape image turned the A4: one page of 29.7 x 21.0 cm, at 100 %.
    const auto pages = pdf_page_sizes_pt(pdfs.at(0));
    QCOMPARE(int(pages.size()), 1);
    // The page has been through the print system, so it gets a whole point of tolerance, about
    // 0.35 mm, where the saved file gets a hundredth.
    QVERIFY2(qAbs(pages[0].width() - cm_to_pt(29.7)) < 1.0 && qAbs(pages[0].height() - cm_to_pt(21.0)) < 1.0,
             qPrintable(QString("page %1 x %2 pt").arg(pages[0].width()).arg(pages[0].height())));
}

void MainWindowTest::print_through_a_failing_tool()
{
    if (!test_print_server())
        QSKIP(NO_PRINT_SERVER);
    // The script takes the place of the print tool: it writes one line to its error output and
    // ends with code 1, which has to be treated as a failed print.
    window->sumatra_path = write_tool_script(dir->path(), "أداة فاشلة.sh", "echo 'printer on fire' >&2\nexit 1\n");

    pick(image(400, 300, "فشل.png"));
    QTest::mouseClick(ui->print_btn, Qt::LeftButton);
    // The operator reads why in Arabic; the tool's own words stay in the tooltip.
    QCOMPARE(status(), QString("خطأ في الطباعة: فشلت أداة الطباعة في إرسال الملف إلى الطابعة"));
    QVERIFY2(ui->status_label->toolTip().contains("Print failed: "), qPrintable(ui->status_label->toolTip()));
    QVERIFY(ui->status_label->toolTip().contains("printer on fire"));
    QVERIFY(ui->print_btn->isEnabled());
}

void MainWindowTest::clicks_queued_during_a_print_start_nothing()
{
    if (!test_print_server())
        QSKIP(NO_PRINT_SERVER);
    // A tool that records each job it is given, then succeeds.
    const QString log = dir->file("jobs.log");
    // Each run adds one line to the log, so the number of lines is the number of jobs sent.
    window->sumatra_path = write_tool_script(dir->path(), "أداة تسجيل.sh",
                                             QString("echo job >> '%1'\nexit 0\n").arg(log).toUtf8());

    pick(image(400, 300, "مرة واحدة.png"));
    // Handled by the one pass of pending events after the progress text.
    QMetaObject::invokeMethod(ui->print_btn, &QPushButton::click, Qt::QueuedConnection);
    // Both queued clicks are posted before the real one, so they are already waiting when the
    // print handler lets pending events through.
    QMetaObject::invokeMethod(ui->save_pdf_btn, &QPushButton::click, Qt::QueuedConnection);
    QTest::mouseClick(ui->print_btn, Qt::LeftButton);
    QCOMPARE(status(), QString("تم الإرسال للطابعة"));
    // Runs whatever is still queued before the log is counted, so a late second print would be
    // caught too.
    QApplication::processEvents();
    QFile jobs(log);
    QVERIFY(jobs.open(QIODevice::ReadOnly));
    // One line and no more: the queued print click must not have become a second job.
    QCOMPARE(jobs.readAll(), QByteArray("job\n"));
    for (const dialogs::Request& r : dialogs::requests())
        QVERIFY(r.kind != dialogs::Kind::SaveFile);   // the queued save did not run either
    QVERIFY(ui->print_btn->isEnabled() && ui->save_pdf_btn->isEnabled());
}

void MainWindowTest::output_cancelled_in_its_progress_dialog_data()
{
    QTest::addColumn<bool>("print");
    QTest::addColumn<QString>("progress_text");
    QTest::addColumn<QString>("cancelled_text");
    QTest::newRow("print") << true << "جاري معالجة الصورة وإرسالها للطابعة..." << "تم إلغاء الطباعة";
    QTest::newRow("save") << false << "جاري معالجة وحفظ ملف PDF..." << "تم إلغاء عملية الحفظ";
}

void MainWindowTest::output_cancelled_in_its_progress_dialog()
{
    QFETCH(bool, print);
    QFETCH(QString, progress_text);
    QFETCH(QString, cancelled_text);
    // Only the print row needs a print server; the save row runs on any system.
    if (print && !test_print_server())
        QSKIP(NO_PRINT_SERVER);
    // A tool that records each job it is given: a cancelled print never reaches it.
    const QString log = dir->file("jobs.log");
    window->sumatra_path = write_tool_script(dir->path(), "أداة تسجيل.sh",
                                             QString("echo job >> '%1'\nexit 0\n").arg(log).toUtf8());
    const QString out = dir->file("ملف سابق.pdf");
    {
        // The save target already exists, so the test can tell whether a cancelled save touched
        // it. The block closes the file before the window uses it.
        QFile old(out);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the shop's earlier file");
    }
    pick(image(400, 300, "إلغاء.png"));
    dialogs::set_responder([out](const dialogs::Request&) {
        dialogs::Answer a;
        a.files = {out};
        return a;
    });

    // The operator presses the dialog's cancel button as the page starts being made.
    QString dialog_text, dialog_title;
    bool window_held = false;
    // Called from within the click below, while the page is being made. It notes the dialog's
    // texts and whether the buttons are disabled, and then cancels. The values are checked after
    // the click returns.
    PageProgress::test_hook() = [&](PageProgress& p, int) {
        dialog_text = p.dialog()->labelText();
        dialog_title = p.dialog()->windowTitle();
        window_held = !ui->print_btn->isEnabled() && !ui->save_pdf_btn->isEnabled();
        p.dialog()->cancel();
    };
    QTest::mouseClick(print ? ui->print_btn : ui->save_pdf_btn, Qt::LeftButton);
    QCOMPARE(status(), cancelled_text);
    QCOMPARE(dialog_text, progress_text);
    QCOMPARE(dialog_title, window->windowTitle());
    QVERIFY(window_held);
    QVERIFY(!QFile::exists(log));
    // A cancelled save must leave the earlier file whole, so nothing may be written over it before
    // the output is complete.
    QCOMPARE(read_all(out), QByteArray("the shop's earlier file"));
    // The design stays chosen and the window free: without the cancel it goes out.
    PageProgress::test_hook() = {};
    // The same click without the hook. It has to succeed without choosing the picture again.
    QTest::mouseClick(print ? ui->print_btn : ui->save_pdf_btn, Qt::LeftButton);
    QCOMPARE(status(), QString(print ? "تم الإرسال للطابعة" : "تم الحفظ"));
    if (print)
        QVERIFY(QFile::exists(log));
    else
        QCOMPARE(int(pdf_page_sizes_pt(out).size()), 1);
}

void MainWindowTest::presets_reload_after_the_manager_closes()
{
    pick(image(400, 300, "منتج.png"));
    // Moves away from the first product, so that the return to index 0 is a visible effect of the
    // reload.
    select("puzzle_a4");
    QVERIFY(ui->preset_combo->currentIndex() > 0);

    // Stands in for the preset manager: it saves its changes while it is open.
    QList<MainWindow::Tool> opened;
    // Replaces the opening of the real tool and runs inside the button's click. The changes go to
    // the presets file only, never to the window's own copy, so whatever shows up afterwards was
    // read again from disk.
    window->run_tool = [&](MainWindow::Tool tool) {
        opened << tool;
        PresetMap presets = load_presets();
        Preset& first = *presets.find("mug_11oz");
        first.label_ar = "كاسة قهوة";
        first.width_cm = Number(19, true);
        Preset coaster;
        coaster.label_ar = "قاعدة جديدة";
        coaster.width_cm = Number(10, true);
        coaster.height_cm = Number(10, true);
        // A new key goes to the end of the map, which is why the test looks for it in the last
        // entry of the list.
        presets.insert_or_assign("new_coaster", coaster);
        save_presets(presets);
    };
    QTest::mouseClick(tool_button(PRESET_MANAGER), Qt::LeftButton);

    QCOMPARE(opened, QList<MainWindow::Tool>{MainWindow::Tool::PresetManager});
    QVERIFY(window->presets.contains("new_coaster"));
    QCOMPARE(ui->preset_combo->count(), int(window->presets.size()));
    QCOMPARE(ui->preset_combo->itemData(ui->preset_combo->count() - 1).toString(), QString("new_coaster"));
    // Back to the first product, with everything rebuilt for it.
    QCOMPARE(ui->preset_combo->currentIndex(), 0);
    QVERIFY(shown(ui->preset_combo->currentText()).startsWith("كاسة قهوة — "));
    QCOMPARE(shown(ui->dimensions_label->text()), QString("19 × 9.5 سم · 300 DPI"));
    // 19 cm at 96 DPI is 718.1 and 9.5 cm is 359.1, so the preview becomes 718 x 359 in place of
    // the earlier 755 x 359.
    QCOMPARE(ui->preview_view->image_size(), QSize(cm_to_px(19, 96), cm_to_px(9.5, 96)));
    // The renamed product must still find its heat-press material.
    QCOMPARE(shown(ui->selected_heat_label->text()), QString("المنتج المكتشف: كوب سيراميك (Ceramic Mug)"));
}

void MainWindowTest::presets_reload_keeps_the_list_when_the_file_is_damaged()
{
    const int count = ui->preset_combo->count();
    // Opening for writing empties the presets file, and the text put there is not valid JSON. The
    // reload after the tool closes then has to fail.
    window->run_tool = [](MainWindow::Tool) {
        QFile file(presets_path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{ not json");
    };
    QTest::mouseClick(tool_button(PRESET_MANAGER), Qt::LeftButton);
    QVERIFY2(status().startsWith("تعذّرت قراءة ملف المنتجات: "), qPrintable(status()));
    QCOMPARE(ui->preset_combo->count(), count);
    // List and map must stay in step, since the entries of the list carry the keys of the map.
    QCOMPARE(int(window->presets.size()), count);
}

void MainWindowTest::tool_buttons_open_their_tools_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("object_name");

    using T = MainWindow::Tool;
    // The tool travels as an int, a type the test table already knows; the tests cast it back to
    // the enum. This row is also the only one with the accent style.
    QTest::newRow("multi-layout") << int(T::MultiLayout) << MULTI_LAYOUT << "accentBtn";
    QTest::newRow("pdf n-up") << int(T::PdfNup) << PDF_NUP << "secondaryAccentBtn";
    QTest::newRow("poster") << int(T::Poster) << POSTER << "secondaryAccentBtn";
    QTest::newRow("prompt generator") << int(T::PromptGenerator) << PROMPT_GENERATOR
                                      << "secondaryAccentBtn";
    QTest::newRow("preset manager") << int(T::PresetManager) << PRESET_MANAGER
                                    << "secondaryAccentBtn";
    QTest::newRow("print guide") << int(T::PrintGuide) << PRINT_GUIDE << "secondaryAccentBtn";
    QTest::newRow("printer maintenance") << int(T::PrinterMaintenance) << PRINTER_MAINTENANCE
                                         << "secondaryAccentBtn";
    QTest::newRow("about") << int(T::About) << ABOUT << "secondaryAccentBtn";
}

void MainWindowTest::tool_buttons_open_their_tools()
{
    QFETCH(int, tool);
    QFETCH(QString, text);
    QFETCH(QString, object_name);

    MainWindow& w = *window;
    QPushButton* b = tool_button(text);   // exactly one button shows the text, or the run stops
    QCOMPARE(b->objectName(), object_name);
    QCOMPARE(b->styleSheet(), QString("font-size: 12px; padding: 7px 12px; font-weight: bold;"));

    dialogs::clear_requests();
    if (tool_factory(MainWindow::Tool(tool))) {
        // The real window, modal over the main window: seen, then closed from inside its loop.
        QWidget* opened_parent = nullptr;
        QString opened_title;
        QTimer closer;
        // The click below does not return while the modal window is open, so the closing has to
        // come from a timer that runs inside that window's event loop. Until a dialog is active a
        // tick does nothing.
        connect(&closer, &QTimer::timeout, [&] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                // Noted before reject(), because the window may be gone by the time the click
                // returns.
                opened_parent = d->parentWidget();
                opened_title = d->windowTitle();
                d->reject();
            }
        });
        closer.start(10);
        QTest::mouseClick(b, Qt::LeftButton);
        closer.stop();
        QCOMPARE(opened_parent, static_cast<QWidget*>(window.get()));
        QVERIFY(!opened_title.isEmpty());
        if (tool == int(MainWindow::Tool::PromptGenerator))
            QCOMPARE(opened_title, QString("🤖 مولد برومبت الذكاء الاصطناعي لتصميم الأسماء"));
        if (tool == int(MainWindow::Tool::About))
            QCOMPARE(opened_title, QString("ℹ️ حول البرنامج"));
    } else {
        // Until a tool's window exists, its button says so in a box.
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(int(dialogs::requests().size()), 1);
        QCOMPARE(dialogs::requests().front().kind, dialogs::Kind::Information);
    }

    QList<int> opened;
    // From here on no real window opens; the click only records the value it was given.
    w.run_tool = [&](MainWindow::Tool t) { opened << int(t); };
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(opened, QList<int>{tool});
}

void MainWindowTest::prompt_generator_failure_is_shown_and_survived()
{
    // The exception leaves run_tool in the middle of a button click. The window has to catch it
    // there, as Qt does not support exceptions passing through its event handling.
    window->run_tool = [](MainWindow::Tool) { throw std::runtime_error("vocabulary missing"); };
    dialogs::clear_requests();
    QTest::mouseClick(tool_button(PROMPT_GENERATOR), Qt::LeftButton);
    QCOMPARE(int(dialogs::requests().size()), 1);
    const dialogs::Request req = dialogs::requests().front();
    QCOMPARE(req.kind, dialogs::Kind::Critical);
    QCOMPARE(req.title, QString("خطأ"));
    // The message gives the Arabic introduction, then the exception's own text, then a blank line
    // before the details, which must name the exception's type.
    QVERIFY2(req.text.startsWith("فشل فتح مولد البرومبت:\nvocabulary missing\n\n"), qPrintable(req.text));
    QVERIFY(req.text.contains("std::runtime_error"));
    QVERIFY(window->isVisible());
}

// Supplies main() with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
