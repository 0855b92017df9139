// SPDX-License-Identifier: AGPL-3.0-or-later
// The About window, offscreen: the version of the project it was built from, the licence by name
// with its whole text behind a click, where the source comes from, and the shipped components,
// each with a licence whose text opens.
#include "tests/support/isolation.h"
#include "ui/tools/about/about_dialog.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using namespace vantorel;

namespace {

QString source_file(const QString& name)
{
    QFile file(QStringLiteral(VANTOREL_SOURCE_DIR "/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString label_text(const QDialog& dialog, const char* name)
{
    const auto* label = dialog.findChild<QLabel*>(name);
    return label ? label->text() : QString();
}

// Runs `open` and returns the text of the licence viewer it opens, closing it from inside its loop.
template <typename Open>
QString opened_licence_text(Open open)
{
    QString text;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* viewer = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            if (auto* view = viewer->findChild<QPlainTextEdit*>("licenceText"))
                text = view->toPlainText();
            viewer->reject();
        }
    });
    closer.start(10);
    open();
    closer.stop();
    return text;
}

}  // namespace

class AboutDialogTest : public vantorel::IsolatedTest
{
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setLayoutDirection(Qt::RightToLeft); }

    void shows_the_projects_version_and_licence();
    void the_whole_licence_is_one_click_away();
    void lists_every_component_with_a_licence_text();
};

void AboutDialogTest::shows_the_projects_version_and_licence()
{
    AboutDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), QString("ℹ️ حول البرنامج"));
    QCOMPARE(dialog.layoutDirection(), Qt::RightToLeft);

    // The version the top CMakeLists.txt sets, not merely some version.
    const QRegularExpressionMatch project =
        QRegularExpression(R"(project\(Vantorel VERSION ([0-9.]+))").match(source_file("CMakeLists.txt"));
    QVERIFY(project.hasMatch());
    QCOMPARE(label_text(dialog, "aboutVersion"), "الإصدار " + project.captured(1));

    const QString licence = label_text(dialog, "aboutLicence");
    QVERIFY2(licence.contains("GNU AGPL") && licence.contains("AGPL-3.0-or-later"), qPrintable(licence));
    const QString source = label_text(dialog, "aboutSource");
    QVERIFY2(source.contains("vantorel-" + project.captured(1) + ".tar.gz") && source.contains("make dist"),
             qPrintable(source));
}

void AboutDialogTest::the_whole_licence_is_one_click_away()
{
    AboutDialog dialog;
    dialog.show();
    QPushButton* button = nullptr;
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == "📄 نص الرخصة كاملًا")
            button = b;
    QVERIFY(button);
    const QString shown = opened_licence_text([&] { QTest::mouseClick(button, Qt::LeftButton); });
    // Exactly the shipped LICENSE: the compiled-in copy cannot drift from it.
    QCOMPARE(shown, source_file("LICENSE"));
    QVERIFY(shown.contains("GNU AFFERO GENERAL PUBLIC LICENSE"));
}

void AboutDialogTest::lists_every_component_with_a_licence_text()
{
    AboutDialog dialog;
    dialog.show();
    QTableWidget* table = dialog.components_table;
    QVERIFY(table);
    QSet<QString> names;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QString name = table->item(row, 0)->text();
        names << name;
        QVERIFY2(!table->item(row, 1)->text().isEmpty(), qPrintable(name));
        // Each row opens its own text, never an empty viewer or the program's licence for a
        // component under another one.
        const QString text = opened_licence_text([&] { emit table->cellDoubleClicked(row, 0); });
        QVERIFY2(text.size() > 500, qPrintable(name));
        if (!table->item(row, 1)->text().startsWith("AGPL"))
            QVERIFY2(!text.startsWith("                    GNU AFFERO"), qPrintable(name));
    }
    for (const char* wanted : {"MuPDF", "Qt 6", "libjpeg-turbo", "Little CMS 2", "nlohmann-json", "Cairo"})
        QVERIFY2(names.contains(wanted), wanted);
    QCOMPARE(table->item(0, 1)->text(), QString("AGPL-3.0-or-later"));   // MuPDF, first
}

QTEST_MAIN(AboutDialogTest)
#include "about_dialog_test.moc"
