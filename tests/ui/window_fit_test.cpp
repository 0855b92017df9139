// SPDX-License-Identifier: AGPL-3.0-or-later
// Every window on the smallest screens a shop has: 1280 x 720 at 100 %, and 1920 x 1080 at 150 %
// (run again with QT_SCALE_FACTOR=1.5), each less a title bar and a task bar. At its minimum
// size a window still shows every button outside its scrolling lists, its status line on a row
// of its own and, when it applies, the low-resolution warning, all without scrolling.
#include "core/store/paths.h"
#include "core/store/presets.h"
#include "tests/support/find_widget.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdf_fixtures.h"
#include "ui/main/main_window.h"
#include "ui/shared/dialogs.h"
#include "ui/shared/sheet_strip.h"
#include "ui/shared/upload_box.h"
#include "ui/shared/widgets.h"
#include "ui/tools/registry.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <memory>

using namespace vantorel;

// Builds each window, shrinks it to its smallest height and compares rectangles in the window's
// own coordinates: a widget is shown whole when clipping by its ancestors takes nothing from its
// rectangle. Layout direction and font are set once for the run, while user data, temporary folder
// and dialog responder are renewed for each data row. Pictures and PDFs arrive by clicks on the
// real buttons, so the responder that answers the file dialog has to be in place before the click.
// The registration below lets an optional tool be a data column, with an empty one standing for
// the main window.
Q_DECLARE_METATYPE(std::optional<vantorel::Tool>)

namespace {

// The room a maximised window has, in the logical pixels Qt lays out in.
QSize usable_screen()
{
    const double scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                             ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                             : 1.0;
    // At a scale of 1.5 this gives 1920 / 1.5 = 1280 by 1040 / 1.5 = 693 after truncation; without
    // scaling it is 1280 by 690. The two runs therefore differ little in logical room.
    const QSize physical = scale > 1.0 ? QSize(1920, 1040) : QSize(1280, 690);
    return QSize(int(physical.width() / scale), int(physical.height() / scale));
}

// The part of `w` the operator sees: its rectangle cut by every widget that holds it.
QRect seen_part(const QWidget* w, const QWidget* window)
{
    // Starts from the whole rectangle and intersects it with each ancestor, the window included. A
    // button 100 wide at x = 1220 in a window 1280 wide comes out 60 wide. Siblings drawn on top
    // are not considered here.
    QRect seen(w->mapTo(window, QPoint(0, 0)), w->size());
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        seen &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
        if (p == window)
            break;
    }
    return seen;
}

QRect window_rect(const QWidget* w, const QWidget* window)
{
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

bool inside_scrolling_area(const QWidget* w, const QWidget* window)
{
    // The walk starts at the parent and stops before the window, so a scrolling widget does not
    // count as inside itself.
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(p))
            return true;
    return false;
}

bool is_ancestor(const QWidget* maybe_parent, const QWidget* w)
{
    // Starts at `w` itself, so a widget counts as its own ancestor.
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (p == maybe_parent)
            return true;
    return false;
}

// Names what of `w` is hidden, or nothing when it is shown whole.
QString cut_off(const QWidget* w, const QWidget* window)
{
    const QRect whole = window_rect(w, window);
    const QRect seen = seen_part(w, window);
    // The comparison is exact: losing a single pixel is enough to be reported. Callers take the
    // empty string as success.
    if (seen == whole)
        return {};
    return QString("%1 \"%2\" at %3,%4 %5x%6 shows %7x%8")
        .arg(w->metaObject()->className(), w->objectName())
        .arg(whole.x()).arg(whole.y()).arg(whole.width()).arg(whole.height())
        .arg(seen.width()).arg(seen.height());
}

}  // namespace

class WindowFitTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void every_window_fits_data();
    void every_window_fits();
    void low_resolution_warning_is_seen_data();
    void low_resolution_warning_is_seen();

