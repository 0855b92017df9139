// SPDX-License-Identifier: AGPL-3.0-or-later
// The per-printer settings in settings.ini: a file that is no file to read is refused by name at
// once, where QSettings would wait on a named pipe for ever or read a device without end.
#ifndef _WIN32
#include "core/base/errors.h"
#include "core/store/printer_settings.h"
#include "core/store/paths.h"
#include "tests/support/fixtures.h"

#include <QDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace vantorel;

TEST(PrinterSettings, SettingsThatAreNoRegularFileAreRefusedByName)
{
    struct Case { const char* name; std::function<void(const QString&)> make; const char* says; };
    const Case cases[] = {
        {"named pipe", [](const QString& p) { ASSERT_EQ(mkfifo(p.toUtf8(), 0644), 0); },
         "cannot read: is a named pipe, not a regular file"},
        {"link to /dev/zero", [](const QString& p) { std::filesystem::create_symlink("/dev/zero", p.toStdString()); },
         "cannot read: is a device, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedAppData appdata;
        ASSERT_TRUE(QDir().mkpath(_user_data_dir()));
        c.make(settings_path());
        for (const bool saving : {false, true}) {
            try {
                if (saving)
                    save_printer_settings("p", PrinterSettings{});
                else
                    load_printer_settings("p");
                ADD_FAILURE() << "read settings.ini";
            } catch (const VantorelError& e) {
                EXPECT_EQ(e.text(), settings_path() + ": " + c.says);
            }
        }
    }
}
#endif
