// SPDX-License-Identifier: AGPL-3.0-or-later
// The poster window, offscreen, driven through its widgets (found by object name): the picker is
// clicked with the file dialog answered by the test responder, the settings are turned, the
// buttons clicked. Every test runs on a fresh user data folder holding the sheets below.
#include "core/base/units.h"
#include "core/compose/poster.h"
#include "core/image/colour.h"
#include "core/image/image_io.h"
#include "core/pdf/pdf_render.h"
#include "core/store/presets.h"
#include "core/store/printer_settings.h"
#include "tests/support/fixtures.h"
#include "tests/support/isolation.h"
#include "tests/support/print_output.h"
#include "ui/shared/dialogs.h"
#include "ui/shared/page_output.h"
#include "ui/shared/theme.h"
#include "ui/shared/upload_box.h"
#include "ui/shared/widgets.h"
#include "ui/tools/poster/poster_window.h"
#include "ui/tools/registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorSpace>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>

#include <memory>

using namespace vantorel;

namespace {

// The standard sheets, two small ones that keep 300 DPI tiles cheap (one far too small for a
// single pixel) and a product, which the sheet list leaves out.
const char* const PRESETS = R"({
  "mug_11oz": {"label_ar": "كوب سيراميك 11 أونصة", "width_cm": 20, "height_cm": 9.5,
               "orientation_locked": true, "is_sheet": false, "shape": "rectangular"},
  "a4": {"label_ar": "ورقة كاملة A4", "width_cm": 21.0, "height_cm": 29.7,
         "orientation_locked": false, "is_sheet": true, "shape": "rectangular"},
  "a3": {"label_ar": "ورقة كاملة A3", "width_cm": 29.7, "height_cm": 42.0,
         "orientation_locked": false, "is_sheet": true, "shape": "rectangular"},
  "a5": {"label_ar": "ورقة كاملة A5", "width_cm": 14.8, "height_cm": 21.0,
         "orientation_locked": false, "is_sheet": true, "shape": "rectangular"},
  "inch": {"label_ar": "ورقة تجربة", "width_cm": 2.54, "height_cm": 2,
           "orientation_locked": false, "is_sheet": true, "shape": "rectangular"},
  "sliver": {"label_ar": "شريط رفيع", "width_cm": 0.001, "height_cm": 2.54,
             "orientation_locked": false, "is_sheet": true, "shape": "rectangular"}
})";

// The same standard keys, none of them a sheet: the list has nothing to offer.
const char* const NO_SHEETS = R"({
  "mug_11oz": {"label_ar": "كوب", "width_cm": 20, "height_cm": 9.5, "is_sheet": false},
  "a4": {"label_ar": "بازل A4", "width_cm": 21.0, "height_cm": 29.7, "is_sheet": false},
  "a3": {"label_ar": "A3", "width_cm": 29.7, "height_cm": 42.0},
  "a5": {"label_ar": "A5", "width_cm": 14.8, "height_cm": 21.0, "is_sheet": false}
})";

// Full status texts and prefixes as the window shows them. The prefixes end in a colon and a space
// because a reason follows: a sheet of zero pixels must read PREVIEW_ERROR + ZERO_SHEET. The tests
// compare whole strings, so a wording changed in the window has to be changed here too.
const QString NO_IMAGE = "الرجاء رفع صورة أولاً";
const QString PREVIEW_ERROR = "خطأ في المعاينة: ";
const QString PRINT_ERROR = "خطأ في الطباعة: ";
const QString SAVE_ERROR = "خطأ في الحفظ: ";
const QString ZERO_SHEET = "مقاس الورقة صفر: اختر مقاس ورقة آخر";
const QString NO_SHEET = "لا توجد مقاسات أوراق طباعة متاحة";
const QString NOT_AN_IMAGE = "الملف ليس صورة صالحة أو أنه تالف أو غير موجود";
// Held as a QString so that it can be joined with + to plain string literals on both sides.
const QString LRM_TEXT = QString(LRM);

// An inch is 72 points and 2.54 cm, so 2.54 cm gives 72 pt and the 21.0 cm of an A4 width gives
// about 595.3 pt.
double cm_to_pt(double cm) { return cm * 72 / 2.54; }

// The whole text of the info label once a design is loaded. Both arguments arrive already
// formatted, such as "41.5 × 58.9" and the full count phrase with its columns and rows; the
// left-to-right marks go around the size, so its two numbers keep their order in the Arabic line.
QString totals_text(const QString& size, const QString& count)
{
    return "📊 **الحجم الكلي المجمع:** " + LRM_TEXT + size + LRM_TEXT + " سم\n📄 **عدد الأوراق اللازمة:** "
           + count;
}

