// SPDX-License-Identifier: AGPL-3.0-or-later
// Start-up steps that need the application object.
#include "ui/startup/startup.h"
#include "tests/support/isolation.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace vantorel;

class StartupTest : public vantorel::IsolatedTest
{
    Q_OBJECT
private slots:
    void standard_buttons_speak_arabic()
    {
        // Qt's catalogue ships with the Debian package the set-up installs; without it the
        // program still starts, in English for Qt's own buttons, which this test would report.
        QVERIFY(install_arabic_translations(*qApp));
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        const QString cancel = box.button(QDialogButtonBox::Cancel)->text();
        QVERIFY2(cancel != "Cancel" && cancel.contains(QRegularExpression("[\\x{0600}-\\x{06FF}]")),
                 qPrintable(cancel));
    }
};

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
