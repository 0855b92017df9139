// SPDX-License-Identifier: AGPL-3.0-or-later
// The printer list beside every print button: the system's default first and chosen, another
// queue chosen reaches that queue and no other (the real test print server's second queue), and
// each window remembers its own choice between runs.
#include "core/store/presets.h"
#include "tests/support/find_widget.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/print_output.h"
#include "ui/main/main_window.h"
#include "ui/shared/dialogs.h"
#include "ui/shared/printer_choice.h"
#include "ui/shared/upload_box.h"
#include "ui/tools/multi_layout/multi_layout_window.h"
#include "ui/tools/pdf_nup/pdf_nup_window.h"
#include "ui/tools/poster/poster_window.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

using namespace vantorel;

class PrinterChoiceTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setLayoutDirection(Qt::RightToLeft); }
    void init();
    void cleanup();

    void print_reaches_the_chosen_queue_data();
    void print_reaches_the_chosen_queue();

private:
    // The window of `kind` with a design ready to print; its print button's name in `print`.
    std::unique_ptr<QWidget> ready_window(const QString& kind, const char*& print);
    void answer(const QString& path)
    {
        dialogs::set_responder([path](const dialogs::Request&) {
            dialogs::Answer a;
            a.files = {path};
            return a;
        });
    }

    std::unique_ptr<ScopedAppData> appdata;
    std::unique_ptr<TempDir> dir;
};

void PrinterChoiceTest::init()
{
    appdata = std::make_unique<ScopedAppData>();
    _init_user_data();
    dir = std::make_unique<TempDir>();
}

void PrinterChoiceTest::cleanup()
{
    dialogs::set_responder({});
    dir.reset();
    appdata.reset();
}

std::unique_ptr<QWidget> PrinterChoiceTest::ready_window(const QString& kind, const char*& print)
{
    const QString picture = save_image(solid_image(120, 90, Qt::red), dir->file("تصميم.png"));
    print = "printAllBtn";
    std::unique_ptr<QWidget> w;
    if (kind == "main window")
        w = std::make_unique<MainWindow>();
    else if (kind == "multi-layout")
        w = std::make_unique<MultiLayoutWindow>();
    else if (kind == "pdf-nup")
        w = std::make_unique<PdfNupWindow>();
    else
        w = std::make_unique<PosterWindow>();
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        return nullptr;
    if (kind == "main window") {
        answer(picture);
        QTest::mouseClick(child_by_accessible_name<UploadBox>(w.get(), "صورة التصميم"), Qt::LeftButton);
    } else if (kind == "multi-layout") {
        answer(picture);
        QTest::mouseClick(button_with_text(w.get(), "📁 إضافة صور (اختيار متعدد)"), Qt::LeftButton);
    } else if (kind == "pdf-nup") {
        const QString pdf = dir->file("مستند.pdf");
        write_coloured_pdf(pdf, 2);
        answer(pdf);
        QTest::mouseClick(button_with_text(w.get(), "📂 اختر ملف PDF"), Qt::LeftButton);
        QTest::mouseClick(button_with_text(w.get(), "✨ إنشاء المعاينة"), Qt::LeftButton);
    } else {
        answer(picture);
        QTest::mouseClick(child<UploadBox>(w.get(), "uploadBox"), Qt::LeftButton);
    }
    dialogs::set_responder([](const dialogs::Request&) { return dialogs::Answer{}; });
    return w;
}

void PrinterChoiceTest::print_reaches_the_chosen_queue_data()
{
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"main window", "multi-layout", "pdf-nup", "poster"})
        QTest::newRow(kind) << QString(kind);
}

void PrinterChoiceTest::print_reaches_the_chosen_queue()
{
    QFETCH(QString, kind);
    const auto server = test_print_server();
    const auto second = test_print_server_second_queue();
    if (!server || !second)
        QSKIP(NO_PRINT_SERVER);

    const char* print = nullptr;
    auto w = ready_window(kind, print);
    QVERIFY(w);
    auto* printers = child<PrinterChoice>(w.get(), "printerCombo");
    // The default first and chosen, although the other queue lists before it.
    QCOMPARE(printers->currentIndex(), 0);
    QCOMPARE(printers->chosen(), std::optional<QString>(server->printer));
    const int other = printers->findData(second->printer);
    QVERIFY(other > 0);

    // Chosen as the operator does, from the list.
    printers->setCurrentIndex(other);
    emit printers->activated(other);
    {
        PrintCapture default_queue(*server);
        PrintCapture chosen_queue(*second);
        QTest::mouseClick(child<QPushButton>(w.get(), print), Qt::LeftButton);
        QCOMPARE(chosen_queue.wait_for_pdfs(1).size(), 1);
        // Nothing went to the default queue: a short wait finds no job there.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, default_queue.wait_for_pdfs(1, 1500));
    }

    // Remembered for this window: the next one opens on the same queue; another window still
    // offers the default.
    w.reset();
    auto again = ready_window(kind, print);
    QVERIFY(again);
    QCOMPARE(child<PrinterChoice>(again.get(), "printerCombo")->chosen(),
             std::optional<QString>(second->printer));
    auto elsewhere = ready_window(kind == "poster" ? "pdf-nup" : "poster", print);
    QVERIFY(elsewhere);
    QCOMPARE(child<PrinterChoice>(elsewhere.get(), "printerCombo")->chosen(),
             std::optional<QString>(server->printer));
}

QTEST_MAIN(PrinterChoiceTest)
#include "printer_choice_test.moc"
