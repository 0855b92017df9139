// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/platform/platform.h"

#include "core/platform/cleanup_list.h"

// Before windows.h: no min/max macros over std::min/std::max, and none of the rarely used APIs.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>
#include <winspool.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace vantorel::platform {

namespace {

// Measures first, then converts into a buffer of that size. A zero length is an error to the API,
// so empty text returns early.
std::string to_utf8(const std::wstring& w)
{
    if (w.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring to_wide(const std::string& s)
{
    if (s.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring out(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), out.data(), n);
    return out;
}

std::string last_error_text(DWORD code)
{
    wchar_t* buf = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in buf, hence the
    // cast and the LocalFree below. IGNORE_INSERTS leaves placeholders such as %1 alone, as no
    // arguments are passed.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                       | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::wstring text = n ? std::wstring(buf, n) : L"error " + std::to_wstring(code);
    if (buf)
        LocalFree(buf);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    return to_utf8(text);
}

std::wstring command_line(const std::vector<std::string>& argv)
{
    return to_wide(windows_command_line(argv));
}

struct HandleCloser
{
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, which is not null, so unique_ptr still
    // calls this closer for it.
    void operator()(HANDLE h) const
    {
        if (h && h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

std::wstring system_program(const wchar_t* exe)
{
    wchar_t dir[MAX_PATH];
    const UINT n = GetSystemDirectoryW(dir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return exe;
    return std::wstring(dir, n) + L"\\" + exe;
}

// The job holding the tool run_process waits for, and the tool itself, null when none: what the
// console handler ends.
std::atomic<HANDLE> running_job{nullptr};
std::atomic<HANDLE> running_tool{nullptr};

void remove_tracked(const char* path)
{
    // DeleteFileW fails on a folder, so the second call handles a tracked folder, and it removes
    // only an empty one.
    const std::wstring wide = to_wide(path);
    if (!DeleteFileW(wide.c_str()))
        RemoveDirectoryW(wide.c_str());
}

// Runs on a thread of its own. The exit codes follow the POSIX ones: Ctrl+C and Ctrl+Break
// both as SIGINT (130), the operator's "stop", so a script reads one status for either key; a
// closed console or an ending session as SIGHUP (129).
BOOL WINAPI on_console_event(DWORD event)
{
    DWORD code = 0;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: code = 130; break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: code = 129; break;
    default: return FALSE;
    }
    if (const HANDLE job = running_job.load()) {
        TerminateJobObject(job, 1);
        // Ending a job is not waited for by the call, and a tool still holding the print file
        // open keeps Windows from removing it.
        if (const HANDLE tool = running_tool.load())
            WaitForSingleObject(tool, 5000);
    }
    for_each_tracked_file(remove_tracked);
    ExitProcess(code);
}

}  // namespace

void end_cleanly_on_signals()
{
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

std::string executable_dir()
{
    // Room for the longest path Windows handles, 32767 characters and a terminator. The call
    // returns the length copied, or 0 on failure, which makes the result an empty string.
    std::wstring buf(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
    buf.resize(n);
    const auto slash = buf.find_last_of(L"\\/");
    return to_utf8(slash == std::wstring::npos ? buf : buf.substr(0, slash));
}

// JOB_OBJECT_CPU_RATE_CONTROL_MIN_MAX_RATE, which MinGW's headers lack (nor do they name the
// MinRate and MaxRate halves of the rate).
constexpr DWORD CPU_RATE_CONTROL_MIN_MAX_RATE = 0x10;

int usable_cpu_count()
{
    const int all = int(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
    DWORD_PTR process_mask = 0, system_mask = 0;
    int cpus = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask))
        cpus = std::popcount(static_cast<unsigned long long>(process_mask));
    // A process may span every processor group while its mask shows only the first group's:
    // when nothing is masked off, every active processor counts.
    if (cpus <= 0 || process_mask == system_mask)
        cpus = std::max(1, all);
    // The job the process runs in (a container, a CI runner, a shop's terminal server) may cap
    // its share of the machine: as a hard cap, or as the maximum of a minimum-maximum pair. Both
    // are shares of all the machine's processors in hundredths of a percent. A weight only
    // orders jobs against each other and caps nothing. Outside any job, or where the system
    // keeps no rate for jobs (Wine), the query fails and the mask stands.
    JOBOBJECT_CPU_RATE_CONTROL_INFORMATION rate{};
    if (QueryInformationJobObject(nullptr, JobObjectCpuRateControlInformation, &rate, sizeof rate,
                                  nullptr)
        && (rate.ControlFlags & JOB_OBJECT_CPU_RATE_CONTROL_ENABLE)) {
        DWORD share = 0;
        if (rate.ControlFlags & JOB_OBJECT_CPU_RATE_CONTROL_HARD_CAP)
            share = rate.CpuRate;
        else if (rate.ControlFlags & CPU_RATE_CONTROL_MIN_MAX_RATE)
            share = HIWORD(rate.CpuRate);   // MaxRate: the union's upper 16 bits
        if (share > 0) {
            const int capped = std::max(1, int(std::ceil(double(share) * all / 10000.0)));
            cpus = std::min(cpus, capped);
        }
    }
    return cpus;
}

bool stderr_is_terminal()
{
    return _isatty(_fileno(stderr)) != 0;
}

std::FILE* divert_stderr_to_null()
{
    const int own = _dup(_fileno(stderr));
    const int null_fd = _open("NUL", _O_WRONLY);
    std::FILE* stream = own >= 0 && null_fd >= 0 ? _fdopen(own, "wb") : nullptr;   // "\n" as it is
    if (stream) {
        std::fflush(stderr);
        _dup2(null_fd, _fileno(stderr));
        std::setvbuf(stream, nullptr, _IONBF, 0);
    } else if (own >= 0) {
        _close(own);
    }
    if (null_fd >= 0)
        _close(null_fd);
    return stream;
}

std::string write_fully(int, const char*, std::size_t)
{
    return "not available on Windows";   // files there are written through Qt
}

std::string sync_to_disk(int fd)
{
    const intptr_t handle = _get_osfhandle(fd);
    if (handle == -1)
        return "not an open file";
    if (!FlushFileBuffers(reinterpret_cast<HANDLE>(handle)))
        return last_error_text(GetLastError());
    return {};
}

std::string read_regular_file(const std::string& path, std::size_t max_bytes, std::string& out)
{
    out.clear();
    const HANDLE file = CreateFileW(to_wide(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return last_error_text(GetLastError());
    std::string why;
    LARGE_INTEGER size{};
    const std::string limit = std::to_string(max_bytes / (1024 * 1024)) + " MB";
    if (GetFileType(file) != FILE_TYPE_DISK)
        why = "is not a regular file";
    else if (!GetFileSizeEx(file, &size))
        why = last_error_text(GetLastError());
    else if (size.QuadPart < 0 || std::uint64_t(size.QuadPart) > max_bytes)
        why = "is larger than " + limit + " (" + std::to_string(size.QuadPart) + " bytes)";
    if (why.empty()) {
        out.reserve(std::size_t(size.QuadPart));
        char buf[65536];
        for (;;) {
            DWORD n = 0;
            if (!ReadFile(file, buf, sizeof buf, &n, nullptr)) {
                why = last_error_text(GetLastError());
                break;
            }
            if (n == 0)
                break;
            if (out.size() + n > max_bytes) {   // grew while read
                why = "is larger than " + limit;
                break;
            }
            out.append(buf, n);
        }
    }
    CloseHandle(file);
    if (!why.empty())
        out.clear();
    return why;
}

std::string home_folder()
{
    const wchar_t* profile = _wgetenv(L"USERPROFILE");
    return profile && profile[0] ? to_utf8(profile) : std::string();
}

long long current_process_id() { return static_cast<long long>(GetCurrentProcessId()); }

bool process_exists(long long pid)
{
    if (pid <= 0 || pid > 0xFFFFFFFFLL)
        return false;
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED;   // there, but not ours to look at
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

FileLock::FileLock(const std::string& path, int timeout_ms)
{
    const HANDLE file = CreateFileW(to_wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw PlatformError("cannot open " + path + ": " + last_error_text(GetLastError()));
    const ULONGLONG deadline = GetTickCount64() + ULONGLONG(std::max(0, timeout_ms));
    OVERLAPPED at{};
    while (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        if (GetTickCount64() > deadline) {
            CloseHandle(file);
            throw LockTimeout(path + " stayed locked by another process");
        }
        Sleep(10);
    }
    handle_ = reinterpret_cast<long long>(file);
}

FileLock::~FileLock()
{
    CloseHandle(reinterpret_cast<HANDLE>(handle_));   // releases the lock
}

void write_standard_streams_as_bytes()
{
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

bool stdout_is_open()
{
    // Either value is negative when stdout has no stream attached or no system handle stands
    // behind its descriptor.
    const int fd = _fileno(stdout);
    return fd >= 0 && _get_osfhandle(fd) >= 0;
}

std::optional<FileIdentity> file_identity(const std::string& path)
{
    // No access asked for and every sharing mode allowed: looking never gets in a writer's way.
    const HANDLE file = CreateFileW(to_wide(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    if (!ok)
        return std::nullopt;
    const auto join = [](DWORD high, DWORD low) {
        return (static_cast<unsigned long long>(high) << 32) | low;
    };
    const unsigned long long written = join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
    return FileIdentity{info.dwVolumeSerialNumber, join(info.nFileIndexHigh, info.nFileIndexLow),
                        static_cast<long long>(join(info.nFileSizeHigh, info.nFileSizeLow)),
                        static_cast<long long>(written) * 100};   // 100 ns steps since 1601
}

int open_for_reading(const std::string& path)
{
    const HANDLE file = CreateFileW(to_wide(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (fd < 0)
        CloseHandle(file);
    return fd;
}

long long peak_resident_kb()
{
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return 0;
    return static_cast<long long>(counters.PeakWorkingSetSize / 1024);
}

std::optional<std::string> default_printer_name()
{
    DWORD size = 0;
    GetDefaultPrinterW(nullptr, &size);   // fails with the size needed, or: no default printer
    if (size == 0)
        return std::nullopt;
    std::wstring name(size, L'\0');
    if (!GetDefaultPrinterW(name.data(), &size))
        return std::nullopt;
    // The size counts the terminator: a name of 5 characters asks for 6. Cutting at the first null
    // keeps it out of the converted text.
    name.resize(wcsnlen(name.c_str(), name.size()));
    if (name.empty())
        return std::nullopt;
    return to_utf8(name);
}

std::string print_service_problem()
{
    // The spooler runs with Windows itself; a stopped one shows as having no printers.
    return {};
}

std::vector<std::string> list_printers()
{
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0, returned = 0;
    // This call is meant to fail and only fills in needed, in bytes; it stays 0 when there is
    // nothing to list.
    EnumPrintersW(flags, nullptr, 1, nullptr, 0, &needed, &returned);
    std::vector<std::string> names;
    if (needed == 0)
        return names;
    // PRINTER_INFO_1W entries followed by their strings; aligned for the structures.
    std::vector<PRINTER_INFO_1W> buffer(needed / sizeof(PRINTER_INFO_1W) + 1);
    // The extra entry makes up for the rounded-down division: with 32-byte entries, 100 bytes
    // needed give 3 + 1 entries, or 128 bytes. If the list has outgrown the buffer since the first
    // call, this fails and the result is empty.
    if (!EnumPrintersW(flags, nullptr, 1, reinterpret_cast<LPBYTE>(buffer.data()),
                       DWORD(buffer.size() * sizeof(PRINTER_INFO_1W)), &needed, &returned))
        return names;
    for (DWORD i = 0; i < returned; ++i)
        if (buffer[i].pName && buffer[i].pName[0])
            names.push_back(to_utf8(buffer[i].pName));
    return names;
}

std::vector<std::string> printer_preferences_command(const std::string& printer_name)
{
    // The system's own rundll32, never one found beside the program or in the working folder.
    return {to_utf8(system_program(L"rundll32.exe")), "printui.dll,PrintUIEntry", "/e", "/n", printer_name};
}

void start_detached(const std::vector<std::string>& argv)
{
    if (argv.empty() || argv[0].empty())
        throw PlatformError("cannot start a process: no program given");
    // A writable buffer of its own, because CreateProcessW may modify the command line in place.
    // With no application name given, it takes the program from the first element.
    std::wstring line = command_line(argv);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        throw PlatformError("cannot start " + argv[0] + ": " + last_error_text(GetLastError()));
    // Closing the handles does not end the child; it only releases this process's references to
    // it.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

ProcessResult run_process(const std::vector<std::string>& argv, int timeout_ms)
{
    ProcessResult result;
    if (argv.empty() || argv[0].empty()) {
        result.error = "no program given";
        return result;
    }

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_raw = nullptr, write_raw = nullptr;
    if (!CreatePipe(&read_raw, &write_raw, &inherit, 0)) {
        result.error = last_error_text(GetLastError());
        return result;
    }
    Handle read_end(read_raw), write_end(write_raw);
    SetHandleInformation(read_raw, HANDLE_FLAG_INHERIT, 0);
    Handle null_in(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr));
    Handle null_out(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                OPEN_EXISTING, 0, nullptr));

    // Only these three handles reach the child, so no other handle of this program keeps the
    // pipe open or leaks into the tool.
    HANDLE inherited[3] = {null_in.get(), null_out.get(), write_raw};
    SIZE_T attr_size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attr_size);
    std::vector<char> attr_buf(attr_size);
    auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attr_buf.data());
    if (!InitializeProcThreadAttributeList(attrs, 1, 0, &attr_size)
        || !UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                      sizeof inherited, nullptr, nullptr)) {
        result.error = last_error_text(GetLastError());
        return result;
    }
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = null_in.get();
    si.StartupInfo.hStdOutput = null_out.get();
    si.StartupInfo.hStdError = write_raw;
    si.lpAttributeList = attrs;

    // A job holds the tool and anything it starts, so a time-out ends them all.
    Handle job(CreateJobObjectW(nullptr, nullptr));

    std::wstring line = command_line(argv);
    PROCESS_INFORMATION pi{};
    const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT,
                                        nullptr, nullptr, &si.StartupInfo, &pi);
    const DWORD start_error = GetLastError();
    DeleteProcThreadAttributeList(attrs);
    write_end.reset();   // the child holds its own copy now
    if (!started) {
        result.error = last_error_text(start_error);
        return result;
    }
    Handle process(pi.hProcess), thread(pi.hThread);
    const bool in_job = job && AssignProcessToJobObject(job.get(), pi.hProcess);
    if (in_job) {
        running_tool.store(process.get());
        running_job.store(job.get());
    }
    ResumeThread(pi.hThread);

    constexpr std::size_t STDERR_LIMIT = 64 * 1024;
    auto drain = [&] {
        DWORD available = 0;
        while (PeekNamedPipe(read_end.get(), nullptr, 0, nullptr, &available, nullptr) && available > 0) {
            char buf[4096];
            DWORD n = 0;
            if (!ReadFile(read_end.get(), buf, std::min<DWORD>(available, sizeof buf), &n, nullptr) || n == 0)
                break;
            if (result.stderr_text.size() < STDERR_LIMIT)
                result.stderr_text.append(buf, std::min<std::size_t>(n, STDERR_LIMIT - result.stderr_text.size()));
        }
    };
    const ULONGLONG deadline = GetTickCount64() + ULONGLONG(std::max(0, timeout_ms));
    bool exited = false;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        const DWORD wait = now >= deadline ? 0 : DWORD(std::min<ULONGLONG>(deadline - now, 10));
        const DWORD w = WaitForSingleObject(process.get(), wait);
        drain();
        if (w == WAIT_OBJECT_0) {
            exited = true;
            break;
        }
        if (GetTickCount64() >= deadline)
            break;
    }
    running_job.store(nullptr);
    running_tool.store(nullptr);
    if (!exited) {
        if (in_job)
            TerminateJobObject(job.get(), 1);
        TerminateProcess(process.get(), 1);
        WaitForSingleObject(process.get(), 5000);
        result.outcome = ProcessResult::Outcome::TimedOut;
        return result;
    }
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    result.outcome = ProcessResult::Outcome::Exited;
    result.exit_code = int(code);
    return result;
}

std::vector<std::string> program_arguments(int, char**)
{
    std::vector<std::string> args;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return args;
    for (int i = 0; i < count; ++i)
        args.push_back(to_utf8(wide[i]));
    LocalFree(wide);
    return args;
}

struct PrinterDocument::State
{
    std::wstring printer;
    std::string printer_utf8;
    std::wstring title;
    HANDLE handle = nullptr;        // the printer, for its driver's settings
    std::vector<char> defaults;     // the driver's DEVMODEW with its private part, as it came
    std::vector<char> devmode;      // the same for the paper of the page being printed
    HDC dc = nullptr;
    bool document_started = false;
    int offset_x_px = 0, offset_y_px = 0;   // the printable area's corner on the paper
    short paper_width_tenths = 0, paper_length_tenths = 0;

    DEVMODEW* mode() { return reinterpret_cast<DEVMODEW*>(devmode.data()); }

    [[noreturn]] void fail(const std::string& what, DWORD code) const
    {
        std::string reason = code ? last_error_text(code) : std::string("the printer's driver refused it");
        throw PlatformError(what + " on the printer \"" + printer_utf8 + "\": " + reason);
    }
};

PrinterDocument::PrinterDocument(const std::string& printer_name, const std::string& title)
    : state_(std::make_unique<State>())
{
    State& s = *state_;
    s.printer = to_wide(printer_name);
    s.printer_utf8 = printer_name;
    s.title = to_wide(title);
    if (!OpenPrinterW(s.printer.data(), &s.handle, nullptr)) {
        s.handle = nullptr;
        throw PlatformError("cannot open the printer \"" + printer_name + "\": " + last_error_text(GetLastError()));
    }
    // The driver's own settings for this printer (its private part included), which every page
    // starts from: only the paper size changes.
    const LONG size = DocumentPropertiesW(nullptr, s.handle, s.printer.data(), nullptr, nullptr, 0);
    if (size <= 0) {
        ClosePrinter(s.handle);
        throw PlatformError("cannot read the settings of the printer \"" + printer_name + "\": "
                            + last_error_text(GetLastError()));
    }
    s.defaults.assign(std::size_t(size), 0);
    if (DocumentPropertiesW(nullptr, s.handle, s.printer.data(), reinterpret_cast<DEVMODEW*>(s.defaults.data()),
                            nullptr, DM_OUT_BUFFER)
        != IDOK) {
        ClosePrinter(s.handle);
        throw PlatformError("cannot read the settings of the printer \"" + printer_name + "\": "
                            + last_error_text(GetLastError()));
    }
}

PrinterDocument::~PrinterDocument()
{
    State& s = *state_;
    if (s.dc) {
        if (s.document_started)
            AbortDoc(s.dc);
        DeleteDC(s.dc);
    }
    if (s.handle)
        ClosePrinter(s.handle);
}

namespace {

struct PaperCaps
{
    int dpi_x = 0, dpi_y = 0, width_px = 0, height_px = 0;
    double width_mm() const { return dpi_x > 0 ? width_px * 25.4 / dpi_x : 0.0; }
    double height_mm() const { return dpi_y > 0 ? height_px * 25.4 / dpi_y : 0.0; }
};

PaperCaps paper_caps(HDC dc)
{
    return {GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY), GetDeviceCaps(dc, PHYSICALWIDTH),
            GetDeviceCaps(dc, PHYSICALHEIGHT)};
}

}  // namespace

PrinterDocument::Paper PrinterDocument::start_page(double width_mm, double height_mm)
{
    State& s = *state_;
    const long width_tenths = std::lround(width_mm * 10.0), length_tenths = std::lround(height_mm * 10.0);
    if (width_tenths < 1 || length_tenths < 1 || width_tenths > 32767 || length_tenths > 32767)
        throw PlatformError("a page of " + std::to_string(width_mm) + " x " + std::to_string(height_mm)
                            + " mm cannot be asked of a printer (at most 3276.7 mm a side)");
    const bool same_paper = s.dc && width_tenths == s.paper_width_tenths && length_tenths == s.paper_length_tenths;
    if (!same_paper) {
        // A custom paper of the page's size, upright, unscaled: a named size the driver knows
        // would round the page to it, and a landscape turn would make the driver rotate it.
        // Drivers take a custom size one of two ways: as a width and length overriding the paper
        // size, or as the "user" paper size with its width and length. Neither fails when it is
        // not understood (the driver just keeps another paper), so each is tried on an
        // information context, which prints nothing, and the first that gives the page's size
        // is used; failing both, the first that gives a paper at least that large. The
        // overriding way goes first: a driver that maps the user size to a paper of its own
        // (Wine's PostScript driver) may keep that paper as its default for what follows.
        std::vector<char> chosen;
        bool exact = false;
        for (int way = 0; way < 2 && !exact; ++way) {
            std::vector<char> candidate = s.defaults;
            DEVMODEW* dm = reinterpret_cast<DEVMODEW*>(candidate.data());
            dm->dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH | DM_ORIENTATION | DM_SCALE;
            if (way == 0) {
                dm->dmFields &= ~DWORD(DM_PAPERSIZE);
            } else {
                dm->dmFields |= DM_PAPERSIZE;
                dm->dmPaperSize = DMPAPER_USER;
            }
            dm->dmPaperWidth = short(width_tenths);
            dm->dmPaperLength = short(length_tenths);
            dm->dmOrientation = DMORIENT_PORTRAIT;
            dm->dmScale = 100;
            if (DocumentPropertiesW(nullptr, s.handle, s.printer.data(), dm, dm, DM_IN_BUFFER | DM_OUT_BUFFER) != IDOK)
                continue;
            const HDC ic = CreateICW(L"WINSPOOL", s.printer.c_str(), nullptr, dm);
            if (!ic)
                continue;
            const PaperCaps caps = paper_caps(ic);
            DeleteDC(ic);
            const double short_mm = std::max(width_mm - caps.width_mm(), height_mm - caps.height_mm());
            const double long_mm = std::max(caps.width_mm() - width_mm, caps.height_mm() - height_mm);
            exact = short_mm <= 0.5 && long_mm <= 0.5;
            if (exact || (chosen.empty() && short_mm <= 0.5))
                chosen = std::move(candidate);
        }
        if (chosen.empty()) {
            char text[200];
            std::snprintf(text, sizeof text,
                          "cannot print on the printer \"%s\": its driver gives no paper of %.1f x %.1f mm",
                          s.printer_utf8.c_str(), width_mm, height_mm);
            throw PlatformError(text);
        }
        s.devmode = std::move(chosen);
        if (!s.dc) {
            s.dc = CreateDCW(L"WINSPOOL", s.printer.c_str(), nullptr, s.mode());
            if (!s.dc)
                s.fail("cannot start a print", GetLastError());
            DOCINFOW info{};
            info.cbSize = sizeof info;
            info.lpszDocName = s.title.c_str();
            // A spooler busy writing another program's job may refuse a new one for a moment
            // (Wine's does, with a sharing violation): tried again for a while, as an operator
            // would.
            int started = StartDocW(s.dc, &info);
            for (int waited_ms = 0; started <= 0 && GetLastError() == ERROR_SHARING_VIOLATION && waited_ms < 20000;
                 waited_ms += 100) {
                Sleep(100);
                started = StartDocW(s.dc, &info);
            }
            if (started <= 0)
                s.fail("the job was refused", GetLastError());
            s.document_started = true;
        } else if (!ResetDCW(s.dc, s.mode())) {
            s.fail("the paper could not be changed between pages", GetLastError());
        }
        s.paper_width_tenths = short(width_tenths);
        s.paper_length_tenths = short(length_tenths);
    }

    const PaperCaps caps = paper_caps(s.dc);
    s.offset_x_px = GetDeviceCaps(s.dc, PHYSICALOFFSETX);
    s.offset_y_px = GetDeviceCaps(s.dc, PHYSICALOFFSETY);
    if (caps.dpi_x <= 0 || caps.dpi_y <= 0)
        s.fail("the driver gives no resolution", 0);
    // The context may still differ from what its information context said.
    if (width_mm - caps.width_mm() > 0.5 || height_mm - caps.height_mm() > 0.5) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "cannot print on the printer \"%s\": its driver gives a paper of %.1f x %.1f mm for a page "
                      "of %.1f x %.1f mm",
                      s.printer_utf8.c_str(), caps.width_mm(), caps.height_mm(), width_mm, height_mm);
        throw PlatformError(text);
    }
    // A PostScript driver writes the paper size into the document by the name of a paper it
    // knows: Wine's, which has no custom sizes there, names the paper it started from (A4) even
    // while it draws on the custom one. The page's own size goes into the document too, just
    // before the page, where a driver that did write the custom size reads the same again.
    int passthrough = POSTSCRIPT_PASSTHROUGH;
    if (ExtEscape(s.dc, QUERYESCSUPPORT, sizeof passthrough, reinterpret_cast<LPCSTR>(&passthrough), 0, nullptr) > 0) {
        char code[130];
        const int n = std::snprintf(code + 2, sizeof code - 2, "\n<< /PageSize [%.3f %.3f] >> setpagedevice\n",
                                    width_mm * 72.0 / 25.4, height_mm * 72.0 / 25.4);
        if (n > 0 && n < int(sizeof code) - 2) {
            const WORD length = WORD(n);   // the escape's data: its length, then the code
            std::memcpy(code, &length, sizeof length);
            ExtEscape(s.dc, POSTSCRIPT_PASSTHROUGH, n + 2, code, 0, nullptr);   // at best: never fatal
        }
    }
    if (StartPage(s.dc) <= 0)
        s.fail("the page was refused", GetLastError());
    return {caps.dpi_x, caps.dpi_y, caps.width_px, caps.height_px};
}

void PrinterDocument::draw_rows(const unsigned char* bgr, int width_px, int rows, int x_px, int y_px)
{
    State& s = *state_;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width_px;
    info.bmiHeader.biHeight = -rows;   // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    // Device coordinates start at the printable area's corner: the paper's corner lies at minus
    // the offset.
    const int drawn = StretchDIBits(s.dc, x_px - s.offset_x_px, y_px - s.offset_y_px, width_px, rows, 0, 0,
                                    width_px, rows, bgr, &info, DIB_RGB_COLORS, SRCCOPY);
    if (drawn == 0 || drawn == int(GDI_ERROR))
        s.fail("a band of the page could not be drawn", GetLastError());
}

void PrinterDocument::end_page()
{
    State& s = *state_;
    if (EndPage(s.dc) <= 0)
        s.fail("the page could not be finished", GetLastError());
}

void PrinterDocument::finish()
{
    State& s = *state_;
    if (!s.dc)
        throw PlatformError("the document for the printer \"" + s.printer_utf8 + "\" has no page");
    s.document_started = false;
    if (EndDoc(s.dc) <= 0)
        s.fail("the job could not be handed to the spooler", GetLastError());
}

}  // namespace vantorel::platform