// Replaces whatever the file held. The bytes are flushed when f goes out of scope, so a reader
// started after the call sees them. A failed QVERIFY returns from this helper alone: the calling
// test is marked failed but runs on.
void write_file(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

// QTest calls init() and cleanup() around every test and every data row, so each starts with new
// folders and no window. The window is not built in init(): a test calls open_window() itself,
// because the presets must be on disk first and one test needs other presets. Most tests then go
// through pick(), select() and set_grid(), and read the result from the labels, from the window's
// public fields and from the dialog requests recorded on the way.
class PosterWindowTest : public vantorel::IsolatedTest
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    // A slot whose name ends in _data is not a test: it fills the table for the slot of the same
    // name without that ending, which then runs once per row.
    void starts_ready_for_a_design();
    void opens_from_the_main_window();
    void nothing_is_cut_off_at_the_smallest_size();
    void totals_warning_and_preview_data();
    void totals_warning_and_preview();
    void overlap_off_disables_the_spin_box_and_keeps_its_value();
    void changes_before_a_design_show_nothing();
    void preview_follows_the_file_when_it_changes_on_disk();
    void without_a_sheet_preset();
    void preview_errors_leave_the_window_usable_data();
    void preview_errors_leave_the_window_usable();
    void print_and_save_without_a_design_ask_for_one();
    void save_writes_every_tile_data();
    void save_writes_every_tile();
    void save_cancelled_or_failing_leaves_the_file();
    void saved_tiles_come_from_the_designs_own_profile();
    void print_through_the_real_queue();
    void print_through_a_failing_tool();
    void clicks_queued_during_a_print_start_nothing();

private:
    void open_window(const char* presets_json = PRESETS);
    // Saves a test picture of w x h pixels in the test's own folder and gives back its path.
    QString image(int w, int h, const QString& name);
    // Answers the next file dialogs: the open dialog with `open`, the save dialog with `save`.
    void answer(const QString& open, const QString& save = QString());
    void pick(const QString& path);
    void select(const QString& key);
    void set_grid(int cols, int rows, double overlap_mm);   // overlap 0: off
    // Finds a descendant by object name and type; a widget of another type under that name counts
    // as missing. It stops the whole run with qFatal because QVERIFY returns without a value and
    // cannot be used in a function that returns one.
    template <typename T> T* child(const char* name) const
    {
        T* w = window->findChild<T*>(name);
        if (!w)
            qFatal("no widget named %s", name);
        return w;
    }
    // Clicks and setters in these tests run the window's handlers before they return, so the text
    // read straight after one is already the outcome.
    QString status() const { return child<QLabel>("statusLabel")->text(); }
    // Draws the preview from the file, outside the window, for comparison with the window's own.
    // The mirror setting is read from the check box at the moment of the call; sheet, grid and
    // overlap are passed in, with 0 for an overlap that is switched off.
    QImage expected_preview(const QString& path, double w_cm, double h_cm, int cols, int rows,
                            double overlap_mm) const
    {
        return generate_poster_preview(path, w_cm, h_cm, cols, rows, overlap_mm,
                                       child<QCheckBox>("mirrorCheck")->isChecked());
    }

    // Declared in the order they are built, so even without cleanup() the window would be
    // destroyed before the folders it works on.
    std::unique_ptr<ScopedAppData> appdata;
    std::unique_ptr<TempDir> dir;
    std::unique_ptr<PosterWindow> window;
};

void PosterWindowTest::initTestCase()
{
    // As start-up does: right to left, in the shipped Arabic font (heights depend on it).
    QApplication::setLayoutDirection(Qt::RightToLeft);
    const int id = QFontDatabase::addApplicationFont(_bundle_root() + "/assets/fonts/Cairo-Regular.ttf");
    // addApplicationFont() answers -1 when the font cannot be loaded. Stopping here keeps the next
    // line from taking the first entry of an empty family list.
    QVERIFY(id >= 0);
    QApplication::setFont(QFont(QFontDatabase::applicationFontFamilies(id).first(), 10));
}

void PosterWindowTest::init()
{
    // The scoped folder comes before _init_user_data(), so that the user data is set up in it.
    appdata = std::make_unique<ScopedAppData>();
    _init_user_data();
    dir = std::make_unique<TempDir>();
    // The default answer holds no file, which a file dialog reports as cancelled. A test that
    // expects a file to be chosen replaces this responder through answer(), pick() or one of its
    // own.
    dialogs::set_responder([](const dialogs::Request&) { return dialogs::Answer{}; });
}

void PosterWindowTest::cleanup()
{
    // A hook may capture a test's local variables by reference, so it must not outlive the test
    // that set it.
    PageProgress::test_hook() = {};
    // The window goes first, while the responder and both folders still exist.
    window.reset();
    dialogs::set_responder({});
    dir.reset();
    appdata.reset();
}

