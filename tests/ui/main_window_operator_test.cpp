// SPDX-License-Identifier: AGPL-3.0-or-later
// The main window as an operator uses it all day: on small and scaled screens, from the
// keyboard, with numbers inside Arabic text, with bad files and habits kept between runs.
// Widgets are found by their object names (accessible names where several share the theme's),
// as a screen reader or an automation tool would.
#include "core/reference/heat_press.h"
#include "core/store/presets.h"
#include "tests/support/find_widget.h"
#include "tests/support/fixtures.h"
#include "tests/support/isolation.h"
#include "tests/support/print_output.h"
#include "ui/main/main_window.h"
#include "ui/shared/bidi.h"
#include "ui/shared/dialogs.h"
#include "ui/shared/upload_box.h"
#include "ui/shared/widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QGlyphRun>
#include <QTextLayout>

#include <optional>

using namespace vantorel;

namespace {

// The horizontal positions, left to right on screen, of each run of digits in `text` laid out
// as one right-to-left line: what the operator's eye meets reading the numbers.
QStringList numbers_left_to_right(const QString& text)
{
    // The text is laid out with the application's font but without a widget, so the result depends
    // on the bidirectional rules alone and not on a label's size or alignment.
    QTextLayout layout(text, QApplication::font());
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // A single line is created, so it has to be wide enough to hold the whole text. Numbers
    // wrapped beyond it would have no position to compare.
    line.setLineWidth(4000);
    line.setPosition(QPointF(0, 0));
    layout.endLayout();

    struct Token { QString digits; qreal left; };
    std::vector<Token> tokens;
    // A decimal such as "9.5" counts as one number, so its two halves cannot be mistaken for
    // separate ones.
    const QRegularExpression number(R"(\d+(\.\d+)?)");
    for (auto it = number.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        // Where the token's glyphs are drawn, whatever the cursor rules at a run's edges.
        qreal left = 1e9;
        // The leftmost glyph of the number marks its place. A number without glyphs keeps the huge
        // starting value and sorts to the right end.
        for (const QGlyphRun& run : layout.glyphRuns(int(m.capturedStart()), int(m.capturedLength())))
            for (const QPointF& p : run.positions())
                left = std::min(left, p.x());
        tokens.push_back({m.captured(), left});
    }
    // Sorting by position turns the order in the string into the order on screen, which is what
    // the expected lists are written in.
    std::sort(tokens.begin(), tokens.end(), [](const Token& a, const Token& b) { return a.left < b.left; });
    QStringList out;
    for (const Token& t : tokens)
        out << t.digits;
    return out;
}

}  // namespace

class MainWindowOperatorTest : public vantorel::IsolatedTest
{
    Q_OBJECT
private slots:
    // The direction is a setting of the whole application and is set here, before init() creates
    // the first window.
    void initTestCase() { QApplication::setLayoutDirection(Qt::RightToLeft); }
    void init();
    void cleanup();

    void fits_a_1280_by_720_screen();
    void never_resizes_itself();
    void shortcuts_data();
    void shortcuts();
    void enter_and_space_act_on_the_focused_control();
    void tab_follows_the_screen_from_right_to_left();
    void numbers_read_in_order_data();
    void numbers_read_in_order();
    void a_bad_file_keeps_the_good_design_in_two_zone_mode();
    void save_dialog_comes_before_the_300_dpi_work();
    void saved_pdf_gets_its_ending();
    void habits_are_kept_between_runs();
    void zoomed_preview_pans_by_dragging();

private:
    // Searches the present window. Pointers obtained this way are dead once make_window() has
    // replaced it, so they must be looked up again.
    template <typename T>
    T* find(const char* name) const { return child<T>(window.get(), name); }
    // The single design's picker; the zone pickers share its theme name.
    UploadBox* picker() const { return child_by_accessible_name<UploadBox>(window.get(), "صورة التصميم"); }
    // shown() takes out the direction marks added for display, so the tests can compare with plain
    // text.
    QString status() const { return shown(find<QLabel>("statusLabel")->text()); }
    QString image(int w, int h, const QString& name)
    {
        return save_image(coordinate_image(w, h), dir->file(name));
    }
    void answer_files(const QStringList& files)
    {
        // The list is captured by value because the responder stays in place after this call
        // returns. An empty list answers the dialog with no file chosen.
        dialogs::set_responder([files](const dialogs::Request&) {
            dialogs::Answer a;
            a.files = files;
            return a;
        });
    }
    void make_window(bool restored = false)
    {
        // The new window is built before the old one is destroyed by the assignment. Whatever a
        // new window is to take over must therefore be stored by the time the old one is closed.
        window = std::make_unique<MainWindow>();
        // A fixed starting size for ordinary tests. With restored set it is left out, since it
        // would cover up the size kept from the previous run.
        if (!restored)
            window->resize(1280, 680);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Keyboard focus and shortcuts need an active window, and showing it does not guarantee
        // that under every platform plugin.
        QApplication::setActiveWindow(window.get());
    }

