#include "core/store/paths.h"

#include "core/base/errors.h"
#include "core/platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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
// Atomic writes

void write_file_atomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);   // writes a temporary file beside path and renames it on commit
    if (!file.open(QIODevice::WriteOnly))
        throw VantorelError(path + ": cannot write: " + file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        throw VantorelError(path + ": cannot write: " + why);
    }
    if (!file.commit())
        throw VantorelError(path + ": cannot write: " + file.errorString());
}

}  // namespace vantorel
