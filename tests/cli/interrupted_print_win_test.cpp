// SPDX-License-Identifier: AGPL-3.0-or-later
// Ctrl+C in vantorel-cli's console during a print on Windows: the console control event stops the
// job as SIGINT does on Linux (hostile_cli_test.cpp): the print tool ended, the temporary print
// file removed, exit status 130. The command runs in a console of its own, where
// tests/cli/helpers/console_events presses the keys; it finds that helper beside itself as its
// print tool, one that never ends.
#ifdef _WIN32
#include "core/platform/platform.h"
#include "tests/support/cli_folders.h"
#include "tests/support/fixtures.h"
#include "tests/support/windows_api.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

using namespace vantorel;

namespace {

bool ended_within(long long pid, int timeout_ms)
{
    QElapsedTimer timer;
    timer.start();
    while (platform::process_exists(pid)) {
        if (timer.elapsed() > timeout_ms)
            return false;
        QThread::msleep(20);
    }
    return true;
}

}  // namespace

TEST(InterruptedPrintOnWindows, CtrlCEndsTheToolRemovesTheTemporaryPdfAndExits130)
{
    CliFolders folders;
    const QString design = save_image(solid_image(400, 300, Qt::darkCyan), folders.dir.file("تصميم.png"));
    TempDir bin;
    for (const char* file : {"vantorel-cli.exe", "libvantorel-core.dll"})
        ASSERT_TRUE(QFile::copy(build_dir() + "/" + file, bin.file(file))) << file;
    ASSERT_TRUE(QFile::copy(build_dir() + "/console_events.exe", bin.file("vantorel-print.exe")));
    const QString tool_pid = bin.file("tool.pid");
    const QStringList temporary_before = entries(folders.tmp.path());

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("APPDATA", folders.app_data.path());
    env.insert("TMP", QDir::toNativeSeparators(folders.tmp.path()));
    env.insert("TEMP", QDir::toNativeSeparators(folders.tmp.path()));
    p.setProcessEnvironment(env);
    // Its own console, as a shop's command window: Ctrl+C there reaches it and nothing else.
    p.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* args) { args->flags |= CREATE_NEW_CONSOLE; });
    p.start(bin.file("vantorel-cli.exe"), {"canvas", design, "--size", "10x10", "--print", "--printer", "shop printer"});
    ASSERT_TRUE(p.waitForStarted());
    QElapsedTimer timer;
    timer.start();
    while (read_all(tool_pid).trimmed().isEmpty() && timer.elapsed() < 60000)
        QThread::msleep(20);
    const long long tool = read_all(tool_pid).trimmed().toLongLong();
    ASSERT_GT(tool, 0) << "the print tool never started: " << p.readAllStandardError().toStdString();
    // The print file exists while the tool runs.
    EXPECT_EQ(entries(folders.tmp.path()).size(), temporary_before.size() + 1)
        << entries(folders.tmp.path()).join(", ").toStdString();

    const auto pressed = platform::run_process(
        {QDir::toNativeSeparators(build_dir() + "/console_events.exe").toStdString(), "ctrl-c",
         std::to_string(p.processId())},
        30000);
    ASSERT_EQ(pressed.exit_code, 0) << "Ctrl+C could not be pressed in the command's console";
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 130) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(ended_within(tool, 5000));
    EXPECT_EQ(entries(folders.tmp.path()).join(", ").toStdString(), temporary_before.join(", ").toStdString());
}

#endif  // _WIN32
