// SPDX-License-Identifier: AGPL-3.0-or-later
// vantorel-cli canvas and presets run as real processes, with their own user data folder: exit
// codes, the stdout lines, the PNG written, and OUT left alone when the work fails.
#include "core/image/image_io.h"
#include "core/image/canvas.h"
#include "tests/support/cli_run.h"
#include "tests/support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>

#ifdef __linux__
#include <sched.h>
#endif

#include <gtest/gtest.h>

using namespace vantorel;

namespace {

// googletest builds a new fixture for each test, so each one starts with an empty folder and an
// unseeded store; passing app_data to the process keeps it off the real user's presets.
class CliTest : public testing::Test
{
protected:
    TempDir dir;          // path holds a space and Arabic letters
    TempDir app_data;
    QString landscape;    // 600 x 400

    void SetUp() override
    {
        landscape = save_image(coordinate_image(600, 400), dir.file("تصميم الكوب.png"));
    }
};

}  // namespace

TEST_F(CliTest, CanvasWritesTheMirroredCanvasAsA300DpiPng)
{
    struct Case {
        const char* name;
        QStringList extra;
        QString stdout_line;
        double w_cm, h_cm;   // the effective size
        QSize png_size;
        int dpi;
        bool mirror;
    };
    const Case cases[] = {
        {"locked size, too few pixels", {"--size", "10x15"}, "10.0 x 15.0 cm low-resolution", 10, 15,
         QSize(1181, 1771), 300, true},
        {"flexible size turns to the image", {"--size", "10x15", "--flexible"},
         "15.0 x 10.0 cm low-resolution", 15, 10, QSize(1771, 1181), 300, true},
        {"enough pixels, not mirrored", {"--size", "2.54x1.5", "--no-mirror"}, "2.54 x 1.5 cm", 2.54, 1.5,
         QSize(300, 177), 300, false},
        {"preview resolution", {"--size", "21x29.7", "--dpi", "96"}, "21.0 x 29.7 cm low-resolution",
         21.0, 29.7, QSize(793, 1122), 96, true},
        {"preset key of a flexible sheet", {"--size", "a4"}, "29.7 x 21.0 cm low-resolution",
         29.7, 21.0, QSize(3507, 2480), 300, true},
        {"preset key keeps its numbers' form", {"--size", "mug_11oz"}, "20 x 9.5 cm low-resolution",
         20, 9.5, QSize(2362, 1122), 300, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = dir.file(QString("ناتج %1.png").arg(c.name));
        const CliRun r = run_cli(QStringList{"canvas", landscape} << c.extra << QStringList{"-o", out},
                              app_data.path());
        ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.toStdString(), (c.stdout_line + "\n").toStdString());
        EXPECT_EQ(r.err.toStdString(), "");
        QImageReader reader(out);
        QImage png;
        ASSERT_TRUE(reader.read(&png)) << reader.errorString().toStdString();
        EXPECT_EQ(png.size(), c.png_size);
        EXPECT_EQ(png.dotsPerMeterX(), qRound(c.dpi / 0.0254));
        EXPECT_EQ(png.dotsPerMeterY(), qRound(c.dpi / 0.0254));
        // The very canvas of the library, as 8-bit RGB.
        const QImage expected = to_rgb888(prepare_canvas(landscape, c.w_cm, c.h_cm, c.mirror, c.dpi));
        EXPECT_TRUE(png.convertToFormat(QImage::Format_RGB888) == expected);
    }
    // The preset run seeded the user data folder given by APPDATA.
    EXPECT_TRUE(QFile::exists(app_data.file("Vantorel/presets.json")));
}

// Held to one core with taskset, which is Linux's.
#ifdef __linux__
TEST_F(CliTest, AJpegCanvasIsTheSameOnOneCoreAsOnEvery)
{
    // From a JPEG the canvas is compressed while it is still being decoded, by tasks that wait for
    // its rows; held to one core, they must run after the decoding, not wait on it.
    QImage photo(2400, 1600, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 251));
    const QString jpeg = dir.file("صورة الكوب.jpg");
    ASSERT_TRUE(photo.save(jpeg, "JPEG", 90));
    const QImage expected = to_rgb888(prepare_canvas(jpeg, 10.0, 15.0, true));
    const QString all_cores = dir.file("all.png"), one_core = dir.file("one.png");
    const CliRun r = run_cli({"canvas", jpeg, "--size", "10x15", "-o", all_cores}, app_data.path());
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    QProcess taskset;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("APPDATA", app_data.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    taskset.setProcessEnvironment(env);
    taskset.start("taskset", {"-c", QString::number(sched_getcpu()), build_dir() + "/vantorel-cli",
                              "canvas", jpeg, "--size", "10x15", "-o", one_core});
    ASSERT_TRUE(taskset.waitForFinished(60000));
    ASSERT_EQ(taskset.exitCode(), 0) << taskset.readAllStandardError().toStdString();
    for (const QString& out : {all_cores, one_core}) {
        SCOPED_TRACE(out.toStdString());
        const QImage png(out);
        EXPECT_TRUE(png.convertToFormat(QImage::Format_RGB888) == expected);
    }
}
#endif  // __linux__

