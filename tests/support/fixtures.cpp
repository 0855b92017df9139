// SPDX-License-Identifier: AGPL-3.0-or-later
#include "tests/support/fixtures.h"

#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QProcess>

#include <stdexcept>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#else
#include "tests/support/windows_api.h"
#endif

namespace vantorel {

// Makes the folders, images, files and mounts the tests work on. Image and file writers throw
// std::runtime_error when they fail, while SmallFilesystem keeps the outcome for ok(), and
// read_all and test_device_node answer with an empty value. ScopedAppData and SmallFilesystem
// change state outside the object, the environment and the mount table, and their destructors put
// it back.
TempDir::TempDir() : dir_(QDir::tempPath() + "/vantorel test مجلد-XXXXXX") {}

QImage solid_image(int w, int h, QColor color, QImage::Format format)
{
    QImage img(w, h, format);
    img.fill(color);
    return img;
}

QImage coordinate_image(int w, int h, QImage::Format format)
{
    // Filled as ARGB32, where setPixel takes a whole qRgba value, and converted at the end. Pixel
    // (258, 3) gets r = 2, g = 3, b = 1.
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgba(x & 255, y & 255, (x ^ y) & 255, 255));
    return img.convertToFormat(format);
}

QString save_image(const QImage& image, const QString& path, int quality)
{
    QImageWriter writer(path);
    // A negative quality leaves the choice to the format's writer.
    if (quality >= 0)
        writer.setQuality(quality);
    if (!writer.write(image))
        throw std::runtime_error(("cannot save test image " + path + ": " + writer.errorString())
                                     .toStdString());
    return path;
}

void save_image_as_edited(const QImage& image, const QString& path)
{
    // Read before the save overwrites it. If the new time is not later, the file is set to one
    // second past the old one.
    const QDateTime before = QFileInfo(path).lastModified();
    save_image(image, path);
    if (QFileInfo(path).lastModified() > before)
        return;
    // ReadWrite keeps the image just saved; WriteOnly alone would truncate it.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(before.addSecs(1), QFileDevice::FileModificationTime))
        throw std::runtime_error(("cannot move the modification time of " + path).toStdString());
}

ScopedAppData::ScopedAppData()
{
    // qgetenv gives the same empty result for an unset variable and an empty one, so the flag
    // tells the destructor whether to restore or unset.
    had_old_ = qEnvironmentVariableIsSet("APPDATA");
    old_ = qgetenv("APPDATA");
    qputenv("APPDATA", dir_.path().toUtf8());
}

ScopedAppData::~ScopedAppData()
{
    if (had_old_)
        qputenv("APPDATA", old_);
    else
        qunsetenv("APPDATA");
}

SmallFilesystem::SmallFilesystem(int kilobytes)
{
    // mount runs only when the folder exists; if it fails or cannot start, mounted_ stays false
    // and the destructor skips umount.
    mounted_ = dir_.ok()
               && QProcess::execute("mount", {"-t", "tmpfs", "-o", QString("size=%1k").arg(kilobytes),
                                              "tmpfs", dir_.path()}) == 0;
}

// This body runs before dir_ is destroyed, so the unmount comes ahead of the folder's removal.
SmallFilesystem::~SmallFilesystem()
{
    // Lazily when busy, so the folder never outlives the test mounted.
    if (mounted_ && QProcess::execute("umount", {dir_.path()}) != 0)
        QProcess::execute("umount", {"-l", dir_.path()});
}

QString test_device_node(const QString& path)
{
#ifndef _WIN32
    // A failed mknod, as on a path that already exists, gives an empty string.
    if (geteuid() == 0)
        return mknod(path.toUtf8().constData(), S_IFCHR | 0666, makedev(1, 3)) == 0 ? path : QString();
    return "/dev/null";   // replacing it takes root
#else
    (void)path;
    return {};
#endif
}

QString source_dir() { return QStringLiteral(VANTOREL_SOURCE_DIR); }
QString build_dir() { return QStringLiteral(VANTOREL_BUILD_DIR); }

QString shown(QString text)
{
    for (char16_t c : {u'\u2066', u'\u2067', u'\u2068', u'\u2069'})
        text.remove(QChar(c));
    return text;
}

QByteArray read_all(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write_all(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    f.write(bytes);
}

QStringList entries(const QString& dir)
{
    // On Unix, System adds broken links, sockets and device files.
    return QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                               QDir::Name);
}

bool running_under_wine()
{
#ifdef _WIN32
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports this function; the one in Windows does not.
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}

}  // namespace vantorel
