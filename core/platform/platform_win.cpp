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
#include <winspool.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace vantorel::platform {

namespace {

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

// The job holding the tool run_process waits for, null when none: what the console handler ends.
std::atomic<HANDLE> running_job{nullptr};

void remove_tracked(const char* path)
{
    const std::wstring wide = to_wide(path);
    if (!DeleteFileW(wide.c_str()))
        RemoveDirectoryW(wide.c_str());
}

// Runs on a thread of its own. The exit codes follow the POSIX ones: Ctrl+C as SIGINT (130),
// Ctrl+Break as SIGBREAK (149), a closed console or an ending session as SIGHUP (129).
BOOL WINAPI on_console_event(DWORD event)
{
    DWORD code = 0;
    switch (event) {
    case CTRL_C_EVENT: code = 130; break;
    case CTRL_BREAK_EVENT: code = 149; break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: code = 129; break;
    default: return FALSE;
    }
    if (const HANDLE job = running_job.load())
        TerminateJobObject(job, 1);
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
    EnumPrintersW(flags, nullptr, 1, nullptr, 0, &needed, &returned);
    std::vector<std::string> names;
    if (needed == 0)
        return names;
    // PRINTER_INFO_1W entries followed by their strings; aligned for the structures.
    std::vector<PRINTER_INFO_1W> buffer(needed / sizeof(PRINTER_INFO_1W) + 1);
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
    std::wstring line = command_line(argv);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        throw PlatformError("cannot start " + argv[0] + ": " + last_error_text(GetLastError()));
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
    if (in_job)
        running_job.store(job.get());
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

}  // namespace vantorel::platform