    std::unique_ptr<ScopedAppData> appdata;
    std::unique_ptr<TempDir> dir;
    std::unique_ptr<MainWindow> window;
};

void MainWindowOperatorTest::init()
{
    // The order matters: the data folder is redirected and filled before the window exists, and
    // the responder is in place before anything could ask a dialog.
    appdata = std::make_unique<ScopedAppData>();
    _init_user_data();
    dir = std::make_unique<TempDir>();
    answer_files({});
    make_window();
}

void MainWindowOperatorTest::cleanup()
{
    // The window goes first, while its data folder and the picture files still exist. The
    // responder is cleared because a test may have set one that refers to its own local variables.
    window.reset();
    dialogs::set_responder({});
    dir.reset();
    appdata.reset();
}

void MainWindowOperatorTest::fits_a_1280_by_720_screen()
{
    // Run once as it is and once with QT_SCALE_FACTOR=1.5 (a 1920 x 1080 monitor at 150 %
    // offers the same 1280 x 720 to the window); the title bar and a taskbar take about 60 px.
    const QSize minimum = window->minimumSizeHint();
    QVERIFY2(minimum.width() <= 1280 && minimum.height() <= 660,
             qPrintable(QString("%1 x %2").arg(minimum.width()).arg(minimum.height())));
    // Two-zone mode shows other controls, so both layouts are tried at the smallest height: 720
    // less about 60 is 660.
    for (const bool two_zone : {false, true}) {
        find<QCheckBox>("twoZoneCheckbox")->setChecked(two_zone);
        window->resize(1280, 660);
        QApplication::processEvents();
        const QRect inside = window->rect();
        for (QWidget* w : {static_cast<QWidget*>(find<QPushButton>("printAllBtn")),
                           static_cast<QWidget*>(find<QPushButton>("savePdfBtn")),
                           static_cast<QWidget*>(find<QComboBox>("presetCombo")),
                           static_cast<QWidget*>(find<QComboBox>("refMaterialCombo")),
                           static_cast<QWidget*>(find<QLabel>("dimensionsLabel"))}) {
            // The widget's rectangle is translated into window coordinates. contains() asks for
            // the whole of it, so a control that is cut off at an edge fails too.
            const QRect r(w->mapTo(window.get(), QPoint(0, 0)), w->size());
            QVERIFY2(inside.contains(r), qPrintable(w->objectName()));
        }
    }
}