void PosterWindowTest::open_window(const char* presets_json)
{
    // Written before the window is built: the sheet list, and the warning when it is empty, are
    // already there once the window opens.
    write_file(presets_path(), presets_json);
    window = std::make_unique<PosterWindow>();
    window->resize(1280, 760);
    window->show();
    // The tests check visibility, positions and heights, which mean something once the window is
    // really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

// The file names passed in are Arabic, so loading and saving are also exercised with paths outside
// ASCII.
QString PosterWindowTest::image(int w, int h, const QString& name)
{
    return save_image(coordinate_image(w, h), dir->file(name));
}

// Stays in force for every later dialog until it is replaced. An empty path means that kind of
// file dialog is cancelled.
void PosterWindowTest::answer(const QString& open, const QString& save)
{
    // Captured by value, because the responder is called long after this function has returned.
    dialogs::set_responder([open, save](const dialogs::Request& r) {
        dialogs::Answer a;
        const QString file = r.kind == dialogs::Kind::SaveFile ? save : open;
        // Messages such as warnings also pass through here and would fall to the open path above,
        // so the kind is checked again before a file is handed over.
        if (!file.isEmpty() && (r.kind == dialogs::Kind::SaveFile || r.kind == dialogs::Kind::OpenFile))
            a.files = {file};
        return a;
    });
}

// Clicks the upload box with the open dialog answered by path. Afterwards both file dialogs are
// back to cancelled, so a save answer set earlier is lost: call answer() for a save after pick(),
// not before it.
void PosterWindowTest::pick(const QString& path)
{
    answer(path);
    QTest::mouseClick(child<UploadBox>("uploadBox"), Qt::LeftButton);
    answer(QString());
}

// Chooses by the preset key kept as item data, independent of the label text and the position in
// the list. An unknown key gives -1 and fails the test with that key as the message. Choosing the
// sheet that is already current emits no change signal.
void PosterWindowTest::select(const QString& key)
{
    auto* combo = child<QComboBox>("sheetCombo");
    const int index = combo->findData(key);
    QVERIFY2(index >= 0, qPrintable(key));
    combo->setCurrentIndex(index);
}

// Each setter that changes a value emits its own signal, so with a design loaded the window passes
// through the states in between. The overlap is ticked before its value is set: for a moment it
// applies with the old value, 5 mm in a new window. With 0 the spin box keeps what it held.
void PosterWindowTest::set_grid(int cols, int rows, double overlap_mm)
{
    child<QSpinBox>("colsSpin")->setValue(cols);
    child<QSpinBox>("rowsSpin")->setValue(rows);
    child<QCheckBox>("overlapCheck")->setChecked(overlap_mm > 0);
    if (overlap_mm > 0)
        child<QDoubleSpinBox>("overlapSpin")->setValue(overlap_mm);
}

// ---------------------------------------------------------------------------------------------

void PosterWindowTest::starts_ready_for_a_design()
{
    open_window();
    PosterWindow& w = *window;
    QCOMPARE(w.windowTitle(), QString("تقسيم وتكبير التصاميم (بوستر)"));
    QCOMPARE(w.minimumWidth(), 1100);   // its height is the layout's (see window_fit_test)
    QVERIFY(w.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(w.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(w.styleSheet().startsWith(APP_STYLESHEET));   // the theme, then the focus marks
    QVERIFY(dialogs::requests().empty());   // sheets exist: no warning

    // Sheets only, in file order, each size kept left to right between marks.
    auto* combo = child<QComboBox>("sheetCombo");
    // The numbers appear as the presets write them: 21.0 keeps its zero and 2 gets none. The
    // totals under the preview differ in this, being rounded to one decimal. The mug comes first
    // in the presets but has is_sheet false, so the list starts at A4.
    const QStringList texts = {
        "ورقة كاملة A4 (" + LRM_TEXT + "21.0×29.7" + LRM_TEXT + " سم)",
        "ورقة كاملة A3 (" + LRM_TEXT + "29.7×42.0" + LRM_TEXT + " سم)",
        "ورقة كاملة A5 (" + LRM_TEXT + "14.8×21.0" + LRM_TEXT + " سم)",
        "ورقة تجربة (" + LRM_TEXT + "2.54×2" + LRM_TEXT + " سم)",
        "شريط رفيع (" + LRM_TEXT + "0.001×2.54" + LRM_TEXT + " سم)"};
    QCOMPARE(combo->count(), int(texts.size()));
    for (int i = 0; i < combo->count(); ++i)
        QCOMPARE(shown(combo->itemText(i)), texts[i]);
    // The item data is the preset key, which select() searches for.
    QCOMPARE(combo->itemData(0).toString(), QString("a4"));
    QCOMPARE(combo->itemData(3).toString(), QString("inch"));

    for (const char* name : {"colsSpin", "rowsSpin"}) {
        auto* spin = child<QSpinBox>(name);
        QCOMPARE(spin->value(), 2);
        QCOMPARE(spin->minimum(), 1);
        QCOMPARE(spin->maximum(), 20);
        // Set on the spin box itself, since the application as a whole runs right to left.
        QCOMPARE(spin->layoutDirection(), Qt::LeftToRight);
    }
    auto* overlap = child<QDoubleSpinBox>("overlapSpin");
    QVERIFY(!child<QCheckBox>("overlapCheck")->isChecked());
    // Switched off, yet it already holds the 5 mm that apply once the box is ticked.
    QVERIFY(!overlap->isEnabled());
    QCOMPARE(overlap->value(), 5.0);
    QCOMPARE(overlap->minimum(), 1.0);
    QCOMPARE(overlap->maximum(), 30.0);
    QCOMPARE(overlap->singleStep(), 0.5);
    QCOMPARE(overlap->decimals(), 2);
    QVERIFY(!child<QCheckBox>("marksCheck")->isChecked());
    QVERIFY(child<QCheckBox>("mirrorCheck")->isChecked());

    QCOMPARE(child<UploadBox>("uploadBox")->label->text(),
             QString("📁 اسحب صورة البوستر هنا أو اضغط للاختيار"));
    QCOMPARE(child<QLabel>("infoLabel")->text(), QString("يرجى اختيار تصميم لعرض الأبعاد"));
    // isHidden() asks whether the label itself was hidden; isVisible() would also be false just
    // because a parent is not shown.
    QVERIFY(child<QLabel>("warningLabel")->isHidden());
    auto* view = child<ZoomableImageView>("previewView");
    QVERIFY(!view->has_image());
    QCOMPARE(view->image_label->text(), QString("لم يتم تحميل صورة البوستر"));
    QVERIFY(view->minimumWidth() >= 450 && view->minimumHeight() >= 300);   // gives way on a short screen
    QCOMPARE(status(), QString());
    // The sheet size is taken over when a preview is drawn, not when the list is filled, so it is
    // zero until a design is chosen.
    QCOMPARE(w.sheet_w_cm, 0.0);

    auto* print = child<QPushButton>("printAllBtn");
    auto* save = child<QPushButton>("savePdfBtn");
    QCOMPARE(print->text(), QString("🖨️ طباعة كل الأجزاء"));
    QCOMPARE(save->text(), QString("💾 حفظ كملف PDF"));
    QVERIFY(print->height() >= 42 && save->height() >= 42);

    // Right to left: the settings on the right of the preview; save, then print; the status
    // line on its own row under them.
    const auto x_of = [&](QWidget* widget) { return widget->mapTo(&w, QPoint(0, 0)).x(); };
    QVERIFY(x_of(combo) > x_of(view));
    // Compares the top of the status line with the lower edge of the save button, both in window
    // coordinates.
    QVERIFY(child<QLabel>("statusLabel")->mapTo(&w, QPoint(0, 0)).y() >= save->mapTo(&w, QPoint(0, save->height())).y());
    QVERIFY(x_of(save) > x_of(print));
    QVERIFY(x_of(child<QSpinBox>("colsSpin")) > x_of(child<QSpinBox>("rowsSpin")));

    // The zoom read-out stays at 100 % whatever the zoom.
    pick(image(300, 200, "تكبير.png"));
    // Zooming in must change the view itself, or the unchanged 100% on the reset button would
    // prove nothing.
    QTest::mouseClick(child<QPushButton>("zoomInBtn"), Qt::LeftButton);
    QVERIFY(view->zoom() > 1.0);
    QCOMPARE(child<QPushButton>("zoomResetBtn")->text(), QString("100%"));
    QTest::mouseClick(child<QPushButton>("zoomResetBtn"), Qt::LeftButton);
    QCOMPARE(view->zoom(), 1.0);
}

void PosterWindowTest::opens_from_the_main_window()
{
    // The factory builds the window without open_window(), so the presets have to be written here.
    write_file(presets_path(), PRESETS);
    QMainWindow main_window;
    const ToolFactory factory = tool_factory(Tool::Poster);
    QVERIFY(factory);
    // Declared after main_window and therefore destroyed before it. In the other order the parent
    // would delete its child first and the unique_ptr would delete it a second time.
    const std::unique_ptr<QDialog> dialog = factory(&main_window);
    QVERIFY(qobject_cast<PosterWindow*>(dialog.get()));
    QCOMPARE(dialog->parentWidget(), &main_window);
}

void PosterWindowTest::nothing_is_cut_off_at_the_smallest_size()
{
    open_window();
    pick(image(300, 200, "صغير.png"));   // the two total lines and the warning
    QVERIFY(child<QLabel>("warningLabel")->isVisible());
    // The warning and the two-line totals are already showing, so the smallest size is tested with
    // the tallest texts in place.
    window->resize(window->minimumSize());
    for (int i = 0; i < 3; ++i)   // label, card, window: one layout pass each
        QApplication::processEvents();
    // A short screen's window: the settings scroll instead of growing it or being squeezed.
    QCOMPARE(window->size(), window->minimumSize());
    QVERIFY(window->height() >= window->layout()->minimumSize().height());
    for (const char* name : {"infoLabel", "warningLabel", "sheetCombo", "overlapSpin", "mirrorCheck"}) {
        // Asked for as plain QWidget, since the names belong to labels, a combo box, a spin box
        // and a check box.
        auto* w = child<QWidget>(name);
        QVERIFY2(w->height() >= w->minimumSizeHint().height(),
                 qPrintable(QString("%1: %2 px of %3").arg(name).arg(w->height()).arg(w->minimumSizeHint().height())));
    }
    // The warning stands under the scrolling settings, above the buttons: seen without scrolling.
    auto* scroll = child<QScrollArea>("settingsScroll");
    auto* warning = child<QLabel>("warningLabel");
    // A range above zero shows that the settings really do not fit at this size. Without it the
    // checks below would hold in a roomy window too.
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    const int warning_top = warning->mapTo(window.get(), QPoint(0, 0)).y();
    // The lower edge of the scroll area may touch the warning's top but not pass it, so the label
    // lies outside the scrolled part.
    QVERIFY(scroll->mapTo(window.get(), QPoint(0, scroll->height())).y() <= warning_top);
    QVERIFY(warning_top + warning->height()
            <= child<QPushButton>("savePdfBtn")->mapTo(window.get(), QPoint(0, 0)).y());
}

void PosterWindowTest::totals_warning_and_preview_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("rows");
    QTest::addColumn<double>("overlap_mm");   // 0: off
    QTest::addColumn<QSize>("design");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("count");
    QTest::addColumn<bool>("warns");

    // Neighbouring sheets share the overlap, so a side is n sheets less n - 1 overlaps. Two A4
    // with 5 mm give 2 × 21.0 - 0.5 = 41.5 cm by 2 × 29.7 - 0.5 = 58.9 cm. A design warns when it
    // has fewer pixels than this size needs at 300 DPI.
    QTest::newRow("2 x 2 A4 with 5 mm") << "a4" << 2 << 2 << 5.0 << QSize(1600, 1200)
                                        << "41.5 × 58.9" << "4 ورقة (2 أعمدة × 2 صفوف)" << true;
    // The check needs 4960 x 7015 pixels for 42.0 x 59.4 cm.
    QTest::newRow("4000 x 3000 on 2 x 2 A4 without overlap") << "a4" << 2 << 2 << 0.0 << QSize(4000, 3000)
                                                              << "42.0 × 59.4" << "4 ورقة (2 أعمدة × 2 صفوف)" << true;
    // Two overlaps between three columns: 3 × 14.8 - 2 × 1.0 = 42.4 cm. The single row has no
    // neighbour and keeps its full 21.0 cm.
    QTest::newRow("3 x 1 A5 with 10 mm") << "a5" << 3 << 1 << 10.0 << QSize(500, 300)
                                         << "42.4 × 21.0" << "3 ورقة (3 أعمدة × 1 صفوف)" << true;
    // 5.08 x 2.0 cm needs 600 x 236 pixels: exactly enough, and one column short.
    QTest::newRow("just enough pixels") << "inch" << 2 << 1 << 0.0 << QSize(600, 236)
                                        << "5.1 × 2.0" << "2 ورقة (2 أعمدة × 1 صفوف)" << false;
    // 5.08 / 2.54 × 300 is exactly 600, so 599 pixels across must already warn although the height
    // is enough.
    QTest::newRow("one column short") << "inch" << 2 << 1 << 0.0 << QSize(599, 236)
                                      << "5.1 × 2.0" << "2 ورقة (2 أعمدة × 1 صفوف)" << true;
    // Both counts at their maximum and the overlap at its minimum: 20 × 2.54 - 19 × 0.1 = 48.9 cm
    // and 20 × 2 - 19 × 0.1 = 38.1 cm.
    QTest::newRow("20 x 20 with 1 mm") << "inch" << 20 << 20 << 1.0 << QSize(600, 480)
                                       << "48.9 × 38.1" << "400 ورقة (20 أعمدة × 20 صفوف)" << true;
}

void PosterWindowTest::totals_warning_and_preview()
{
    QFETCH(QString, sheet);
    QFETCH(int, cols);
    QFETCH(int, rows);
    QFETCH(double, overlap_mm);
    QFETCH(QSize, design);
    QFETCH(QString, size);
    QFETCH(QString, count);
    QFETCH(bool, warns);

    open_window();
    const QString path = image(design.width(), design.height(), "تصميم.jpg");
    // The design is chosen before the sheet and the grid, so in rows that differ from the defaults
    // the final picture comes from redraws caused by the settings, not from the first load.
    pick(path);
    select(sheet);
    set_grid(cols, rows, overlap_mm);

    QCOMPARE(child<QLabel>("infoLabel")->text(), totals_text(size, count));
    QCOMPARE(child<QLabel>("warningLabel")->isVisible(), warns);
    QCOMPARE(status(), QString("جاهز"));
    const Preset& preset = window->presets.at(sheet);
    // Zero before the design was chosen; now the size of the selected preset, unrounded.
    QCOMPARE(window->sheet_w_cm, preset.width_cm.value);
    QCOMPARE(window->sheet_h_cm, preset.height_cm.value);
    // Drawn from the copy kept in the window, it is what the file itself gives.
    QVERIFY(window->preview_image);
    // The design is a JPEG and may lose detail when saved, so the expected picture is made from
    // the saved file and not from the image that was written to it.
    QVERIFY(*window->preview_image
            == expected_preview(path, preset.width_cm, preset.height_cm, cols, rows, overlap_mm));
    QCOMPARE(child<ZoomableImageView>("previewView")->image_size(), window->preview_image->size());
}

void PosterWindowTest::overlap_off_disables_the_spin_box_and_keeps_its_value()
{
    open_window();
    const QString path = image(900, 700, "تداخل.png");
    pick(path);
    auto* check = child<QCheckBox>("overlapCheck");
    auto* spin = child<QDoubleSpinBox>("overlapSpin");

    check->setChecked(true);
    QVERIFY(spin->isEnabled());
    spin->setValue(7.5);
    QVERIFY(*window->preview_image == expected_preview(path, 21.0, 29.7, 2, 2, 7.5));

    // The spin box still holds 7.5 while the preview must be drawn as if the overlap were 0; the
    // totals go back to 2 × 21.0 = 42.0 cm.
    check->setChecked(false);
    QVERIFY(!spin->isEnabled());
    QCOMPARE(spin->value(), 7.5);
    QVERIFY(*window->preview_image == expected_preview(path, 21.0, 29.7, 2, 2, 0.0));
    QCOMPARE(child<QLabel>("infoLabel")->text(), totals_text("42.0 × 59.4", "4 ورقة (2 أعمدة × 2 صفوف)"));

    // Ticking the box again must bring back 7.5 mm and not the 5 mm a new window starts with.
    check->setChecked(true);
    QVERIFY(spin->isEnabled());
    QCOMPARE(spin->value(), 7.5);
    QVERIFY(*window->preview_image == expected_preview(path, 21.0, 29.7, 2, 2, 7.5));

    // Marks go on the printed tiles only; mirror turns the whole picture.
    const QImage before = *window->preview_image;
    child<QCheckBox>("marksCheck")->setChecked(true);
    QVERIFY(*window->preview_image == before);
    child<QCheckBox>("mirrorCheck")->setChecked(false);
    // expected_preview() reads the box that was just cleared, so both pictures are unmirrored
    // here. The next check makes sure that the mirror made a difference at all.
    QVERIFY(*window->preview_image == expected_preview(path, 21.0, 29.7, 2, 2, 7.5));
    QVERIFY(*window->preview_image != before);
}

void PosterWindowTest::changes_before_a_design_show_nothing()
{
    open_window();
    // Every kind of setting is changed once, and none of them may start a preview, a message or an
    // error while there is no design.
    select("a3");
    set_grid(3, 4, 2.5);
    child<QCheckBox>("marksCheck")->setChecked(true);
    child<QCheckBox>("mirrorCheck")->setChecked(false);

    QVERIFY(!child<ZoomableImageView>("previewView")->has_image());
    QVERIFY(!window->preview_image);
    QCOMPARE(child<QLabel>("infoLabel")->text(), QString("يرجى اختيار تصميم لعرض الأبعاد"));
    QVERIFY(child<QLabel>("warningLabel")->isHidden());
    QCOMPARE(status(), QString());
    // Choosing A3 alone does not take over its size; that waits for a drawn preview.
    QCOMPARE(window->sheet_w_cm, 0.0);
    QVERIFY(dialogs::requests().empty());
}

void PosterWindowTest::preview_follows_the_file_when_it_changes_on_disk()
{
    // A setting change redraws from the kept copy; an edit of the file in another program must
    // still show up at the next redraw.
    open_window();
    // With a single sheet the middle of the width, where the colour is sampled, is not a seam
    // between two columns.
    set_grid(1, 1, 0.0);
    const QString path = dir->file("يتغير.png");
    save_image(solid_image(600, 400, Qt::red), path);
    pick(path);
    const auto shown = [this] {
        // Looked up again at each call, because a redraw puts a new image in the window.
        const QImage& p = *window->preview_image;
        return p.pixelColor(p.width() / 2, p.height() / 5);   // inside the sheet, off its label
    };
    QCOMPARE(shown(), QColor(Qt::red));
    save_image_as_edited(solid_image(600, 400, Qt::blue), path);
    // Any change of a setting would do; a new sheet makes the window redraw and notice that the
    // file is different.
    select("a3");
    QCOMPARE(shown(), QColor(Qt::blue));
}

void PosterWindowTest::without_a_sheet_preset()
{
    open_window(NO_SHEETS);
    // Warned once as the window opens, and it still opens.
    QCOMPARE(int(dialogs::requests().size()), 1);
    const dialogs::Request warning = dialogs::requests().front();
    QCOMPARE(warning.kind, dialogs::Kind::Warning);
    QCOMPARE(warning.title, QString("تنبيه"));
    QCOMPARE(warning.text, QString("لا توجد مقاسات أوراق طباعة متاحة. يرجى إضافة منتج من نوع (ورقة) أولاً."));
    QCOMPARE(child<QComboBox>("sheetCombo")->count(), 0);
    QVERIFY(window->isVisible());

    // The design is accepted, but with no sheet to lay it on the preview and the totals stay as
    // they were. It also matters for the clicks below: without a design they would stop at the
    // request to upload one.
    pick(image(400, 300, "بلا ورق.png"));
    QVERIFY(!child<ZoomableImageView>("previewView")->has_image());
    QCOMPARE(child<QLabel>("infoLabel")->text(), QString("يرجى اختيار تصميم لعرض الأبعاد"));

    // Print and save fail through their error path: a status line and a critical box, both
    // in Arabic, the core's English text after it in the box and in the status tooltip.
    dialogs::clear_requests();
    QTest::mouseClick(child<QPushButton>("printAllBtn"), Qt::LeftButton);
    QCOMPARE(status(), PRINT_ERROR + NO_SHEET);
    // The size was never taken over from a sheet, so the core's message names 0 x 0 cm.
    QVERIFY(child<QLabel>("statusLabel")->toolTip().contains("0 x 0 cm"));
    QCOMPARE(int(dialogs::requests().size()), 1);
    QCOMPARE(dialogs::requests().front().kind, dialogs::Kind::Critical);
    QCOMPARE(dialogs::requests().front().title, QString("خطأ في الطباعة"));
    QVERIFY(dialogs::requests().front().text.startsWith(NO_SHEET + "\n\n"));
    QVERIFY(dialogs::requests().front().text.contains("0 x 0 cm"));

    const QString out = dir->file("بلا ورق.pdf");
    // Set after pick(), which leaves the save dialog cancelled. The save has to get past its
    // dialog to reach the error.
    answer(QString(), out);
    dialogs::clear_requests();
    QTest::mouseClick(child<QPushButton>("savePdfBtn"), Qt::LeftButton);
    QCOMPARE(status(), SAVE_ERROR + NO_SHEET);
    // The last request, because the save dialog itself is recorded before the error box.
    QCOMPARE(dialogs::requests().back().kind, dialogs::Kind::Critical);
    QCOMPARE(dialogs::requests().back().title, QString("خطأ في الحفظ"));
    QVERIFY(dialogs::requests().back().text.startsWith(NO_SHEET));
    QVERIFY(!QFile::exists(out));
}

void PosterWindowTest::preview_errors_leave_the_window_usable_data()
{
    QTest::addColumn<QByteArray>("bytes");   // the design file chosen second; empty: none
    QTest::addColumn<QString>("sheet");      // the sheet chosen second; empty: none
    QTest::addColumn<QString>("reason");

    QTest::newRow("not an image") << QByteArray("plain text, not a picture") << QString() << NOT_AN_IMAGE;
    // QByteArray("") is empty but not null, while the QByteArray() of the rows below is null. The
    // test tells them apart with isNull(): this row writes a file of no bytes, the others write
    // none.
    QTest::newRow("empty file") << QByteArray("") << QString() << NOT_AN_IMAGE;
    // The sliver is 0.001 cm wide: 0.001 / 2.54 × 300 is about 0.12 of a pixel.
    QTest::newRow("sheet of zero pixels") << QByteArray() << "sliver" << ZERO_SHEET;
    QTest::newRow("overlap as wide as the sheet") << QByteArray() << "inch"
                                                  << "مقدار التداخل أكبر من مقاس الورقة";
}

void PosterWindowTest::preview_errors_leave_the_window_usable()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, sheet);
    QFETCH(QString, reason);

    open_window();
    pick(image(400, 300, "جيد.png"));
    // A copy to compare with after the error; the window may replace its own image meanwhile.
    QImage good = *window->preview_image;

    if (sheet == "inch") {   // 2.54 x 2 cm: 30 mm overlaps more than a whole sheet
        select(sheet);
        // The value is set while the overlap is off, so the preview stays sound and is taken as
        // the last good one. Ticking the box then applies 30 mm in one step and fails. Ticked
        // first, the box would have drawn a valid preview with 5 mm and replaced that picture.
        child<QDoubleSpinBox>("overlapSpin")->setValue(30.0);
        good = *window->preview_image;
        child<QCheckBox>("overlapCheck")->setChecked(true);
    } else if (!sheet.isEmpty()) {
        select(sheet);
    } else {
        const QString bad = dir->file("سيء.png");
        write_file(bad, bytes);
        pick(bad);
    }
    // Null bytes mean that the sheet or the overlap caused the error, which is reported as a
    // preview error. Otherwise the new file itself could not be read, which has its own wording
    // and must not displace the earlier design.
    if (bytes.isNull()) {
        QCOMPARE(status(), PREVIEW_ERROR + reason);
    } else {
        // A file that is no image: the good design stays, its name in the box, and the reason.
        QCOMPARE(status(), QString("تعذّرت قراءة الصورة: ") + reason);
        QCOMPARE(shown(child<UploadBox>("uploadBox")->label->text()), QString("📁 جيد.png"));
        QVERIFY(window->current_image_path && window->current_image_path->endsWith("جيد.png"));
    }
    // The core's English text, for whoever looks further, in the tooltip.
    QVERIFY(child<QLabel>("statusLabel")->toolTip().size() > status().size());
    QVERIFY(*window->preview_image == good);           // the last preview stays
    QVERIFY(child<ZoomableImageView>("previewView")->has_image());

    // Usable: a sound design and sheet bring the preview back.
    set_grid(2, 2, 0.0);
    select("a5");
    // Clears both causes together with the two lines above: the overlap is off, the sheet is a
    // real one and the file is a readable image of another shape, so the new preview must differ
    // from the old.
    pick(image(300, 400, "جيد ثان.png"));
    QCOMPARE(status(), QString("جاهز"));
    QVERIFY(*window->preview_image != good);
}

