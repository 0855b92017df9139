// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// vantorel-cli: every core capability from the command line. Each subcommand lives in its own
// file and registers itself here; the shared rules (sizes, -o, --print, --dpi, exit codes) are
// in cli_common.
#include "core/base/errors.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <vector>

namespace vantorel {

// Exit codes (core/base/errors.h, by the error's kind): 0 success, 1 the work failed, 2 the
// command line is wrong.

// A wrong command line: printed with a usage hint, exit status 2.
class UsageError : public VantorelError
{
public:
    explicit UsageError(const std::string& message)
        : VantorelError(ErrorKind::BadUsage, QString(), QString::fromStdString(message)) {}
};

// What completes a word on the command line (bash completion asks `vantorel-cli --complete`):
// nothing (a number, a free text), a file name, a preset key (any, sheets only, products only)
// or one of a fixed list of words.
enum class CliValues { None, Files, PresetKeys, SheetKeys, ProductKeys, Words };

// One entry of a command's help: an option ("--dpi N", "--flexible"), a sub-command word
// ("remove KEY") or a positional argument ("IMAGE"). The text names units, range and default.
struct CliOption
{
    QString syntax;
    QString text;
    CliValues values = CliValues::None;   // for the value, or for the positional itself
    QStringList words = {};               // the choices when values is Words
};

struct CliHelp
{
    QString summary;                 // one line in the command list of `vantorel-cli --help`
    QString description;             // what the command does and prints; paragraphs by "\n\n"
    std::vector<CliOption> options;  // in the order of the usage line
};

struct CliCommand
{
    const char* name;
    const char* usage;                          // one line, after "vantorel-cli "
    std::function<int(const QStringList&)> run; // arguments after the subcommand's name
    // False for commands that draw no text: they run under a plain QCoreApplication, which
    // starts and ends several milliseconds faster (no platform plugin, no font database).
    bool needs_gui = true;
    // `COMMAND --help`, the man page and the completion all come from this; built on demand, so
    // lists such as the prompt's keys are read when asked for.
    std::function<CliHelp()> help = {};
};

void register_command(CliCommand command);

struct CliRegistrar
{
    explicit CliRegistrar(CliCommand command) { register_command(std::move(command)); }
};

}  // namespace vantorel
