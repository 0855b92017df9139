// SPDX-License-Identifier: AGPL-3.0-or-later
// Child processes with a time limit, detached starts, and the printer look-ups against the test
// CUPS server.
// POSIX only: the stand-in tools are shell scripts and the spooler is CUPS.
#ifndef _WIN32
#include "core/platform/platform.h"
#include "tests/support/fixtures.h"
#include "tests/support/print_output.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

using namespace vantorel;

namespace {

// Single quotes keep the shell from expanding anything in the path or splitting it at spaces. A
// single quote inside the path is not escaped, so callers must pass paths without one.
QByteArray quoted(const QString& path)
{
    return "'" + path.toUtf8() + "'";
}

// Script lines that hold a stand-in tool until the file `go` exists, for at most 30 s.
QByteArray held_until(const QString& go)
{
    // 600 rounds of 0.05 s make the 30 s. The limit lets the script end by itself if a test fails
    // before creating the file, and the full path to sleep keeps it working when a test replaces
    // PATH.
    return "i=0\nwhile [ ! -e " + quoted(go) + " ] && [ $i -lt 600 ]; do /bin/sleep 0.05; i=$((i+1)); done\n";
}

// Polls every 20 ms. The result comes from a fresh look after the loop, so a file that appears
// during the last sleep still counts.
bool wait_for_file(const QString& path, int timeout_ms)
{
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(path) && t.elapsed() < timeout_ms)
        QThread::msleep(20);
    return QFile::exists(path);
}

}  // namespace

using Outcome = platform::ProcessResult::Outcome;

TEST(RunProcess, ReportsExitCodeAndErrorOutput)
{
    TempDir dir;
    struct Case { const char* name; QByteArray body; int exit_code; std::string stderr_text; };
    // A tool ended by a signal is reported the way shells do it, as 128 plus the signal number:
    // kill -9 gives 137, with the outcome still Exited. Standard output is not part of the result,
    // so "ignored" must not turn up in stderr_text.
    const Case cases[] = {
        {"success", "exit 0", 0, ""},
        {"failure with a reason", "echo 'out of paper' >&2\necho ignored\nexit 3", 3, "out of paper\n"},
        {"killed by a signal", "kill -9 $$", 128 + 9, ""},
        // A background child that keeps the error output open must not hold up the result: a
        // wait for it would end in the time limit instead of the exit.
        {"leaves a child behind", "sleep 600 &\necho $! > \"$0.child\"\nexit 0", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString tool = write_tool_script(dir.path(), c.name, c.body);
        const auto r = platform::run_process({tool.toStdString()}, 20000);
        EXPECT_EQ(r.outcome, Outcome::Exited) << r.error;
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.stderr_text, c.stderr_text);
        // The script writes its child's process id beside itself as "$0.child", and just the last
        // case does so. The child would otherwise sleep on for 600 s after the test.
        const QByteArray child = read_all(tool + ".child").trimmed();
        if (!child.isEmpty())
            QProcess::execute("kill", {QString::fromUtf8(child)});
    }
}

TEST(RunProcess, PassesEachArgumentWholeWithoutAShell)
{
    TempDir dir;
    const QString out = dir.file("args");
    // printf repeats its format for each argument, so the brackets show where every argument
    // begins and ends. An empty one appears as [] and a name split at its space would appear as
    // two lines.
    const QString tool = write_tool_script(dir.path(), "record args", "printf '[%s]\\n' \"$@\" > " + quoted(out));
    // Passed through a shell, these would be split at spaces, lose the empty argument or run the
    // touch command.
    const std::vector<std::string> args = {tool.toStdString(), "Office Printer", "", "a\"b", "$(touch x); *",
                                           "طابعة المكتب", "C:\\T\\a.pdf"};
    const auto r = platform::run_process(args, 20000);
    ASSERT_EQ(r.exit_code, 0) << r.error;
    EXPECT_EQ(read_all(out).toStdString(), "[Office Printer]\n[]\n[a\"b]\n[$(touch x); *]\n[طابعة المكتب]\n[C:\\T\\a.pdf]\n");
    // A bare name is looked up in PATH.
    EXPECT_EQ(platform::run_process({"sh", "-c", "exit 4"}, 20000).exit_code, 4);
}

