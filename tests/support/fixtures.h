// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Small helpers for tests: temporary folders and images made on the spot.
#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace vantorel {

// A temporary folder whose path holds a space and Arabic letters, removed at the end.
class TempDir
{
public:
    TempDir();
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }
    bool ok() const { return dir_.isValid(); }

private:
    QTemporaryDir dir_;
};

// A text as the operator reads it: without the directional isolates (U+2066..U+2069) the
// windows wrap around numbers and Latin words, which change the order shown but not the text.
QString shown(QString text);

// A w x h image filled with one colour in the given format.
QImage solid_image(int w, int h, QColor color, QImage::Format format = QImage::Format_RGB32);

// A w x h image whose pixel (x, y) encodes its position (r = x, g = y, b = x ^ y, mod 256).
QImage coordinate_image(int w, int h, QImage::Format format = QImage::Format_RGB32);

// Saves image at path (format from the extension); fails the test on error. Returns path.
QString save_image(const QImage& image, const QString& path, int quality = -1);

// Saves image over an existing file as another program editing it would, and makes sure its
// modification time moves on even where the clock is coarser than the time since the last save.
void save_image_as_edited(const QImage& image, const QString& path);

// Sets APPDATA to a fresh temporary folder for the lifetime of the object.
class ScopedAppData
{
public:
    ScopedAppData();
    ~ScopedAppData();
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray old_;
    bool had_old_ = false;
};

// A tmpfs of `kilobytes` mounted on a fresh folder, for the full-disk cases, unmounted at the
// end. Mounting needs root, as scripts/test and CI run; elsewhere ok() is false and the test
// skips.
class SmallFilesystem
{
public:
    explicit SmallFilesystem(int kilobytes);
    ~SmallFilesystem();
    SmallFilesystem(const SmallFilesystem&) = delete;
    SmallFilesystem& operator=(const SmallFilesystem&) = delete;
    bool ok() const { return mounted_; }
    QString file(const QString& name) const { return dir_.file(name); }

private:
    TempDir dir_;
    bool mounted_ = false;
};

// A character device for output-target cases: a node of the null device made at `path` when the
// test runs as root, else /dev/null itself. Never a system node as root, where a regression
// that replaces the target would replace the device.
QString test_device_node(const QString& path);

// The file's bytes; empty when it cannot be read.
QByteArray read_all(const QString& path);

// Whether this Windows program runs under Wine (false on Linux and on Windows itself): for the
// few tests that meet a difference of Wine's from Windows, which they skip with its reason.
bool running_under_wine();
// Writes the bytes over the file; throws std::runtime_error when it cannot be opened.
void write_all(const QString& path, const QByteArray& bytes);
// Every entry of the folder, hidden and system ones included, by name.
QStringList entries(const QString& dir);

QString source_dir();   // the source tree
QString build_dir();    // the build tree

}  // namespace vantorel
