// SPDX-License-Identifier: AGPL-3.0-or-later
// vantorel-cli against bad, odd and hostile input, run as a real process: every failure is the
// right exit code with one line on stderr saying why (the usage hint after it for exit 2), the
// existing output untouched and nothing left behind in the output's folder or the temporary
// folder. Then the behaviours that are more than a failure: signals during a print, a huge page,
// a PDF that lies about its page count, library warnings on a good image.
#ifndef _WIN32
#include "core/pdf/pdf_render.h"
#include "tests/support/cli_folders.h"
#include "tests/support/cli_run.h"
#include "tests/support/fixtures.h"
#include "tests/support/memory_limit.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/print_output.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

// A PNG whose image data fails its checksum: libpng prints its own "libpng error" line.
QByteArray png_with_bad_crc(const QString& good_png)
{
    QByteArray bytes = read_all(good_png);
    const qsizetype idat = bytes.indexOf("IDAT");
    const quint32 length = quint32(uchar(bytes[idat - 4])) << 24 | quint32(uchar(bytes[idat - 3])) << 16
                           | quint32(uchar(bytes[idat - 2])) << 8 | quint32(uchar(bytes[idat - 1]));
    bytes[idat + 4 + qsizetype(length)] = char(bytes[idat + 4 + qsizetype(length)] ^ 0x55);
    return bytes;
}

// A baseline TIFF whose extra tags are of no known kind and out of order: libtiff warns about
// each on stderr, the image itself is fine.
QByteArray tiff_with_unknown_tags(const QString& good_tiff)
{
    QByteArray b = read_all(good_tiff);
    const auto u16 = [&](qsizetype at) { return quint16(uchar(b[at]) | uchar(b[at + 1]) << 8); };
    const qsizetype ifd = qsizetype(uchar(b[4]) | uchar(b[5]) << 8 | uchar(b[6]) << 16 | uchar(b[7]) << 24);
    for (int i = 0, n = u16(ifd); i < n; ++i) {
        const qsizetype entry = ifd + 2 + 12 * i;
        const quint16 tag = u16(entry);
        if (tag != 256 && tag != 257 && tag != 258 && tag != 259 && tag != 262 && tag != 273
            && tag != 277 && tag != 278 && tag != 279) {
            b[entry] = char((60000 + i) & 0xFF);
            b[entry + 1] = char((60000 + i) >> 8);
        }
    }
    return b;
}

class HostileInput : public testing::Test, protected CliFolders
{
protected:
    ScopedEnv no_runtime_dir{"XDG_RUNTIME_DIR", std::nullopt};
    QString design;     // 400 x 300, noise: its canvases do not compress to nothing

    void SetUp() override
    {
        QImage noise(400, 300, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, qRgb((x * 7919 + y * 104729) % 251, (x * 31 + y * 17) % 253, (x ^ y) & 255));
        design = save_image(noise, dir.file("تصميم.png"));
    }
};

}  // namespace

