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

class ToolShortcutsTest : public vantorel::IsolatedTest
{
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setLayoutDirection(Qt::RightToLeft); }

    void shortcuts_reach_the_tool_windows_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<QKeySequence>("keys");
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
        ScopedAppData appdata;
        _init_user_data();
        dialogs::set_responder([](const dialogs::Request&) { return dialogs::Answer{}; });
        const std::unique_ptr<QDialog> window = tool_factory(Tool(tool))(nullptr);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QApplication::setActiveWindow(window.get());
        dialogs::clear_requests();
        QTest::keySequence(window.get(), keys);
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
        QCOMPARE(int(requests.front().kind), expected_kind);
    }
};

QTEST_MAIN(ToolShortcutsTest)
#include "tool_shortcuts_test.moc"
