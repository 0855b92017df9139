// SPDX-License-Identifier: AGPL-3.0-or-later
// Lists as an operator scrolls and tabs through them: the mouse wheel over a row's size box
// scrolls the list instead of changing the size, unless the box has the focus; Tab and Ctrl+Tab
// leave the multi-design table for the next control while the arrows move inside it.
#include "tests/support/find_widget.h"
#include "tests/support/fixtures.h"
#include "ui/main/main_window.h"
#include "ui/shared/dialogs.h"
#include "ui/tools/multi_layout/multi_layout_window.h"
#include "ui/tools/registry.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <memory>

using namespace vantorel;

namespace {

// One notch of the wheel turned towards the operator (down the list) over the middle of `w`.
void turn_wheel(QWidget* w)
{
    const QPointF at = QRectF(w->rect()).center();
    QWheelEvent wheel(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &wheel);
}

QAbstractScrollArea* holder_of(QWidget* w)
{
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(p))
            return area;
    return nullptr;
}

int value_of(QWidget* control)
{
    if (auto* combo = qobject_cast<QComboBox*>(control))
        return combo->currentIndex();
    return qobject_cast<QSpinBox*>(control)->value();
}

}  // namespace

class ListsAndKeysTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setLayoutDirection(Qt::RightToLeft); }
    void init();
    void cleanup();

    void wheel_changes_a_control_only_with_focus_data();
    void wheel_changes_a_control_only_with_focus();
    void tab_leaves_the_design_table_data();
    void tab_leaves_the_design_table();

private:
    // A multi-design window with `rows` designs, too many for its table to show at once.
    std::unique_ptr<MultiLayoutWindow> design_window(int rows);

    std::unique_ptr<ScopedAppData> appdata;
    std::unique_ptr<TempDir> dir;
};

void ListsAndKeysTest::init()
{
    appdata = std::make_unique<ScopedAppData>();
    _init_user_data();
    dir = std::make_unique<TempDir>();
    dialogs::set_responder([](const dialogs::Request&) { return dialogs::Answer{}; });
}

void ListsAndKeysTest::cleanup()
{
    dialogs::set_responder({});
    dir.reset();
    appdata.reset();
}

std::unique_ptr<MultiLayoutWindow> ListsAndKeysTest::design_window(int rows)
{
    QStringList files;
    for (int i = 0; i < rows; ++i)
        files << save_image(solid_image(60, 40, Qt::red), dir->file(QString("تصميم %1.png").arg(i)));
    dialogs::set_responder([files](const dialogs::Request&) {
        dialogs::Answer a;
        a.files = files;
        return a;
    });
    auto window = std::make_unique<MultiLayoutWindow>();
    window->resize(1280, 600);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    QTest::mouseClick(button_with_text(window.get(), "📁 إضافة صور (اختيار متعدد)"), Qt::LeftButton);
    dialogs::set_responder([](const dialogs::Request&) { return dialogs::Answer{}; });
    QApplication::processEvents();
    return window;
}

void ListsAndKeysTest::wheel_changes_a_control_only_with_focus_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<bool>("changes");
    QTest::newRow("a row's size, not focused") << "row size" << false << false;
    QTest::newRow("a row's size, focused") << "row size" << true << true;
    QTest::newRow("main window's product in its scrolling card") << "main product" << false << false;
    QTest::newRow("prompt generator's list") << "prompt list" << false << false;
    QTest::newRow("poster's grid in its scrolling settings") << "poster grid" << false << false;
    QTest::newRow("poster's grid, focused") << "poster grid" << true << true;
    // Outside any list the wheel is the control's, as everywhere else.
    QTest::newRow("the sheet list above the table") << "sheet" << false << true;
}

