// SPDX-License-Identifier: AGPL-3.0-or-later
// The printer maintenance window, offscreen, driven through its buttons: the printer list of the
// test print server, prints to the queue chosen in the window (not the default), the warnings
// without a printer, a failing print tool, and the printer settings started through a recorder
// or through the real launcher with nothing to start.
#include "core/output/maintenance_pages.h"
#include "core/output/printing.h"
#include "core/platform/platform.h"
#include "core/store/printer_settings.h"
#include "tests/support/fixtures.h"
#include "tests/support/isolation.h"
#include "tests/support/print_output.h"
#include "ui/shared/dialogs.h"
#include "ui/tools/maintenance/printer_maintenance_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

using namespace vantorel;

namespace {

using Command = std::vector<std::string>;

// Compared in full with the text of the warning box, so a change of wording in the window has to
// be repeated here.
const QString NO_PRINTER = "برجاء اختيار طابعة أولاً";

// PDF pages are measured in points, 72 to the inch of 2.54 cm: A4's 21.0 cm gives about 595.3 pt
// and its 29.7 cm about 841.9 pt.
double cm_to_pt(double cm) { return cm * 72 / 2.54; }

}  // namespace

// A test gets its own folder and its own open window from init(). It clicks the window's widgets
// directly, then reads the status line, the combo and the list of boxes that the dialogs responder
// was asked for. The window's two ways out to the system can be swapped on the instance:
// sumatra_path for the print tool and launcher for the printer settings.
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
    void every_tooltip_speaks_arabic();
    void the_form_shows_and_saves_each_printers_settings();
    void pages_print_without_the_printers_own_settings_data();
    void pages_print_without_the_printers_own_settings();
    void a_measurement_out_of_range_or_a_bad_profile_keeps_what_was_saved_data();
    void a_measurement_out_of_range_or_a_bad_profile_keeps_what_was_saved();

private:
    // Data rows name a button by string because the _data functions run before init() has built
    // the window, when there is no pointer to store yet.
    QPushButton* button(const QString& name) const;
    QString status() const { return dialog->status_label->text(); }

    // Declared before the window so that, even without cleanup(), the window is destroyed first
    // and the folder holding its scripts and files afterwards.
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
    // Boxes are answered at once with a default Answer, so a click that raises one returns to the
    // test instead of waiting for a person. Tests that need a file chosen install their own
    // responder over this one.
    dialogs::set_responder([](const dialogs::Request&) { return dialogs::Answer{}; });
    dialog = std::make_unique<PrinterMaintenanceDialog>();
    dialog->show();
    // If the window is not exposed in time, the failed check in init() makes Qt Test skip the test
    // function for that row.
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // Forgets whatever was asked while the window was built and shown, so the tests can count
    // requests from zero.
    dialogs::clear_requests();
}

void PrinterMaintenanceDialogTest::cleanup()
{
    // The window goes while the responder and the folder are still there, so nothing its
    // destruction touches has been taken away beforehand.
    dialog.reset();
    dialogs::set_responder({});
    dir.reset();
}

// The three page buttons are matched by name and any other string gives the settings button. A new
// button used in a data row therefore needs its own branch here.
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
    // Both queues are needed: with a single one, a window that simply selected its first item
    // would pass as well. Without them the test is skipped, not failed.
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
    // Together with the order checked above, this shows that the selection comes from the server's
    // default and not from position 0.
    QCOMPARE(dialog->get_selected_printer(), server->printer);
}

