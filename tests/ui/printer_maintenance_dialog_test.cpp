// SPDX-License-Identifier: AGPL-3.0-or-later
// The printer maintenance window, offscreen, driven through its buttons: the printer list of the
// test print server, prints to the queue chosen in the window (not the default), the warnings
// without a printer, a failing print tool, and the printer settings started through a recorder
// or through the real launcher with nothing to start.
#include "core/platform/platform.h"
#include "tests/support/fixtures.h"
#include "tests/support/isolation.h"
#include "tests/support/print_output.h"
#include "ui/shared/dialogs.h"
#include "ui/tools/maintenance/printer_maintenance_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

using namespace vantorel;

namespace {

using Command = std::vector<std::string>;

const QString NO_PRINTER = "برجاء اختيار طابعة أولاً";

double cm_to_pt(double cm) { return cm * 72 / 2.54; }

}  // namespace

class PrinterMaintenanceDialogTest : public vantorel::IsolatedTest
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void lists_the_servers_printers_with_the_default_chosen();
    void without_a_printer_every_button_only_warns();
    void prints_each_page_to_the_chosen_queue();
    void a_failing_print_tool_empties_the_status_and_says_why_data();
    void a_failing_print_tool_empties_the_status_and_says_why();
    void preferences_start_with_their_exact_command_data();
    void preferences_start_with_their_exact_command();
    void a_launcher_that_cannot_start_gives_the_failure_box();
    void a_click_queued_during_an_action_starts_nothing();
    void rows_keep_their_wrapped_texts_at_the_minimum_size();

private:
    QPushButton* button(const QString& name) const;
    QString status() const { return dialog->status_label->text(); }

    std::unique_ptr<TempDir> dir;
    std::unique_ptr<PrinterMaintenanceDialog> dialog;
};

void PrinterMaintenanceDialogTest::initTestCase()
{
    QApplication::setLayoutDirection(Qt::RightToLeft);   // as start-up does
}

void PrinterMaintenanceDialogTest::init()
{
    dir = std::make_unique<TempDir>();
    dialogs::set_responder([](const dialogs::Request&) { return dialogs::Answer{}; });
    dialog = std::make_unique<PrinterMaintenanceDialog>();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    dialogs::clear_requests();
}

void PrinterMaintenanceDialogTest::cleanup()
{
    dialog.reset();
    dialogs::set_responder({});
    dir.reset();
}

QPushButton* PrinterMaintenanceDialogTest::button(const QString& name) const
{
    if (name == "btn_nozzle")
        return dialog->btn_nozzle;
    if (name == "btn_purge")
        return dialog->btn_purge;
    if (name == "btn_calibration")
        return dialog->btn_calibration;
    return dialog->btn_settings;
}

void PrinterMaintenanceDialogTest::lists_the_servers_printers_with_the_default_chosen()
{
    const auto server = test_print_server();
    const auto second = test_print_server_second_queue();
    if (!server || !second)
        QSKIP(NO_PRINT_SERVER);
    QStringList items;
    for (int i = 0; i < dialog->printer_combo->count(); ++i)
        items << dialog->printer_combo->itemText(i);
    // The other queue lists first; the default is chosen all the same.
    QVERIFY2(items.indexOf(second->printer) >= 0 && items.indexOf(second->printer) < items.indexOf(server->printer),
             qPrintable(items.join(", ")));
    QCOMPARE(dialog->get_selected_printer(), server->printer);
}

void PrinterMaintenanceDialogTest::without_a_printer_every_button_only_warns()
{
    // No spooler to ask and no default printer anywhere.
    ScopedEnv cups("CUPS_SERVER", dir->path().toUtf8() + "/no-cupsd.sock");
    ScopedEnv lpdest("LPDEST", std::nullopt), printer("PRINTER", std::nullopt), home("HOME", dir->path().toUtf8());
    PrinterMaintenanceDialog empty;
    empty.show();
    QCOMPARE(empty.printer_combo->count(), 0);
    QCOMPARE(empty.get_selected_printer(), QString());
    int launched = 0;
    empty.launcher = [&](const Command&) { ++launched; };
    empty.status_label->setText("قبل");
    for (QPushButton* b : {empty.btn_nozzle, empty.btn_purge, empty.btn_settings, empty.btn_calibration}) {
        dialogs::clear_requests();
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(int(dialogs::requests().size()), 1);
        const dialogs::Request r = dialogs::requests().front();
        QCOMPARE(r.kind, dialogs::Kind::Warning);
        QCOMPARE(r.title, QString("تنبيه"));
        QCOMPARE(r.text, NO_PRINTER);
        QCOMPARE(empty.status_label->text(), QString("قبل"));   // left as it was
    }
    QCOMPARE(launched, 0);
}

