// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/store/paths.h"

#include "core/base/errors.h"
#include "core/platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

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
    if (base.isEmpty()) {
        // Not QDir::homePath(): without HOME it answers the root folder.
        base = QString::fromStdString(platform::home_folder());
        if (base.isEmpty())
            throw VantorelError("cannot find the user's home folder: HOME is not set and the user "
                                "has no entry in the password database (set HOME or APPDATA)");
    }
    return QDir::cleanPath(base + "/Vantorel");
}

QString presets_path() { return _user_data_dir() + "/presets.json"; }

QString template_presets_path() { return _bundle_root() + "/presets.json"; }

QString sumatra_path()
{
#ifdef _WIN32
    // SumatraPDF when it ships in the program folder; without it the project's own tool, which
    // takes the same command line and prints through the printer's driver, so an installation
    // without SumatraPDF still prints.
    const QString sumatra = _bundle_root() + "/vendor/SumatraPDF/SumatraPDF-3.6.1-64.exe";
    if (QFileInfo(sumatra).isFile())
        return sumatra;
    const QString own_tool = "vantorel-print.exe";
#else
    // The CUPS tool with the same command line.
    const QString own_tool = "vantorel-print";
#endif
    // Installed or built next to the program (one folder up for the benchmark and screenshot
    // tools of a build tree).
    const QString exe_dir = QString::fromStdString(platform::executable_dir());
    for (const QString& dir : {exe_dir, exe_dir + "/.."}) {
        const QString candidate = QDir::cleanPath(dir + "/" + own_tool);
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    }
#ifdef _WIN32
    return sumatra;   // neither there: the message names the tool the installation should have
#else
    return QDir::cleanPath(exe_dir + "/" + own_tool);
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

// Every temporary file carries its maker's process id, so that a later run can tell the
// leftovers of a killed one (SIGKILL, a power cut: no handler runs) from a file a running one
// is still writing: "vantorel-PID-RANDOM.pdf" in the temporary folder, "NAME.vantorel-PID-RANDOM"
// beside the file NAME it replaces.
QString temporary_tag()
{
    return "vantorel-" + QString::number(platform::current_process_id()) + "-" + random_part(6);
}

// PID of a leftover's name made by temporary_tag (beside `target_name`, or in the temporary
// folder when it is empty), or -1 for any other name.
long long maker_of(const QString& name, const QString& target_name)
{
    static const QRegularExpression in_temp(R"(^vantorel-([0-9]{1,18})-[A-Za-z0-9]{6})");
    static const QRegularExpression beside(R"(^(.+)\.vantorel-([0-9]{1,18})-[A-Za-z0-9]{6}$)");
    if (target_name.isEmpty()) {
        const auto m = in_temp.match(name);
        return m.hasMatch() ? m.captured(1).toLongLong() : -1;
    }
    const auto m = beside.match(name);
    return m.hasMatch() && m.captured(1) == target_name ? m.captured(2).toLongLong() : -1;
}

// Removes the leftovers in folder whose maker has ended: beside target_name, or the temporary
// folder's own when it is empty. Only regular files, never what a link leads to.
void remove_leftovers_in(const QString& folder, const QString& target_name)
{
    const QString pattern = target_name.isEmpty() ? QString("vantorel-*") : target_name + ".vantorel-*";
    const QStringList names = QDir(folder).entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const long long pid = maker_of(name, target_name);
        if (pid <= 0 || pid == platform::current_process_id() || platform::process_exists(pid))
            continue;
        const QString path = QDir(folder).filePath(name);
        std::error_code ec;
        if (std::filesystem::symlink_status(fs_path(path), ec).type() == std::filesystem::file_type::regular)
            std::filesystem::remove(fs_path(path), ec);
    }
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

void remove_leftovers_of_ended_runs()
{
    remove_leftovers_in(QDir::tempPath(), QString());
    QString store;
    try {
        store = presets_path();
    } catch (const VantorelError&) {
        return;   // no user data folder to look in; the command says so when it needs one
    }
    remove_leftovers_in(QFileInfo(store).absolutePath(), QFileInfo(store).fileName());
}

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
    remove_leftovers_in(target_info.absolutePath(), target_info.fileName());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString temp = target_info.absolutePath() + "/" + target_info.fileName() + "." + temporary_tag();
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
    // On disk before the rename, so a crash leaves the old file or the whole new one.
    if (const std::string why = platform::sync_to_disk(file_.handle()); !why.empty())
        return fail(QString::fromStdString(why));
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

QString read_input_file(const QString& path, QByteArray& bytes, qint64 max_bytes)
{
    std::string data;
    const std::string why = platform::read_regular_file(native_utf8(path), std::size_t(max_bytes), data);
    bytes = why.empty() ? QByteArray::fromStdString(data) : QByteArray();
    return QString::fromStdString(why);
}

QString why_not_input_file(const QString& path, qint64 max_bytes)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status st = fs::status(fs_path(path), ec);
    if (st.type() == fs::file_type::not_found) {
        if (fs::is_symlink(fs::symlink_status(fs_path(path), ec)))
            return "is a symbolic link to nothing";
        return {};
    }
    if (ec)
        return QString::fromStdString(ec.message());
    if (st.type() != fs::file_type::regular)
        return "is " + kind_of(st.type()) + ", not a regular file";
    const std::uintmax_t size = fs::file_size(fs_path(path), ec);
    if (!ec && size > std::uintmax_t(max_bytes))
        return "is larger than " + QString::number(max_bytes / (1024 * 1024)) + " MB";
    return {};
}

bool same_file(const QString& a, const QString& b)
{
    std::error_code ec;
    const bool same = std::filesystem::equivalent(fs_path(a), fs_path(b), ec);
    return !ec && same;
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
        const QString candidate = QDir(QDir::tempPath()).filePath(temporary_tag() + suffix);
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
