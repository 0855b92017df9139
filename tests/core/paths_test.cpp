// SPDX-License-Identifier: AGPL-3.0-or-later
// The one way outputs are replaced: only a regular file or a new name, a link followed to its
// regular target, and a full disk said as such, the old file kept.
#ifndef _WIN32
#include "core/base/errors.h"
#include "core/output/printing.h"
#include "core/pdf/pdf_writer.h"
#include "core/store/paths.h"
#include "tests/support/fixtures.h"
#include "tests/support/print_output.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

fs::path native(const QString& path) { return fs::path(path.toStdString()); }

}  // namespace

TEST(ReplacingFile, RefusesEverythingButARegularFileOrANewName)
{
    TempDir dir;
    // The device node lives in a folder of its own, so the listings of dir compared below hold
    // just the targets under test and whatever a write leaves beside them.
    TempDir devices;
    const QString device = test_device_node(devices.file("null"));
    ASSERT_FALSE(device.isEmpty());
    // make runs inside the loop, not when the table is built, and the cases share dir. Their order
    // matters: the two-hop link at the end leads to the pipe.pdf that the first case created.
    struct Case { const char* name; std::function<QString()> make; const char* says; };
    const Case cases[] = {
        {"named pipe", [&] { mkfifo(dir.file("pipe.pdf").toUtf8(), 0644); return dir.file("pipe.pdf"); },
         "is a named pipe, not a regular file"},
        {"folder", [&] { QDir(dir.path()).mkdir("folder.pdf"); return dir.file("folder.pdf"); },
         "is a folder"},
        // As root, renaming over the link's target would have replaced the device node.
        {"link to a device", [&] {
             fs::create_symlink(native(device), native(dir.file("null.pdf")));
             return dir.file("null.pdf"); },
         "is a symbolic link to a device"},
        {"link to nothing", [&] { fs::create_symlink("gone.pdf", native(dir.file("dangling.pdf"))); return dir.file("dangling.pdf"); },
         "is a symbolic link to nothing"},
        {"link to a link to a pipe", [&] {
             fs::create_symlink("pipe.pdf", native(dir.file("hop.pdf")));
             fs::create_symlink("hop.pdf", native(dir.file("two hops.pdf")));
             return dir.file("two hops.pdf"); },
         "is a symbolic link to a named pipe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = c.make();
        // Taken after make(), so the target itself is in the list and a difference later can come
        // just from the write attempts.
        const QStringList before = entries(dir.path());
        EXPECT_TRUE(why_not_replaceable(target).startsWith(c.says)) << why_not_replaceable(target).toStdString();
        try {
            write_file_atomically(target, "new contents");
            ADD_FAILURE() << "no error";
        } catch (const VantorelError& e) {
            // The error names the path the caller gave, even when that is a link and the obstacle
            // is what it leads to.
            EXPECT_TRUE(e.text().startsWith(target + ": cannot write: ")) << e.what();
            EXPECT_TRUE(e.text().contains(c.says)) << e.what();
            EXPECT_EQ(e.kind(), ErrorKind::OutputRefused);
            EXPECT_EQ(e.path(), target);
        }
        // Construction alone has to throw, so the refusal comes before any page has been added.
        EXPECT_THROW(PdfWriter(target, 72, 72), PdfError);
        EXPECT_EQ(entries(dir.path()), before);   // nothing replaced, no temporary file left
    }
    // A listing compares names and would miss a pipe or device replaced by a regular file of the
    // same name, so the kinds are checked as well.
    EXPECT_TRUE(fs::is_fifo(native(dir.file("pipe.pdf"))));
    EXPECT_TRUE(fs::is_character_file(native(device)));
}

TEST(ReplacingFile, WritesThroughALinkToARegularFileInTheTargetsFolder)
{
    TempDir dir;
    // The link and its target sit in different folders so that a temporary file left in either one
    // shows up in the listings at the end.
    ASSERT_TRUE(QDir(dir.path()).mkpath("outputs") && QDir(dir.path()).mkpath("links"));
    const QString target = dir.file("outputs/order 17.pdf");
    write_all(target, "old");
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    // Read back instead of reusing the flags just set, because Qt also reports the current user's
    // rights as separate flags, which would make a direct comparison fail.
    const QFile::Permissions permissions = QFile::permissions(target);
    const QString link = dir.file("links/latest.pdf");
    // A relative link resolves from the folder that holds it, here links, not from the working
    // directory. Code that opened the link's text as it stands would miss the target.
    fs::create_symlink("../outputs/order 17.pdf", native(link));

    write_file_atomically(link, "new contents");
    EXPECT_TRUE(fs::is_symlink(native(link)));   // the link stays a link
    EXPECT_EQ(read_all(target), "new contents");
    EXPECT_EQ(QFile::permissions(target), permissions);   // the replaced file keeps its own
    EXPECT_EQ(entries(dir.file("outputs")), QStringList{"order 17.pdf"});
    EXPECT_EQ(entries(dir.file("links")), QStringList{"latest.pdf"});
}

TEST(ReplacingFile, AFullDiskIsSaidAsSuchAndKeepsTheOldFile)
{
    SmallFilesystem disk(64);
    if (!disk.ok())
        GTEST_SKIP() << "mounting a small file system needs root";
    const QString out = disk.file("out.pdf");
    write_all(out, "the previous result");
    try {
        write_file_atomically(out, QByteArray(256 * 1024, 'x'));
        ADD_FAILURE() << "no error";
    } catch (const VantorelError& e) {
        // Once "Unknown error" or "Writing canceled by application".
        EXPECT_EQ(e.text(), out + ": cannot write: No space left on device");
        EXPECT_EQ(e.kind(), ErrorKind::DiskFull);
    }
    // The PDF writer meets it as such too.
    try {
        QImage noise(300, 300, QImage::Format_RGB888);   // 270 KB that do not compress
        // The fixed starting state gives the same noise on each run. The bytes are taken from the
        // top eight bits of the state, as the low bits of such a generator repeat with short
        // periods.
        quint32 state = 1;
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width() * 3; ++x)
                noise.scanLine(y)[x] = uchar((state = state * 1664525u + 1013904223u) >> 24);
        // The writer is declared inside the try block, so it has been destroyed before the checks
        // below list the folder. The full disk may be met in any of these three steps.
        PdfWriter writer(out, 72, 72);
        writer.add_png_page(print_page_png(noise));
        writer.finish();
        ADD_FAILURE() << "no error";
    } catch (const PdfError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::DiskFull) << e.what();
        EXPECT_EQ(e.path(), out);
    }
    EXPECT_EQ(read_all(out), "the previous result");
    EXPECT_EQ(entries(disk.file("")), QStringList{"out.pdf"});
}
TEST(UserDataFolder, WithoutHomeIsTheHomeThePasswordDatabaseGives)
{
    const passwd* entry = getpwuid(getuid());
    if (!entry || !entry->pw_dir || !entry->pw_dir[0])
        GTEST_SKIP() << "this user has no home in the password database";
    // cleanPath folds a doubled slash: a home recorded as /home/a/ gives /home/a//Vantorel, which
    // becomes /home/a/Vantorel.
    const QString expected = QDir::cleanPath(QString::fromLocal8Bit(entry->pw_dir) + "/Vantorel");
    // Only the name is asked for: nothing is made there.
    const ScopedEnv no_appdata("APPDATA", std::nullopt);
    const ScopedEnv no_home("HOME", std::nullopt);
    EXPECT_EQ(_user_data_dir(), expected);
    // A HOME that is set but empty has to count as no HOME at all; taken literally it would give
    // /Vantorel at the root.
    const ScopedEnv empty_home("HOME", QByteArray());
    EXPECT_EQ(_user_data_dir(), expected);
}

#endif