void PrinterMaintenanceDialogTest::without_a_printer_every_button_only_warns()
{
    // No spooler to ask and no default printer anywhere.
    ScopedEnv cups("CUPS_SERVER", dir->path().toUtf8() + "/no-cupsd.sock");
    // CUPS looks for a default printer in LPDEST, then in PRINTER, then in the user's own options
    // under HOME. The first two are unset and HOME points at the empty test folder, so none of
    // them can supply a name.
    ScopedEnv lpdest("LPDEST", std::nullopt), printer("PRINTER", std::nullopt), home("HOME", dir->path().toUtf8());
    // A second window is needed: the fixture's own was filled in init(), before these variables
    // were changed.
    PrinterMaintenanceDialog empty;
    empty.show();
    QCOMPARE(empty.printer_combo->count(), 0);
    QCOMPARE(empty.get_selected_printer(), QString());
    int launched = 0;
    // The settings button is among those clicked, so the launcher is replaced by a counter that
    // must still be 0 at the end.
    empty.launcher = [&](const Command&) { ++launched; };
    // A marker text. Had the line been left empty, a button that cleared it could not be told from
    // one that did not touch it.
    empty.status_label->setText("قبل");
    for (QPushButton* b : {empty.btn_nozzle, empty.btn_purge, empty.btn_settings, empty.btn_calibration}) {
        // Cleared per button, so the count of 1 below belongs to this click and not to the ones
        // before.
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
    // If the queue were missing from the list, findText would give -1 and deselect everything; the
    // comparison on the next line stops the test there, before anything is printed.
    dialog->printer_combo->setCurrentIndex(dialog->printer_combo->findText(second->printer));
    QCOMPARE(dialog->get_selected_printer(), second->printer);

    // Set up before the first click, so that the job of the first page is captured too.
    PrintCapture capture(*second);
    const std::pair<QPushButton*, QString> actions[] = {
        {dialog->btn_nozzle, "✅ تم إرسال فحص الفوهات بنجاح!"},
        {dialog->btn_purge, "✅ تم إرسال صفحة تطهير الألوان بنجاح!"},
        {dialog->btn_calibration, "✅ تم إرسال صفحة المعايرة بنجاح!"},
    };
    // The status is read straight after the click, without waiting: the window must have finished
    // handing over the page by the time the click returns. Reading it per button also shows that
    // one page's message replaces the previous one.
    for (const auto& [b, success] : actions) {
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(status(), success);
    }
    // Success is told in the status line alone; a box here would mean that a page failed or that
    // no printer was seen.
    QVERIFY(dialogs::requests().empty());
    // One job per page on the chosen queue, each a single A4 page at 100 %.
    const QStringList pdfs = capture.wait_for_pdfs(3);
    // The count is checked before the files are read, so a lost or doubled job fails here with its
    // number.
    QCOMPARE(pdfs.size(), 3);
    for (const QString& pdf : pdfs) {
        const auto pages = pdf_page_sizes_pt(pdf);
        QCOMPARE(int(pages.size()), 1);
        // One point, about 0.35 mm, is allowed for rounding in the print path. A page scaled to 99
        // % would already miss it: 595.3 pt would become 589.3 pt.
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
    // addItem appends, so the new printer is the last item however many the machine has of its
    // own.
    dialog->printer_combo->setCurrentIndex(dialog->printer_combo->count() - 1);
    // The script speaks on standard error and ends with status 1. The window has to notice the
    // status and carry the script's words into the box, which is why "paper jam" is looked for
    // below.
    dialog->sumatra_path = write_tool_script(dir->path(), "أداة فاشلة.sh", "echo 'paper jam' >&2\nexit 1\n");
    // Stands for the message of an earlier good print: it must not remain beside the failure.
    dialog->status_label->setText("✅ تم إرسال فحص الفوهات بنجاح!");

    // QFETCH has declared a local variable called button, which hides the method; this-> reaches
    // the method.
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

// A row pairs a printer name with the arguments expected for it. The names hold spaces,
// backslashes and quotes because those are what a command line or a web address would break on.
void PrinterMaintenanceDialogTest::preferences_start_with_their_exact_command_data()
{
    QTest::addColumn<QString>("printer");
    QTest::addColumn<QStringList>("command");
    // The test server is a socket, so the pages are those of the local web interface.
#ifdef _WIN32
    QTest::newRow("spaces") << "Subli 805 Series" << QStringList{"printui.dll,PrintUIEntry", "/e", "/n", "Subli 805 Series"};
    // The name is passed as one argument with its backslashes and quotes untouched; no quoting is
    // added to the list.
    QTest::newRow("connected") << "\\\\FRONT-DESK\\Subli \"1800\""
                               << QStringList{"printui.dll,PrintUIEntry", "/e", "/n", "\\\\FRONT-DESK\\Subli \"1800\""};
#else
    QTest::newRow("queue") << "Vantorel_Aux" << QStringList{"xdg-open", "http://localhost:631/printers/Vantorel_Aux"};
    // In the address the name is percent-encoded: a backslash becomes %5C, a space %20 and a
    // double quote %22, so the whole name stays one path segment.
    QTest::newRow("connected, with spaces and quotes")
        << "\\\\FRONT-DESK\\Subli \"1800\""
        << QStringList{"xdg-open", "http://localhost:631/printers/%5C%5CFRONT-DESK%5CSubli%20%221800%22"};
#endif
}

void PrinterMaintenanceDialogTest::preferences_start_with_their_exact_command()
{
    QFETCH(QString, printer);
    QFETCH(QStringList, command);
    // CUPS takes a value starting with a slash as the path of a local socket. There is no host
    // name in it to put in an address, so the expected pages are on localhost:631.
    ScopedEnv cups("CUPS_SERVER", dir->path().toUtf8() + "/cupsd.sock");
    dialog->printer_combo->addItem(printer);
    dialog->printer_combo->setCurrentIndex(dialog->printer_combo->count() - 1);
    std::vector<Command> launched;
    // The call is stored before the status is checked, because a failing QCOMPARE returns from the
    // lambda only. The test would go on, already marked as failed, and still find the command it
    // recorded.
    dialog->launcher = [&](const Command& argv) {
        launched.push_back(argv);
        // Success is reported once the process starts, before its window shows.
        QCOMPARE(status(), QString("جاري فتح تفضيلات الطابعة..."));
    };

    QTest::mouseClick(dialog->btn_settings, Qt::LeftButton);
    // Exactly one start, which also makes launched[0] below valid.
    QCOMPARE(int(launched.size()), 1);
    QStringList got;
    for (const std::string& a : launched[0])
        got << QString::fromStdString(a);
#ifdef _WIN32
    // The expected list therefore begins with the DLL and its entry point, and the program's own
    // path goes unchecked.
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
    // The printer need not exist: its name only goes into the address, and the start fails before
    // anything could open it.
    dialog->printer_combo->addItem("Vantorel_Aux");
    dialog->printer_combo->setCurrentIndex(dialog->printer_combo->count() - 1);

    QTest::mouseClick(dialog->btn_settings, Qt::LeftButton);
    // The progress text was set before the start was tried; it must be gone once the start has
    // failed, as after a failed print.
    QCOMPARE(status(), QString());
    QCOMPARE(int(dialogs::requests().size()), 1);
    const dialogs::Request r = dialogs::requests().front();
    QCOMPARE(r.kind, dialogs::Kind::Critical);
    QCOMPARE(r.title, QString("خطأ"));
    // The first line is the window's own and the second the launcher's reason. Only the start of
    // the reason is compared, since what follows may differ between systems.
    QVERIFY2(r.text.startsWith("فشل فتح تفضيلات الطابعة:\ncannot start "), qPrintable(r.text));
    QVERIFY(dialog->btn_settings->isEnabled());
}

void PrinterMaintenanceDialogTest::a_click_queued_during_an_action_starts_nothing()
{
    dialog->printer_combo->addItem("Vantorel_Aux");
    dialog->printer_combo->setCurrentIndex(dialog->printer_combo->count() - 1);
    // A print would fail loudly; the settings are counted.
    dialog->sumatra_path = write_tool_script(dir->path(), "أداة فاشلة.sh", "exit 1\n");
    // Stays at 1 if just the direct click below gets through.
    int launched = 0;
    dialog->launcher = [&](const Command&) { ++launched; };
    // Handled by the one pass of pending events after the progress text.
    QMetaObject::invokeMethod(dialog->btn_settings, &QPushButton::click, Qt::QueuedConnection);
    // Queued calls wait in the event queue until someone processes events. The direct click that
    // follows is delivered at once, so its action is already running when the window's own event
    // pass reaches these three.
    QMetaObject::invokeMethod(dialog->btn_nozzle, &QPushButton::click, Qt::QueuedConnection);
    QMetaObject::invokeMethod(dialog->close_btn, &QPushButton::click, Qt::QueuedConnection);
    QTest::mouseClick(dialog->btn_settings, Qt::LeftButton);
    // Runs whatever is still queued. A click merely put off until after the action would show now:
    // launched would be 2, the nozzle check would leave a failure box, or the window would be
    // closed.
    QApplication::processEvents();
    QCOMPARE(launched, 1);
    QVERIFY(dialogs::requests().empty());
    QVERIFY(dialog->isVisible());
    // The buttons have to come back once the action is over; a lock that outlived it would leave
    // the window dead.
    QVERIFY(dialog->btn_nozzle->isEnabled() && dialog->close_btn->isEnabled());
}

void PrinterMaintenanceDialogTest::rows_keep_their_wrapped_texts_at_the_minimum_size()
{
    // The narrowest window makes the texts wrap onto the most lines. The pending events are then
    // run so that the layout has settled before heights are read.
    dialog->resize(dialog->minimumSize());
    QApplication::processEvents();
    QCOMPARE(dialog->width(), 560);
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (!label->wordWrap())
            continue;
        // heightForWidth gives the height the wrapped text needs at the label's present width; a
        // lower label would cut off its last line. Labels that do not wrap have no such need and
        // are skipped above.
        QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                 qPrintable(QString("%1: %2 px high, needs %3").arg(label->text()).arg(label->height())
                                .arg(label->heightForWidth(label->width()))));
    }
}

void PrinterMaintenanceDialogTest::every_tooltip_speaks_arabic()
{
    // Names that stay Latin (a paper size, a colour space, the print service) are fine inside an
    // Arabic sentence; an English sentence is not.
    int tips = 0;
    // findChildren searches the whole tree below the window, so a tooltip on a new widget is
    // checked without being listed here.
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        const QString tip = w->toolTip();
        if (tip.isEmpty())
            continue;
        ++tips;
        // Letters alone are counted; digits, spaces and signs fall in neither sum. With 20 Arabic
        // letters up to 9 Latin ones pass (20 > 18), while 10 fail (20 is not more than 20).
        int arabic = 0, latin = 0;
        for (const QChar c : tip) {
            if (c.script() == QChar::Script_Arabic && c.isLetter())
                ++arabic;
            else if (c.script() == QChar::Script_Latin && c.isLetter())
                ++latin;
        }
        QVERIFY2(arabic > 2 * latin, qPrintable(w->objectName() + ": " + tip));
    }
    // Keeps the loop from passing with nothing to look at, should the tooltips get lost.
    QVERIFY(tips >= 6);   // the four care buttons and the profile's two
}

