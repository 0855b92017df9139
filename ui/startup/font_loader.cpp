// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/startup/font_loader.h"

#include "core/platform/platform.h"
#include "core/store/presets.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>

namespace vantorel {

namespace {

// Pinned package files first (a static Regular weight, never moved), then the font project's
// own repository (the variable-weight file of the family), directly and through a mirror.
const char* const BUILTIN_SOURCES[] = {
    "https://cdn.jsdelivr.net/npm/@expo-google-fonts/cairo@0.4.2/400Regular/Cairo_400Regular.ttf",
    "https://unpkg.com/@expo-google-fonts/cairo@0.4.2/400Regular/Cairo_400Regular.ttf",
    "https://raw.githubusercontent.com/google/fonts/main/ofl/cairo/Cairo%5Bslnt%2Cwght%5D.ttf",
    "https://cdn.jsdelivr.net/gh/google/fonts@main/ofl/cairo/Cairo%5Bslnt%2Cwght%5D.ttf",
};

// No font of the family comes near this; a source sending more is not sending a font, and the
// limit keeps a misbehaving server from filling the disk.
constexpr qint64 MAX_FONT_DOWNLOAD_BYTES = 32LL << 20;

// Progress goes to standard output as UTF-8. A windowed build on Windows may have no standard
// output at all; then the lines are dropped without any error.
void console_line(const QString& text)
{
    if (!platform::stdout_is_open())
        return;
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// Downloads url into target_path. The body goes to a temporary file beside the target that is
// renamed into place only after the last byte arrived, so a failed attempt never leaves a
// partial font behind. Returns an empty text on success, otherwise what went wrong.
QString download_font(QNetworkAccessManager& network, const QString& url,
                      const QString& target_path, const FontLoaderOptions& options)
{
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(FONT_DOWNLOAD_USER_AGENT));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);

    QSaveFile file(target_path);
    QString error;
    QNetworkReply* reply = network.get(request);
    QEventLoop loop;
    QTimer deadline;
    QTimer stall;
    deadline.setSingleShot(true);
    stall.setSingleShot(true);

    const auto fail = [&](const QString& why) {
        if (error.isEmpty())
            error = why;
        reply->abort();
    };
    const auto http_status = [&] {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    };
    const auto take_body = [&] {
        if (!error.isEmpty() || reply->error() != QNetworkReply::NoError || http_status() >= 300) {
            reply->readAll();   // an error page or a redirect body: not a font
            return;
        }
        if (!file.isOpen() && !file.open(QIODevice::WriteOnly)) {
            fail(file.errorString());
            return;
        }
        const QByteArray chunk = reply->readAll();
        if (file.size() + chunk.size() > MAX_FONT_DOWNLOAD_BYTES) {
            fail(QString("the response is larger than %1 bytes").arg(MAX_FONT_DOWNLOAD_BYTES));
            return;
        }
        if (file.write(chunk) != chunk.size())
            fail(file.errorString());
    };

