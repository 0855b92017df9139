// SPDX-License-Identifier: AGPL-3.0-or-later
#include "tests/support/isolation.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace vantorel {

namespace {

// Moves the process into one temporary folder tree by pointing its home, data and CUPS variables
// there. A non-null root also marks the work as done, so a second call returns at once, and
// owner_pid ties the tree to the process that made it. The tree goes at normal exit through an
// atexit handler. A folder that cannot be made aborts the process, so no test goes on with the
// real user's folders.
QTemporaryDir* root = nullptr;
qint64 owner_pid = 0;

// Only the process that made the folders removes them: a child forked from a test that ends
// through exit() must not take them away from its parent.
void remove_root()
{
    if (root && QCoreApplication::applicationPid() == owner_pid)
        delete root;
    root = nullptr;
}

QByteArray made_folder(const QString& path, bool private_to_user = false)
{
    // mkpath makes missing parents too and succeeds on a folder that already exists, so AppData
    // needs no call of its own.
    if (!QDir().mkpath(path)) {
        std::fprintf(stderr, "test isolation: cannot make %s\n", qPrintable(path));
        std::abort();
    }
    if (private_to_user)
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return QDir::toNativeSeparators(path).toLocal8Bit();
}

}  // namespace

void isolate_test_process()
{
    if (root)
        return;
    root = new QTemporaryDir(QDir::tempPath() + "/vantorel-test-process-XXXXXX");
    if (!root->isValid()) {
        std::fprintf(stderr, "test isolation: cannot make a temporary folder: %s\n",
                     qPrintable(root->errorString()));
        std::abort();
    }
    // Set before the handler is registered, since remove_root deletes nothing unless the ids
    // match.
    owner_pid = QCoreApplication::applicationPid();
    std::atexit(remove_root);

    const QString base = root->path();
    const QByteArray home = made_folder(base + "/home");
    qputenv("HOME", home);
    qputenv("USERPROFILE", home);
    qputenv("APPDATA", made_folder(base + "/home/AppData/Roaming"));
    qputenv("LOCALAPPDATA", made_folder(base + "/home/AppData/Local"));
    qputenv("XDG_CONFIG_HOME", made_folder(base + "/home/.config"));
    qputenv("XDG_DATA_HOME", made_folder(base + "/home/.local/share"));
    qputenv("XDG_STATE_HOME", made_folder(base + "/home/.local/state"));
    qputenv("XDG_CACHE_HOME", made_folder(base + "/home/.cache"));
    qputenv("XDG_RUNTIME_DIR", made_folder(base + "/runtime", true));
    qputenv("CUPS_SERVERROOT", made_folder(base + "/cups"));
    qunsetenv("LPDEST");
    qunsetenv("PRINTER");
}

}  // namespace vantorel