private:
    // Held by pointer so that init() and cleanup() decide the lifetime, which is one data row and
    // not the whole test object.
    std::unique_ptr<ScopedAppData> appdata;
    std::unique_ptr<TempDir> dir;
};

void WindowFitTest::initTestCase()
{
    // Has to precede the building of any window, since all of them are measured in this direction
    // and font.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // The font the program sets at start-up: its lines are taller than the system's default, and
    // the heights are what must fit.
    const int id = QFontDatabase::addApplicationFont(_bundle_root() + "/assets/fonts/Cairo-Regular.ttf");
    // addApplicationFont returns -1 on failure, and first() below needs a list that is not empty.
    QVERIFY(id >= 0 && !QFontDatabase::applicationFontFamilies(id).isEmpty());
    QApplication::setFont(QFont(QFontDatabase::applicationFontFamilies(id).first(), 10));
}

void WindowFitTest::init()
{
    appdata = std::make_unique<ScopedAppData>();
    _init_user_data();
    dir = std::make_unique<TempDir>();
    // A dialog that a row does not prepare for gets a default Answer and so does not wait for an
    // operator.
    dialogs::set_responder([](const dialogs::Request&) { return dialogs::Answer{}; });
}

void WindowFitTest::cleanup()
{
    dialogs::set_responder({});
    dir.reset();
    appdata.reset();
}

void WindowFitTest::every_window_fits_data()
{
    QTest::addColumn<std::optional<Tool>>("tool");   // none: the main window
    QTest::addColumn<bool>("second_mode");   // the main window's two zones, the roll
    QTest::addColumn<bool>("several_sheets");   // a job of several sheets: the strip of them shown
    QTest::newRow("main window") << std::optional<Tool>() << false << false;
    QTest::newRow("main window, two zones") << std::optional<Tool>() << true << false;
    for (const QString& name : tool_names())
        QTest::newRow(qPrintable(name)) << tool_named(name) << false << false;
    // The column holds std::optional<Tool>, and QTest wants exactly that type streamed into it, so
    // a plain Tool has to be wrapped.
    QTest::newRow("multi-layout on a roll") << std::optional<Tool>(Tool::MultiLayout) << true << false;
    QTest::newRow("multi-layout, several sheets") << std::optional<Tool>(Tool::MultiLayout) << false << true;
    QTest::newRow("multi-layout, several roll pages") << std::optional<Tool>(Tool::MultiLayout) << true << true;
    QTest::newRow("pdf-nup, several sheets") << std::optional<Tool>(Tool::PdfNup) << false << true;
}

// Gives the tool window a job of several sheets, as the operator would.
void fill_with_several_sheets(QWidget* window, const TempDir& dir, Tool tool)
{
    if (tool == Tool::PdfNup) {
        const QString pdf = dir.file("pages.pdf");
        write_coloured_pdf(pdf, 9);
        // Captured by value: the responder stays installed after this function has returned and
        // its locals are gone.
        dialogs::set_responder([pdf](const dialogs::Request&) {
            dialogs::Answer a;
            a.files = {pdf};
            return a;
        });
        QTest::mouseClick(child<QPushButton>(window, "secondaryAccentBtn"), Qt::LeftButton);
        child<QSpinBox>(window, "perSheetSpin")->setValue(2);
        QTest::mouseClick(child<QPushButton>(window, "accentBtn"), Qt::LeftButton);
    } else {
        const QString design = save_image(solid_image(60, 60, Qt::red), dir.file("design.png"));
        dialogs::set_responder([design](const dialogs::Request& r) {
            dialogs::Answer a;
            // Only a request to open files gets the design; other kinds of dialog receive a
            // default Answer.
            if (r.kind == dialogs::Kind::OpenFiles)
                a.files = {design};
            return a;
        });
        // The button is recognised by the start of its text. The row count checked below shows
        // that the clicks added exactly one design.
        for (QPushButton* b : window->findChildren<QPushButton*>())
            if (b->text().startsWith("📁"))
                QTest::mouseClick(b, Qt::LeftButton);
        auto* table = child<QTableWidget>(window, "designTable");
        QVERIFY(table->rowCount() == 1);
        // The cell may hold the spinner inside a container or directly. findChild looks only at
        // descendants, so the second case needs the cast below.
        auto* copies = table->cellWidget(0, 2)->findChild<NumberSpinner*>();
        if (!copies)
            copies = qobject_cast<NumberSpinner*>(table->cellWidget(0, 2));
        QVERIFY(copies);
        // So many copies are meant to overflow one sheet. A failed QVERIFY leaves only this
        // helper, and the caller checks the number of sheets itself.
        copies->setValue(150);
    }
    QApplication::processEvents();
}

