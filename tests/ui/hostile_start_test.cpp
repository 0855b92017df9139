// SPDX-License-Identifier: AGPL-3.0-or-later
// Start-up when the files it reads whole are no files: a named pipe as presets.json or as
// settings.ini once held the start for ever (a black screen, no window). Now the product list is
// refused at once with its reason and can be set aside; without its settings the window starts
// as on a first run and says why.
#include "core/store/presets.h"
#include "tests/support/find_widget.h"
#include "tests/support/fixtures.h"
#include "ui/main/main_window.h"
#include "ui/shared/dialogs.h"
#include "ui/startup/startup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QTest>

#include <filesystem>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace vantorel;

class HostileStartTest : public QObject
{
    Q_OBJECT
private slots:
    void a_pipe_as_the_product_list_is_refused_and_set_aside();
    void a_pipe_as_the_settings_starts_the_window_without_them();
};

void HostileStartTest::a_pipe_as_the_product_list_is_refused_and_set_aside()
{
#ifndef Q_OS_UNIX
    QSKIP("named pipes in the file system are POSIX's");
#else
    ScopedAppData appdata;
    QVERIFY(QDir().mkpath(appdata.path() + "/Vantorel"));
    QCOMPARE(mkfifo(presets_path().toUtf8(), 0644), 0);
    _init_user_data();   // something is there: seeding leaves it to reading
    dialogs::set_responder([](const dialogs::Request&) {
        dialogs::Answer a;
        a.files = {"0"};   // set it aside and start from the template
        return a;
    });
    QElapsedTimer timer;
    timer.start();
    const bool usable = ensure_presets_usable(nullptr);
    const std::vector<dialogs::Request> asked = dialogs::requests();
    dialogs::set_responder({});
    QVERIFY(timer.elapsed() < 10000);
    QVERIFY(usable);
    QCOMPARE(asked.size(), std::size_t(1));
    QVERIFY2(asked[0].text.contains("cannot read: is a named pipe, not a regular file"), qPrintable(asked[0].text));
    QVERIFY(load_presets(appdata.path() + "/Vantorel/presets.json").contains("a4"));
    // The pipe itself was moved aside, not read or replaced.
    const QStringList aside = QDir(appdata.path() + "/Vantorel").entryList({"presets.json.damaged-*"}, QDir::System);
    QCOMPARE(aside.size(), 1);
    QVERIFY(std::filesystem::is_fifo((appdata.path() + "/Vantorel/" + aside[0]).toStdString()));
#endif
}

void HostileStartTest::a_pipe_as_the_settings_starts_the_window_without_them()
{
#ifndef Q_OS_UNIX
    QSKIP("named pipes in the file system are POSIX's");
#else
    ScopedAppData appdata;
    _init_user_data();
    const QString settings = appdata.path() + "/Vantorel/settings.ini";
    QCOMPARE(mkfifo(settings.toUtf8(), 0644), 0);
    dialogs::set_responder([](const dialogs::Request&) { return dialogs::Answer{}; });
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString status = child<QLabel>(&window, "statusLabel")->text();
        QVERIFY2(shown(status).contains(settings), qPrintable(status));
        window.close();   // would write the window's size to the pipe
    }
    dialogs::set_responder({});
    QVERIFY(std::filesystem::is_fifo(settings.toStdString()));
#endif
}

QTEST_MAIN(HostileStartTest)
#include "hostile_start_test.moc"