void PosterWindowTest::print_and_save_without_a_design_ask_for_one()
{
    open_window();
    QTest::mouseClick(child<QPushButton>("printAllBtn"), Qt::LeftButton);
    QCOMPARE(status(), NO_IMAGE);
    // Emptied so that the second check cannot pass on the text left by the print button.
    child<QLabel>("statusLabel")->clear();
    QTest::mouseClick(child<QPushButton>("savePdfBtn"), Qt::LeftButton);
    QCOMPARE(status(), NO_IMAGE);
    QVERIFY(dialogs::requests().empty());   // no save dialog either
}

void PosterWindowTest::save_writes_every_tile_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");

    QTest::newRow("no ending gets .pdf") << "ملصق" << "ملصق.pdf";
    // The ending is recognised whatever its case, so no second one is added. In the next row .png
    // is not accepted as an ending for a PDF and .pdf is put after it.
    QTest::newRow(".PDF in capitals kept") << "ملصق.PDF" << "ملصق.PDF";
    QTest::newRow("another ending gets .pdf") << "ملصق.png" << "ملصق.png.pdf";
}

void PosterWindowTest::save_writes_every_tile()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);

    open_window();
    const QString design = image(500, 300, "بوستر.png");
    pick(design);
    select("inch");
    set_grid(3, 2, 1.0);
    child<QCheckBox>("marksCheck")->setChecked(true);

    answer(QString(), dir->file(typed));
    dialogs::clear_requests();
    QTest::mouseClick(child<QPushButton>("savePdfBtn"), Qt::LeftButton);
    QCOMPARE(status(), QString("تم حفظ ملف PDF"));
    // The save dialog is the one request: success is told in the status line and not in a box.
    QCOMPARE(int(dialogs::requests().size()), 1);
    const dialogs::Request asked = dialogs::requests().front();
    QCOMPARE(asked.kind, dialogs::Kind::SaveFile);
    QCOMPARE(asked.title, QString("حفظ كملف PDF"));
    QCOMPARE(asked.text, QString("ملفات PDF (*.pdf)"));
    QCOMPARE(asked.directory, QString());

    // Six pages of exactly one sheet, each the tile cut from the file with marks and mirror.
    const QString out = dir->file(written);
    const auto pages = pdf_page_sizes_pt(out);
    QCOMPARE(int(pages.size()), 6);
    // The PDF must have the sheet's exact size, within 0.01 pt: 72 pt wide for 2.54 cm and about
    // 56.69 pt high for 2.0 cm.
    for (const QSizeF& page : pages)
        QVERIFY(qAbs(page.width() - cm_to_pt(2.54)) < 0.01 && qAbs(page.height() - cm_to_pt(2.0)) < 0.01);
    // The first page and the fifth of six, so that pages in the wrong order or a repeated first
    // tile would show.
    for (int index : {0, 4}) {
        // Brought to RGB888 because two images of different pixel formats do not compare equal,
        // even with the same colours.
        const QImage tile = to_rgb888(generate_poster_tile(design, 2.54, 2.0, 3, 2, 1.0, true, true, index));
        // Tile pixels per page point, so that the page is rendered at one pixel for each tile
        // pixel and can be compared exactly. At 300 DPI a tile 300 pixels wide on a 72 pt page
        // gives a scale of about 4.17.
        const QImage back = render_pdf_page(out, index, tile.width() / pages[index].width(),
                                            tile.height() / pages[index].height());
        QVERIFY2(back == tile, qPrintable(QString("page %1").arg(index + 1)));
    }
    // The controls must be back in use once the save is over.
    QVERIFY(child<QPushButton>("savePdfBtn")->isEnabled() && child<QSpinBox>("colsSpin")->isEnabled());
}

