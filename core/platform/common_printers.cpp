// SPDX-License-Identifier: AGPL-3.0-or-later
// The parts of the platform layer that are the same on every system.
#include "core/platform/platform.h"

#include <algorithm>

namespace vantorel::platform {

PrinterList printer_list(std::vector<std::string> enumerated, const std::optional<std::string>& default_name)
{
    PrinterList list;
    list.names = std::move(enumerated);
    if (list.names.empty() && default_name && !default_name->empty())
        list.names.push_back(*default_name);
    // Done after the fallback above, so a default standing in for an empty enumeration gets index
    // 0, while one missing from a non-empty list leaves the index unset.
    if (default_name) {
        const auto it = std::find(list.names.begin(), list.names.end(), *default_name);
        if (it != list.names.end())
            list.default_index = std::size_t(it - list.names.begin());
    }
    return list;
}

PrinterList installed_printers()
{
    return printer_list(list_printers(), default_printer_name());
}

void open_printer_preferences(const std::string& printer_name, const Launcher& launch)
{
    launch(printer_preferences_command(printer_name));
}

std::string windows_command_line(const std::vector<std::string>& argv)
{
    std::string line;
    for (const std::string& arg : argv) {
        // The line is empty only before the first argument, since even an empty argument adds its
        // two quotes.
        if (!line.empty())
            line += ' ';
        if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
            line += arg;
            continue;
        }
        line += '"';
        // The loop has no end condition because a last pass at the end of the argument must still
        // write the backslashes counted there.
        for (std::size_t i = 0;; ++i) {
            std::size_t backslashes = 0;
            while (i < arg.size() && arg[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i == arg.size()) {
                line.append(backslashes * 2, '\\');   // before the closing quote
                break;
            }
            if (arg[i] == '"') {
                // One backslash before a quote becomes three: two that read back as one, and a
                // third that keeps the quote literal.
                line.append(backslashes * 2 + 1, '\\');
                line += '"';
            } else {
                line.append(backslashes, '\\');
                line += arg[i];
            }
        }
        line += '"';
    }
    return line;
}

}  // namespace vantorel::platform
