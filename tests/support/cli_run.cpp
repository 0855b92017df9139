/*
 * Runs the built command line program and collects its exit code and output; an empty app_data or
 * working_dir leaves the inherited value in place.
 */
#include "tests/support/cli_run.h"

#include "tests/support/fixtures.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace vantorel {

CliRun run_cli(const QStringList& args, const QString& app_data, const QString& working_dir)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!app_data.isEmpty())
        env.insert("APPDATA", app_data);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    if (!working_dir.isEmpty())
        p.setWorkingDirectory(working_dir);
    p.start(build_dir() + "/vantorel-cli", args);
    const bool finished = p.waitForFinished(120000);
    if (!finished) {
        p.kill();
        // kill() does not wait, so this lets the process end before its output is read.
        p.waitForFinished();
    }
    CliRun r;
    // A timeout or crash gives -1, which cannot pass for an expected 0, 1 or 2.
    r.exit_code = finished && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    if (!finished)
        r.err += "vantorel-cli did not finish within two minutes: " + args.join(' ');
    return r;
}

}  // namespace vantorel