// A design that carries its own profile (Adobe RGB) saved through a printer's profile chosen in
// the dialog: its tiles are converted from the design's profile, not read as sRGB, as the
// command line's poster does.
void PosterWindowTest::saved_tiles_come_from_the_designs_own_profile()
{
    const auto server = test_print_server();
    if (!server)
        QSKIP(NO_PRINT_SERVER);
    const QString output = "/usr/share/color/icc/colord/ProPhotoRGB.icc";
    PrinterSettings settings;
    settings.profile_path = output;
    settings.intent = RenderingIntent::RelativeColorimetric;
    // Stored for the test server's printer before the window is opened, so that the save dialog
    // can offer this profile.
    save_printer_settings(server->printer, settings);

    QFile adobe_file("/usr/share/color/icc/colord/AdobeRGB1998.icc");
    QVERIFY(adobe_file.open(QIODevice::ReadOnly));
    const QByteArray adobe = adobe_file.readAll();
    const QColor stored(120, 150, 110);
    QImage tagged = solid_image(400, 300, stored);
    // Attaches the profile without converting the pixels: the stored numbers stay 120, 150, 110
    // and only their meaning changes.
    tagged.setColorSpace(QColorSpace::fromIccProfile(adobe));
    open_window();
    pick(save_image(tagged, dir->file("بوستر ملون.png")));
    select("inch");
    set_grid(1, 1, 0.0);

    const QString out = dir->file("ملون.pdf");
    // answer() can give a file but not a choice within the dialog, hence a responder of its own.
    dialogs::set_responder([out](const dialogs::Request& r) {
        dialogs::Answer a;
        if (r.kind == dialogs::Kind::SaveFile) {
            a.files = {out};
            a.choice = 1;   // the printer's profile, below "no conversion"
        }
        return a;
    });
    QTest::mouseClick(child<QPushButton>("savePdfBtn"), Qt::LeftButton);
    QCOMPARE(status(), QString("تم حفظ ملف PDF"));
    const QImage page = render_pdf_page(out, 0, 300 / 72.0, 300 / 72.0);
    // The design is one solid colour, so the middle of the page stands for the whole tile.
    const QColor got = page.pixelColor(page.width() / 2, page.height() / 2);
    // Sends one pixel of the stored colour through the output transform with the given source
    // profile. Empty bytes stand for a design without a profile, which is read as sRGB.
    const auto converted = [&](const QByteArray& icc) {
        return output_transform(output, RenderingIntent::RelativeColorimetric, icc)
            ->applied(solid_image(1, 1, stored))
            .pixelColor(0, 0);
    };
    const QColor expected = converted(adobe), as_srgb = converted({});
    // The design's own profile must matter, or the comparison shows nothing.
    QVERIFY(std::abs(expected.red() - as_srgb.red()) + std::abs(expected.green() - as_srgb.green())
                + std::abs(expected.blue() - as_srgb.blue())
            > 8);
    // Within 2 levels per channel the three differences add up to 6 at most, while the two
    // candidates are more than 8 apart. A page converted as if the design were sRGB can therefore
    // not pass.
    QVERIFY2(std::abs(got.red() - expected.red()) <= 2 && std::abs(got.green() - expected.green()) <= 2
                 && std::abs(got.blue() - expected.blue()) <= 2,
             qPrintable(got.name() + " against " + expected.name()));
}