void PrinterMaintenanceDialogTest::prints_each_page_to_the_chosen_queue()
{
    const auto second = test_print_server_second_queue();
    if (!second)
        QSKIP(NO_PRINT_SERVER);
    dialog->printer_combo->setCurrentIndex(dialog->printer_combo->findText(second->printer));
    QCOMPARE(dialog->get_selected_printer(), second->printer);

    PrintCapture capture(*second);
    const std::pair<QPushButton*, QString> actions[] = {
        {dialog->btn_nozzle, "✅ تم إرسال فحص الفوهات بنجاح!"},
        {dialog->btn_purge, "✅ تم إرسال صفحة تطهير الألوان بنجاح!"},
        {dialog->btn_calibration, "✅ تم إرسال صفحة المعايرة بنجاح!"},
    };
    for (const auto& [b, success] : actions) {
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(status(), success);
    }
    QVERIFY(dialogs::requests().empty());
    // One job per page on the chosen queue, each a single A4 page at 100 %.
    const QStringList pdfs = capture.wait_for_pdfs(3);
    QCOMPARE(pdfs.size(), 3);
    for (const QString& pdf : pdfs) {
        const auto pages = pdf_page_sizes_pt(pdf);
        QCOMPARE(int(pages.size()), 1);
        QVERIFY2(qAbs(pages[0].width() - cm_to_pt(21.0)) < 1.0 && qAbs(pages[0].height() - cm_to_pt(29.7)) < 1.0,
                 qPrintable(QString("page %1 x %2 pt").arg(pages[0].width()).arg(pages[0].height())));
    }
}

void PrinterMaintenanceDialogTest::a_failing_print_tool_empties_the_status_and_says_why_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("nozzle check") << "btn_nozzle";
    QTest::newRow("colour purge") << "btn_purge";
    QTest::newRow("calibration") << "btn_calibration";
}

void PrinterMaintenanceDialogTest::a_failing_print_tool_empties_the_status_and_says_why()
{
    QFETCH(QString, button);
    // Any printer name will do: the tool fails before a spooler is asked.
    dialog->printer_combo->addItem("\\\\FRONT-DESK\\Subli 1800");
    dialog->printer_combo->setCurrentIndex(dialog->printer_combo->count() - 1);
    dialog->sumatra_path = write_tool_script(dir->path(), "أداة فاشلة.sh", "echo 'paper jam' >&2\nexit 1\n");
    dialog->status_label->setText("✅ تم إرسال فحص الفوهات بنجاح!");

    QTest::mouseClick(this->button(button), Qt::LeftButton);
    QCOMPARE(status(), QString());
    QCOMPARE(int(dialogs::requests().size()), 1);
    const dialogs::Request r = dialogs::requests().front();
    QCOMPARE(r.kind, dialogs::Kind::Critical);
    QCOMPARE(r.title, QString("خطأ"));
    QVERIFY2(r.text.startsWith("فشلت عملية الطباعة:\nPrint failed: ") && r.text.contains("paper jam"),
             qPrintable(r.text));
    // Still usable.
    QVERIFY(this->button(button)->isEnabled() && dialog->close_btn->isEnabled() && dialog->printer_combo->isEnabled());
}

void PrinterMaintenanceDialogTest::preferences_start_with_their_exact_command_data()
{
    QTest::addColumn<QString>("printer");
    QTest::addColumn<QStringList>("command");
    // The test server is a socket, so the pages are those of the local web interface.
#ifdef _WIN32
    QTest::newRow("spaces") << "Subli 805 Series" << QStringList{"printui.dll,PrintUIEntry", "/e", "/n", "Subli 805 Series"};
    QTest::newRow("connected") << "\\\\FRONT-DESK\\Subli \"1800\""
                               << QStringList{"printui.dll,PrintUIEntry", "/e", "/n", "\\\\FRONT-DESK\\Subli \"1800\""};
#else
    QTest::newRow("queue") << "Vantorel_Aux" << QStringList{"xdg-open", "http://localhost:631/printers/Vantorel_Aux"};
    QTest::newRow("connected, with spaces and quotes")
        << "\\\\FRONT-DESK\\Subli \"1800\""
        << QStringList{"xdg-open", "http://localhost:631/printers/%5C%5CFRONT-DESK%5CSubli%20%221800%22"};
#endif
}

