// SPDX-License-Identifier: AGPL-3.0-or-later
// The file dialogs as the operator meets them, with no test responder: the real dialog opened by
// each of the three calls, read while it is up (column names, a file's size, kind and date, the
// direction, the buttons), then answered, and what the call returns.
#include "tests/support/fixtures.h"
#include "tests/support/isolation.h"
#include "ui/shared/dialogs.h"
#include "ui/startup/startup.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <memory>

using namespace vantorel;

namespace {

bool has_arabic(const QString& text)
{
    for (const QChar c : text)
        if (c.script() == QChar::Script_Arabic && c.isLetter())
            return true;
    return false;
}

bool has_latin(const QString& text)
{
    for (const QChar c : text)
        if (c.script() == QChar::Script_Latin && c.isLetter())
            return true;
    return false;
}

// What the operator read in the dialog, gathered while it was up.
struct Seen
{
    bool found = false;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    QStringList headers;
    QStringList design_row;   // name, size, kind, date of the listed file
    QString accept_text;
};

}  // namespace

class FileDialogTest : public vantorel::IsolatedTest
{
    Q_OBJECT
private slots:
    void initTestCase();
    void sizes_read_in_arabic_units_data();
    void sizes_read_in_arabic_units();
    void each_dialog_speaks_arabic_and_returns_the_choice_data();
    void each_dialog_speaks_arabic_and_returns_the_choice();
};

void FileDialogTest::initTestCase()
{
    QApplication::setLayoutDirection(Qt::RightToLeft);   // as start-up does
    QVERIFY(install_arabic_translations(*qApp));
}

void FileDialogTest::sizes_read_in_arabic_units_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << qint64(0) << "0 بايت";
    QTest::newRow("just under a kilobyte") << qint64(1023) << "1023 بايت";
    QTest::newRow("one kilobyte") << qint64(1024) << "1.0 كيلوبايت";
    QTest::newRow("a small design") << qint64(5000) << "4.9 كيلوبايت";
    // 1023.999 KB would round to "1024.0 كيلوبايت": the next unit reads better.
    QTest::newRow("rounds up into megabytes") << qint64(1048575) << "1.0 ميغابايت";
    QTest::newRow("a large photo") << qint64(48LL * 1024 * 1024 + 300 * 1024) << "48.3 ميغابايت";
    QTest::newRow("a day's scans") << qint64(3584LL * 1024 * 1024) << "3.5 غيغابايت";
}

void FileDialogTest::sizes_read_in_arabic_units()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, expected);
    QCOMPARE(dialogs::arabic_file_size(bytes), expected);
}

void FileDialogTest::each_dialog_speaks_arabic_and_returns_the_choice_data()
{
    QTest::addColumn<int>("call");          // 0 open_file, 1 open_files, 2 save_file
    QTest::addColumn<QString>("listed");    // a file of 5000 bytes the dialog lists
    QTest::addColumn<QString>("kind");      // its kind as listed
    QTest::addColumn<QString>("chosen");    // the file name the operator picks or types
    QTest::newRow("open one") << 0 << "design.png" << "ملف PNG" << "design.png";
    QTest::newRow("open several") << 1 << "design.png" << "ملف PNG" << "design.png";
    QTest::newRow("save") << 2 << "last week.pdf" << "ملف PDF" << "new sheet.pdf";
}

void FileDialogTest::each_dialog_speaks_arabic_and_returns_the_choice()
{
#ifdef Q_OS_WIN
    QSKIP("Windows' own dialog is used there, in the system's language");
#endif
    QFETCH(int, call);
    QFETCH(QString, listed);
    QFETCH(QString, kind);
    QFETCH(QString, chosen);
    TempDir dir;
    {
        QFile design(dir.file(listed));
        QVERIFY(design.open(QIODevice::WriteOnly));
        design.write(QByteArray(5000, 'x'));
    }
    dialogs::set_responder({});

    auto seen = std::make_shared<Seen>();
    const QString chosen_path = dir.file(chosen);
    // Polls until the dialog is up and has listed the folder, reads it, then picks the file.
    auto read_and_answer = std::make_shared<std::function<void(int)>>();
    *read_and_answer = [seen, listed, chosen_path, read_and_answer](int tries_left) {
        QFileDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                dialog = d;
        auto* view = dialog ? dialog->findChild<QTreeView*>() : nullptr;
        QModelIndex row;
        if (view && view->model() && view->rootIndex().isValid())
            for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r) {
                const QModelIndex name = view->model()->index(r, 0, view->rootIndex());
                if (name.data().toString() == listed
                    && !view->model()->index(r, 1, view->rootIndex()).data().toString().isEmpty())
                    row = name;
            }
        if (!row.isValid()) {
            if (tries_left > 0)
                QTimer::singleShot(20, [read_and_answer, tries_left] { (*read_and_answer)(tries_left - 1); });
            else if (dialog)
                dialog->reject();
            return;
        }
        seen->found = true;
        seen->direction = dialog->layoutDirection();
        for (int c = 0; c < 4; ++c) {
            seen->headers << view->model()->headerData(c, Qt::Horizontal).toString();
            seen->design_row << row.siblingAtColumn(c).data().toString();
        }
        if (auto* box = dialog->findChild<QDialogButtonBox*>())
            if (!box->buttons().isEmpty())
                seen->accept_text = box->buttons().first()->text();
        // Typed into the name field, as the operator does (selectFile leaves a focused field alone).
        if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit"))
            name->setText(QFileInfo(chosen_path).fileName());
        static_cast<QDialog*>(dialog)->accept();   // as the open or save button does
    };
    QTimer::singleShot(0, [read_and_answer] { (*read_and_answer)(250); });

    QStringList returned;
    if (call == 0)
        returned << dialogs::open_file(nullptr, "اختيار تصميم", dir.path(), dialogs::IMAGE_FILTER);
    else if (call == 1)
        returned = dialogs::open_files(nullptr, "اختيار تصاميم", dir.path(), dialogs::IMAGE_FILTER);
    else
        returned << dialogs::save_file(nullptr, "حفظ", dir.path(), dialogs::PDF_FILTER);
    *read_and_answer = nullptr;

    QVERIFY2(seen->found, "the dialog never listed the folder");
    QCOMPARE(seen->direction, Qt::RightToLeft);
    for (const QString& header : seen->headers)
        QVERIFY2(has_arabic(header) && !has_latin(header), qPrintable(header));
    QCOMPARE(seen->design_row.at(1), QString("4.9 كيلوبايت"));
    QCOMPARE(seen->design_row.at(2), kind);
    // Digits only, year first, whatever the system's locale.
    QCOMPARE(shown(seen->design_row.at(3)),
             QFileInfo(dir.file(listed)).lastModified().toString("yyyy/MM/dd HH:mm"));
    QVERIFY2(has_arabic(seen->accept_text), qPrintable(seen->accept_text));
    QCOMPARE(returned, QStringList{chosen_path});
}

QTEST_MAIN(FileDialogTest)
#include "file_dialog_test.moc"
