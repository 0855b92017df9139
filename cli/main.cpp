// SPDX-License-Identifier: AGPL-3.0-or-later
#include "cli/cli.h"
#include "cli/cli_common.h"
#include "cli/help.h"
#include "core/base/errors.h"
#include "core/platform/platform.h"
#include "core/store/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>

namespace vantorel {

namespace {
std::map<std::string, CliCommand>& registry()
{
    static std::map<std::string, CliCommand> commands;
    return commands;
}

// Qt's own notices (a missing runtime folder, font fallbacks, libpng warnings) are not this
// program's output: stderr carries only the one line saying why a command failed.
void quiet_qt_messages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg) {
        err_line(message);
        std::abort();
    }
}

// With XDG_RUNTIME_DIR unset, Qt's GUI start makes a runtime folder in the temporary folder
// (runtime-USER) and leaves it behind after every run. One this run made is removed again when it
// ends, by a signal too, unless something has been put in it meanwhile.
class RuntimeFolderCleanup
{
public:
    RuntimeFolderCleanup() : watching_(qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
    {
        if (watching_)
            before_ = runtime_folders();
    }
    // After the application object exists: lists what it made.
    void note_made()
    {
        if (!watching_)
            return;
        for (const QString& name : runtime_folders())
            if (!before_.contains(name)) {
                made_ << QDir(QDir::tempPath()).filePath(name);
                tokens_ << platform::track_temporary_file(QDir::toNativeSeparators(made_.last()).toStdString());
            }
    }
    ~RuntimeFolderCleanup()
    {
        for (const QString& path : made_)
            QDir().rmdir(path);   // only when empty
        for (const int token : tokens_)
            platform::untrack_temporary_file(token);
    }

private:
    static QStringList runtime_folders()
    {
        return QDir(QDir::tempPath()).entryList({"runtime-*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    bool watching_ = false;
    QStringList before_, made_;
    QList<int> tokens_;
};

void print_usage()
{
    err_line("usage:");
    for (const auto& [name, command] : registry())
        err_line(QString("  vantorel-cli ") + command.usage);
    err_line("vantorel-cli --help, or vantorel-cli COMMAND --help, says more.");
}

void print_text(const QString& text)
{
    const QByteArray b = text.toUtf8();
    std::fwrite(b.constData(), 1, std::size_t(b.size()), stdout);
    std::fflush(stdout);
}

bool is_help(const QString& arg) { return arg == "--help" || arg == "-h"; }

// Answers the requests that run no command: the help, the version, the manual page and the
// completion. Returns the exit code, or nothing when args name a command to run.
std::optional<int> answer_without_command(const QStringList& args)
{
    const QString first = args.value(0);
    if (is_help(first)) {
        print_text(program_help_text(registry()));
        return 0;
    }
    if (first == "--version") {
        out_line(QStringLiteral("vantorel-cli " VANTOREL_VERSION));
        return 0;
    }
    // Build aids, not listed in the help: the manual page is written from the registered help
    // at build time, and bash completion asks for the words that may follow.
    if (first == "--manual-page") {
        print_text(manual_page_roff(registry(), QStringLiteral(VANTOREL_VERSION)));
        return 0;
    }
    if (first == "--complete") {
        const QStringList words = args.mid(1).isEmpty() ? QStringList{QString()} : args.mid(1);
        for (const QString& word : completion_words(registry(), words))
            out_line(word);
        return 0;
    }
    const auto it = registry().find(first.toStdString());
    if (it != registry().end() && is_help(args.value(1))) {
        print_text(command_help_text(it->second));
        return 0;
    }
    return std::nullopt;
}
}  // namespace

void register_command(CliCommand command)
{
    registry()[command.name] = std::move(command);
}

}  // namespace vantorel

using namespace vantorel;

int main(int argc, char** argv)
{
    platform::write_standard_streams_as_bytes();
    keep_stderr_for_own_lines();
    // Ctrl+C, a kill or a closed terminal: temporary files removed, the print tool stopped,
    // exit 130 / 143 / 129.
    platform::end_cleanly_on_signals();
    // Text drawing (labels, marks) needs a GUI application, but never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quiet_qt_messages);
    // Help, version and completion draw nothing: the plain application starts fastest.
    const auto wanted = argc > 1 ? registry().find(argv[1]) : registry().end();
    const bool gui = wanted != registry().end() && wanted->second.needs_gui
                     && !(argc > 2 && is_help(QString::fromLocal8Bit(argv[2])));
    RuntimeFolderCleanup runtime_folder;
    const std::unique_ptr<QCoreApplication> app = gui ? std::make_unique<QGuiApplication>(argc, argv)
                                                      : std::make_unique<QCoreApplication>(argc, argv);
    runtime_folder.note_made();
    QStringList args = app->arguments();
    args.removeFirst();
    if (args.isEmpty()) {
        print_usage();
        return EXIT_USAGE;
    }
    if (const std::optional<int> answered = answer_without_command(args))
        return *answered;
    const auto it = registry().find(args.first().toStdString());
    if (it == registry().end()) {
        err_line("vantorel-cli: unknown command: " + args.first());
        print_usage();
        return EXIT_USAGE;
    }
    args.removeFirst();
    try {
        remove_leftovers_of_ended_runs();
        return it->second.run(args);
    } catch (const std::exception& e) {
        // The exit status follows the error's kind; a wrong command line also gets the usage.
        const int status = exit_status(error_kind(e));
        // A shortage of memory that no core boundary named still reads as one, not "std::bad_alloc".
        const QString text = dynamic_cast<const std::bad_alloc*>(&e) ? QStringLiteral("not enough memory for this job")
                                                                     : QString::fromUtf8(e.what());
        err_line(QString("vantorel-cli ") + it->second.name + ": " + text);
        if (status == EXIT_USAGE) {
            err_line(QString("usage: vantorel-cli ") + it->second.usage);
            err_line(QString("vantorel-cli ") + it->second.name + " --help lists the options.");
        }
        return status;
    } catch (...) {
        err_line(QString("vantorel-cli ") + it->second.name + ": failed for an unknown reason");
        return EXIT_WORK_FAILED;
    }
}
