// SPDX-License-Identifier: AGPL-3.0-or-later
// vantorel-cli against images and documents made to hurt their decoder: a file cut short or
// replaced while it is read, a JPEG whose scans never end, sizes of zero or of billions, small
// files that decode to gigabytes. Every run ends by itself (no signal), within 1 GB of memory
// measured as the child's own peak, with one line on stderr when it fails, and leaves nothing
// behind.
#ifndef _WIN32
#include "tests/support/cli_folders.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/print_output.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace vantorel;

namespace {

constexpr long PEAK_LIMIT_KB = 1024L * 1024;   // 1 GB

// A run of the command with its own peak memory, from the rusage of its own wait.
struct MeasuredRun
{
    int exit_code = -1;   // -1 when it ended by a signal or was stopped at the time limit
    int signal = 0;
    long peak_kb = 0;
    QString err;
};

MeasuredRun run_measured(const QStringList& args, const QString& app_data)
{
    TempDir io;
    const QByteArray err_path = io.file("stderr").toUtf8();
    std::vector<QByteArray> arg_bytes{(build_dir() + "/vantorel-cli").toUtf8()};
    for (const QString& a : args)
        arg_bytes.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& a : arg_bytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> env_bytes{"APPDATA=" + app_data.toUtf8(), "QT_QPA_PLATFORM=offscreen"};
    for (char** e = environ; *e; ++e) {
        if (!QByteArray(*e).startsWith("APPDATA=") && !QByteArray(*e).startsWith("QT_QPA_PLATFORM="))
            env_bytes.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (QByteArray& e : env_bytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    MeasuredRun r;
    if (spawned != 0) {
        r.err = "cannot start vantorel-cli";
        return r;
    }
    int status = 0;
    rusage usage{};
    QElapsedTimer timer;
    timer.start();
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (timer.elapsed() > 120000) {   // a hang: stopped, and reported as no exit
            ::kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            r.err = "did not finish within two minutes\n";
            return r;
        }
        QThread::msleep(5);
    }
    r.peak_kb = usage.ru_maxrss;
    if (WIFEXITED(status))
        r.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        r.signal = WTERMSIG(status);
    r.err = QString::fromUtf8(read_all(io.file("stderr")));
    return r;
}

quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray be32(quint32 v)
{
    const char bytes[] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(bytes, 4);
}

QByteArray le16(quint32 v)
{
    const char bytes[] = {char(v), char(v >> 8)};
    return QByteArray(bytes, 2);
}
QByteArray le32(quint32 v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// A PNG whose header states w x h (an 8-bit RGB image), with one empty data chunk.
QByteArray png_claiming(quint32 w, quint32 h)
{
    const auto chunk = [](const QByteArray& type, const QByteArray& data) {
        return be32(quint32(data.size())) + type + data + be32(crc32(type + data));
    };
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", be32(w) + be32(h) + QByteArray("\x08\x02\x00\x00\x00", 5))
           + chunk("IDAT", QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + chunk("IEND", {});
}

// A BMP with a 40-byte header stating w x h; a negative h stores the rows top down.
QByteArray bmp(qint32 w, qint32 h, int bits, int compression, const QByteArray& palette,
               const QByteArray& pixels)
{
    const quint32 offset = 14 + 40 + quint32(palette.size());
    return "BM" + le32(offset + quint32(pixels.size())) + le32(0) + le32(offset) + le32(40)
           + le32(quint32(w)) + le32(quint32(h)) + le16(1) + le16(quint32(bits))
           + le32(quint32(compression)) + le32(quint32(pixels.size())) + le32(2835) + le32(2835)
           + le32(0) + le32(0) + palette + pixels;
}

// 35 bytes: a GIF of w x h whose one image is a few bytes of LZW data.
QByteArray gif_bomb(int w, int h)
{
    return "GIF89a" + le16(quint32(w)) + le16(quint32(h)) + QByteArray("\x80\x00\x00", 3)
           + QByteArray("\x00\x00\x00\xff\x00\x00", 6) + "," + le32(0) + le16(quint32(w))
           + le16(quint32(h)) + QByteArray("\x00\x02\x02\x4c\x01\x00;", 7);
}

// A TIFF saved by Qt with its ImageWidth tag set to 0.
QByteArray tiff_of_width_zero(const QString& path)
{
    QByteArray b = read_all(save_image(solid_image(4, 4, Qt::red), path));
    const auto u16 = [&](qsizetype at) { return quint16(uchar(b[at]) | uchar(b[at + 1]) << 8); };
    const qsizetype ifd = qsizetype(uchar(b[4]) | uchar(b[5]) << 8 | uchar(b[6]) << 16 | uchar(b[7]) << 24);
    for (int i = 0, n = u16(ifd); i < n; ++i) {
        const qsizetype entry = ifd + 2 + 12 * i;
        if (u16(entry) == 256)
            b.replace(entry + 8, 4, QByteArray(4, '\0'));
    }
    return b;
}

// A small progressive JPEG whose last scan comes `repeats` more times before the end marker.
QByteArray jpeg_with_repeated_scan(int repeats)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    EXPECT_TRUE(writer.write(coordinate_image(64, 48)));
    const QByteArray jpeg = buffer.data();
    const qsizetype last_scan = jpeg.lastIndexOf("\xFF\xDA");
    const qsizetype end = jpeg.lastIndexOf("\xFF\xD9");
    const QByteArray scan = jpeg.mid(last_scan, end - last_scan);
    return jpeg.left(end) + scan.repeated(repeats) + jpeg.mid(end);
}

QByteArray noise_jpeg(int w, int h)
{
    QImage noise(w, h, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(noise.scanLine(y));
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            row[x] = 0xFF000000u | (seed >> 8);
        }
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(95);
    EXPECT_TRUE(writer.write(noise));
    return buffer.data();
}

// A PDF of `n` square pages of side_cm, in the fixture colours.
void write_square_pages(const QString& path, int n, double side_cm)
{
    std::vector<FixturePage> pages;
    for (int i = 0; i < n; ++i) {
        FixturePage p;
        p.width_pt = p.height_pt = side_cm / 2.54 * 72;
        p.fill = fixture_page_colour(i);
        pages.push_back(p);
    }
    write_fixture_pdf(path, pages);
}

QString gang_job(const TempDir& dir, const QString& name, const QStringList& images)
{
    QByteArray designs;
    for (const QString& image : images)
        designs += (designs.isEmpty() ? "" : ", ") + QByteArray("{\"image_path\": \"") + image.toUtf8()
                   + "\", \"size\": \"5x5\"}";
    const QString path = dir.file(name);
    write_all(path, "{\"sheet\": \"a4\", \"designs\": [" + designs + "]}");
    return path;
}

class HostileDecode : public testing::Test, protected CliFolders
{
protected:
    ScopedEnv no_runtime_dir{"XDG_RUNTIME_DIR", std::nullopt};

    QString fixture(const QString& name, const QByteArray& bytes) const
    {
        const QString path = dir.file(name);
        write_all(path, bytes);
        return path;
    }
};

}  // namespace

TEST_F(HostileDecode, EveryImageEndsInOneLineWithinMemory)
{
    const QString out = out_dir.file("ناتج.pdf");
    const QString scan_bomb = fixture("scans.jpg", jpeg_with_repeated_scan(2000));
    const QString repeated_scan = fixture("repeated.jpg", jpeg_with_repeated_scan(3));
    const QString gif = fixture("bomb.gif", gif_bomb(16384, 16383));
    QByteArray red_palette = le32(0x00FF0000);
    for (int i = 1; i < 256; ++i)
        red_palette += le32(0x0000FF00);
    // 1 KB: every row ends at once, the decoder fills 268 megapixels with palette entry 0.
    const QString rle = fixture("bomb rle.bmp", bmp(16384, 16383, 8, 1, red_palette, QByteArray("\x00\x01", 2)));
    const QString width_zero = fixture("w0.png", png_claiming(0, 10));
    const QString too_wide = fixture("wide.png", png_claiming(0x80000000u, 1));
    const QString huge_bmp = fixture("huge.bmp", bmp(60000, 60000, 24, 0, {}, {}));
    // Sides whose product passes 64 bits: stated as -2^31, read as 2^31 rows top down.
    const QString widest_bmp = fixture("widest.bmp", bmp(qint32(0x80000000u), qint32(0x80000000u), 24, 0, {}, {}));
    const QString zero_tiff = fixture("w0.tif", tiff_of_width_zero(dir.file("plain.tif")));
    // Four different 64-megapixel GIFs: each alone is within budget, decoded side by side they
    // once took over 1 GB.
    QStringList gifs;
    for (int i = 0; i < 4; ++i)
        gifs << fixture(QString("g%1.gif").arg(i), gif_bomb(8192, 8191));
    const QString four_gifs = gang_job(dir, "four.json", gifs);
    const QString big_pages = dir.file("49 cm.pdf");
    write_square_pages(big_pages, 8, 49);

    struct Case {
        const char* name;
        QStringList args;
        int exit_code;
        QString says;   // stderr's one line holds this (exit 1 only)
    };
    const Case cases[] = {
        {"a scan repeated 2000 times", {"canvas", scan_bomb, "--size", "5x5", "-o", out}, 1,
         scan_bomb + ": the JPEG file has 2010 scans; real images have at most a few dozen"},
        {"scans out of progression order", {"canvas", repeated_scan, "--size", "5x5", "-o", out}, 1,
         repeated_scan + ": Inconsistent progression sequence"},
        {"35-byte GIF of 268 megapixels", {"canvas", gif, "--size", "10x10", "-o", out}, 1,
         gif + ": the image is 16384 x 16383 pixels, which needs"},
        {"RLE BMP of 268 megapixels, two zones", {"split", rle, rle, "--size", "10x10", "-o", out}, 1,
         rle + ": the image is 16384 x 16383 pixels"},
        {"RLE BMP of 268 megapixels, poster", {"poster", rle, "--sheet", "a4", "--grid", "2x2", "-o", out}, 1,
         rle + ": the image is 16384 x 16383 pixels"},
        {"four large GIFs in one job", {"gang", four_gifs, "-o", out}, 0, {}},
        {"49 cm pages 16-up at 600 DPI",
         {"nup", big_pages, "--per-sheet", "16", "--sheet", "10x10", "--dpi", "600", "-o", out}, 0, {}},
        {"PNG of width 0", {"canvas", width_zero, "--size", "5x5", "-o", out}, 1,
         width_zero + ": the header gives a size of 0 x 10 pixels"},
        {"PNG 2^31 wide", {"canvas", too_wide, "--size", "5x5", "-o", out}, 1,
         too_wide + ": the image claims 2147483648 x 1 pixels"},
        {"BMP of 60000 x 60000", {"split", huge_bmp, huge_bmp, "--size", "5x5", "-o", out}, 1,
         huge_bmp + ": the image claims 60000 x 60000 pixels"},
        {"BMP of 2^31 x 2^31", {"canvas", widest_bmp, "--size", "5x5", "-o", out}, 1,
         widest_bmp + ": the image claims 2147483648 x 2147483648 pixels"},
        {"TIFF of width 0", {"canvas", zero_tiff, "--size", "5x5", "-o", out}, 1,
         zero_tiff + ": the header gives a size of 0 x 4 pixels"},
    };
    const QStringList temporary_before = entries(tmp.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(out);
        const MeasuredRun r = run_measured(c.args, app_data.path());
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err.toStdString();
        EXPECT_LT(r.peak_kb, PEAK_LIMIT_KB);
        if (c.exit_code == 1) {
            EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
            EXPECT_EQ(entries(out_dir.path()).join(", ").toStdString(), "");
        } else {
            EXPECT_TRUE(QFile::exists(out));
        }
        EXPECT_EQ(entries(tmp.path()).join(", ").toStdString(), temporary_before.join(", ").toStdString());
    }
}

TEST_F(HostileDecode, EveryCommandReadsTheSameImagesTheSameWay)
{
    // Blue on its top row, red below, stored top down: read the right way up by every command.
    QByteArray rows;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x)
            rows += y == 0 ? QByteArray("\xff\x00\x00", 3) : QByteArray("\x00\x00\xff", 3);
    }
    const QString top_down = fixture("top down.bmp", bmp(4, -4, 24, 0, {}, rows));
    // An icon container states no size of its own: refused by all of them.
    QString icons;
    if (QImageWriter::supportedImageFormats().contains("icns"))
        icons = save_image(solid_image(32, 32, Qt::green), dir.file("icon.icns"));

