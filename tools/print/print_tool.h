// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// vantorel-print -print-to NAME -print-settings fit,noscale -silent FILE
//
// The silent print tool with SumatraPDF's command line: prints every page of the PDF FILE on
// the printer NAME at the page's own size and 100 % scale, without a window. Exits 0 once the
// spooler has the job, 1 with a message on stderr when the printer or the file is unusable or
// the spooler refuses the job, 2 for a wrong command line. Writes nothing on stdout.
//
// One way per system: the CUPS queue is given the PDF with its page size as the media
// (vantorel_print_cups.cpp); a Windows printer gets each page rendered at its own resolution
// through its driver (vantorel_print_win.cpp), where SumatraPDF is not installed.
#include <string>
#include <vector>

namespace vantorel::print_tool {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

struct Arguments
{
    std::string printer;   // UTF-8
    std::string file;      // UTF-8
};

// Prints args.file on args.printer; returns the exit code, having said why on stderr when it is
// not 0.
int print_file(const Arguments& args);

// The file's name without its folders (either separator), for the job's title.
std::string base_name(const std::string& path);

}  // namespace vantorel::print_tool