void MainWindowOperatorTest::never_resizes_itself()
{
    window->resize(1280, 660);
    QApplication::processEvents();
    const QSize before = window->size();
    auto* products = find<QComboBox>("presetCombo");
    auto* materials = find<QComboBox>("refMaterialCombo");
    // A picture is loaded first so that each change of product also redraws the preview, which
    // could push the window larger.
    const QString picture = image(640, 480, "صورة.png");
    answer_files({picture});
    QTest::mouseClick(picker(), Qt::LeftButton);
    for (int i = 0; i < products->count(); ++i) {
        products->setCurrentIndex(i);
        QApplication::processEvents();
        QCOMPARE(window->size(), before);
        QVERIFY(window->minimumSizeHint().width() <= 1280);
        QCOMPARE(products->toolTip(), products->currentText());   // a clipped item shows whole
    }
    // The details text changes with the material and some are longer than others, as with a
    // Fahrenheit range, so each entry is tried against the size from before.
    for (int i = 0; i < materials->count(); ++i) {
        materials->setCurrentIndex(i);
        QApplication::processEvents();
        QCOMPARE(window->size(), before);
    }
}

void MainWindowOperatorTest::shortcuts_data()
{
    QTest::addColumn<QKeySequence>("keys");
    // "open", "save", "print" and "guide" name an action. Any other value is the text expected on
    // the zoom button, so "101%" means one step up from 100%.
    QTest::addColumn<QString>("effect");

    QTest::newRow("Ctrl+O opens the image dialog") << QKeySequence("Ctrl+O") << "open";
    QTest::newRow("Ctrl+P prints") << QKeySequence("Ctrl+P") << "print";
    QTest::newRow("Ctrl+S saves") << QKeySequence("Ctrl+S") << "save";
    QTest::newRow("Ctrl++ zooms in") << QKeySequence("Ctrl++") << "101%";
    QTest::newRow("Ctrl+= zooms in") << QKeySequence("Ctrl+=") << "101%";
    QTest::newRow("Ctrl+- zooms out") << QKeySequence("Ctrl+-") << "99%";
    QTest::newRow("Ctrl+0 resets the zoom") << QKeySequence("Ctrl+0") << "100%";
    QTest::newRow("F1 opens the print guide") << QKeySequence("F1") << "guide";
}

void MainWindowOperatorTest::shortcuts()
{
    QFETCH(QKeySequence, keys);
    QFETCH(QString, effect);

    const QString picture = image(640, 480, "اختصار.png");
    answer_files({picture});
    QTest::mouseClick(picker(), Qt::LeftButton);
    auto* zoom = find<QPushButton>("zoomResetBtn");
    QTest::mouseClick(find<QPushButton>("zoomInBtn"), Qt::LeftButton);
    QTest::mouseClick(find<QPushButton>("zoomOutBtn"), Qt::LeftButton);   // at 100 % again
    QList<MainWindow::Tool> opened;
    // Replaces the opening of a tool window by a note of which one was asked for, so F1 can be
    // checked without opening anything.
    window->run_tool = [&](MainWindow::Tool t) { opened << t; };
    // The shortcut is under test, not the printer: a tool that only notes the job.
    const QString log = dir->file("jobs.log");
    // The script stands in for the printing tool. It adds a line to the log and reports success,
    // so the log's existence proves that a job was started.
    window->sumatra_path = write_tool_script(dir->path(), "أداة.sh",
                                             QString("echo job >> '%1'\nexit 0\n").arg(log).toUtf8());
    answer_files({});
    // Loading the picture has already asked for a file. Without clearing that request, the counts
    // of one below would be off.
    dialogs::clear_requests();

    QTest::keySequence(window.get(), keys);

    const auto& requests = dialogs::requests();
    if (effect == "open") {
        QCOMPARE(int(requests.size()), 1);
        QCOMPARE(requests.front().kind, dialogs::Kind::OpenFile);
    } else if (effect == "save") {
        QCOMPARE(int(requests.size()), 1);
        QCOMPARE(requests.front().kind, dialogs::Kind::SaveFile);
    } else if (effect == "print") {
        if (!test_print_server())
            QSKIP(NO_PRINT_SERVER);   // the spooler names the default printer
        QCOMPARE(status(), QString("تم الإرسال للطابعة"));
        QVERIFY(QFile::exists(log));
    } else if (effect == "guide") {
        QCOMPARE(opened, QList<MainWindow::Tool>{MainWindow::Tool::PrintGuide});
    } else {
        QCOMPARE(shown(zoom->text()), effect);
    }
}