namespace {

// Read from the system's colour folder, not written by the tests, so the tests that use it depend
// on the file being installed there.
const QString ADOBE_RGB = "/usr/share/color/icc/colord/AdobeRGB1998.icc";

// Adds the name when it is not listed, so no spooler has to know it, and avoids a duplicate when
// it is. The form is filled on the change of printer, so settings meant to show must be saved
// before this is called.
void choose_printer(PrinterMaintenanceDialog& d, const QString& name)
{
    if (d.printer_combo->findText(name) < 0)
        d.printer_combo->addItem(name);
    d.printer_combo->setCurrentIndex(d.printer_combo->findText(name));
}

}  // namespace

// The form is the calibrate command's store seen from the window: what one writes the other
// reads, per printer, and switching printers shows each one's own.
void PrinterMaintenanceDialogTest::the_form_shows_and_saves_each_printers_settings()
{
    // The two numbers are what a 100 mm square measured in print, so millimetres and percent are
    // the same figure: 99.6 mm wide is stored as 99.6 %.
    PrinterSettings stored = with_measurement(PrinterSettings{}, 99.6, 100.3);
    save_printer_settings("\\\\FRONT-DESK\\Subli 1800", stored);
    choose_printer(*dialog, "\\\\FRONT-DESK\\Subli 1800");
    QCOMPARE(dialog->measured_width_spin->value(), 99.6);
    QCOMPARE(dialog->measured_height_spin->value(), 100.3);
    QCOMPARE(dialog->profile_label->text(), QString("بدون إدارة ألوان"));

    choose_printer(*dialog, "Subli 805");   // nothing stored: the plain defaults
    // The 99.6 of the first printer must not linger in the field after the switch.
    QCOMPARE(dialog->measured_width_spin->value(), 100.0);
    // Replaces the responder from init(): a file chooser now gets the profile's path, any other
    // request an OK without files.
    dialogs::set_responder([](const dialogs::Request& r) {
        return dialogs::Answer{QMessageBox::Ok, r.kind == dialogs::Kind::OpenFile ? QStringList{ADOBE_RGB} : QStringList{}};
    });
    QTest::mouseClick(dialog->btn_choose_profile, Qt::LeftButton);
    QCOMPARE(dialog->profile_label->text(), QString("AdobeRGB1998.icc"));
    // Found by the stored enum value and not by its position, so the order of the list may change.
    dialog->intent_combo->setCurrentIndex(dialog->intent_combo->findData(int(RenderingIntent::Saturation)));
    dialog->measured_width_spin->setValue(101.2);
    dialog->measured_height_spin->setValue(98.5);
    QTest::mouseClick(dialog->btn_save_printer_settings, Qt::LeftButton);
    QCOMPARE(status(), QString("✅ تم حفظ إعدادات الطابعة"));

    // Read back through the store and not from the form, which would show these values even if
    // nothing had been written.
    const PrinterSettings saved = load_printer_settings("Subli 805");
    QCOMPARE(saved.profile_path, ADOBE_RGB);
    QCOMPARE(saved.intent, RenderingIntent::Saturation);
    QCOMPARE(saved.measured_x_percent, 101.2);
    QCOMPARE(saved.measured_y_percent, 98.5);
    // Saving one printer must leave the record of the other alone: its 99.6 is still there, and
    // the profile has not spread to it.
    const PrinterSettings other = load_printer_settings("\\\\FRONT-DESK\\Subli 1800");
    QCOMPARE(other.measured_x_percent, 99.6);
    QVERIFY(other.profile_path.isEmpty());

    // "None" and a save remove the profile again.
    QTest::mouseClick(dialog->btn_clear_profile, Qt::LeftButton);
    // Clearing changes the form; the stored profile goes with this second save.
    QTest::mouseClick(dialog->btn_save_printer_settings, Qt::LeftButton);
    QVERIFY(load_printer_settings("Subli 805").profile_path.isEmpty());
}

