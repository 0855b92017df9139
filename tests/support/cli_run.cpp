// SPDX-License-Identifier: AGPL-3.0-or-later
#include "tests/support/cli_run.h"

#include "tests/support/fixtures.h"

#include <QProcess>
#include <QProcessEnvironment>

#if defined(__linux__)
#include <sys/resource.h>
#endif

namespace vantorel {

namespace {

CliRun run(const QStringList& args, const QString& app_data, const QString& working_dir,
           std::size_t address_space_bytes)
{
    QProcess p;
#if defined(__linux__)
    if (address_space_bytes > 0)
        p.setChildProcessModifier([address_space_bytes] {
            // After fork, before exec: only the command is held to it.
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur = rlim_t(address_space_bytes);
            setrlimit(RLIMIT_AS, &limit);
        });
#else
    (void)address_space_bytes;
#endif
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!app_data.isEmpty())
        env.insert("APPDATA", app_data);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    if (!working_dir.isEmpty())
        p.setWorkingDirectory(working_dir);
    p.start(build_dir() + "/vantorel-cli", args);
    // As long as ctest gives a whole test: a gang job's deep search under the sanitizers on a
    // loaded machine took 106 s, close to the two minutes this once allowed.
    const bool finished = p.waitForFinished(600000);
    if (!finished) {
        p.kill();
        p.waitForFinished();
    }
    CliRun r;
    r.exit_code = finished && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    if (!finished)
        r.err += "vantorel-cli did not finish within ten minutes: " + args.join(' ');
    return r;
}

}  // namespace

CliRun run_cli(const QStringList& args, const QString& app_data, const QString& working_dir)
{
    return run(args, app_data, working_dir, 0);
}

CliRun run_cli_in_address_space(const QStringList& args, const QString& app_data,
                                std::size_t address_space_bytes)
{
    return run(args, app_data, QString(), address_space_bytes);
}

}  // namespace vantorel
