// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Every test process runs in folders of its own: a developer's product list, fonts, default
// printer or CUPS client settings must never change what a test sees, and no test may write
// into the real user's folders.
#include <QObject>

namespace vantorel {

// Gives this process (and every process it starts) a fresh home, user data folder, XDG folders
// and CUPS client settings, and removes them when the process exits. Call it first in main,
// before any Qt application object exists: Qt and libcups read these variables once.
//   HOME, USERPROFILE                the new home (empty, so no ~/.cups/lpoptions or client.conf)
//   APPDATA, LOCALAPPDATA            folders of their own inside it
//   XDG_{CONFIG,DATA,CACHE,STATE}_HOME, XDG_RUNTIME_DIR (0700)
//   CUPS_SERVERROOT                  an empty folder: no system client.conf or lpoptions either;
//                                    CUPS_SERVER (the test print server) is kept
//   LPDEST, PRINTER                  removed: they would choose the default printer
// Calling it again does nothing.
void isolate_test_process();

// The base of every Qt Test class: Qt Test calls initMain() before it makes the application,
// so even the _data() functions that run before init() see only the isolated folders.
class IsolatedTest : public QObject
{
public:
    using QObject::QObject;
    static void initMain() { isolate_test_process(); }
};

}  // namespace vantorel