TEST(RunProcess, EndsAToolPastItsLimitWithItsChildren)
{
    TempDir dir;
    const QString pid_file = dir.file("pid");
    // The script waits for its child, so neither ends before the limit. The child's id is saved so
    // the test can check that ending the tool ended the child too.
    const QString tool = write_tool_script(dir.path(), "hang", "sleep 600 &\necho $! > " + quoted(pid_file) + "\nwait");
    QElapsedTimer t;
    t.start();
    const auto r = platform::run_process({tool.toStdString()}, 1500);
    EXPECT_EQ(r.outcome, Outcome::TimedOut);
    EXPECT_LT(t.elapsed(), 60000);   // ended by the limit, not by the tool's 600 s
    const QString pid = QString::fromUtf8(read_all(pid_file)).trimmed();
    ASSERT_FALSE(pid.isEmpty()) << "the tool did not start its child within the limit";
    // The signal takes a moment to end it, longer on a loaded machine; a zombie awaiting its
    // parent has ended.
    bool gone = false;
    // The timer starts out invalid, so the body runs at least once; it is then started and bounds
    // the wait to 60 s. The sleep stands in the loop's step, between one look and the next.
    for (QElapsedTimer waited; !gone && (!waited.isValid() || waited.elapsed() < 60000); QThread::msleep(20)) {
        if (!waited.isValid())
            waited.start();
        // The state letter follows the command name, which is in parentheses and may contain some
        // itself, hence the search for the last one. In "412 (sleep) Z 1" it is at index 10, and
        // two further on is Z, a zombie. An empty read means the process has no entry any more.
        const QByteArray stat = read_all("/proc/" + pid + "/stat");
        gone = stat.isEmpty() || stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
    }
    EXPECT_TRUE(gone) << "the child still runs";
}

