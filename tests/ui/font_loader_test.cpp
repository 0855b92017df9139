// SPDX-License-Identifier: AGPL-3.0-or-later
// The start-up font step against a real HTTP server on 127.0.0.1 started by the test: which
// sources are contacted, the console lines, the size rule, and what is left on disk.
#include "tests/support/fixtures.h"
#include "tests/support/isolation.h"
#include "ui/startup/font_loader.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QHostAddress>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>

#ifdef _WIN32
#include <io.h>   // dup, dup2, close
#else
#include <unistd.h>
#endif

using namespace vantorel;

namespace {

// A minimal HTTP/1.1 server: one response per connection, routes by path.
class LocalHttpServer : public QObject
{
public:
    // Normal sends the whole body and closes. CutShort promises the full length but sends a third
    // of it. Stall reads the request and stays silent. Trickle sends the headers and then single
    // bytes on a timer.
    enum class Mode { Normal, CutShort, Stall, Trickle };
    struct Route
    {
        int status = 200;
        QByteArray body;
        Mode mode = Mode::Normal;
    };

    // The server lives in the test's own thread, so it answers only while the code under test runs
    // an event loop. It has no Q_OBJECT, as it connects lambdas and declares no signals or slots
    // of its own.
    LocalHttpServer()
    {
        // Port 0 lets the system choose a free port, so runs do not collide; url() reads the
        // chosen port back.
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting sockets, so the queue is
            // emptied each time.
            while (QTcpSocket* socket = server_.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { on_data(socket); });
        });
    }

    QString url(const QString& path) const
    {
        return QString("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }

    // Filled by a test before the load; a path with no entry is answered with 404.
    QMap<QString, Route> routes;
    // Complete requests by path, counted before the mode is looked at, so stalled and unknown
    // paths count too.
    QMap<QString, int> hits;
    QList<QByteArray> user_agents;

private:
    void on_data(QTcpSocket* socket)
    {
        // A reference into the map, which creates an empty buffer at the socket's first data. A
        // request can arrive in pieces, so nothing is answered until the blank line that ends the
        // headers is there.
        QByteArray& request = pending_[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> lines = request.split('\n');
        // The second word of the request line: "GET /cairo.ttf HTTP/1.1" gives "/cairo.ttf".
        // value(1) yields an empty path if the line has no second word.
        const QString path = QString::fromLatin1(lines.first().split(' ').value(1));
        // Lower case is used only to find the header. The value is cut from the original line
        // after the 11 characters of "user-agent:", and trimming removes the carriage return left
        // by splitting on '\n'.
        for (const QByteArray& line : lines)
            if (line.toLower().startsWith("user-agent:"))
                user_agents << line.mid(11).trimmed();
        hits[path] += 1;
        const Route route = routes.value(path, Route{404, "not here", Mode::Normal});
        if (route.mode == Mode::Stall)
            return;   // accepted, read, never answered
        // Content-Length always states the full body size, whatever is really sent; that is how
        // the client can tell that a cut-short body is incomplete.
        const QByteArray head = QByteArray("HTTP/1.1 ") + QByteArray::number(route.status)
                                + (route.status == 200 ? " OK" : " Not Found")
                                + "\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                                + QByteArray::number(route.body.size())
                                + "\r\nConnection: close\r\n\r\n";
        socket->write(head);
        if (route.mode == Mode::Trickle) {
            // One byte every 50 ms: never stalled, never finished in time.
            auto* timer = new QTimer(socket);
            // The timer is the socket's child and the socket is the connection's context, so the
            // dribble stops when the socket is destroyed. A promised 100,000 bytes would take
            // 5,000 seconds at this pace.
            QObject::connect(timer, &QTimer::timeout, socket,
                             [socket] { socket->write("x", 1); });
            timer->start(50);
            return;
        }
        socket->write(route.mode == Mode::CutShort ? route.body.left(route.body.size() / 3)
                                                   : route.body);
        // Closes only after the pending bytes are written, so a Normal body arrives whole.
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QMap<QTcpSocket*, QByteArray> pending_;
};

// Runs fn with standard output sent to a file and returns the lines written.
QStringList capture_stdout(const std::function<void()>& fn)
{
    // Text already buffered must leave before the switch, or it would end up in the captured
    // lines.
    std::fflush(stdout);
    QTemporaryFile sink;
    if (!sink.open())
        qFatal("cannot create a temporary file");
    // Descriptor 1 itself is redirected, so the capture does not depend on which output layer the
    // loader prints through. The saved copy is what restores it afterwards.
    const int saved = dup(1);
    dup2(sink.handle(), 1);
    fn();
    // Flushed while descriptor 1 still points at the file; after the restore, the buffered lines
    // would go to the real output and be missing from the result.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    // The writes moved the offset shared by both descriptors to the end of the file, so reading
    // starts by going back.
    sink.seek(0);
    // Empty parts are skipped, so the final newline adds no entry and blank lines do not count in
    // the tests' line totals.
    return QString::fromUtf8(sink.readAll()).split('\n', Qt::SkipEmptyParts);
}

QByteArray cairo_bytes()
{
    // Read from the source tree; an unreadable file gives an empty array rather than a failure at
    // this point.
    QFile f(source_dir() + "/assets/fonts/Cairo-Regular.ttf");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write_file(const QString& path, const QByteArray& bytes)
{
    // Replaces any existing content. A failed check is recorded but returns only from this helper,
    // not from the test that called it.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// These must equal the loader's console text character for character. The ones ending in a colon
// and a space are prefixes followed by a URL, a reason or a font name.
const QString ATTEMPT = "⏳ Attempting to download Cairo font from: ";
const QString FAILED = "⚠️ Failed to download from this source: ";
const QString SUCCESS = "✅ Cairo font downloaded successfully!";
const QString GIVE_UP = "❌ Could not download Cairo font from any source.";
const QString LOADED = "🎨 Custom font loaded: ";
const QString SUBSET = "🔄 Detected Latin-only subset. Redownloading correct Arabic subset...";
const QString REMOVE_FAILED = "⚠️ Failed to remove old font cache: ";

// A font that is plainly not the one a load sets, so a test sees which font was set.
void reset_app_font()
{
    qApp->setFont(QFont("Serif", 7));
}

}  // namespace

// Each test sets up sources and a font folder, runs load_cairo_font with standard output captured,
// then compares the printed lines, the server's counters, the files on disk and the application
// font. Cairo at 10 points is expected whether the file was registered or the fallback was used,
// so only the "loaded" line tells those two apart.
class FontLoaderTest : public vantorel::IsolatedTest
{
    Q_OBJECT
private slots:
    void init()
    {
        reset_app_font();
        // The variable belongs to the whole process, so a list set by one test would otherwise
        // reach the next.
        qunsetenv("VANTOREL_FONT_SOURCES");
    }

    void firstSuccessStopsTheLoop()
    {
        TempDir tmp;
        LocalHttpServer server;
        const QByteArray font = cairo_bytes();
        // Guards the fixture: an unreadable or undersized font would make the later checks fail
        // for the wrong reason.
        QVERIFY(font.size() > MIN_FONT_FILE_BYTES);
        server.routes["/cairo.ttf"] = {200, font};
        server.routes["/third.ttf"] = {200, font};
        server.routes["/fourth.ttf"] = {200, font};
        // The first path has no route and so gives a 404. The list is joined with a newline and
        // two spaces, and the printed URLs must match exactly, so the loader has to drop that
        // indentation.
        const QStringList sources = {server.url("/gone.ttf"), server.url("/cairo.ttf"),
                                     server.url("/third.ttf"), server.url("/fourth.ttf")};
        // The list comes from the environment, as a test or a shop's mirror would give it.
        qputenv("VANTOREL_FONT_SOURCES", sources.join("\n  ").toUtf8());
        const QString font_dir = tmp.file("assets/fonts");   // created on the way

        const QStringList lines = capture_stdout([&] { load_cairo_font(*qApp, font_dir); });

        // Two lines for the 404 source, two for the one that succeeds, and one for registering the
        // font.
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0], ATTEMPT + sources[0]);
        QVERIFY2(lines[1].startsWith(FAILED) && lines[1].size() > FAILED.size(), qPrintable(lines[1]));
        QCOMPARE(lines[2], ATTEMPT + sources[1]);
        QCOMPARE(lines[3], SUCCESS);
        QCOMPARE(lines[4], LOADED + "Cairo");
        QCOMPARE(server.hits.value("/third.ttf"), 0);
        QCOMPARE(server.hits.value("/fourth.ttf"), 0);
        // Two entries: the failed and the successful request must both carry this same agent.
        QCOMPARE(server.user_agents,
                 QList<QByteArray>(2, "Mozilla/5.0 (Windows NT 10.0; Win64; x64)"));
        QCOMPARE(read_all(font_dir + "/Cairo-Regular.ttf"), font);
        // Hidden files are listed too, so a leftover temporary file with a dotted name would show.
        QCOMPARE(QDir(font_dir).entryList(QDir::Files | QDir::Hidden), QStringList{"Cairo-Regular.ttf"});
        QCOMPARE(qApp->font().family(), QString("Cairo"));
        QCOMPARE(qApp->font().pointSize(), 10);
    }

    void silentNetworkIsBoundedAndNotRetriedForADay()
    {
        // Connections accepted, requests read, never an answer: the shop's flaky proxy.
        TempDir tmp;
        LocalHttpServer server;
        QStringList sources;
        for (const QString path : {"/a.ttf", "/b.ttf", "/c.ttf", "/d.ttf"}) {
            server.routes[path] = {200, {}, LocalHttpServer::Mode::Stall};
            sources << server.url(path);
        }
        // The time limits stay at their defaults here, so the 4500 ms checked below bounds all
        // four silent sources together under the normal settings.
        FontLoaderOptions options;
        options.font_dir = tmp.file("fonts");
        options.create_font_dir = true;
        options.sources = sources;
        // The file that remembers a failed download between starts. It lies outside the font
        // folder, and the test later rewrites it to move the failure back in time.
        options.failure_memo_path = tmp.file("font-download-failed");

        QElapsedTimer clock;
        clock.start();
        QStringList lines = capture_stdout([&] { load_cairo_font(*qApp, options); });
        QVERIFY2(clock.elapsed() < 4500, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(lines.contains(GIVE_UP));
        QVERIFY(QFile::exists(options.failure_memo_path));
        QCOMPARE(qApp->font().family(), QString("Cairo"));   // the fallback is still set

        // The next start within a day does not wait on the network at all.
        const int hits = server.hits.value("/a.ttf");
        clock.restart();
        lines = capture_stdout([&] { load_cairo_font(*qApp, options); });
        QVERIFY(clock.elapsed() < 1000);
        QCOMPARE(server.hits.value("/a.ttf"), hits);
        QVERIFY(!lines.isEmpty() && lines.first().startsWith("⏭️"));

        // A day later it tries again.
        write_file(options.failure_memo_path,
                   QDateTime::currentDateTimeUtc().addDays(-2).toString(Qt::ISODate).toUtf8());
        // Shortened so that the retry does not use the whole default limit again; the test needs
        // just one more request to reach the first source.
        options.total_timeout_ms = 300;
        capture_stdout([&] { load_cairo_font(*qApp, options); });
        QVERIFY(server.hits.value("/a.ttf") > hits);
    }

    void everySourceFailing()
    {
        TempDir tmp;
        LocalHttpServer server;
        // Promises 120,000 bytes and delivers 40,000 before closing, so the download must fail
        // although data arrived with status 200.
        server.routes["/cut.ttf"] = {200, QByteArray(120000, 'f'), LocalHttpServer::Mode::CutShort};
        server.routes["/stall.ttf"] = {200, {}, LocalHttpServer::Mode::Stall};
        QTcpServer closed;   // a port nobody listens on any more
        closed.listen(QHostAddress::LocalHost, 0);
        // Read before closing, since a server that is not listening reports port 0.
        const quint16 refused_port = closed.serverPort();
        closed.close();

        FontLoaderOptions options;
        options.font_dir = tmp.path();
        // Only the last source is silent, so this limit is waited out once.
        options.stall_timeout_ms = 400;
        options.sources = {QString("http://127.0.0.1:%1/cairo.ttf").arg(refused_port),
                           server.url("/missing.ttf"), server.url("/cut.ttf"),
                           server.url("/stall.ttf")};
        QElapsedTimer clock;
        clock.start();
        const QStringList lines = capture_stdout([&] { load_cairo_font(*qApp, options); });

        QVERIFY2(clock.elapsed() < 5000, "a stalled source held start-up");
        // Four sources with two lines each, plus the closing line.
        QCOMPARE(lines.size(), 9);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(lines[2 * i], ATTEMPT + options.sources[i]);
            QVERIFY2(lines[2 * i + 1].startsWith(FAILED) && lines[2 * i + 1].size() > FAILED.size(),
                     qPrintable(lines[2 * i + 1]));
        }
        QCOMPARE(lines[8], GIVE_UP);
        // Neither the cut-off body nor a temporary file is left behind.
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(qApp->font().family(), QString("Cairo"));
        QCOMPARE(qApp->font().pointSize(), 10);
    }

    void attemptTimeLimits()
    {
        // A source that never answers ends by the stall limit; one that keeps dribbling bytes by
        // the limit on the whole attempt; the next source is then tried.
        TempDir tmp;
        LocalHttpServer server;
        server.routes["/stall.ttf"] = {200, {}, LocalHttpServer::Mode::Stall};
        server.routes["/trickle.ttf"] = {200, QByteArray(100000, 't'), LocalHttpServer::Mode::Trickle};
        server.routes["/cairo.ttf"] = {200, cairo_bytes()};
        FontLoaderOptions options;
        options.font_dir = tmp.path();
        // Bytes 50 ms apart keep the trickling source well inside the 300 ms stall limit, so only
        // the 1000 ms limit on the whole attempt can end it.
        options.stall_timeout_ms = 300;
        options.attempt_timeout_ms = 1000;
        options.sources = {server.url("/stall.ttf"), server.url("/trickle.ttf"),
                           server.url("/cairo.ttf")};
        QElapsedTimer clock;
        clock.start();
        const QStringList lines = capture_stdout([&] { load_cairo_font(*qApp, options); });
        const qint64 elapsed_ms = clock.elapsed();

        // The two limits add up to about 1300 ms. The lower bound shows that both were waited out,
        // with some room for timer slack; the upper one leaves room for a slow machine.
        QVERIFY2(elapsed_ms >= 1200 && elapsed_ms < 4000, qPrintable(QString::number(elapsed_ms)));
        // Two lines for each of three sources, then the "loaded" line.
        QCOMPARE(lines.size(), 7);
        QVERIFY(lines[1].startsWith(FAILED));
        QVERIFY(lines[3].startsWith(FAILED));
        QCOMPARE(lines[5], SUCCESS);
        QCOMPARE(lines[6], LOADED + "Cairo");
        QCOMPARE(read_all(tmp.file("Cairo-Regular.ttf")), cairo_bytes());
    }

    void sizeRule_data()
    {
        QTest::addColumn<int>("existing_bytes");   // -1: the shipped font itself
        QTest::addColumn<bool>("downloads");
        QTest::addColumn<bool>("registers");
        // This row and the next sit on either side of the limit: one byte fewer than 50,000
        // triggers a new download, while exactly 50,000 is kept even though the content is no
        // font.
        QTest::newRow("49,999 bytes: a subset, replaced") << 49999 << true << true;
        QTest::newRow("50,000 bytes: kept, not a font") << 50000 << false << false;
        QTest::newRow("the real font: kept and used") << -1 << false << true;
    }

    void sizeRule()
    {
        QFETCH(int, existing_bytes);
        QFETCH(bool, downloads);
        QFETCH(bool, registers);
        TempDir tmp;
        LocalHttpServer server;
        server.routes["/cairo.ttf"] = {200, cairo_bytes()};
        FontLoaderOptions options;
        options.font_dir = tmp.path();
        // The extra sources have no routes. Reaching one would print another attempt line and
        // break the exact comparison below.
        options.sources = {server.url("/cairo.ttf"), server.url("/2"), server.url("/3"),
                           server.url("/4")};
        const QString font_file = tmp.file("Cairo-Regular.ttf");
        // Zero bytes of the wanted length have the size but not the content of a font, which
        // separates the size rule from the question of whether the file can be used.
        const QByteArray existing = existing_bytes < 0 ? cairo_bytes()
                                                       : QByteArray(existing_bytes, '\0');
        write_file(font_file, existing);

        const QStringList lines = capture_stdout([&] { load_cairo_font(*qApp, options); });

        // The rows expect four lines, none, and one: a replaced file is announced, downloaded and
        // loaded; a kept file that is no font passes silently; a kept real font prints only that
        // it was loaded.
        QStringList expected;
        if (downloads)
            expected << SUBSET << ATTEMPT + options.sources[0] << SUCCESS;
        if (registers)
            expected << LOADED + "Cairo";
        QCOMPARE(lines, expected);
        QCOMPARE(server.hits.value("/cairo.ttf"), downloads ? 1 : 0);
        QCOMPARE(read_all(font_file), downloads ? cairo_bytes() : existing);
        QCOMPARE(qApp->font().family(), QString("Cairo"));
        QCOMPARE(qApp->font().pointSize(), 10);
    }

    void downloadedNonFontIsKeptAndFallsBack()
    {
        TempDir tmp;
        LocalHttpServer server;
        // 6 + 60,000 + 7 = 60,013 bytes, so the page is over the size limit and is accepted as a
        // download although it is no font.
        const QByteArray page = QByteArray("<html>") + QByteArray(60000, ' ') + "</html>";
        server.routes["/font.ttf"] = {200, page};
        FontLoaderOptions options;
        options.font_dir = tmp.path();
        options.sources = {server.url("/font.ttf")};

        QStringList lines = capture_stdout([&] { load_cairo_font(*qApp, options); });
        // Success refers to the download alone; no "loaded" line follows, because the content
        // cannot be registered.
        QCOMPARE(lines, (QStringList{ATTEMPT + options.sources[0], SUCCESS}));
        QCOMPARE(read_all(tmp.file("Cairo-Regular.ttf")), page);
        QCOMPARE(qApp->font().family(), QString("Cairo"));
        QCOMPARE(qApp->font().pointSize(), 10);

        // The next start uses the kept file as it is: no download, the fallback again.
        reset_app_font();
        lines = capture_stdout([&] { load_cairo_font(*qApp, options); });
        QCOMPARE(lines, QStringList());
        QCOMPARE(server.hits.value("/font.ttf"), 1);
        QCOMPARE(qApp->font().family(), QString("Cairo"));
        QCOMPARE(qApp->font().pointSize(), 10);
    }

    void undeletableSubsetIsReported()
    {
        // Something small that cannot be removed (a folder in the file's place): reported, then
        // no download over it and the fallback font.
        TempDir tmp;
        // The subfolder makes the folder non-empty, so neither a file removal nor a plain
        // directory removal can clear it.
        QVERIFY(QDir(tmp.path()).mkpath("Cairo-Regular.ttf/inside"));
        FontLoaderOptions options;
        options.font_dir = tmp.path();
        options.sources = {"http://127.0.0.1:9/never.ttf"};
        const QStringList lines = capture_stdout([&] { load_cairo_font(*qApp, options); });
        // Exactly two lines: no attempt line means the listed source was not tried.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], SUBSET);
        QVERIFY2(lines[1].startsWith(REMOVE_FAILED), qPrintable(lines[1]));
        QCOMPARE(qApp->font().family(), QString("Cairo"));
        QCOMPARE(qApp->font().pointSize(), 10);
    }
};

QTEST_MAIN(FontLoaderTest)
#include "font_loader_test.moc"
