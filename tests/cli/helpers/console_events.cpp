// SPDX-License-Identifier: AGPL-3.0-or-later
// A helper of the command line's tests on Windows, for what a test cannot do from its own process:
//
//   console_events ctrl-c PID   presses Ctrl+C in the console of process PID, as the operator at
//                               that console would (this helper joins that console to do it)
//   console_events ...          anything else, such as the print tool's command line: stands in
//                               for a print tool that never ends, writing its process id into
//                               tool.pid beside itself first
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "ctrl-c") {
        const DWORD pid = DWORD(std::strtoul(argv[2], nullptr, 10));
        FreeConsole();
        if (!AttachConsole(pid))
            return 2;
        SetConsoleCtrlHandler(nullptr, TRUE);   // the event reaches this helper too: ignored
        return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) ? 0 : 3;
    }
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring pid_file(path, n);
    pid_file.resize(pid_file.find_last_of(L"\\/") + 1);
    pid_file += L"tool.pid";
    if (FILE* f = _wfopen(pid_file.c_str(), L"w")) {
        std::fprintf(f, "%lu\n", GetCurrentProcessId());
        std::fclose(f);
    }
    Sleep(600000);
    return 0;
}
#endif  // _WIN32
