// SPDX-License-Identifier: AGPL-3.0-or-later
#include "fuzz/fuzz_support.h"

#include "core/store/presets.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace vantorel::fuzz {

namespace {

// Gives a fuzz target one temporary folder for the whole process, with APPDATA pointing into it
// and each input written there as a file. start has to run first, because work_dir and write_input
// use the folder pointer without a check.
QTemporaryDir* folder = nullptr;

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

QString work_dir()
{
    return folder->path();
}

void start(int* argc, char*** argv)
{
    // Qt chooses its platform plug-in while app is constructed, so this must be set before it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quiet);
    // Static, so the application outlives this call; Qt keeps the reference to argc, which must
    // stay valid as long.
    static QGuiApplication app(*argc, *argv);
    folder = new QTemporaryDir();   // lives as long as the process
    qputenv("APPDATA", folder->filePath("appdata").toUtf8());
    _init_user_data();
    for (const char* format : {"png", "jpg", "tif", "bmp", "gif"}) {
        QImage tiny(2, 2, QImage::Format_RGB32);
        tiny.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        tiny.save(&buffer, format);
        buffer.close();
        // Reopening puts the read position back at 0, the start of the saved bytes.
        buffer.open(QIODevice::ReadOnly);
        QImageReader(&buffer).read();
    }
}

QString write_input(const std::uint8_t* data, std::size_t size, const QString& name)
{
    const QString path = QDir(folder->path()).filePath(name);
    QFile f(path);
    // Truncating matters because names are reused: 3 bytes written after 10 leave a 3-byte file.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        std::abort();   // the fuzzer's own folder must be writable
    // f closes on return, so buffered bytes are flushed before the caller opens the path.
    return path;
}

}  // namespace vantorel::fuzz
