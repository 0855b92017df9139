#pragma once
// Where the program's own files and the user's files live, and the one way files are replaced.
#include <QByteArray>
#include <QString>

namespace vantorel {

QString _bundle_root();      // the program folder (source tree root when run from a build tree)
QString _user_data_dir();    // $APPDATA/Vantorel, or $HOME/Vantorel when APPDATA is unset or empty
QString PRESETS_PATH();      // presets.json in the user data folder
QString TEMPLATE_PRESETS_PATH();  // presets.json in the program folder; never written
QString SUMATRA_PATH();      // the silent PDF print tool (SumatraPDF on Windows, vantorel-print elsewhere)

// Writes bytes to path atomically: a temporary file beside it, flushed, then renamed over it.
void write_file_atomically(const QString& path, const QByteArray& bytes);

}  // namespace vantorel