TEST_F(HostileInput, FailsWithOneLineAndTouchesNothing)
{
    const QString out = out_dir.file("ناتج.pdf");
    const QString out_png = out_dir.file("ناتج.png");
    const QByteArray previous = "the previous result";
    write_all(out, previous);
    write_all(out_png, previous);

    const QString pdf = dir.file("doc.pdf");
    write_coloured_pdf(pdf, 3);
    const QString empty_pdf = dir.file("empty.pdf");
    write_all(empty_pdf, "");
    const QString bad_png = dir.file("bad crc.png");
    write_all(bad_png, png_with_bad_crc(design));
    const QString deep_job = dir.file("deep.json");
    write_all(deep_job, "{\"sheet\": \"a4\", \"designs\": " + QByteArray(100000, '[') + QByteArray(100000, ']') + "}");
    const QString huge_copies = dir.file("copies.json");
    write_all(huge_copies, "{\"sheet\": \"a4\", \"designs\": [{\"image_path\": \"تصميم.png\", \"size\": \"5x5\", \"copies\": 1e400}]}");
    const QString huge_size = dir.file("size.json");
    write_all(huge_size, "{\"sheet\": \"a4\", \"designs\": [{\"image_path\": \"تصميم.png\", \"size\": \"99999999x1\"}]}");
    const QString fifo = out_dir.file("pipe.pdf");
    ASSERT_EQ(mkfifo(fifo.toUtf8(), 0644), 0);
    TempDir devices;
    const QString device = test_device_node(devices.file("null"));
    ASSERT_FALSE(device.isEmpty());
    const QString to_device = out_dir.file("device.png");
    fs::create_symlink(fs::path(device.toStdString()), fs::path(to_device.toStdString()));
    const QString folder = out_dir.file("folder.pdf");
    ASSERT_TRUE(QDir(out_dir.path()).mkdir("folder.pdf"));
    TempDir damaged_store;
    ASSERT_TRUE(QDir(damaged_store.path()).mkpath("Vantorel"));
    const QString store = damaged_store.file("Vantorel/presets.json");
    const QByteArray damaged = "{\"wide\": {\"label_ar\": \"x\", \"width_cm\": 18000000000000000000, \"height_cm\": 2}}";
    write_all(store, damaged);
    SmallFilesystem full_disk(64);

    struct Case {
        const char* name;
        QStringList args;
        int exit_code;
        QString says;                       // stderr's first line holds this
        QString app_data = {};              // another user data folder
        const char* cups_server = nullptr;  // another print server
        std::size_t address_space_bytes = 0;  // memory runs out beyond this
    };
    std::vector<Case> cases = {
        // Numbers out of range: exit 2 naming the option and its range, before any work.
        {"per-sheet that hung", {"nup", pdf, "--per-sheet", "2147483647", "--sheet", "a4", "-o", out}, 2,
         "--per-sheet must be a whole number within 1..100"},
        {"grid of 46341 x 46341", {"poster", design, "--sheet", "a4", "--grid", "46341x46341", "-o", out}, 2,
         "bad --grid (COLSxROWS, each within 1..50)"},
        {"grid of 100000 x 100000", {"poster", design, "--sheet", "a4", "--grid", "100000x100000", "-o", out}, 2, "--grid"},
        {"a million-page poster", {"poster", design, "--sheet", "a4", "--grid", "1000x1000", "-o", out}, 2, "--grid"},
        {"overlap of 1e308", {"poster", design, "--sheet", "a4", "--grid", "2x2", "--overlap-mm", "1e308", "-o", out}, 2,
         "--overlap-mm must lie within 0..100"},
        {"size of 99999999 cm", {"canvas", design, "--size", "99999999x1", "-o", out}, 2,
         "bad --size (each side more than 0 and at most 10000 cm)"},
        {"dpi of 2147483647", {"canvas", design, "--size", "5x5", "--dpi", "2147483647", "-o", out}, 2,
         "--dpi must be a whole number within 1..1200"},
        {"zoom of 1e308", {"split", design, design, "--size", "5x5", "--zoom-a", "1e308", "-o", out}, 2,
         "--zoom-a must lie within 0.01..100"},
        {"empty printer name", {"canvas", design, "--size", "5x5", "--print", "--printer", ""}, 2,
         "--printer needs a printer's name"},
        // Damaged files: exit 1, the file and the place named.
        {"job nested 100000 deep", {"gang", deep_job, "--layout-json"}, 1,
         deep_job + ": not valid JSON in designs[0][0][0][0][0]...: nested more than 32 levels deep"},
        {"copies beyond floating point", {"gang", huge_copies, "--layout-json"}, 1,
         huge_copies + ": not valid JSON in designs[0].copies: number too large: 1e400"},
        {"job size of 99999999 cm", {"gang", huge_size, "--layout-json"}, 1, huge_size + ": designs[0]: size: bad size"},
        {"preset width of 1.8e19", {"presets"}, 1,
         store + ": record \"wide\" has width_cm 18000000000000000000, more than 10000 cm", damaged_store.path()},
        {"empty PDF", {"nup", empty_pdf, "--per-sheet", "2", "--sheet", "a4", "-o", out}, 1,
         empty_pdf + ": the file is empty"},
        // libpng adds "libpng error: IDAT: CRC error" of its own.
        {"PNG failing its checksum", {"canvas", bad_png, "--size", "5x5", "-o", out}, 1, "cannot read image " + bad_png},
        // Outputs that are not regular files: refused before any work.
        {"output a named pipe", {"canvas", design, "--size", "5x5", "-o", fifo}, 1,
         fifo + ": cannot write: is a named pipe, not a regular file"},
        {"output a link to a device", {"canvas", design, "--size", "5x5", "-o", to_device}, 1,
         to_device + ": cannot write: is a symbolic link to a device (" + device + "), not to a regular file"},
        {"output a folder", {"nup", pdf, "--per-sheet", "2", "--sheet", "a4", "-o", folder}, 1,
         folder + ": cannot write: is a folder, not a regular file"},
        // What happened, in words: memory, the print server.
        {"canvas beyond memory", {"canvas", design, "--size", "10000x10000", "--dpi", "1200", "-o", out}, 1,
         "not enough memory for a canvas of 4724409 x 4724409 px (10000 x 10000 cm at 1200 DPI) from " + design},
        {"no print server", {"canvas", design, "--size", "5x5", "--print"}, 1,
         "No print server is reachable: cannot reach the print server", {}, "/nonexistent/cups.sock"},
    };
    // Memory that runs out inside the making, after the canvas's size was found to fit.
    if (AddressSpaceLimit::available())
        cases.push_back({"canvas short of memory while made", {"canvas", design, "--size", "150x150", "-o", out}, 1,
                         "not enough memory for a canvas of 17716 x 17716 px (150 x 150 cm at 300 DPI) from " + design,
                         {}, nullptr, std::size_t(800) << 20});
    if (full_disk.ok()) {
        write_all(full_disk.file("out.pdf"), previous);
        cases.push_back({"full disk", {"canvas", design, "--size", "20x20", "-o", full_disk.file("out.pdf")}, 1,
                         full_disk.file("out.pdf") + ": cannot write: No space left on device"});
    }

    const QStringList outputs_before = entries(out_dir.path());
    const QStringList temporary_before = entries(tmp.path());   // the test's own folders
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A print server of its own, and no printer named by the user's settings.
        std::optional<ScopedEnv> server, lpdest, printer;
        if (c.cups_server) {
            server.emplace("CUPS_SERVER", QByteArray(c.cups_server));
            lpdest.emplace("LPDEST", std::nullopt);
            printer.emplace("PRINTER", std::nullopt);
        }
        QElapsedTimer timer;
        timer.start();
        const QString store_folder = c.app_data.isEmpty() ? app_data.path() : c.app_data;
        const CliRun r = c.address_space_bytes
                             ? run_cli_in_address_space(c.args, store_folder, c.address_space_bytes)
                             : run_cli(c.args, store_folder);
        EXPECT_LT(timer.elapsed(), 30000);   // fails fast: no hang, no unbounded work
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err.toStdString();
        EXPECT_EQ(r.out, QString());
        EXPECT_TRUE(r.err.section('\n', 0, 0).contains(c.says)) << r.err.toStdString();
        // One line saying why; a wrong command line adds the usage hint after it.
        if (c.exit_code == 1) {
            EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        } else {
            EXPECT_TRUE(r.err.section('\n', 1, 1).startsWith("usage: vantorel-cli ")) << r.err.toStdString();
        }
        EXPECT_EQ(read_all(out), previous);
        EXPECT_EQ(read_all(out_png), previous);
        // No temporary file beside them, nor in the temporary folder.
        EXPECT_EQ(entries(out_dir.path()).join(", ").toStdString(), outputs_before.join(", ").toStdString());
        EXPECT_EQ(entries(tmp.path()).join(", ").toStdString(), temporary_before.join(", ").toStdString());
    }
    EXPECT_TRUE(fs::is_character_file(fs::path(device.toStdString())));
    EXPECT_TRUE(fs::is_fifo(fs::path(fifo.toStdString())));
    EXPECT_EQ(read_all(store), damaged);   // a damaged store is never rewritten
    if (full_disk.ok()) {
        EXPECT_EQ(read_all(full_disk.file("out.pdf")), previous);
    }
}

