// SPDX-License-Identifier: AGPL-3.0-or-later
// The print tool's command line, the same on every system (print_tool.h).
#include "tools/print/print_tool.h"

#include "core/platform/platform.h"

#include <cstdio>
#include <string>
#include <vector>

namespace vantorel::print_tool {

namespace {

// Turns the command line into an Arguments value and passes it to print_file, whose result becomes
// the exit code. Parsing stops at the first error and leaves its text in `problem`, which main
// prints together with this usage line, so printing starts only once the whole line has been
// accepted. base_name sits apart from that path and serves the print_file implementations, which
// build the job's title from it.
const char* const USAGE = "usage: vantorel-print -print-to NAME -print-settings fit,noscale -silent FILE\n";

// The options may come in any order, each exactly once; the settings must be "fit,noscale".
bool parse_arguments(const std::vector<std::string>& argv, Arguments& args, std::string& problem)
{
    bool have_printer = false, have_settings = false, silent = false;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        if (a == "-print-to" || a == "-print-settings") {
            if (i + 1 >= argv.size()) {
                problem = a + " needs a value";
                return false;
            }
            // Steps over the value, so one that begins with a dash is taken as the value and not
            // as an option.
            const std::string& value = argv[++i];
            if (a == "-print-to") {
                if (have_printer || value.empty()) {
                    problem = have_printer ? "-print-to given twice" : "the printer name is empty";
                    return false;
                }
                args.printer = value;
                have_printer = true;
            } else {
                if (value != "fit,noscale") {
                    problem = "unsupported -print-settings \"" + value + "\" (only fit,noscale)";
                    return false;
                }
                have_settings = true;
            }
        } else if (a == "-silent") {
            silent = true;
        } else if (!a.empty() && a[0] == '-') {
            problem = "unknown option " + a;
            return false;
        } else if (args.file.empty()) {
            // An empty argument also lands here and leaves `file` empty, which the check after the
            // loop reports as missing.
            args.file = a;
        } else {
            problem = "more than one FILE";
            return false;
        }
    }
    if (!have_printer || !have_settings || !silent || args.file.empty()) {
        problem = "missing -print-to, -print-settings, -silent or FILE";
        return false;
    }
    return true;
}

}  // namespace

std::string base_name(const std::string& path)
{
    const auto slash = path.find_last_of("/\\");
    // "C:\jobs\a.pdf" gives "a.pdf", and a path ending in a separator gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace vantorel::print_tool

int main(int argc, char** argv)
{
    using namespace vantorel::print_tool;
    Arguments args;
    std::string problem;
    if (!parse_arguments(vantorel::platform::program_arguments(argc, argv), args, problem)) {
        std::fprintf(stderr, "vantorel-print: %s\n%s", problem.c_str(), USAGE);
        return EXIT_USAGE;
    }
    return print_file(args);
}
