// SPDX-License-Identifier: AGPL-3.0-or-later
// The main window's keyboard habits in the tool windows that open, print and save.
#include "core/store/presets.h"
#include "tests/support/fixtures.h"
#include "tests/support/isolation.h"
#include "ui/shared/dialogs.h"
#include "ui/tools/registry.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTest>

using namespace vantorel;

// Sends key sequences to tool windows and checks which dialog request comes first, then checks
// that button tooltips name their shortcuts. Both tests are table driven and build a fresh window
// from tool_factory for each row. Requests go through a responder that is shared state: it must be
// set before a window is built and is taken away again afterwards. Where a warning is expected,
// text in the window's status label counts as well as a request.
class ToolShortcutsTest : public vantorel::IsolatedTest
{
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setLayoutDirection(Qt::RightToLeft); }

    void shortcuts_reach_the_tool_windows_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<QKeySequence>("keys");
        // Enum values travel through the table as int and are cast back in the test, which spares
        // registering them as Qt meta types.
        QTest::addColumn<int>("expected_kind");   // the dialog the keys lead to
        using K = dialogs::Kind;
        for (const auto& [name, tool] : {std::pair{"N-up", Tool::PdfNup}, std::pair{"poster", Tool::Poster}}) {
            QTest::addRow("%s Ctrl+O", name) << int(tool) << QKeySequence("Ctrl+O") << int(K::OpenFile);
            // Nothing to output yet: both say so before anything else.
            QTest::addRow("%s Ctrl+S", name) << int(tool) << QKeySequence("Ctrl+S") << int(K::Warning);
            QTest::addRow("%s Ctrl+P", name) << int(tool) << QKeySequence("Ctrl+P") << int(K::Warning);
        }
        // The multi-design window adds several images at once.
        QTest::addRow("multi-layout Ctrl+O") << int(Tool::MultiLayout) << QKeySequence("Ctrl+O")
                                             << int(K::OpenFiles);
        QTest::addRow("multi-layout Ctrl+S") << int(Tool::MultiLayout) << QKeySequence("Ctrl+S")
                                             << int(K::Warning);
        QTest::addRow("multi-layout Ctrl+P") << int(Tool::MultiLayout) << QKeySequence("Ctrl+P")
                                             << int(K::Warning);
    }

    void shortcuts_reach_the_tool_windows()
    {
        QFETCH(int, tool);
        QFETCH(QKeySequence, keys);
        QFETCH(int, expected_kind);
        // Declared ahead of the window, so the window is destroyed first and the application data
        // outlives it.
        ScopedAppData appdata;
        _init_user_data();
        // Whatever is asked gets a default-constructed Answer, so no file name or choice is handed
        // back to the window.
        dialogs::set_responder([](const dialogs::Request&) { return dialogs::Answer{}; });
        const std::unique_ptr<QDialog> window = tool_factory(Tool(tool))(nullptr);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Qt delivers a window's shortcuts only while that window is active.
        QApplication::setActiveWindow(window.get());
        // Requests raised while the window was built or shown are dropped, so the first one left
        // was caused by the keys.
        dialogs::clear_requests();
        QTest::keySequence(window.get(), keys);
        // This is a copy, taken before the responder is reset. The reset comes ahead of the checks
        // below because a failing QVERIFY returns at once and would skip it.
        const auto requests = dialogs::requests();
        dialogs::set_responder({});
        // A window that reports in its status line instead of a box shows no request at all.
        if (expected_kind == int(dialogs::Kind::Warning) && requests.empty()) {
            auto* status = window->findChild<QLabel*>("statusLabel");
            QVERIFY(status);
            QVERIFY2(!status->text().isEmpty(), "the keys did nothing visible");
            return;
        }
        QVERIFY(!requests.empty());
        // Just the first request is compared; further ones that follow from it do not matter.
        QCOMPARE(int(requests.front().kind), expected_kind);
    }

    // Each shortcut is found where the operator looks: in the tooltip of the button it presses.
    void tooltips_name_the_shortcuts_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("keys");
        for (const auto& [name, tool] : {std::pair{"N-up", Tool::PdfNup}, std::pair{"poster", Tool::Poster},
                                         std::pair{"multi-layout", Tool::MultiLayout}}) {
            QTest::addRow("%s print", name) << int(tool) << "printAllBtn" << "Ctrl+P";
            QTest::addRow("%s save", name) << int(tool) << "savePdfBtn" << "Ctrl+S";
            QTest::addRow("%s zoom in", name) << int(tool) << "zoomInBtn" << "Ctrl++";
            QTest::addRow("%s zoom reset", name) << int(tool) << "zoomResetBtn" << "Ctrl+0";
        }
        QTest::addRow("multi-layout job") << int(Tool::MultiLayout) << "saveJobBtn" << "Ctrl+Shift+S";
    }

    void tooltips_name_the_shortcuts()
    {
        QFETCH(int, tool);
        QFETCH(QString, widget);
        QFETCH(QString, keys);
        ScopedAppData appdata;
        _init_user_data();
        dialogs::set_responder([](const dialogs::Request&) { return dialogs::Answer{}; });
        const std::unique_ptr<QDialog> window = tool_factory(Tool(tool))(nullptr);
        // The responder is needed while the window is being built; the tooltip is then read from a
        // window that is never shown.
        dialogs::set_responder({});
        QWidget* w = window->findChild<QWidget*>(widget);
        QVERIFY(w);
        // The brackets make the match exact: "Ctrl+S" alone would also be found inside
        // "Ctrl+Shift+S", while "(Ctrl+S)" is not.
        QVERIFY2(shown(w->toolTip()).contains("(" + keys + ")"), qPrintable(w->toolTip()));
    }
};

QTEST_MAIN(ToolShortcutsTest)
#include "tool_shortcuts_test.moc"