void PrinterMaintenanceDialogTest::preferences_start_with_their_exact_command()
{
    QFETCH(QString, printer);
    QFETCH(QStringList, command);
    ScopedEnv cups("CUPS_SERVER", dir->path().toUtf8() + "/cupsd.sock");
    dialog->printer_combo->addItem(printer);
    dialog->printer_combo->setCurrentIndex(dialog->printer_combo->count() - 1);
    std::vector<Command> launched;
    dialog->launcher = [&](const Command& argv) {
        launched.push_back(argv);
        // Success is reported once the process starts, before its window shows.
        QCOMPARE(status(), QString("جاري فتح تفضيلات الطابعة..."));
    };

    QTest::mouseClick(dialog->btn_settings, Qt::LeftButton);
    QCOMPARE(int(launched.size()), 1);
    QStringList got;
    for (const std::string& a : launched[0])
        got << QString::fromStdString(a);
#ifdef _WIN32
    got.removeFirst();   // the system's own rundll32.exe, wherever Windows lives
#endif
    QCOMPARE(got, command);
    QCOMPARE(status(), QString("✅ تم فتح تفضيلات الطابعة بنجاح!"));
    QVERIFY(dialogs::requests().empty());
}

void PrinterMaintenanceDialogTest::a_launcher_that_cannot_start_gives_the_failure_box()
{
    // The real launcher, with nothing on PATH to open the page.
    ScopedEnv path("PATH", dir->path().toUtf8());
    dialog->printer_combo->addItem("Vantorel_Aux");
    dialog->printer_combo->setCurrentIndex(dialog->printer_combo->count() - 1);

    QTest::mouseClick(dialog->btn_settings, Qt::LeftButton);
    QCOMPARE(status(), QString());
    QCOMPARE(int(dialogs::requests().size()), 1);
    const dialogs::Request r = dialogs::requests().front();
    QCOMPARE(r.kind, dialogs::Kind::Critical);
    QCOMPARE(r.title, QString("خطأ"));
    QVERIFY2(r.text.startsWith("فشل فتح تفضيلات الطابعة:\ncannot start "), qPrintable(r.text));
    QVERIFY(dialog->btn_settings->isEnabled());
}

void PrinterMaintenanceDialogTest::a_click_queued_during_an_action_starts_nothing()
{
    dialog->printer_combo->addItem("Vantorel_Aux");
    dialog->printer_combo->setCurrentIndex(dialog->printer_combo->count() - 1);
    // A print would fail loudly; the settings are counted.
    dialog->sumatra_path = write_tool_script(dir->path(), "أداة فاشلة.sh", "exit 1\n");
    int launched = 0;
    dialog->launcher = [&](const Command&) { ++launched; };
    // Handled by the one pass of pending events after the progress text.
    QMetaObject::invokeMethod(dialog->btn_settings, &QPushButton::click, Qt::QueuedConnection);
    QMetaObject::invokeMethod(dialog->btn_nozzle, &QPushButton::click, Qt::QueuedConnection);
    QMetaObject::invokeMethod(dialog->close_btn, &QPushButton::click, Qt::QueuedConnection);
    QTest::mouseClick(dialog->btn_settings, Qt::LeftButton);
    QApplication::processEvents();
    QCOMPARE(launched, 1);
    QVERIFY(dialogs::requests().empty());
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->btn_nozzle->isEnabled() && dialog->close_btn->isEnabled());
}

void PrinterMaintenanceDialogTest::rows_keep_their_wrapped_texts_at_the_minimum_size()
{
    dialog->resize(dialog->minimumSize());
    QApplication::processEvents();
    QCOMPARE(dialog->width(), 560);
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (!label->wordWrap())
            continue;
        QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                 qPrintable(QString("%1: %2 px high, needs %3").arg(label->text()).arg(label->height())
                                .arg(label->heightForWidth(label->width()))));
    }
}

QTEST_MAIN(PrinterMaintenanceDialogTest)
#include "printer_maintenance_dialog_test.moc"