TEST_F(CliTest, FailuresLeaveAnExistingOutputUntouched)
{
    const QString out = dir.file("قديم.png");
    {
        // The inner scope closes the file, so its text is on disk before any process runs.
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the previous result");
    }
    // Named .jpg, which also keeps it out of the *.png listing at the end.
    const QString not_an_image = dir.file("ملاحظات.jpg");
    {
        QFile f(not_an_image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    struct Case { const char* name; QStringList args; int exit_code; };
    // Exit code 1 means the arguments were accepted but the work failed; 2 means the command line
    // itself was wrong.
    const Case cases[] = {
        {"unreadable image", {"canvas", not_an_image, "--size", "10x10", "-o", out}, 1},
        {"missing image", {"canvas", dir.file("غائب.png"), "--size", "10x10", "-o", out}, 1},
        {"no size", {"canvas", landscape, "-o", out}, 2},
        {"bad size", {"canvas", landscape, "--size", "10x", "-o", out}, 2},
        {"unknown preset", {"canvas", landscape, "--size", "no_such_product", "-o", out}, 2},
        {"unknown option", {"canvas", landscape, "--size", "10x10", "--shiny", "-o", out}, 2},
        {"no output", {"canvas", landscape, "--size", "10x10"}, 2},
        {"presets takes no arguments", {"presets", "extra"}, 2},
        {"unknown command", {"frobnicate"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = run_cli(c.args, app_data.path());
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err.toStdString();
        EXPECT_EQ(r.out.toStdString(), "");
        EXPECT_FALSE(r.err.trimmed().isEmpty());
        if (c.exit_code == 1) {
            EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();   // one line saying why
            // For the rows with exit code 1, args[1] is the image path, which the message must
            // name; a new row of that kind has to keep it second.
            EXPECT_TRUE(r.err.contains(c.args[1])) << r.err.toStdString();
        }
        // The old file is written once, before the loop, so a row that changes it makes the later
        // rows fail as well: the first failing row is the cause.
        EXPECT_EQ(read_all(out), QByteArray("the previous result"));
    }
    // Nothing but the old file is left in the folder: no temporary output.
    EXPECT_EQ(QDir(dir.path()).entryList({"*.png"}, QDir::Files | QDir::Hidden),
              QStringList({"تصميم الكوب.png", "قديم.png"}));
}

TEST_F(CliTest, PresetsListsTheStoreInFileOrder)
{
    const CliRun r = run_cli({"presets"}, app_data.path());
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n');
    // Splitting leaves an empty string after the last newline, so four entries mean at least three
    // presets.
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines.last(), QString());   // every line ends with a newline
    const QStringList keys = [&] {
        QStringList k;
        // Leaves out that empty last entry; the key is the text before the first tab, "a4" in the
        // a4 line.
        for (const QString& line : lines.mid(0, lines.size() - 1))
            k << line.section('\t', 0, 0);
        return k;
    }();
    // The template's products first, in its order, then the standard sheets it lacks.
    EXPECT_EQ(keys.first(), QString("mug_11oz"));
    EXPECT_TRUE(lines.contains(QString("a4\tورقة كاملة A4\t21.0×29.7")));
    EXPECT_TRUE(lines.contains(QString("a3\tورقة كاملة A3\t29.7×42.0")));
    EXPECT_TRUE(lines.contains(QString("a5\tورقة كاملة A5\t14.8×21.0")));
    EXPECT_TRUE(lines.contains(QString("mug_11oz\tكوب سيراميك 11 أونصة\t20×9.5")));
    // indexOf gives -1 for a missing key; the contains checks above already report a sheet that is
    // absent, so these two only test that the sheets follow one another.
    EXPECT_EQ(keys.indexOf("a4") + 1, keys.indexOf("a3"));
    EXPECT_EQ(keys.indexOf("a3") + 1, keys.indexOf("a5"));
    // removeDuplicates edits the list and returns how many entries it dropped, so it works on a
    // copy; 0 means no key is listed twice.
    QStringList unique = keys;
    EXPECT_EQ(unique.removeDuplicates(), 0);
}

// Every test process, and every program it starts, lives in fresh folders of its own: the
// command line seeds its product list there and reads no user's CUPS settings.
TEST(TestProcess, RunsInFoldersOfItsOwn)
{
    // The variables hold native paths (backslashes on Windows); compared in Qt's spelling.
    const QString home = QDir::fromNativeSeparators(qEnvironmentVariable("HOME"));
    const QString app_data = QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA"));
    ASSERT_TRUE(QFileInfo(home).fileName() == "home" && home.contains("vantorel-test-process-")) << home.toStdString();
    EXPECT_TRUE(app_data.startsWith(home + "/")) << app_data.toStdString();
    EXPECT_FALSE(QFileInfo::exists(home + "/.cups"));
    EXPECT_TRUE(QDir(qEnvironmentVariable("CUPS_SERVERROOT")).isEmpty());
    EXPECT_FALSE(qEnvironmentVariableIsSet("LPDEST") || qEnvironmentVariableIsSet("PRINTER"));

    const CliRun r = run_cli({"presets"});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(app_data + "/Vantorel/presets.json"));
}
