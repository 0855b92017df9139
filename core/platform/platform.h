// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The operating system's side: the program's own location, the processors it may use, printers,
// and child processes.
// Plain C++ without Qt, so the Windows implementation compiles with mingw on any machine.
// Text is UTF-8 throughout; the Windows implementation converts at the API boundary.
//
// Printers come from the Windows print spooler there and from CUPS elsewhere. None of the
// printer look-ups throws: a spooler that cannot be asked counts as having no printers.
#include <cstddef>
#include <functional>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantorel::platform {

// A child process that could not be started.
class PlatformError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Another holder kept a FileLock for the whole of the wait.
class LockTimeout : public PlatformError
{
public:
    using PlatformError::PlatformError;
};

// Folder holding the running executable (UTF-8), without a trailing separator.
std::string executable_dir();

// How many threads this process can really run at once, at least 1: the processors in its
// affinity mask, lowered to a CPU quota where one is set (a Linux cgroup's cpu.max or the
// Windows job object's hard cap), so a container limited to two processors does not run sixteen
// busy threads.
int usable_cpu_count();

// Whether the standard error stream is an interactive terminal (a progress bar may be drawn).
bool stderr_is_terminal();

// For the command line, whose stderr carries only its own lines: points file descriptor 2 at
// the null device (where libraries' own notices then go) and returns an unbuffered stream on the
// original stderr, not inherited by child processes; nullptr, with nothing changed, when that
// cannot be done.
std::FILE* divert_stderr_to_null();

// Writes all `size` bytes to the open file descriptor: empty on success, else the system's
// reason ("No space left on device"), which a buffered writer may lose. POSIX only.
std::string write_fully(int fd, const char* data, std::size_t size);

// Flushes the open file's data to the disk: empty on success, else the system's reason. `fd` is
// a C runtime descriptor on Windows too (QFileDevice::handle()).
std::string sync_to_disk(int fd);

// Standard output and error pass bytes unchanged: on Windows the C runtime would otherwise turn
// every "\n" into "\r\n", and the command line's output would differ from one system to the
// other for the scripts that read it. Nothing to do on POSIX.
void write_standard_streams_as_bytes();

// Whether the standard output stream leads anywhere: a windowed program on Windows may have
// none, and then its lines are better dropped.
bool stdout_is_open();

