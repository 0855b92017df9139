#pragma once
// vantorel-cli: every core capability from the command line. Each subcommand lives in its own
// file and registers itself here; the shared rules (sizes, -o, --print, --dpi, exit codes) are
// in cli_common.
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

namespace vantorel {

// Exit codes: 0 success, 1 the work failed, 2 the command line is wrong.
constexpr int EXIT_WORK_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// A wrong command line: printed with a usage hint, exit status 2.
class UsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct CliCommand
{
    const char* name;
    const char* usage;                          // one line, after "vantorel-cli "
    std::function<int(const QStringList&)> run; // arguments after the subcommand's name
    // False for commands that draw no text: they run under a plain QCoreApplication, which
    // starts and ends several milliseconds faster (no platform plugin, no font database).
    bool needs_gui = true;
};

void register_command(CliCommand command);

struct CliRegistrar
{
    explicit CliRegistrar(CliCommand command) { register_command(std::move(command)); }
};

}  // namespace vantorel