    struct Case { const char* name; QString image; int exit_code; };
    std::vector<Case> images = {{"top-down BMP", top_down, 0}};
    if (!icons.isEmpty())
        images.push_back({"icns", icons, 1});
    for (const Case& c : images) {
        SCOPED_TRACE(c.name);
        const QString pdf = out_dir.file("out.pdf");
        const QList<QStringList> commands = {
            {"canvas", c.image, "--size", "5x5", "-o", pdf},
            {"split", c.image, c.image, "--size", "5x5", "-o", pdf},
            {"gang", gang_job(dir, "job.json", {c.image}), "-o", pdf},
            {"poster", c.image, "--sheet", "a4", "--grid", "1x2", "-o", pdf},
            {"poster", c.image, "--sheet", "a4", "--grid", "1x2", "--preview", out_dir.file("p.png"), "-o", pdf},
        };
        for (const QStringList& args : commands) {
            SCOPED_TRACE(args.join(' ').toStdString());
            const MeasuredRun r = run_measured(args, app_data.path());
            EXPECT_EQ(r.exit_code, c.exit_code) << r.err.toStdString();
            if (c.exit_code == 1) {
                EXPECT_TRUE(r.err.contains(c.image + ": the image size cannot be read")) << r.err.toStdString();
            }
        }
    }
    // The pixels the right way up: the top row of the unmirrored canvas is blue.
    const QString png = out_dir.file("canvas.png");
    const MeasuredRun r = run_measured({"canvas", top_down, "--size", "1x1", "--dpi", "40", "--no-mirror", "-o", png},
                                       app_data.path());
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    const QImage canvas(png);
    EXPECT_EQ(canvas.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(canvas.pixelColor(0, canvas.height() - 1), QColor(Qt::red));
}

// An order system rewriting a photo in a shared folder while it is printed: the file is cut
// short as soon as the command has it open (and a little later), and the command ends by itself
// either way, having read it whole or saying why not.
TEST_F(HostileDecode, AJpegCutShortWhileReadEndsWithoutASignal)
{
    const QByteArray photo = noise_jpeg(3000, 2000);
    const QString path = dir.file("order.jpg");
    const QString out = out_dir.file("order.pdf");
    const QStringList temporary_before = entries(tmp.path());
    for (int delay_ms : {0, 0, 0, 10, 30, 60}) {
        SCOPED_TRACE(delay_ms);
        write_all(path, photo);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("APPDATA", app_data.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(build_dir() + "/vantorel-cli", {"canvas", path, "--size", "8x6", "-o", out});
        ASSERT_TRUE(p.waitForStarted());
        // Until the command has the file open (or has ended), then the delay.
        const QString fds = QString("/proc/%1/fd").arg(p.processId());
        const std::string target = QFileInfo(path).canonicalFilePath().toStdString();
        QElapsedTimer timer;
        timer.start();
        bool opened = false;
        while (!opened && p.state() == QProcess::Running && timer.elapsed() < 30000) {
            for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System))
                opened = opened || QFile::symLinkTarget(fds + "/" + fd).toStdString() == target;
        }
        QThread::msleep(delay_ms);
        ASSERT_EQ(::truncate(path.toUtf8().constData(), photo.size() / 3), 0);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);   // once a bus error
        const QString err = QString::fromUtf8(p.readAllStandardError());
        if (p.exitCode() != 0) {
            EXPECT_EQ(p.exitCode(), 1);
            EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
            EXPECT_TRUE(err.contains("cannot read image " + path + ": ")) << err.toStdString();
        }
        QFile::remove(out);
        EXPECT_EQ(entries(out_dir.path()).join(", ").toStdString(), "");
        EXPECT_EQ(entries(tmp.path()).join(", ").toStdString(), temporary_before.join(", ").toStdString());
    }
}