void WindowFitTest::every_window_fits()
{
    QFETCH(std::optional<Tool>, tool);
    QFETCH(bool, second_mode);
    QFETCH(bool, several_sheets);
    std::unique_ptr<QWidget> window;
    if (tool) {
        // Created without a parent, so the unique_ptr is the only owner.
        window = tool_factory(*tool)(nullptr);
        // The roll checkbox is looked up only for rows that ask for it, as other tools need not
        // have one.
        if (second_mode)
            child<QCheckBox>(window.get(), "rollCheckBox")->setChecked(true);
    } else {
        window = std::make_unique<MainWindow>();
        child<QCheckBox>(window.get(), "twoZoneCheckbox")->setChecked(second_mode);
    }
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    if (several_sheets) {
        // Dereferencing `tool` relies on the data table: each row with several sheets names a
        // tool.
        fill_with_several_sheets(window.get(), *dir, *tool);
        auto* strip = child<SheetStrip>(window.get(), "sheetStrip");
        QVERIFY2(strip->isVisible() && strip->count() > 1, qPrintable(QString::number(strip->count())));
    }

    const QSize screen = usable_screen();
    // Takes the larger value in each direction, because a window with no explicit minimum reports
    // 0 there and its layout's need shows only in the hint. 900 x 0 with a hint of 800 x 600 gives
    // 900 x 600. Measured after the sheets are added, so the strip's needs count.
    const QSize minimum = window->minimumSize().expandedTo(window->minimumSizeHint());
    QVERIFY2(minimum.width() <= screen.width() && minimum.height() <= screen.height(),
             qPrintable(QString("minimum %1 x %2 on %3 x %4")
                            .arg(minimum.width()).arg(minimum.height())
                            .arg(screen.width()).arg(screen.height())));

    // The width becomes the screen's and the height stays at the minimum: 900 x 600 on 1280 x 690
    // becomes 1280 x 600.
    window->resize(minimum.expandedTo(QSize(screen.width(), 0)).boundedTo(screen));
    window->resize(window->width(), minimum.height());   // the shortest it may be made
    // Lets pending layout work finish before any geometry is read.
    QApplication::processEvents();

    // Every button outside the lists that scroll, whole.
    int buttons = 0;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        // isVisibleTo leaves out buttons that are hidden within the window, such as those of a
        // mode that is switched off.
        if (!b->isVisibleTo(window.get()) || inside_scrolling_area(b, window.get()))
            continue;
        ++buttons;
        const QString problem = cut_off(b, window.get());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    // Without this the loop would also pass if it had found no button to check.
    QVERIFY(buttons > 0);

    // The strip of sheets whole, at least one picture of it.
    if (several_sheets) {
        auto* strip = child<SheetStrip>(window.get(), "sheetStrip");
        const QString problem = cut_off(strip, window.get());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // A strip can lie wholly in view and still be narrower than one cell of its grid.
        QVERIFY(strip->width() >= strip->gridSize().width());
    }

    // The status line whole, on a row of its own: no button or card drawn over it.
    const auto lines = window->findChildren<QLabel*>("statusLabel");
    // A window without a label of this name has nothing to check here.
    for (QLabel* line : lines) {
        QVERIFY(line->isVisibleTo(window.get()));
        const QString problem = cut_off(line, window.get());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // A label squeezed flat still lies within its parents and would pass cut_off, so its
        // height must hold a line of text.
        QVERIFY2(line->height() >= line->fontMetrics().height(), "the status line has no height");
        const QRect at = window_rect(line, window.get());
        for (QWidget* other : window->findChildren<QWidget*>()) {
            const bool card = qobject_cast<QFrame*>(other) && other->objectName() == "cardFrame";
            // A card that contains the status line necessarily overlaps it, hence the ancestor
            // test. Widgets in scrolling areas are left out because their rectangles may reach
            // beyond what is drawn.
            if (!(card || qobject_cast<QAbstractButton*>(other)) || !other->isVisibleTo(window.get())
                || is_ancestor(other, line) || inside_scrolling_area(other, window.get()))
                continue;
            QVERIFY2(!at.intersects(window_rect(other, window.get())),
                     qPrintable("the status line meets " + QString(other->metaObject()->className())
                                + " " + other->objectName()));
        }
    }
}

