// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Where the program's own files and the user's files live, and the one way files are replaced.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace vantorel {

// Public, whatever the leading underscore suggests: these are the functions' established names.
QString _bundle_root();      // the program folder (source tree root when run from a build tree)
// $APPDATA/Vantorel, or Vantorel in the home folder when APPDATA is unset or empty: $HOME, or
// the password database's entry when HOME is unset (cron, a service). Throws VantorelError when
// there is no home folder to be found, rather than making a folder at the file system's root.
QString _user_data_dir();
QString presets_path();      // presets.json in the user data folder
QString template_presets_path();  // presets.json in the program folder; never written
QString sumatra_path();      // the silent PDF print tool (SumatraPDF where Windows has it, else vantorel-print)

// The one way an output file is replaced. The new contents grow in a temporary file in the
// target's folder (NAME.vantorel-PID-RANDOM), which commit() flushes to disk and renames over the target, so the target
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

// Removes the temporary files that runs killed without a chance to clean up left behind: in
// the system's temporary folder and beside presets.json, those whose maker no longer runs.
// (Beside any other file, a ReplacingFile does the same for that file's leftovers when it opens.)
// Called once at the start of the window and of the command line.
void remove_leftovers_of_ended_runs();

// Empty when a ReplacingFile may replace path, else why not ("is a named pipe, not a regular
// file"): for callers that check the target before any work.
QString why_not_replaceable(const QString& path);

// The most a file that is read whole may hold: a job file or a product list is a few kilobytes,
// and a larger one is no such file.
constexpr qint64 MAX_INPUT_FILE_BYTES = 64 * 1024 * 1024;

// Reads the whole of an input file into bytes: a regular file or a link to one, at most
// max_bytes. Empty on success, else why not ("is a named pipe, not a regular file", "is larger
// than 64 MB (...)", "No such file or directory"); a named pipe or a device is refused at once.
QString read_input_file(const QString& path, QByteArray& bytes, qint64 max_bytes = MAX_INPUT_FILE_BYTES);

// For a file that a library reads whole by its name (the window's settings.ini): empty when
// nothing is at path yet, or it is a regular file (or a link to one) of at most max_bytes; else
// why it must not be opened ("is a named pipe, not a regular file").
QString why_not_input_file(const QString& path, qint64 max_bytes = MAX_INPUT_FILE_BYTES);

// Whether two names lead to one file (links followed, hard links included); false when either
// does not exist. For refusing an output that would overwrite one of the command's inputs.
bool same_file(const QString& a, const QString& b);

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
