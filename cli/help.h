// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The help of vantorel-cli in its three forms, all made from what each command registers:
// `--help` text on stdout, the vantorel-cli.1 manual page (roff, written at build time) and the
// words bash completion offers.
#include "cli/cli.h"

#include <map>
#include <string>

namespace vantorel {

using CommandMap = std::map<std::string, CliCommand>;

QString program_help_text(const CommandMap& commands);   // `vantorel-cli --help`
QString command_help_text(const CliCommand& command);    // `vantorel-cli COMMAND --help`
QString manual_page_roff(const CommandMap& commands, const QString& version);

// The candidates for the last of words (the word being typed, possibly empty), given the words
// before it (after "vantorel-cli"). One per line; a line ":files" asks for file names as well.
QStringList completion_words(const CommandMap& commands, const QStringList& words);

}  // namespace vantorel