TEST_F(HostileDecode, ADocumentReplacedDuringNupIsRefusedNotMixed)
{
    const QString pdf = dir.file("order.pdf");
    const QString other = dir.file("other.pdf");
    const QString out = out_dir.file("sheets.pdf");
    // A new file renamed over the document (the same size: only its file number tells), or the
    // document rewritten in place with fewer pages.
    struct Case { const char* name; bool in_place; };
    for (const Case c : {Case{"renamed over", false}, Case{"rewritten in place", true}}) {
        SCOPED_TRACE(c.name);
        write_coloured_pdf(pdf, 200);
        write_square_pages(other, c.in_place ? 3 : 200, 10);
        write_all(out, "the previous result");
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("APPDATA", app_data.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(build_dir() + "/vantorel-cli",
                {"nup", pdf, "--per-sheet", "1", "--sheet", "a4", "--dpi", "150", "--progress", "-o", out});
        ASSERT_TRUE(p.waitForStarted());
        QByteArray err;
        QElapsedTimer timer;
        timer.start();
        while (!err.contains("page 1/") && timer.elapsed() < 60000 && p.state() == QProcess::Running) {
            p.waitForReadyRead(100);
            err += p.readAllStandardError();
        }
        ASSERT_TRUE(err.contains("page 1/")) << err.toStdString();
        if (c.in_place)
            write_all(pdf, read_all(other));
        else
            ASSERT_EQ(::rename(other.toUtf8().constData(), pdf.toUtf8().constData()), 0);
        ASSERT_TRUE(p.waitForFinished(120000));
        err += p.readAllStandardError();
        // Once exit 0, with the rest of the sheets from the other file.
        EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
        const QByteArray last_line = err.trimmed().mid(err.trimmed().lastIndexOf('\n') + 1);
        EXPECT_TRUE(last_line.contains(pdf.toUtf8() + ": ")) << err.toStdString();
        if (!c.in_place) {
            EXPECT_TRUE(last_line.contains(": the file changed while it was read")) << err.toStdString();
        }
        EXPECT_EQ(read_all(out), "the previous result");
        EXPECT_EQ(entries(out_dir.path()).join(", ").toStdString(), "sheets.pdf");
    }
}
#endif