void MainWindowOperatorTest::enter_and_space_act_on_the_focused_control()
{
    auto* box = picker();
    QCOMPARE(box->focusPolicy(), Qt::StrongFocus);
    // Return and the keypad's Enter are different key codes, so both are tried besides Space.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        // Cleared in each round so that one request means one press. The responder from init()
        // chooses no file, so no picture gets loaded, which the print check at the end depends on.
        dialogs::clear_requests();
        box->setFocus();
        QTest::keyClick(box, key);
        QCOMPARE(int(dialogs::requests().size()), 1);
        QCOMPARE(dialogs::requests().front().kind, dialogs::Kind::OpenFile);
        // The dialog offers every file besides the images.
        QVERIFY(dialogs::requests().front().text.endsWith(";;كل الملفات (*)"));
    }
    // Enter on a focused button presses it: print without an image asks for one.
    auto* print = find<QPushButton>("printAllBtn");
    print->setFocus();
    QTest::keyClick(print, Qt::Key_Return);
    QCOMPARE(status(), QString("الرجاء رفع صورة أولاً"));
}

void MainWindowOperatorTest::tab_follows_the_screen_from_right_to_left()
{
    QWidget* first = find<QPushButton>("accentBtn");
    first->setFocus();
    QStringList visited;
    for (int i = 0; i < 20 + int(find<QComboBox>("printerCombo")->isEnabled()); ++i) {
        QWidget* now = QApplication::focusWidget();
        QVERIFY(now);
        visited << (now->objectName().isEmpty() ? shown(qobject_cast<QPushButton*>(now)
                                                            ? qobject_cast<QPushButton*>(now)->text()
                                                            : QString())
                                                : now->objectName());
        QTest::keyClick(now, Qt::Key_Tab);
    }
    QStringList expected = {
        "accentBtn", "secondaryAccentBtn", "secondaryAccentBtn", "secondaryAccentBtn",
        "secondaryAccentBtn", "secondaryAccentBtn", "secondaryAccentBtn", "secondaryAccentBtn",
        "twoZoneCheckbox",
        "uploadBox", "presetCombo", "mirrorCheckbox", "zoomOutBtn", "zoomResetBtn", "zoomInBtn",
        "previewView", "refMaterialCombo", "savePdfBtn", "printAllBtn"};
    // The printer list after the print button, where there are printers to choose from.
    if (find<QComboBox>("printerCombo")->isEnabled())
        expected << "printerCombo";
    expected << "accentBtn";
    QCOMPARE(visited, expected);
}

void MainWindowOperatorTest::numbers_read_in_order_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");   // the numbers as the eye meets them, left to right

    // In a right-to-left line the first number read is the rightmost; inside one left-to-right
    // run ("180°C (360°F)", "20 × 9.5") the first is the leftmost.
    const QString ar_dims = "20 × 9.5 سم · 300 DPI";
    QTest::newRow("size line") << ar_dims << QStringList{"300", "20", "9.5"};
    QTest::newRow("turned size line") << QString("29.7 × 21.0 سم · 300 DPI (تم ضبط الاتجاه تلقائيًا)")
                                      << QStringList{"300", "29.7", "21.0"};
    for (const Material& m : SUBLIMATION_DATA) {
        const QString text = material_details_text(m);
        // °C, then the bracketed °F, then the time, read right to left as the line runs; each
        // run's own numbers left to right.
        const QRegularExpression number(R"(\d+)");
        QStringList c, f, t;
        for (auto it = number.globalMatch(QString::fromUtf8(m.c)); it.hasNext();) c << it.next().captured();
        for (auto it = number.globalMatch(QString::fromUtf8(m.f)); it.hasNext();) f << it.next().captured();
        for (auto it = number.globalMatch(QString::fromUtf8(m.time)); it.hasNext();) t << it.next().captured();
        QTest::newRow(m.key) << text << (t + f + c);
    }
    // The products a new shop starts with: _data() runs before init(), in the process's own
    // fresh user data folder, which the start-up seeds from the template as here.
    _init_user_data();
    PresetMap presets = load_presets();
    for (const auto& [key, preset] : presets) {
        const QString text = preset_list_text(preset);
        QStringList label_numbers;
        const QRegularExpression number(R"(\d+(\.\d+)?)");
        for (auto it = number.globalMatch(preset.label_ar); it.hasNext();)
            label_numbers << it.next().captured();
        // The label's own numbers read first (rightmost), the size pair after them.
        QStringList expected = {dimension_text(preset.width_cm), dimension_text(preset.height_cm)};
        if (!label_numbers.isEmpty() && preset.label_ar.contains(QRegularExpression("[\\x{0600}-\\x{06FF}]")))
            expected += label_numbers;
        else
            expected = label_numbers + expected;
        QTest::newRow(qPrintable(key)) << text << expected;
    }
}

