#include "core/store/paths.h"

#include "core/base/errors.h"
#include "core/platform/platform.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace vantorel {

// ---------------------------------------------------------------------------------------------
// Folders and paths

QString _bundle_root()
{
    // Installed: the executable's folder holds the shipped files. Run from a build tree: the
    // source tree holds them.
    const QString exe_dir = QString::fromStdString(platform::executable_dir());
    if (QFileInfo::exists(exe_dir + "/presets.json") && QFileInfo(exe_dir + "/assets").isDir())
        return QDir::cleanPath(exe_dir);
#ifdef VANTOREL_SOURCE_DIR
    if (QFileInfo(QStringLiteral(VANTOREL_SOURCE_DIR) + "/core").isDir())
        return QDir::cleanPath(QStringLiteral(VANTOREL_SOURCE_DIR));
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
    // The CUPS tool with the same command line, built next to the program.
    const QString exe_dir = QString::fromStdString(platform::executable_dir());
    for (const QString& dir : {exe_dir, exe_dir + "/..", QStringLiteral(VANTOREL_BINARY_DIR)}) {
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