TEST(RunProcess, ReportsWhatCannotStart)
{
    TempDir dir;
    // A file created this way gets no execute permission, so it exists but cannot be run.
    QFile plain(dir.file("not executable"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // Four ways to fail: a path to nothing, a file without execute permission, a bare name that
    // PATH does not resolve, and an empty name. Each must be reported in the result, with a
    // reason, and not as an exit code of the tool.
    for (const std::string& program : {dir.file("missing").toStdString(), dir.file("not executable").toStdString(),
                                       std::string("no-such-program-on-path"), std::string()}) {
        SCOPED_TRACE(program);
        const auto r = platform::run_process({program}, 1000);
        EXPECT_EQ(r.outcome, Outcome::FailedToStart);
        EXPECT_FALSE(r.error.empty());
    }
}

TEST(StartDetached, ReturnsAtOnce)
{
    TempDir dir;
    // The tool ends only once the test lets it: a start that waited for it would come back
    // after the tool gave up waiting and had written "done".
    const QString go = dir.file("go"), done = dir.file("done");
    const QString tool = write_tool_script(dir.path(), "slow", held_until(go) + "touch " + quoted(done));
    platform::start_detached({tool.toStdString()});
    // The file go does not exist yet, so the tool is still held and done can exist at this point
    // only if the start lasted until the tool gave up.
    EXPECT_FALSE(QFile::exists(done)) << "the start waited for the tool";
    write_all(go, {});
    EXPECT_TRUE(wait_for_file(done, 60000));
    EXPECT_THROW(platform::start_detached({dir.file("missing").toStdString()}), platform::PlatformError);
}

TEST(PrinterPreferences, OpensTheQueuesWebPageAsOneArgument)
{
    // A socket server has no web page of its own: the local web interface serves the queue.
    TempDir dir;
    // Points CUPS at a socket path in the fresh folder, so the URLs do not depend on a server set
    // up on the machine running the test.
    ScopedEnv cups("CUPS_SERVER", dir.path().toUtf8() + "/cupsd.sock");
    struct Case { const char* name; std::string printer; std::string url; };
    // The queue name becomes one segment of the URL's path, so its special characters are
    // percent-encoded: an unescaped ? or # would end the path early. A slash separates the queue
    // from its instance, and the instance is left out.
    const Case cases[] = {
        {"plain queue", "Vantorel_Aux", "http://localhost:631/printers/Vantorel_Aux"},
        {"spaces and quotes", "Shop \"Front\" 2", "http://localhost:631/printers/Shop%20%22Front%22%202"},
        {"address characters", "a?b#c&d", "http://localhost:631/printers/a%3Fb%23c%26d"},
        {"an instance opens its queue", "Vantorel_PDF/draft", "http://localhost:631/printers/Vantorel_PDF"},
        {"Arabic, as UTF-8", "طابعة", "http://localhost:631/printers/%D8%B7%D8%A7%D8%A8%D8%B9%D8%A9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<std::string>> launched;
        // The callback records the command instead of starting it, so no browser opens. Comparing
        // the whole list then demands exactly one launch, with the URL as a single argument.
        platform::open_printer_preferences(c.printer, [&](const std::vector<std::string>& argv) { launched.push_back(argv); });
        EXPECT_EQ(launched, (std::vector<std::vector<std::string>>{{"xdg-open", c.url}}));
    }
}

TEST(PrinterPreferences, StartsTheOpenerWithoutWaitingAndReportsOneThatCannotStart)
{
    TempDir dir;
    // The opener answers only once the test lets it, and writes its arguments in one step.
    const QString go = dir.file("go"), out = dir.file("opened");
    // The output is written under another name and then renamed, so once wait_for_file sees it, it
    // is complete. mv is called by its full path because PATH below holds just this folder.
    write_tool_script(dir.path(), "xdg-open", held_until(go) + "printf '%s\\n' \"$@\" > " + quoted(out + ".part")
                                                  + "\n/bin/mv " + quoted(out + ".part") + " " + quoted(out));
    ScopedEnv path("PATH", dir.path().toUtf8());
    platform::open_printer_preferences("Shop_Printer");
    EXPECT_FALSE(QFile::exists(out)) << "the launch waited for the opener";
    write_all(go, {});
    ASSERT_TRUE(wait_for_file(out, 60000));
    EXPECT_TRUE(read_all(out).endsWith("/printers/Shop_Printer\n")) << read_all(out).toStdString();

    TempDir empty;
    // With an empty folder as the whole PATH there is no xdg-open to find, and the failure to
    // start must reach the caller as an exception.
    ScopedEnv no_opener("PATH", empty.path().toUtf8());
    EXPECT_THROW(platform::open_printer_preferences("Shop_Printer"), platform::PlatformError);
}

TEST(PrinterList, EnumeratedNamesWithTheDefaultsPlace)
{
    using Names = std::vector<std::string>;
    struct Case { const char* name; Names enumerated; std::optional<std::string> default_name;
                  Names names; std::optional<std::size_t> default_index; };
    // default_index is a position in names, or nothing when there is no match. The match is exact,
    // including case. A default that a non-empty list lacks is not added to it, but when the
    // enumeration is empty a known default becomes the sole entry, at index 0. An empty default
    // name counts as none.
    const Case cases[] = {
        {"default among them", {"Subli 805", "Vantorel_PDF"}, "Vantorel_PDF", {"Subli 805", "Vantorel_PDF"}, 1},
        {"connected printer kept as named", {"\\\\FRONT-DESK\\Subli 1800", "Subli 805"}, "\\\\FRONT-DESK\\Subli 1800",
         {"\\\\FRONT-DESK\\Subli 1800", "Subli 805"}, 0},
        {"no default", {"A", "B"}, std::nullopt, {"A", "B"}, std::nullopt},
        {"default not listed", {"A", "B"}, "C", {"A", "B"}, std::nullopt},
        {"names are not matched loosely", {"subli 805"}, "Subli 805", {"subli 805"}, std::nullopt},
        {"enumeration empty, default known", {}, "Subli 805", {"Subli 805"}, 0},
        {"nothing at all", {}, std::nullopt, {}, std::nullopt},
        {"empty default name", {}, "", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::PrinterList list = platform::printer_list(c.enumerated, c.default_name);
        EXPECT_EQ(list.names, c.names);
        EXPECT_EQ(list.default_index, c.default_index);
    }
}

TEST(WindowsCommandLine, EachElementReadsBackAsOneArgument)
{
    // What CommandLineToArgvW gives back for each line is the list on the left.
    struct Case { const char* name; std::vector<std::string> argv; std::string line; };
    // Backslashes are doubled only where a quote follows. For a\"b the backslash becomes two and
    // the quote gains one of its own, making three before it. A trailing backslash in a quoted
    // argument is doubled so that it does not escape the closing quote, while those in \\srv\Q
    // stay as they are. An empty argument needs a pair of quotes to exist at all.
    const Case cases[] = {
        {"printer preferences", {"C:\\Windows\\system32\\rundll32.exe", "printui.dll,PrintUIEntry", "/e", "/n", "Subli 805 Series"},
         "C:\\Windows\\system32\\rundll32.exe printui.dll,PrintUIEntry /e /n \"Subli 805 Series\""},
        {"connected printer", {"/n", "\\\\FRONT-DESK\\Subli 1800"}, "/n \"\\\\FRONT-DESK\\Subli 1800\""},
        {"connected, no spaces", {"\\\\srv\\Q"}, "\\\\srv\\Q"},
        {"quotes", {"Shop \"Front\""}, "\"Shop \\\"Front\\\"\""},
        {"backslash before a quote", {"a\\\"b"}, "\"a\\\\\\\"b\""},
        {"trailing backslash in quotes", {"C:\\My Files\\"}, "\"C:\\My Files\\\\\""},
        {"empty", {"x", ""}, "x \"\""},
        {"Arabic", {"طابعة المكتب"}, "\"طابعة المكتب\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::windows_command_line(c.argv), c.line);
    }
}

TEST(Printers, ListsTheServersQueuesWithItsDefault)
{
    const auto server = test_print_server();
    if (!server)
        GTEST_SKIP() << NO_PRINT_SERVER;
    const auto names = platform::list_printers();
    EXPECT_NE(std::find(names.begin(), names.end(), server->printer.toStdString()), names.end());
    EXPECT_EQ(platform::default_printer_name(), server->printer.toStdString());
    const platform::PrinterList list = platform::installed_printers();
    // An assertion that stops the test, because the next line dereferences the index.
    ASSERT_TRUE(list.default_index);
    EXPECT_EQ(list.names.at(*list.default_index), server->printer.toStdString());
    // The second queue is optional: a server with just one still passes the test.
    if (const auto second = test_print_server_second_queue()) {
        EXPECT_NE(std::find(list.names.begin(), list.names.end(), second->printer.toStdString()), list.names.end());
    }
}

TEST(Printers, NoServerMeansNoPrinters)
{
    TempDir dir;
    ScopedEnv cups("CUPS_SERVER", dir.path().toUtf8() + "/no-cupsd.sock");
    // LPDEST and PRINTER can name a default queue without any server, and so can the CUPS settings
    // in the user's home. All three are neutralised so that a default set up on the machine cannot
    // be reported here.
    ScopedEnv lpdest("LPDEST", std::nullopt), printer("PRINTER", std::nullopt), home("HOME", dir.path().toUtf8());
    EXPECT_EQ(platform::list_printers(), std::vector<std::string>());
    EXPECT_EQ(platform::default_printer_name(), std::nullopt);
}

#endif  // _WIN32