void MainWindowOperatorTest::numbers_read_in_order()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    // The text passes through isolate_ltr_runs() first, so it is the marked form that is laid out
    // and measured.
    QCOMPARE(numbers_left_to_right(isolate_ltr_runs(text)), expected);
    QCOMPARE(shown(isolate_ltr_runs(text)), text);   // only marks added, nothing else changed
}

void MainWindowOperatorTest::a_bad_file_keeps_the_good_design_in_two_zone_mode()
{
    find<QCheckBox>("twoZoneCheckbox")->setChecked(true);
    const QList<UploadBox*> boxes = window->findChildren<UploadBox*>("uploadBox");
    // The single design's picker and the two zone pickers share one object name. All three exist
    // in this mode, which is why the zone is found by its accessible name.
    QCOMPARE(boxes.size(), 3);
    auto* zone_a = child_by_accessible_name<UploadBox>(window.get(), "صورة المنطقة الأولى");
    answer_files({image(300, 300, "أ.png")});
    QTest::mouseClick(zone_a, Qt::LeftButton);
    // What the label says with the good picture in place. It is the reference for the check after
    // the bad file.
    const QString good = shown(zone_a->label->text());
    QFile junk(dir->file("تالف.png"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    // The name ends in .png and only the content is wrong, so the file has to be opened before it
    // can be refused.
    junk.write("not a picture");
    junk.close();
    answer_files({junk.fileName()});
    QTest::mouseClick(zone_a, Qt::LeftButton);
    QCOMPARE(shown(zone_a->label->text()), good);
    QVERIFY(status().startsWith("تعذّرت قراءة الصورة: "));
    // The full reason, with the name of the file, is expected in the tooltip, while the status
    // line is checked by its beginning.
    QVERIFY(find<QLabel>("statusLabel")->toolTip().contains("تالف.png"));
}

void MainWindowOperatorTest::save_dialog_comes_before_the_300_dpi_work()
{
    // The design's file vanishes while the save dialog is open: had the 300 DPI canvas been made
    // before the dialog, the save would succeed; it is made after, so it says the file is gone.
    const QString picture = image(640, 480, "يختفي.png");
    answer_files({picture});
    QTest::mouseClick(picker(), Qt::LeftButton);
    const QString out = dir->file("نتيجة.pdf");
    dialogs::set_responder([&](const dialogs::Request& r) {
        dialogs::Answer a;
        // The file is removed at the moment the save dialog is asked. Other dialogs get an answer
        // without a file.
        if (r.kind == dialogs::Kind::SaveFile) {
            QFile::remove(picture);
            a.files = {out};
        }
        return a;
    });
    QTest::mouseClick(find<QPushButton>("savePdfBtn"), Qt::LeftButton);
    QVERIFY2(status().startsWith("تعذّرت قراءة الصورة: "), qPrintable(status()));
    // The failed save must not leave an empty or partial PDF under the chosen name.
    QVERIFY(!QFile::exists(out));
}

void MainWindowOperatorTest::saved_pdf_gets_its_ending()
{
    const QString picture = image(640, 480, "تصميم.png");
    answer_files({picture});
    QTest::mouseClick(picker(), Qt::LeftButton);
    // One name without an ending and one with it in capitals. The first gets ".pdf" added, the
    // second must stay as it is and not become ".PDF.pdf".
    for (const QString name : {"بدون امتداد", "كبير.PDF"}) {
        answer_files({dir->file(name)});
        QTest::mouseClick(find<QPushButton>("savePdfBtn"), Qt::LeftButton);
        QCOMPARE(status(), QString("تم الحفظ"));
        const QString expected = name.endsWith(".PDF") ? dir->file(name) : dir->file(name) + ".pdf";
        QVERIFY2(QFile::exists(expected), qPrintable(expected));
    }
}

void MainWindowOperatorTest::habits_are_kept_between_runs()
{
    const QString picture = image(640, 480, "عادة.png");
    answer_files({picture});
    QTest::mouseClick(picker(), Qt::LeftButton);
    auto* products = find<QComboBox>("presetCombo");
    products->setCurrentIndex(products->findData("a4"));
    find<QCheckBox>("mirrorCheckbox")->setChecked(false);
    // Narrower than the default, though no narrower than the window can be with the fonts at
    // hand (wider under Wine than on Linux).
    window->resize(1200, 650);
    const QSize chosen = window->size();
    QVERIFY(chosen != QSize(1280, 680));
    window->close();

    make_window(true);
    QCOMPARE(find<QComboBox>("presetCombo")->currentData().toString(), QString("a4"));
    QVERIFY(!find<QCheckBox>("mirrorCheckbox")->isChecked());
    QCOMPARE(picker()->start_dir, dir->path());
    QCOMPARE(window->size(), chosen);
}

void MainWindowOperatorTest::zoomed_preview_pans_by_dragging()
{
    const QString picture = image(900, 1200, "سحب.png");
    auto* products = find<QComboBox>("presetCombo");
    products->setCurrentIndex(products->findData("a4"));
    answer_files({picture});
    QTest::mouseClick(picker(), Qt::LeftButton);
    auto* view = find<ZoomableImageView>("previewView");
    for (int i = 0; i < 200; ++i)
        view->zoom_in();
    QApplication::processEvents();
    // Room to move either way on every axis the zoomed picture overflows.
    QScrollBar* across = view->horizontalScrollBar();
    QScrollBar* down = view->verticalScrollBar();
    QVERIFY(across->maximum() > 100 || down->maximum() > 100);
    for (QScrollBar* bar : {across, down})
        bar->setValue(bar->maximum() / 2);
    // An axis with room for the whole drag follows it, one the picture does not overflow stays;
    // one with less room than that (the fonts decide) is left out.
    const auto follows = [](const QScrollBar* bar, int drag_px) {
        return bar->maximum() / 2 >= drag_px ? std::optional<int>(drag_px)
               : bar->maximum() == 0        ? std::optional<int>(0)
                                            : std::nullopt;
    };
    const std::optional<int> expected_x = follows(across, 40), expected_y = follows(down, 30);
    QWidget* label = view->image_label;
    const QPoint before = label->mapTo(view->viewport(), QPoint(0, 0));
    const QPoint start = label->mapFromGlobal(view->viewport()->mapToGlobal(view->viewport()->rect().center()));
    QTest::mousePress(label, Qt::LeftButton, Qt::NoModifier, start);
    QMouseEvent move(QEvent::MouseMove, start - QPoint(-40, -30), label->mapToGlobal(start - QPoint(-40, -30)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(label, &move);
    QTest::mouseRelease(label, Qt::LeftButton, Qt::NoModifier, start - QPoint(-40, -30));
    const QPoint after = label->mapTo(view->viewport(), QPoint(0, 0));
    // The picture follows the hand.
    if (expected_x)
        QCOMPARE((after - before).x(), *expected_x);
    if (expected_y)
        QCOMPARE((after - before).y(), *expected_y);
}

QTEST_MAIN(MainWindowOperatorTest)
#include "main_window_operator_test.moc"