void ListsAndKeysTest::wheel_changes_a_control_only_with_focus()
{
    QFETCH(QString, where);
    QFETCH(bool, focused);
    QFETCH(bool, changes);

    std::unique_ptr<QWidget> window;
    QWidget* control = nullptr;
    // What the control sets, read where it lands: a row's size list is rebuilt by its own change.
    std::function<int()> value = [&control] { return value_of(control); };
    if (where == "row size" || where == "sheet") {
        auto designs = design_window(14);
        QVERIFY(designs);
        auto* table = child<QTableWidget>(designs.get(), "designTable");
        control = where == "sheet" ? static_cast<QWidget*>(child<QComboBox>(designs.get(), "sheetCombo"))
                                   : table->cellWidget(0, 1)->findChild<QComboBox*>();
        if (where == "row size") {
            const MultiLayoutWindow* w = designs.get();
            value = [w, control] {
                return qobject_cast<QComboBox*>(control)->findData(w->designs.front()->preset_key);
            };
        }
        window = std::move(designs);
    } else if (where == "main product") {
        window = std::make_unique<MainWindow>();
        control = child<QComboBox>(window.get(), "presetCombo");
    } else if (where == "prompt list") {
        window = tool_factory(Tool::PromptGenerator)(nullptr);
        for (QComboBox* c : window->findChildren<QComboBox*>())
            if (holder_of(c))
                control = c;   // the last: the engine list at the bottom of the column
    } else {
        window = tool_factory(Tool::Poster)(nullptr);
        control = child<QSpinBox>(window.get(), "colsSpin");
    }
    QVERIFY(control);
    if (where != "row size" && where != "sheet") {
        window->resize(1280, 480);   // short, so the column scrolls
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    QApplication::setActiveWindow(window.get());
    if (focused) {
        control->setFocus(Qt::MouseFocusReason);
        QVERIFY(control->hasFocus());
    }

    const int before = value();
    QAbstractScrollArea* holder = holder_of(control);
    const int scrolled_before = holder ? holder->verticalScrollBar()->value() : 0;
    const bool holder_scrolls = holder && holder->verticalScrollBar()->maximum() > scrolled_before;
    turn_wheel(control);
    QCOMPARE(value() != before, changes);
    if (!changes && holder_scrolls)
        QVERIFY2(holder->verticalScrollBar()->value() > scrolled_before, "what holds it did not scroll");
    // Nor does a wheel turn give it the focus on the way.
    if (!focused && !changes)
        QVERIFY(!control->hasFocus());
}

void ListsAndKeysTest::tab_leaves_the_design_table_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Tab from the table") << "table" << int(Qt::NoModifier);
    QTest::newRow("Ctrl+Tab from the table") << "table" << int(Qt::ControlModifier);
    QTest::newRow("Tab from a row's copies") << "copies" << int(Qt::NoModifier);
}

void ListsAndKeysTest::tab_leaves_the_design_table()
{
    QFETCH(QString, from);
    QFETCH(int, modifiers);
    auto window = design_window(3);
    QVERIFY(window);
    QApplication::setActiveWindow(window.get());
    auto* table = child<QTableWidget>(window.get(), "designTable");

    // The arrows move inside it.
    table->setFocus(Qt::TabFocusReason);
    table->setCurrentCell(0, 0);
    QTest::keyClick(table, Qt::Key_Down);
    QCOMPARE(table->currentRow(), 1);
    QVERIFY(table->hasFocus());

    QWidget* start = table;
    if (from == "copies") {
        start = table->cellWidget(1, 2)->findChild<QLineEdit*>();
        QTest::mouseClick(start, Qt::LeftButton);
        QVERIFY(start->hasFocus());
    }
    QTest::keyClick(start, Qt::Key_Tab, Qt::KeyboardModifiers(modifiers));
    QWidget* now = QApplication::focusWidget();
    QVERIFY(now);
    QVERIFY2(now != table && !table->isAncestorOf(now),
             qPrintable(QString("focus stayed in the list: %1 %2")
                            .arg(now->metaObject()->className(), now->objectName())));

    // And Shift+Tab comes back to the table itself, not to a row's control.
    QTest::keyClick(now, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(table));
}

QTEST_MAIN(ListsAndKeysTest)
#include "lists_and_keys_test.moc"
