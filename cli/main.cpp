#include "cli/cli.h"
#include "cli/cli_common.h"
#include "core/base/errors.h"
#include "core/platform/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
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
    keep_stderr_for_own_lines();
    // Ctrl+C, a kill or a closed terminal: temporary files removed, the print tool stopped,
    // exit 130 / 143 / 129.
    platform::end_cleanly_on_signals();
    // Text drawing (labels, marks) needs a GUI application, but never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quiet_qt_messages);
    const auto wanted = argc > 1 ? registry().find(argv[1]) : registry().end();
    const bool gui = wanted == registry().end() || wanted->second.needs_gui;
    RuntimeFolderCleanup runtime_folder;
    const std::unique_ptr<QCoreApplication> app = gui ? std::make_unique<QGuiApplication>(argc, argv)
                                                      : std::make_unique<QCoreApplication>(argc, argv);
    runtime_folder.note_made();
    QStringList args = app->arguments();
    args.removeFirst();
    if (args.isEmpty() || args.first() == "--help" || args.first() == "-h") {
        print_usage();
        return args.isEmpty() ? EXIT_USAGE : 0;
    }
    const auto it = registry().find(args.first().toStdString());
    if (it == registry().end()) {
        err_line("vantorel-cli: unknown command: " + args.first());
        print_usage();
        return EXIT_USAGE;
    }
    args.removeFirst();
    try {
        return it->second.run(args);
    } catch (const UsageError& e) {
        err_line(QString("vantorel-cli ") + it->second.name + ": " + QString::fromUtf8(e.what()));
        err_line(QString("usage: vantorel-cli ") + it->second.usage);
        return EXIT_USAGE;
    } catch (const std::exception& e) {
        err_line(QString("vantorel-cli ") + it->second.name + ": " + QString::fromUtf8(e.what()));
        return EXIT_WORK_FAILED;
    } catch (...) {
        err_line(QString("vantorel-cli ") + it->second.name + ": failed for an unknown reason");
        return EXIT_WORK_FAILED;
    }
}