void PosterWindowTest::save_cancelled_or_failing_leaves_the_file()
{
    open_window();
    const QString design = image(400, 300, "يلغى.png");
    pick(design);
    select("inch");
    set_grid(3, 2, 0.0);
    const QString out = dir->file("موجود.pdf");
    // Known bytes in the target file, so that any of the attempts below that touches it is found
    // out.
    write_file(out, "the shop's earlier file");

    // The save dialog cancelled: nothing said, nothing written.
    child<QLabel>("statusLabel")->clear();
    // pick() left the save dialog cancelled, so no answer is needed for this click.
    QTest::mouseClick(child<QPushButton>("savePdfBtn"), Qt::LeftButton);
    QCOMPARE(status(), QString());

    // Cancelled in the progress dialog after the first sheet.
    answer(QString(), out);
    int callbacks = 0;
    // Captures the counter by reference and is removed straight after the click. A failed QCOMPARE
    // in here leaves the hook, not the test.
    PageProgress::test_hook() = [&](PageProgress& p, int written) {
        ++callbacks;
        QCOMPARE(p.dialog()->objectName(), QString("pageProgressDialog"));
        if (written == 1)
            p.dialog()->cancel();
    };
    QTest::mouseClick(child<QPushButton>("savePdfBtn"), Qt::LeftButton);
    PageProgress::test_hook() = {};
    QCOMPARE(status(), QString("تم إلغاء عملية الحفظ"));
    QCOMPARE(callbacks, 1);   // the second callback saw the click before the hook ran again
    // The cancel came after a page had been written, and still the earlier file is whole: pages of
    // an unfinished save must not reach the target.
    QCOMPARE(read_all(out), QByteArray("the shop's earlier file"));

    // The design gone since it was chosen: a failure, shown in a box; the old file stays.
    QVERIFY(QFile::remove(design));
    dialogs::clear_requests();
    QTest::mouseClick(child<QPushButton>("savePdfBtn"), Qt::LeftButton);
    QCOMPARE(status(), SAVE_ERROR + NOT_AN_IMAGE);
    QCOMPARE(dialogs::requests().back().kind, dialogs::Kind::Critical);
    QCOMPARE(dialogs::requests().back().title, QString("خطأ في الحفظ"));
    QCOMPARE(read_all(out), QByteArray("the shop's earlier file"));

    // A folder that does not exist.
    pick(image(400, 300, "آخر.png"));
    const QString nowhere = dir->file("لا يوجد/ملف.pdf");
    // Set again because pick() has just put the save dialog back to cancelled.
    answer(QString(), nowhere);
    QTest::mouseClick(child<QPushButton>("savePdfBtn"), Qt::LeftButton);
    QVERIFY2(status().startsWith(SAVE_ERROR), qPrintable(status()));
    // Four small Latin letters in a row would mean that an English message had slipped into the
    // status line; short capitals such as PDF are allowed.
    QVERIFY2(!status().contains(QRegularExpression("[a-z]{4}")), qPrintable(status()));   // Arabic
    QVERIFY(!QFile::exists(nowhere));
    // After a cancel and two failures the window must still accept a new design and a new job.
    QVERIFY(child<QPushButton>("printAllBtn")->isEnabled() && child<UploadBox>("uploadBox")->isEnabled());
}