    QObject::connect(&deadline, &QTimer::timeout, [&] {
        fail(QString("no complete response within %1 s").arg(options.attempt_timeout_ms / 1000.0));
    });
    QObject::connect(&stall, &QTimer::timeout, [&] {
        fail(QString("no data received for %1 s").arg(options.stall_timeout_ms / 1000.0));
    });
    QObject::connect(reply, &QNetworkReply::readyRead, [&] {
        stall.start(options.stall_timeout_ms);
        take_body();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress,
                     [&] { stall.start(options.stall_timeout_ms); });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(options.attempt_timeout_ms);
    stall.start(options.stall_timeout_ms);
    loop.exec();
    deadline.stop();
    stall.stop();

    if (error.isEmpty())
        take_body();
    if (error.isEmpty() && reply->error() != QNetworkReply::NoError)
        error = reply->errorString();
    if (error.isEmpty() && http_status() != 0 && (http_status() < 200 || http_status() >= 300))
        error = QString("the server answered %1").arg(http_status());
    if (error.isEmpty() && !file.isOpen() && !file.open(QIODevice::WriteOnly))
        error = file.errorString();   // an empty body still becomes the file
    if (error.isEmpty() && !file.commit())
        error = file.errorString();
    reply->deleteLater();
    if (!error.isEmpty())
        file.cancelWriting();
    return error;
}

// An undersized file is a Latin-only subset: removed so that a whole font can take its place.
void remove_subset(const QString& font_file)
{
    const QFileInfo existing(font_file);
    if (existing.exists() && existing.size() < MIN_FONT_FILE_BYTES) {
        console_line("🔄 Detected Latin-only subset. Redownloading correct Arabic subset...");
        QFile old(font_file);
        if (!old.remove())
            console_line("⚠️ Failed to remove old font cache: " + old.errorString());
    }
}

// Tried, not read from the permission bits: an administrator passes those, and a folder may be
// on a read-only medium.
bool can_write_into(const QString& dir)
{
    QTemporaryFile probe(QDir(dir).filePath(".write-check-XXXXXX"));
    return probe.open();
}

// True when a failed repair is remembered and younger than the retry interval.
bool recently_failed(const FontLoaderOptions& options)
{
    if (options.failure_memo_path.isEmpty())
        return false;
    QFile memo(options.failure_memo_path);
    if (!memo.open(QIODevice::ReadOnly))
        return false;
    const QDateTime when = QDateTime::fromString(QString::fromUtf8(memo.readAll()).trimmed(), Qt::ISODate);
    if (!when.isValid())
        return false;
    const qint64 age_s = when.secsTo(QDateTime::currentDateTimeUtc());
    return age_s >= 0 && age_s < options.retry_after_s;
}

void remember_failure(const FontLoaderOptions& options)
{
    if (options.failure_memo_path.isEmpty())
        return;
    QSaveFile memo(options.failure_memo_path);
    if (memo.open(QIODevice::WriteOnly)) {
        memo.write(QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8());
        memo.commit();   // not remembered is only a slower next start
    }
}

}  // namespace

QStringList cairo_font_sources()
{
    const QString custom = qEnvironmentVariable("VANTOREL_FONT_SOURCES").trimmed();
    if (!custom.isEmpty())
        return custom.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    QStringList sources;
    for (const char* url : BUILTIN_SOURCES)
        sources << QString::fromLatin1(url);
    return sources;
}

FontLoaderOptions default_font_loader_options()
{
    FontLoaderOptions options;
    const QString root = _bundle_root();
    options.font_dir = root + "/assets/fonts";
    // Run from the source tree (the folder with core/ in it) the folder may not exist yet; a
    // packaged build ships it and never creates it.
    options.create_font_dir = QFileInfo(root + "/core").isDir();
    options.user_font_dir = _user_data_dir() + "/fonts";
    options.sources = cairo_font_sources();
    options.failure_memo_path = _user_data_dir() + "/font-download-failed";
    return options;
}

void load_cairo_font(QApplication& app)
{
    load_cairo_font(app, default_font_loader_options());
}

void load_cairo_font(QApplication& app, const QString& font_dir)
{
    FontLoaderOptions options = default_font_loader_options();
    options.font_dir = font_dir;
    options.create_font_dir = true;
    options.user_font_dir.clear();
    options.failure_memo_path.clear();   // another folder: the normal start's memo is not its own
    load_cairo_font(app, options);
}

void load_cairo_font(QApplication& app, const FontLoaderOptions& options)
{
    QString font_file = QDir(options.font_dir).filePath(CAIRO_FONT_FILE_NAME);
    if (options.create_font_dir)
        QDir().mkpath(options.font_dir);   // a failure shows up as failed downloads below
    remove_subset(font_file);

    // The program folder's copy is missing or a subset that could not be removed: use, or repair
    // into, the user data folder's copy when there is one or the program folder is read-only.
    const QFileInfo shipped(font_file);
    if ((!shipped.exists() || shipped.size() < MIN_FONT_FILE_BYTES) && !options.user_font_dir.isEmpty()) {
        const QString user_file = QDir(options.user_font_dir).filePath(CAIRO_FONT_FILE_NAME);
        if (QFileInfo::exists(user_file) || !can_write_into(options.font_dir)) {
            font_file = user_file;
            QDir().mkpath(options.user_font_dir);
            remove_subset(font_file);
        }
    }

    if (!QFileInfo::exists(font_file) && recently_failed(options)) {
        console_line("⏭️ Skipping the Cairo font download: the last attempt failed less than a day ago.");
    } else if (!QFileInfo::exists(font_file)) {
        QNetworkAccessManager network;
        bool downloaded = false;
        QElapsedTimer clock;
        clock.start();
        for (const QString& url : options.sources) {
            const qint64 left_ms = options.total_timeout_ms - clock.elapsed();
            if (left_ms <= 0)
                break;
            // Each attempt gets what is left of the whole budget at most.
            FontLoaderOptions attempt = options;
            attempt.attempt_timeout_ms = int(std::min<qint64>(options.attempt_timeout_ms, left_ms));
            attempt.stall_timeout_ms = int(std::min<qint64>(options.stall_timeout_ms, left_ms));
            console_line("⏳ Attempting to download Cairo font from: " + url);
            const QString error = download_font(network, url, font_file, attempt);
            if (error.isEmpty()) {
                console_line("✅ Cairo font downloaded successfully!");
                downloaded = true;
                break;
            }
            console_line("⚠️ Failed to download from this source: " + error);
        }
        if (!downloaded) {
            console_line("❌ Could not download Cairo font from any source.");
            remember_failure(options);
        } else if (!options.failure_memo_path.isEmpty()) {
            QFile::remove(options.failure_memo_path);
        }
    }

    // Handed over as bytes rather than a path: Qt's FreeType font databases (the FreeType
    // engine on Windows, the offscreen platform) open a path through the ANSI code page, which
    // cannot name a user data folder with Arabic letters in it, as many a shop's user name has.
    QFile font(font_file);
    if (QFileInfo::exists(font_file) && font.open(QIODevice::ReadOnly)) {
        const int id = QFontDatabase::addApplicationFontFromData(font.readAll());
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id)
                                             : QStringList();
        if (!families.isEmpty()) {
            app.setFont(QFont(families.first(), 10));
            console_line("🎨 Custom font loaded: " + families.first());
            return;
        }
    }
    app.setFont(QFont("Cairo", 10));
}

}  // namespace vantorel