TEST_F(HostileInput, SuccessLeavesNoRuntimeFolderAndNoLibraryChatter)
{
    // libtiff warns on stderr about every tag it does not know; the image reads fine.
    const QString tiff = save_image(QImage(design).scaled(40, 30), dir.file("plain.tif"));
    const QString odd_tiff = dir.file("odd tags.tif");
    write_all(odd_tiff, tiff_with_unknown_tags(tiff));
    const QString out = out_dir.file("two zones.png");
    // split runs a GUI application, which makes a runtime folder when XDG_RUNTIME_DIR is unset.
    const CliRun r = run_cli({"split", odd_tiff, design, "--size", "5x5", "--dpi", "50", "-o", out},
                             app_data.path());
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, QString());
    EXPECT_TRUE(QFile::exists(out));
    EXPECT_EQ(entries(tmp.path()).join(", ").toStdString(), "");
}

TEST_F(HostileInput, APdfClaimingTwoBillionPagesIsReadForThePageItHas)
{
    const QString liar = dir.file("liar.pdf");
    write_fixture_pdf(liar, {FixturePage{}}, 2000000000);
    const QString out = out_dir.file("nup.pdf");
    QElapsedTimer timer;
    timer.start();
    const CliRun r = run_cli({"nup", liar, "--per-sheet", "4", "--sheet", "a4", "--dpi", "30", "-o", out},
                             app_data.path());
    EXPECT_LT(timer.elapsed(), 30000);   // once 20 s and 15.7 GB before failing
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(get_pdf_page_count(out), 1);
}