// The row carries the page image itself, from which the test builds the file it expects.
void PrinterMaintenanceDialogTest::pages_print_without_the_printers_own_settings_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QImage>("page");
    QTest::newRow("nozzle check") << "btn_nozzle" << nozzle_check_page();
    QTest::newRow("colour purge") << "btn_purge" << colour_purge_page();
}

// A nozzle check's cyan must be cyan ink alone, and the pages are measured: the printer's stored
// profile and size correction, which every other print gets, stay off them.
void PrinterMaintenanceDialogTest::pages_print_without_the_printers_own_settings()
{
    QFETCH(QString, button);
    QFETCH(QImage, page);
    // The two measurements lie on opposite sides of 100 and a profile is set as well, so applying
    // any of them would change the page.
    PrinterSettings stored = with_measurement(PrinterSettings{}, 98.0, 102.0);
    stored.profile_path = ADOBE_RGB;
    save_printer_settings("Subli 805", stored);
    choose_printer(*dialog, "Subli 805");
    // The tool keeps the file it is handed (its sixth argument).
    const QString printed = dir->file("printed.pdf");
    dialog->sumatra_path = write_tool_script(dir->path(), "أداة.sh", QString("cp \"$6\" '%1'\n").arg(printed).toUtf8());

    QTest::mouseClick(this->button(button), Qt::LeftButton);
    // The file exists once the tool has run without error, so this is checked before it is read.
    QVERIFY2(status().startsWith("✅"), qPrintable(status()));
    const QString plain = dir->file("plain.pdf");
    // The reference is the same image at the same page size, exported with no printer settings at
    // all.
    export_pdf(single_page(page, MAINTENANCE_PAGE_WIDTH_CM, MAINTENANCE_PAGE_HEIGHT_CM), plain);
    // Compared byte for byte, which relies on export_pdf giving identical files for identical
    // pages: anything variable written into the PDF, such as a time, would break this test.
    QVERIFY(read_all(printed) == read_all(plain));
}

