// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/store/paths.h"

#include "core/base/errors.h"
#include "core/platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <filesystem>
#include <system_error>
#include <utility>

namespace vantorel {

// ---------------------------------------------------------------------------------------------
// Folders and paths

namespace {

bool holds_program_files(const QString& dir)
{
    return QFileInfo::exists(dir + "/presets.json") && QFileInfo(dir + "/assets").isDir();
}

#ifdef VANTOREL_BUILD_TREE_LOOKUP
// A development build tree names its source tree in a file beside the binaries (or one folder
// up, for the benchmark and screenshot tools); the path lives in that file, never in a binary,
// and an installed copy has no such file beside it.
QString source_tree_of_build(const QString& exe_dir)
{
    for (const QString& dir : {exe_dir, exe_dir + "/.."}) {
        QFile marker(dir + "/vantorel-source-tree");
        if (!marker.open(QIODevice::ReadOnly))
            continue;
        const QString source = QString::fromUtf8(marker.readAll()).trimmed();
        if (!source.isEmpty() && QFileInfo(source + "/core").isDir() && holds_program_files(source))
            return QDir::cleanPath(source);
    }
    return {};
}
#endif

}  // namespace

QString _bundle_root()
{
    // Found from the executable's own location, so an installed copy works wherever it is put:
    // beside the executable (Windows, a portable folder), or in the data folder the install
    // layout gives relative to the binaries (../share/vantorel under a Unix prefix).
    const QString exe_dir = QString::fromStdString(platform::executable_dir());
    if (holds_program_files(exe_dir))
        return QDir::cleanPath(exe_dir);
#ifdef VANTOREL_DATA_FROM_BIN
    const QString installed = QDir::cleanPath(exe_dir + "/" VANTOREL_DATA_FROM_BIN);
    if (holds_program_files(installed))
        return installed;
#endif
#ifdef VANTOREL_BUILD_TREE_LOOKUP
    if (const QString source = source_tree_of_build(exe_dir); !source.isEmpty())
        return source;
#endif
    return QDir::cleanPath(exe_dir);
}

QString _user_data_dir()
{
    QString base = qEnvironmentVariable("APPDATA");
    if (base.isEmpty())
        base = QDir::homePath();
    return QDir::cleanPath(base + "/Vantorel");
}

QString PRESETS_PATH() { return _user_data_dir() + "/presets.json"; }

QString TEMPLATE_PRESETS_PATH() { return _bundle_root() + "/presets.json"; }

QString SUMATRA_PATH()
{
#ifdef _WIN32
    return _bundle_root() + "/vendor/SumatraPDF/SumatraPDF-3.6.1-64.exe";
#else
    // The CUPS tool with the same command line, installed or built next to the program (one
    // folder up for the benchmark and screenshot tools of a build tree).
    const QString exe_dir = QString::fromStdString(platform::executable_dir());
    for (const QString& dir : {exe_dir, exe_dir + "/.."}) {
        const QString candidate = QDir::cleanPath(dir + "/vantorel-print");
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    }
    return QDir::cleanPath(exe_dir + "/vantorel-print");
#endif
}

// ---------------------------------------------------------------------------------------------
// Replacing files

namespace {

std::filesystem::path fs_path(const QString& path) { return std::filesystem::path(path.toStdU16String()); }
QString from_fs_path(const std::filesystem::path& path) { return QString::fromStdU16String(path.u16string()); }

QString random_part(int length)
{
    static const char ALPHABET[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString out;
    for (int i = 0; i < length; ++i)
        out += QChar(ALPHABET[QRandomGenerator::global()->bounded(int(sizeof ALPHABET) - 1)]);
    return out;
}

QString kind_of(std::filesystem::file_type type)
{
    using std::filesystem::file_type;
    switch (type) {
    case file_type::directory: return "a folder";
    case file_type::fifo: return "a named pipe";
    case file_type::character:
    case file_type::block: return "a device";
    case file_type::socket: return "a socket";
    default: return "not a regular file";
    }
}

// The file a write to `path` replaces once symbolic links are followed: path itself for a
// regular file or a name not yet taken, the link's final target for a link to a regular file.
// Empty, with `why` set, for anything that must not be replaced.
QString replaceable_target(const QString& path, QString& why)
{
    namespace fs = std::filesystem;
    fs::path p = fs_path(path);
    for (int links = 0;; ++links) {
        std::error_code ec;
        const fs::file_status st = fs::symlink_status(p, ec);
        if (st.type() == fs::file_type::not_found) {
            if (links == 0)
                return path;   // a new name
            why = "is a symbolic link to nothing (" + from_fs_path(p) + ")";
            return {};
        }
        if (ec) {
            why = QString::fromStdString(ec.message());
            return {};
        }
        if (st.type() == fs::file_type::regular)
            return links == 0 ? path : from_fs_path(p);
        if (st.type() != fs::file_type::symlink) {
            why = links == 0 ? "is " + kind_of(st.type()) + ", not a regular file"
                             : "is a symbolic link to " + kind_of(st.type()) + " ("
                                   + from_fs_path(p) + "), not to a regular file";
            return {};
        }
        if (links >= 40) {
            why = "has too many levels of symbolic links";
            return {};
        }
        const fs::path link = fs::read_symlink(p, ec);
        if (ec) {
            why = QString::fromStdString(ec.message());
            return {};
        }
        p = link.is_absolute() ? link : p.parent_path() / link;
    }
}

std::string native_utf8(const QString& path) { return QDir::toNativeSeparators(path).toStdString(); }

}  // namespace

QString why_not_replaceable(const QString& path)
{
    QString why;
    return replaceable_target(path, why).isEmpty() ? why : QString();
}

ReplacingFile::ReplacingFile(QString path) : path_(std::move(path)) {}

ReplacingFile::~ReplacingFile()
{
    cancel();
}

bool ReplacingFile::fail(const QString& why)
{
    error_ = why;
    cancel();
    return false;
}

bool ReplacingFile::open()
{
    QString why;
    target_ = replaceable_target(path_, why);
    if (target_.isEmpty())
        return fail(why);
    const QFileInfo target_info(target_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString temp = target_info.absolutePath() + "/" + target_info.fileName() + "." + random_part(6);
        // Listed before it exists, so a signal never finds it made but unlisted.
        cleanup_token_ = platform::track_temporary_file(native_utf8(temp));
        file_.setFileName(temp);
        if (file_.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            if (target_info.exists())   // the replaced file keeps its permissions
                file_.setPermissions(QFileInfo(target_).permissions());
            return true;
        }
        platform::untrack_temporary_file(cleanup_token_);
        cleanup_token_ = -1;
        if (!QFileInfo::exists(temp))   // not a name taken by chance: a real failure
            return fail(file_.errorString());
    }
    return fail("no free temporary name beside the file");
}

bool ReplacingFile::write(const char* data, qint64 size)
{
    if (!file_.isOpen())
        return fail(error_.isEmpty() ? QString("the file is not open") : error_);
#ifndef _WIN32
    // Straight to the descriptor: QFile reports a full disk as "Unknown error", errno says it.
    const std::string why = platform::write_fully(file_.handle(), data, std::size_t(size));
    return why.empty() || fail(QString::fromStdString(why));
#else
    if (file_.write(data, size) != size)
        return fail(file_.errorString());
    return true;
#endif
}

bool ReplacingFile::commit()
{
    if (!file_.isOpen())
        return fail(error_.isEmpty() ? QString("the file is not open") : error_);
#ifndef _WIN32
    // On disk before the rename, so a crash leaves the old file or the whole new one.
    if (const std::string why = platform::sync_to_disk(file_.handle()); !why.empty())
        return fail(QString::fromStdString(why));
#endif
    file_.close();
    if (file_.error() != QFileDevice::NoError)
        return fail(file_.errorString());
    // What the name stands for may have changed while the file was written.
    QString why;
    if (replaceable_target(path_, why) != target_)
        return fail(why.isEmpty() ? QString("changed while it was written") : why);
    std::error_code ec;
    std::filesystem::rename(fs_path(file_.fileName()), fs_path(target_), ec);
    if (ec)
        return fail(QString::fromStdString(ec.message()));
    platform::untrack_temporary_file(cleanup_token_);
    cleanup_token_ = -1;
    file_.setFileName(QString());
    return true;
}

void ReplacingFile::cancel()
{
    if (!file_.fileName().isEmpty()) {
        file_.close();
        QFile::remove(file_.fileName());
        file_.setFileName(QString());
    }
    platform::untrack_temporary_file(cleanup_token_);
    cleanup_token_ = -1;
}

void write_file_atomically(const QString& path, const QByteArray& bytes)
{
    ReplacingFile file(path);
    if (!file.open() || !file.write(bytes.constData(), bytes.size()) || !file.commit())
        throw VantorelError(write_failure_kind(file.error()), path, path + ": cannot write: " + file.error());
}

TemporaryFile::TemporaryFile(const QString& suffix)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = QDir(QDir::tempPath()).filePath("vantorel-" + random_part(6) + suffix);
        cleanup_token_ = platform::track_temporary_file(native_utf8(candidate));
        QFile file(candidate);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            path_ = candidate;
            return;
        }
        platform::untrack_temporary_file(cleanup_token_);
        cleanup_token_ = -1;
        if (!QFileInfo::exists(candidate))
            throw VantorelError(write_failure_kind(file.errorString()), QString(),
                                "Cannot create a temporary file in " + QDir::tempPath() + ": "
                                    + file.errorString());
    }
    throw VantorelError("Cannot create a temporary file in " + QDir::tempPath() + ": no free name");
}

TemporaryFile::~TemporaryFile()
{
    if (!path_.isEmpty())
        QFile::remove(path_);
    platform::untrack_temporary_file(cleanup_token_);
}

QString TemporaryFile::release()
{
    platform::untrack_temporary_file(cleanup_token_);
    cleanup_token_ = -1;
    return std::exchange(path_, QString());
}

}  // namespace vantorel
