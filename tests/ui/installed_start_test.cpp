// SPDX-License-Identifier: AGPL-3.0-or-later
// The program installed with `cmake --install` into a temporary prefix, its program folder made
// read-only as under /usr or Program Files, and started for real (offscreen, quitting once the
// main window is up): a missing or Latin-only font is repaired into the user data folder, and the
// next start loads that copy without downloading again.
#include "tests/support/fixtures.h"
#include "tests/support/isolation.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QUrl>

#include <functional>

#ifdef __linux__
#include <linux/capability.h>
#include <sys/prctl.h>
#include <unistd.h>
#endif

using namespace vantorel;

namespace {

const QString ATTEMPT = "⏳ Attempting to download Cairo font from: ";
const QString SUCCESS = "✅ Cairo font downloaded successfully!";
const QString LOADED = "🎨 Custom font loaded: Cairo";
const QString SUBSET = "🔄 Detected Latin-only subset. Redownloading correct Arabic subset...";
const QString REMOVE_FAILED = "⚠️ Failed to remove old font cache: ";

void set_writable(const QStringList& dirs, bool writable)
{
    const QFile::Permissions read_only = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
                                         | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    for (const QString& dir : dirs)
        QFile::setPermissions(dir, writable ? read_only | QFile::WriteOwner : read_only);
}

struct Start
{
    int exit_code = -1;
    QStringList lines;   // standard output
    QString err;
};

Start start_installed(const QString& prefix, const QString& app_data, const QString& font_source)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("APPDATA", app_data);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("VANTOREL_FONT_SOURCES", font_source);
    p.setProcessEnvironment(env);
    p.start(prefix + "/bin/vantorel", {"--quit-after-start"});
    Start s;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        s.err = "did not quit within a minute";
        return s;
    }
    s.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    s.lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    s.err += QString::fromUtf8(p.readAllStandardError());
    return s;
}

}  // namespace

class InstalledStartTest : public vantorel::IsolatedTest
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
#ifdef __linux__
        // Root writes into read-only folders regardless of their mode. The programs this test
        // starts give up that power (it leaves the bounding set, so no child gets it back), which
        // makes a read-only program folder as real for them as for a shop's user.
        if (geteuid() == 0) {
            for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
                if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0)
                    QSKIP("running as root without the right to drop capabilities: a read-only "
                          "folder cannot be made");
        }
#else
        QSKIP("needs a Unix install prefix");
#endif
    }

    void repairGoesToTheUserDataFolder_data()
    {
        QTest::addColumn<int>("shipped_bytes");   // -1: no font file in the program folder
        QTest::newRow("no font") << -1;
        QTest::newRow("a Latin-only subset that cannot be removed") << 20000;
    }

    void repairGoesToTheUserDataFolder()
    {
        QFETCH(int, shipped_bytes);
        TempDir prefix;
        TempDir app_data;
        QProcess install;
        install.start(VANTOREL_CMAKE_COMMAND, {"--install", build_dir(), "--prefix", prefix.path()});
        QVERIFY(install.waitForFinished(60000));
        QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());

        const QString program_dir = prefix.file("share/vantorel");
        const QString shipped = program_dir + "/assets/fonts/Cairo-Regular.ttf";
        QVERIFY(QFile::remove(shipped));
        if (shipped_bytes >= 0) {
            QFile subset(shipped);
            QVERIFY(subset.open(QIODevice::WriteOnly));
            subset.write(QByteArray(shipped_bytes, 'x'));
        }
        const QStringList read_only = {program_dir, program_dir + "/assets",
                                       program_dir + "/assets/fonts"};
        set_writable(read_only, false);
        const auto restore = qScopeGuard([&] { set_writable(read_only, true); });

        const QString font = source_dir() + "/assets/fonts/Cairo-Regular.ttf";
        const QString source = QUrl::fromLocalFile(font).toString();
        const QStringList not_removable =
            shipped_bytes >= 0 ? QStringList{SUBSET, REMOVE_FAILED} : QStringList{};
        // The console lines up to the removal failure's text, which is the system's.
        const auto comparable = [&](QStringList lines) {
            if (shipped_bytes >= 0 && lines.size() > 1 && lines[1].startsWith(REMOVE_FAILED))
                lines[1] = REMOVE_FAILED;
            return lines;
        };

        const Start first = start_installed(prefix.path(), app_data.path(), source);
        QVERIFY2(first.exit_code == 0, qPrintable(first.err));
        QCOMPARE(comparable(first.lines), not_removable + QStringList({ATTEMPT + source, SUCCESS, LOADED}));
        const QString user_copy = app_data.file("Vantorel/fonts/Cairo-Regular.ttf");
        QCOMPARE(read_all(user_copy), read_all(font));
        // Nothing was written into the program folder, not even a temporary file.
        const QStringList fonts_left = QDir(program_dir + "/assets/fonts").entryList(QDir::Files | QDir::Hidden);
        const QStringList fonts_shipped = shipped_bytes >= 0 ? QStringList({"Cairo-Regular.ttf", "OFL.txt"})
                                                             : QStringList({"OFL.txt"});
        QCOMPARE(fonts_left, fonts_shipped);
        if (shipped_bytes >= 0)
            QCOMPARE(QFile(shipped).size(), qint64(shipped_bytes));

        // The next start finds the copy: a source that would fail is never tried.
        const QString gone = QUrl::fromLocalFile(prefix.file("nowhere.ttf")).toString();
        const Start second = start_installed(prefix.path(), app_data.path(), gone);
        QVERIFY2(second.exit_code == 0, qPrintable(second.err));
        QCOMPARE(comparable(second.lines), not_removable + QStringList({LOADED}));
        QCOMPARE(read_all(user_copy), read_all(font));
    }
};

QTEST_GUILESS_MAIN(InstalledStartTest)
#include "installed_start_test.moc"
