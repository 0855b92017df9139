// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Runs build/vantorel-cli as a real process, the way a shop's order system would.
#include <QString>
#include <QStringList>

#include <cstddef>

namespace vantorel {

struct CliRun
{
    int exit_code = -1;   // -1 when the process crashed or did not finish
    QString out;
    QString err;
};

// The environment is this process's (so a ScopedAppData's APPDATA reaches it), run offscreen;
// app_data, when given, replaces APPDATA, and working_dir the folder it starts in. A run that does
// not end within two minutes is killed and reported with exit code -1.
CliRun run_cli(const QStringList& args, const QString& app_data = {}, const QString& working_dir = {});

// As run_cli, with the command's address space held to address_space_bytes (on Linux), so a
// large allocation fails as on a machine short of memory. A sanitizer build cannot run so.
CliRun run_cli_in_address_space(const QStringList& args, const QString& app_data,
                                std::size_t address_space_bytes);

}  // namespace vantorel