// The sizes lie just outside what is accepted, one below in width and one above in height, with
// the other side at a plain 100. A profile without a leading slash is a file the test writes
// itself; one with a slash is taken from the system. The kind is that of the last box expected.
void PrinterMaintenanceDialogTest::a_measurement_out_of_range_or_a_bad_profile_keeps_what_was_saved_data()
{
    QTest::addColumn<double>("width_mm");
    QTest::addColumn<double>("height_mm");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<int>("kind");
    QTest::newRow("too narrow") << 94.9 << 100.0 << QString() << int(dialogs::Kind::Warning);
    QTest::newRow("too tall") << 100.0 << 105.1 << QString() << int(dialogs::Kind::Warning);
    QTest::newRow("not a profile") << 100.0 << 100.0 << "text.icc" << int(dialogs::Kind::Critical);
    QTest::newRow("a grey profile") << 100.0 << 100.0 << "/usr/share/color/icc/Gray.icc" << int(dialogs::Kind::Critical);
}

void PrinterMaintenanceDialogTest::a_measurement_out_of_range_or_a_bad_profile_keeps_what_was_saved()
{
    QFETCH(double, width_mm);
    QFETCH(double, height_mm);
    QFETCH(QString, profile);
    QFETCH(int, kind);
    // 99.0 differs both from the default 100.0 and from the values typed below, so the final check
    // can tell whether the record was kept or overwritten.
    save_printer_settings("Subli 805", with_measurement(PrinterSettings{}, 99.0, 99.0));
    choose_printer(*dialog, "Subli 805");
    // The condition covers both tests joined by ||: an absolute path or an empty string is used as
    // it is, while "text.icc" becomes a path in the test folder.
    const QString profile_path = profile.startsWith('/') || profile.isEmpty() ? profile : dir->file(profile);
    if (!profile.isEmpty() && !profile.startsWith('/'))
        write_all(profile_path, "not a profile at all\n");
    dialogs::set_responder([profile_path](const dialogs::Request& r) {
        return dialogs::Answer{QMessageBox::Ok, r.kind == dialogs::Kind::OpenFile ? QStringList{profile_path} : QStringList{}};
    });
    if (!profile.isEmpty())
        QTest::mouseClick(dialog->btn_choose_profile, Qt::LeftButton);
    // A spin box clamps setValue to its own range. For the warning to appear, that range must be
    // wider than the one accepted on saving; otherwise 94.9 would be corrected silently.
    dialog->measured_width_spin->setValue(width_mm);
    dialog->measured_height_spin->setValue(height_mm);
    QTest::mouseClick(dialog->btn_save_printer_settings, Qt::LeftButton);

    // A bad size gives one box, the warning on saving. A bad profile gives two, the file chooser
    // and the refusal, and the save after it adds none.
    QCOMPARE(int(dialogs::requests().size()), profile.isEmpty() ? 1 : 2);
    const dialogs::Request r = dialogs::requests().back();
    if (kind == int(dialogs::Kind::Warning)) {
        QCOMPARE(r.kind, dialogs::Kind::Warning);
        QVERIFY2(r.text.startsWith("مقاس المربع يجب أن يكون بين"), qPrintable(r.text));
    } else {
        // The bad file is refused when chosen, naming it; the save keeps the form's none.
        const dialogs::Request chosen = dialogs::requests()[1];
        // The order matters: first the chooser, then the refusal, before the save button was
        // pressed.
        QCOMPARE(dialogs::requests()[0].kind, dialogs::Kind::OpenFile);
        QCOMPARE(chosen.kind, dialogs::Kind::Critical);
        QVERIFY2(chosen.text.startsWith("ملف الألوان غير صالح:\n") && chosen.text.contains(profile_path),
                 qPrintable(chosen.text));
        QCOMPARE(dialog->profile_label->text(), QString("بدون إدارة ألوان"));
    }
    const PrinterSettings kept = load_printer_settings("Subli 805");
    QVERIFY(kept.profile_path.isEmpty());
    // With a bad size the save is refused as a whole and the earlier 99.0 stays. With a bad
    // profile the save itself goes through, writing the form's 100.0 and no profile.
    QCOMPARE(kept.measured_x_percent, kind == int(dialogs::Kind::Warning) ? 99.0 : 100.0);
}

// Creates the QApplication that widgets need and runs the private slots. As the class is declared
// in a .cpp file, its moc output has to be included after it.
QTEST_MAIN(PrinterMaintenanceDialogTest)
#include "printer_maintenance_dialog_test.moc"