// Which file a path names now and what state it is in: the same values mean the same file,
// unchanged as far as its size and modification time tell. A file replaced at its path (a new
// one renamed over it) gets another file number even with the same size and time.
struct FileIdentity
{
    unsigned long long device = 0;     // the volume
    unsigned long long file_number = 0;  // the inode, or the Windows file index
    long long size = -1;
    long long modified_ns = 0;         // since the system's epoch
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file at path (UTF-8), or nothing when it cannot be looked up.
std::optional<FileIdentity> file_identity(const std::string& path);

// Opens the file at path (UTF-8) for reading and returns a C runtime file descriptor, or -1.
// While it is open other programs may still write, rename, replace and remove the file, on
// Windows too (where a plain open would make their save fail as "in use"): a window showing a
// PDF must not stop the operator saving a new version of it. The reader keeps the file it
// opened and tells a change by file_identity.
int open_for_reading(const std::string& path);

// The most memory the process has held resident so far, in kilobytes (0 where unknown).
long long peak_resident_kb();

// Reads the whole of a file the program takes as input (a job file, the product list) into
// `out`. Only a regular file, or a link to one, is read: a named pipe, a device, a folder or a
// socket is refused at once, without waiting for a writer or reading endless bytes, and so is a
// file of more than max_bytes (also one that grows past it while read). Empty on success, else
// why not: "is a named pipe, not a regular file", "is larger than 64 MB", the system's reason.
std::string read_regular_file(const std::string& path, std::size_t max_bytes, std::string& out);

// The user's home folder: $HOME (on Windows %USERPROFILE%) when set and not empty, else the
// one the password database gives the user; empty when neither names one. A program started by
// cron, a service or `env -i` has no HOME and still has a home.
std::string home_folder();

// This process's id, and whether a process of that id is running now (a temporary file named
// for its maker's id may be removed once that process has ended).
long long current_process_id();
bool process_exists(long long pid);

// An exclusive lock on a file that cooperating processes take in turn (test processes sharing
// one print queue, programs changing the product list). The system releases it when its holder
// ends, even by a crash.
class FileLock
{
public:
    // Waits at most timeout_ms for the lock on path (the file is made when missing). Throws
    // PlatformError when the file cannot be opened, LockTimeout when another holder kept the
    // lock throughout.
    FileLock(const std::string& path, int timeout_ms);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    long long handle_ = -1;   // a file descriptor, or a HANDLE on Windows
};

// The default printer's name, or nothing when there is none or the spooler cannot be asked.
std::optional<std::string> default_printer_name();

// Why the spooler cannot be asked at all ("cannot reach the print server /run/cups/cups.sock:
// Connection refused"), or empty when it answers; tells "no default printer" apart from "no
// print server". Asked only after a look-up found nothing, as it may wait a few seconds.
std::string print_service_problem();

// The names of the local and connected printers, in the spooler's order; empty on failure.
// A printer reached through a network connection keeps its name as the spooler gives it
// (on Windows "\\server\name").
std::vector<std::string> list_printers();

// The printers an operator chooses from, and which of them is the default.
struct PrinterList
{
    std::vector<std::string> names;              // in the spooler's order
    std::optional<std::size_t> default_index;    // the default printer's place in names, if there
};

// The enumerated names as they are; when the enumeration gave none, the default printer alone
// (a spooler that lists nothing may still name a default). default_index is set only when the
// default's name is among the names, exactly as written.
PrinterList printer_list(std::vector<std::string> enumerated, const std::optional<std::string>& default_name);

// printer_list over list_printers() and default_printer_name().
PrinterList installed_printers();

// The command that opens a printer's own settings, where the maker's head cleaning lives: on
// Windows rundll32's PrintUIEntry with /e (printing preferences) and /n and the name as one
// argument, unchanged; elsewhere the queue's page of the CUPS web interface (its maintenance
// menu cleans the heads), the queue name percent-encoded into the address and opened with the
// desktop's opener. Never a shell.
std::vector<std::string> printer_preferences_command(const std::string& printer_name);

// How a child process run with a time limit ended.
struct ProcessResult
{
    enum class Outcome {
        Exited,          // ended by itself; exit_code holds its status
        TimedOut,        // still running at the limit: it was ended (with its children)
        FailedToStart,   // missing, not executable, or the system refused; see `error`
    };
    Outcome outcome = Outcome::FailedToStart;
    int exit_code = -1;        // for Exited; 128 + N for a process killed by signal N
    std::string error;         // for FailedToStart: why
    std::string stderr_text;   // what it wrote on its error output (the first 64 KB)
};

// Runs argv (argv[0] the program: a path, or a bare name looked up in PATH) without a shell,
// each element reaching the child as one argument whatever spaces or quotes it holds, with no
// input and its normal output discarded, and waits at most timeout_ms for it to end.
ProcessResult run_process(const std::vector<std::string>& argv, int timeout_ms);

// Starts argv as run_process does and returns at once; the child is not waited for. Throws
// PlatformError when it cannot be started.
void start_detached(const std::vector<std::string>& argv);

// What starts a child without waiting: start_detached, or a stand-in that records the command.
using Launcher = std::function<void(const std::vector<std::string>& argv)>;

// Starts printer_preferences_command through `launch` and returns without waiting. Success means
// only that the process started; the launcher's PlatformError passes through.
void open_printer_preferences(const std::string& printer_name, const Launcher& launch = start_detached);

// The Windows command line that hands each element to the child as one argument, read back the
// way CommandLineToArgvW and the C runtime split it: an element is quoted when it is empty or
// holds a space, tab or quote; quotes are escaped and backslashes doubled only where they come
// before a quote. UTF-8 in and out (the characters that matter are ASCII).
std::string windows_command_line(const std::vector<std::string>& argv);

// The program's arguments as UTF-8, the program's name first: on Windows read back from the wide
// command line (the narrow argv there is in the ANSI code page, which loses an Arabic printer or
// file name), elsewhere argv as it is.
std::vector<std::string> program_arguments(int argc, char** argv);

// A document printed straight through a printer's own driver (Windows GDI): the print tool's way
// where SumatraPDF is absent. Windows only.
//
// Every page goes on a paper of the page's own size, asked of the driver as a custom size, and
// is drawn at the printer's own resolution pixel for pixel: nothing is fitted or scaled, and
// position (0, 0) is the paper's top-left corner, not that of its printable area, so the
// driver's margins move nothing (what falls on them is not printed).
class PrinterDocument
{
public:
    // Opens the printer and prepares a job titled `title`; nothing reaches the spooler before the
    // first page. Throws PlatformError naming the printer and the system's reason.
    PrinterDocument(const std::string& printer_name, const std::string& title);
    // An unfinished document is abandoned: whatever was started is taken back from the spooler.
    ~PrinterDocument();
    PrinterDocument(const PrinterDocument&) = delete;
    PrinterDocument& operator=(const PrinterDocument&) = delete;

    // The paper the driver gave, in its device pixels.
    struct Paper
    {
        int dpi_x = 0, dpi_y = 0;
        int width_px = 0, height_px = 0;
    };
    // Starts a page on a paper of width_mm x height_mm (the driver takes tenths of a
    // millimetre). Throws PlatformError when the driver refuses the size or gives a paper
    // smaller than it (the page would be cut, or a fitting driver would shrink it).
    Paper start_page(double width_mm, double height_mm);
    // Draws `rows` rows of width_px pixels, 8-bit blue, green, red, top row first, each row
    // padded to a multiple of 4 bytes, with their top-left pixel at (x_px, y_px) of the paper.
    void draw_rows(const unsigned char* bgr, int width_px, int rows, int x_px, int y_px);
    void end_page();
    // Ends the document, handing the job to the spooler. Throws PlatformError when refused.
    void finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Ending cleanly when stopped from outside. A command-line run ended by Ctrl+C, a kill or a
// closed terminal must leave no temporary file behind and no print tool running. Temporary files
// are listed here while they exist, and run_process lists the child it waits for; once
// end_cleanly_on_signals() has run, SIGINT, SIGTERM and SIGHUP (on Windows Ctrl+C, Ctrl+Break and
// closing the console) stop that child with whatever it started, remove the listed files and end
// the process with 128 + the signal's number: 130, 143, 129 (Ctrl+C and Ctrl+Break both as SIGINT).

// Lists a file (UTF-8 path) for removal; returns the token for untrack_temporary_file, or -1
// when the list is full, when only its owner removes it. Safe from any thread.
int track_temporary_file(const std::string& path);
void untrack_temporary_file(int token);

// Installs the handlers, for the command line. A signal already ignored when the program
// started (nohup) stays ignored.
void end_cleanly_on_signals();

}  // namespace vantorel::platform
