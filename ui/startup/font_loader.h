// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Makes sure the Arabic family "Cairo" is registered and set as the application font, fetching
// the font file again when it is missing or a Latin-only subset.
//
// Runs once at start-up on the GUI thread and blocks until it is done; each download attempt
// has a time limit, so an unreachable or stalled source costs seconds, not the start-up.
// Progress goes to standard output as UTF-8 lines; without a standard output they are dropped.
#include <QString>
#include <QStringList>

class QApplication;

namespace vantorel {

// A file below this size is taken to be a Latin-only subset that cannot draw Arabic.
constexpr qint64 MIN_FONT_FILE_BYTES = 50000;

// The file name every download is stored under, whatever the source.
inline constexpr char CAIRO_FONT_FILE_NAME[] = "Cairo-Regular.ttf";

// The User-Agent sent with every download; some font hosts refuse requests without one.
inline constexpr char FONT_DOWNLOAD_USER_AGENT[] = "Mozilla/5.0 (Windows NT 10.0; Win64; x64)";

struct FontLoaderOptions
{
    QString font_dir;              // the folder that holds (or receives) Cairo-Regular.ttf
    bool create_font_dir = false;  // create it (with parents) when missing
    // Where the font is kept instead when font_dir has no usable copy and cannot be written, as
    // an installed program folder (Program Files, /usr/share) cannot: repaired into it once, loaded
    // from it on later starts. Empty: no such place.
    QString user_font_dir;
    QStringList sources;           // download addresses, tried in order
    int attempt_timeout_ms = 15000;  // whole attempt, connection to last byte
    int stall_timeout_ms = 8000;     // no bytes moving for this long ends the attempt
    // All sources together: a network that accepts connections and never answers must not hold
    // the window back for long, on any start.
    int total_timeout_ms = 3000;
    // Where a failed repair is remembered (empty: nowhere); while it is younger than
    // retry_after_s, later starts use the fallback font without trying the network again.
    QString failure_memo_path;
    qint64 retry_after_s = 24 * 60 * 60;
};

// The four built-in download sources, or the list in VANTOREL_FONT_SOURCES (addresses separated
// by spaces or newlines) when that variable is set and not empty.
QStringList cairo_font_sources();

// The options of a normal start: the program folder's assets/fonts, created only when the
// program runs from its source tree (a packaged build ships the folder), the user data folder's
// fonts/ for a repaired copy, the sources above, and a failed repair remembered in the user data
// folder.
FontLoaderOptions default_font_loader_options();

// Registers the font file (downloading it first when missing or undersized) and sets the
// application font: the file's first family at 10 points, or "Cairo" at 10 points when no file
// could be registered. Always leaves an application font set.
void load_cairo_font(QApplication& app);
void load_cairo_font(QApplication& app, const QString& font_dir);   // default sources, this folder only
void load_cairo_font(QApplication& app, const FontLoaderOptions& options);

}  // namespace vantorel