TEST_F(HostileInput, AHugePageIsNuppedWithinTheMemoryOfItsCell)
{
    const QString huge = dir.file("200 inch.pdf");
    write_fixture_pdf(huge, {{14400, 14400, Qt::blue}, FixturePage{}});
    const QString out = out_dir.file("nup.pdf");
    const CliRun r = run_cli({"nup", huge, "--per-sheet", "4", "--sheet", "a4", "-o", out}, app_data.path());
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    // This test process's only child: its peak memory. Once 10.8 GB for the 300 DPI raster of the
    // big page; now about that of the sheet (a sanitizer build adds its own overhead).
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 1536L * 1024) << usage.ru_maxrss << " KB";
    EXPECT_EQ(get_pdf_page_count(out), 1);
}

// The print tool the command starts, standing in for one that hangs: the command is copied
// beside it, where it looks for its print tool first.
class InterruptedPrint : public HostileInput
{
protected:
    TempDir bin;
    QString cli;
    QString tool_pid;

    void SetUp() override
    {
        HostileInput::SetUp();
        cli = bin.file("vantorel-cli");
        ASSERT_TRUE(QFile::copy(build_dir() + "/vantorel-cli", cli));
        QFile::setPermissions(cli, QFile::permissions(cli) | QFile::ExeOwner);
        // The copy finds the core library beside it, as the build tree's programs do.
        ASSERT_TRUE(QFile::copy(build_dir() + "/libvantorel-core.so", bin.file("libvantorel-core.so")));
        tool_pid = bin.file("tool.pid");
        write_tool_script(bin.path(), "vantorel-print",
                          ("echo $$ > '" + tool_pid + "'\nsleep 600\n").toUtf8());
    }
};

bool process_gone(qint64 pid)
{
    for (int i = 0; i < 100; ++i) {
        QFile stat(QString("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray s = stat.readAll();
        if (s.mid(s.lastIndexOf(')') + 2, 1) == "Z")   // ended, awaiting its parent
            return true;
        QThread::msleep(20);
    }
    return false;
}

TEST_F(InterruptedPrint, EndsTheToolRemovesTheTemporaryPdfAndExitsBySignal)
{
    struct Case { const char* name; int signal_number; int exit_code; };
    const Case cases[] = {{"Ctrl+C", SIGINT, 130}, {"kill", SIGTERM, 143}, {"terminal closed", SIGHUP, 129}};
    const QStringList temporary_before = entries(tmp.path());   // the test's own folders
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(tool_pid);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("APPDATA", app_data.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(cli, {"canvas", design, "--size", "10x10", "--print", "--printer", "shop printer"});
        ASSERT_TRUE(p.waitForStarted());
        QElapsedTimer timer;
        timer.start();
        while (read_all(tool_pid).trimmed().isEmpty() && timer.elapsed() < 30000)
            QThread::msleep(20);
        const qint64 tool = read_all(tool_pid).trimmed().toLongLong();
        ASSERT_GT(tool, 0) << "the print tool never started: " << p.readAllStandardError().toStdString();
        // The print file exists while the tool runs.
        EXPECT_EQ(entries(tmp.path()).size(), temporary_before.size() + 1)
            << entries(tmp.path()).join(", ").toStdString();

        ASSERT_EQ(::kill(pid_t(p.processId()), c.signal_number), 0);
        ASSERT_TRUE(p.waitForFinished(15000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), c.exit_code);
        EXPECT_TRUE(process_gone(tool));
        EXPECT_EQ(entries(tmp.path()).join(", ").toStdString(), temporary_before.join(", ").toStdString());
    }
}

TEST_F(InterruptedPrint, LeavesNoPartialOutputBesideTheTarget)
{
    const QString pdf = dir.file("long.pdf");
    write_coloured_pdf(pdf, 200);
    const QString out = out_dir.file("sheets.pdf");
    write_all(out, "the previous result");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("APPDATA", app_data.path());
    p.setProcessEnvironment(env);
    p.start(cli, {"nup", pdf, "--per-sheet", "1", "--sheet", "a4", "--dpi", "150", "--progress", "-o", out});
    ASSERT_TRUE(p.waitForStarted());
    QByteArray err;
    QElapsedTimer timer;
    timer.start();
    while (!err.contains("page 2/") && timer.elapsed() < 60000 && p.state() == QProcess::Running) {
        p.waitForReadyRead(100);
        err += p.readAllStandardError();
    }
    ASSERT_TRUE(err.contains("page 2/")) << err.toStdString();
    ASSERT_EQ(::kill(pid_t(p.processId()), SIGTERM), 0);
    ASSERT_TRUE(p.waitForFinished(15000));
    EXPECT_EQ(p.exitCode(), 143);
    EXPECT_EQ(read_all(out), "the previous result");
    EXPECT_EQ(entries(out_dir.path()).join(", ").toStdString(), "sheets.pdf");
}
#endif
