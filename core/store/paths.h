// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Where the program's own files and the user's files live, and the one way files are replaced.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace vantorel {

// Public, whatever the leading underscore suggests: these are the functions' established names.
QString _bundle_root();      // the program folder (source tree root when run from a build tree)
QString _user_data_dir();    // $APPDATA/Vantorel, or $HOME/Vantorel when APPDATA is unset or empty
QString PRESETS_PATH();      // presets.json in the user data folder
QString TEMPLATE_PRESETS_PATH();  // presets.json in the program folder; never written
QString SUMATRA_PATH();      // the silent PDF print tool (SumatraPDF on Windows, vantorel-print elsewhere)

// The one way an output file is replaced. The new contents grow in a temporary file in the
// target's folder, which commit() flushes to disk and renames over the target, so the target
// holds either its old contents or the whole new ones. Only a regular file or a name not yet
// taken is ever replaced: a folder, a named pipe, a device or a socket is refused (renaming over
// a device node as root would remove the device). A symbolic link to a regular file is written
// through to that file, in its own folder; a link to anything else, or to nothing, is refused.
// The temporary file is removed by the destructor unless committed, and listed for the signal
// handlers (platform.h) meanwhile. Errors come back as false with error() saying why, in the
// system's words ("No space left on device").
class ReplacingFile
{
public:
    explicit ReplacingFile(QString path);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    bool open();                                  // checks the target, creates the temporary file
    bool write(const char* data, qint64 size);    // all of it, or false
    bool commit();                                // flush, sync, rename over the target
    void cancel();                                // removes the temporary file; the target stays
    QString error() const { return error_; }

private:
    bool fail(const QString& why);

    QString path_;         // as given
    QString target_;       // the file actually replaced: path_ with symbolic links followed
    QFile file_;           // the temporary file beside target_
    int cleanup_token_ = -1;
    QString error_;
};

// Empty when a ReplacingFile may replace path, else why not ("is a named pipe, not a regular
// file"): for callers that check the target before any work.
QString why_not_replaceable(const QString& path);

// Writes bytes to path through a ReplacingFile. Throws VantorelError "PATH: cannot write: WHY".
void write_file_atomically(const QString& path, const QByteArray& bytes);

// An empty file of this run's own in the system's temporary folder, made exclusively under a
// random name ending in suffix, closed; removed when the object goes, and listed for the signal
// handlers meanwhile. Throws VantorelError when it cannot be made.
class TemporaryFile
{
public:
    explicit TemporaryFile(const QString& suffix);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    QString path() const { return path_; }
    // Hands the file to the caller, who removes it: it is no longer removed here or listed.
    QString release();

private:
    QString path_;
    int cleanup_token_ = -1;
};

}  // namespace vantorel