void WindowFitTest::low_resolution_warning_is_seen_data()
{
    QTest::addColumn<QString>("window_kind");
    QTest::newRow("main window") << "main";
    QTest::newRow("main window, two zones") << "two zones";
    QTest::newRow("poster") << "poster";
}

void WindowFitTest::low_resolution_warning_is_seen()
{
    QFETCH(QString, window_kind);
    // A picture of only 60 x 40 pixels, few enough to call for the warning.
    const QString small = save_image(coordinate_image(60, 40), dir->file("صغيرة.png"));
    dialogs::set_responder([small](const dialogs::Request&) {
        dialogs::Answer a;
        a.files = {small};
        return a;
    });

    std::unique_ptr<QWidget> window;
    if (window_kind == "poster") {
        window = tool_factory(Tool::Poster)(nullptr);
    } else {
        window = std::make_unique<MainWindow>();
        child<QCheckBox>(window.get(), "twoZoneCheckbox")->setChecked(window_kind == "two zones");
    }
    // Measured before a picture is loaded, so the warning appears in a window that was sized
    // without it.
    const QSize minimum = window->minimumSize().expandedTo(window->minimumSizeHint());
    window->resize(usable_screen().width(), minimum.height());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    if (window_kind == "two zones") {
        // Both zones receive the same small file, as the responder gives one answer to every
        // request.
        QTest::mouseClick(child_by_accessible_name<UploadBox>(window.get(), "صورة المنطقة الأولى"), Qt::LeftButton);
        QTest::mouseClick(child_by_accessible_name<UploadBox>(window.get(), "صورة المنطقة الثانية"), Qt::LeftButton);
    } else if (window_kind == "poster") {
        QTest::mouseClick(child<UploadBox>(window.get(), "uploadBox"), Qt::LeftButton);
    } else {
        QTest::mouseClick(child_by_accessible_name<UploadBox>(window.get(), "صورة التصميم"), Qt::LeftButton);
    }
    QTest::qWait(20);   // the layout settles over a few passes of the event loop

    auto* warning = child<QLabel>(window.get(), "warningLabel");
    QVERIFY(warning->isVisible());
    const QString problem = cut_off(warning, window.get());
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // cut_off sees only the label's rectangle, not text clipped inside it. heightForWidth gives
    // the height the wrapped text needs at the present width.
    QVERIFY2(warning->height() >= warning->heightForWidth(warning->width()),
             qPrintable(QString("%1 px high, needs %2").arg(warning->height()).arg(warning->heightForWidth(warning->width()))));
}

// Supplies a main() that creates the QApplication the widgets need before the slots run.
QTEST_MAIN(WindowFitTest)
#include "window_fit_test.moc"