void PosterWindowTest::print_through_the_real_queue()
{
    const auto server = test_print_server();
    if (!server)
        QSKIP(NO_PRINT_SERVER);
    open_window();
    pick(image(600, 400, "طباعة.png"));
    set_grid(2, 1, 5.0);

    // Set up before the click, so that the job is sent while the capture is already there.
    PrintCapture capture(*server);
    QTest::mouseClick(child<QPushButton>("printAllBtn"), Qt::LeftButton);
    QCOMPARE(status(), QString("تم إرسال كل الأوراق للطابعة"));
    // Waits for one PDF although there are two sheets, because they must arrive as two pages of a
    // single job.
    const QStringList pdfs = capture.wait_for_pdfs(1);
    // One job, one page per sheet, each at the sheet's size.
    const auto pages = pdf_page_sizes_pt(pdfs.at(0));
    QCOMPARE(int(pages.size()), 2);
    // The tolerance is 1 pt, about 0.35 mm, wider than for the saved file since this PDF has
    // passed through the print queue.
    for (const QSizeF& page : pages)
        QVERIFY2(qAbs(page.width() - cm_to_pt(21.0)) < 1.0 && qAbs(page.height() - cm_to_pt(29.7)) < 1.0,
                 qPrintable(QString("page %1 x %2 pt").arg(page.width()).arg(page.height())));
}

void PosterWindowTest::print_through_a_failing_tool()
{
    if (!test_print_server())
        QSKIP(NO_PRINT_SERVER);
    open_window();
    // Puts a script in place of the print tool: it writes a line to stderr and ends with exit code
    // 1, which the window must treat as a failed job.
    window->sumatra_path = write_tool_script(dir->path(), "أداة فاشلة.sh", "echo 'printer on fire' >&2\nexit 1\n");
    pick(image(400, 300, "فشل.png"));
    select("inch");

    dialogs::clear_requests();
    QTest::mouseClick(child<QPushButton>("printAllBtn"), Qt::LeftButton);
    QCOMPARE(status(), PRINT_ERROR + "فشلت أداة الطباعة في إرسال الملف إلى الطابعة");
    QVERIFY(child<QLabel>("statusLabel")->toolTip().contains("Print failed: "));
    // The error box is the one request; a failed print must not raise a second message.
    QCOMPARE(int(dialogs::requests().size()), 1);
    const dialogs::Request box = dialogs::requests().front();
    QCOMPARE(box.kind, dialogs::Kind::Critical);
    QCOMPARE(box.title, QString("خطأ في الطباعة"));
    QVERIFY2(box.text.contains("\n\nPrint failed: "), qPrintable(box.text));
    QVERIFY(child<QPushButton>("printAllBtn")->isEnabled());
}

void PosterWindowTest::clicks_queued_during_a_print_start_nothing()
{
    if (!test_print_server())
        QSKIP(NO_PRINT_SERVER);
    open_window();
    const QString log = dir->file("jobs.log");
    // Each run of the script adds one line to the log, so the log counts the jobs. The path is in
    // single quotes to reach the shell as one word.
    window->sumatra_path = write_tool_script(dir->path(), "أداة تسجيل.sh",
                                             QString("echo job >> '%1'\nexit 0\n").arg(log).toUtf8());
    pick(image(400, 300, "مرة واحدة.png"));
    select("inch");

    // Delivered while the job lets events through; the window holds still until it is over.
    QMetaObject::invokeMethod(child<QPushButton>("printAllBtn"), &QPushButton::click, Qt::QueuedConnection);
    QMetaObject::invokeMethod(child<QPushButton>("savePdfBtn"), &QPushButton::click, Qt::QueuedConnection);
    dialogs::clear_requests();
    QTest::mouseClick(child<QPushButton>("printAllBtn"), Qt::LeftButton);
    QCOMPARE(status(), QString("تم إرسال كل الأوراق للطابعة"));
    // One line for the whole grid of four sheets: they go out in a single run of the tool, and the
    // queued print click added no second one.
    QCOMPARE(read_all(log), QByteArray("job\n"));
    // The queued save click would have shown itself by asking for a file.
    for (const dialogs::Request& r : dialogs::requests())
        QVERIFY(r.kind != dialogs::Kind::SaveFile);
    // Handles whatever is still waiting before the buttons are checked, so the result does not
    // depend on events left in the queue.
    QApplication::processEvents();
    QVERIFY(child<QPushButton>("printAllBtn")->isEnabled() && child<QPushButton>("savePdfBtn")->isEnabled());
}

// Supplies main() with a QApplication. The moc file is included below because the class with
// Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(PosterWindowTest)
#include "poster_window_test.moc"
