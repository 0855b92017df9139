// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/platform/platform.h"

#include "core/platform/cleanup_list.h"

#include <cups/cups.h>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#ifdef __linux__
#include <sched.h>
#endif
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace vantorel::platform {

std::string executable_dir()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::filesystem::current_path(ec).string();
    return exe.parent_path().string();
}

#ifdef __linux__
namespace {

// The processors a CPU quota of quota_us per period_us allows, rounded up; 0 for no quota.
int quota_cpus(double quota_us, double period_us)
{
    if (quota_us <= 0 || period_us <= 0)
        return 0;
    return std::max(1, int(std::ceil(quota_us / period_us)));
}

// The tightest CPU quota on the way from the process's cgroup up to the root, in processors;
// 0 when none is set or the files cannot be read. cgroup v2 keeps "QUOTA PERIOD" (or "max
// PERIOD") in cpu.max; v1 keeps cpu.cfs_quota_us (-1 for none) and cpu.cfs_period_us.
int cgroup_cpu_limit()
{
    std::ifstream self("/proc/self/cgroup");
    std::string line, v2_path, v1_path;
    while (std::getline(self, line)) {
        // hierarchy-id:controllers:path
        const std::size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
        if (b == std::string::npos)
            continue;
        const std::string controllers = line.substr(a + 1, b - a - 1);
        const std::string path = line.substr(b + 1);
        if (line.compare(0, a, "0") == 0 && controllers.empty())
            v2_path = path;
        std::stringstream names(controllers);
        for (std::string name; std::getline(names, name, ',');)
            if (name == "cpu")
                v1_path = path;
    }
    int limit = 0;
    auto tighten = [&limit](int cpus) {
        if (cpus > 0)
            limit = limit == 0 ? cpus : std::min(limit, cpus);
    };
    namespace fs = std::filesystem;
    if (!v2_path.empty()) {
        // Inside a container the cgroup's own folder is mounted as the root.
        for (fs::path dir = fs::path("/sys/fs/cgroup") / fs::path(v2_path).relative_path();;
             dir = dir.parent_path()) {
            std::ifstream max(dir / "cpu.max");
            std::string quota;
            double period = 0;
            if (max >> quota >> period && quota != "max")
                tighten(quota_cpus(std::atof(quota.c_str()), period));
            if (dir == "/sys/fs/cgroup" || !dir.has_relative_path())
                break;
        }
    }
    for (const fs::path& base : {fs::path("/sys/fs/cgroup/cpu"), fs::path("/sys/fs/cgroup/cpu,cpuacct")}) {
        for (const fs::path& dir : {base / fs::path(v1_path).relative_path(), base}) {
            double quota = 0, period = 0;
            std::ifstream q(dir / "cpu.cfs_quota_us"), p(dir / "cpu.cfs_period_us");
            if (!v1_path.empty() && q >> quota && p >> period)
                tighten(quota_cpus(quota, period));
        }
    }
    return limit;
}

}  // namespace

int usable_cpu_count()
{
    int cpus = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        cpus = CPU_COUNT(&set);
    if (cpus <= 0)
        cpus = int(std::max(1u, std::thread::hardware_concurrency()));
    const int quota = cgroup_cpu_limit();
    return quota > 0 ? std::min(cpus, quota) : cpus;
}
#else
int usable_cpu_count()
{
    return int(std::max(1u, std::thread::hardware_concurrency()));
}
#endif

bool stderr_is_terminal()
{
    return isatty(STDERR_FILENO) != 0;
}

std::FILE* divert_stderr_to_null()
{
    const int own = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::FILE* stream = own >= 0 && null_fd >= 0 ? fdopen(own, "w") : nullptr;
    if (stream) {
        std::fflush(stderr);
        dup2(null_fd, STDERR_FILENO);
        std::setvbuf(stream, nullptr, _IONBF, 0);
    } else if (own >= 0) {
        ::close(own);
    }
    if (null_fd >= 0)
        ::close(null_fd);
    return stream;
}

std::string write_fully(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::strerror(n < 0 ? errno : ENOSPC);
        data += n;
        size -= std::size_t(n);
    }
    return {};
}

std::string sync_to_disk(int fd)
{
    return ::fsync(fd) == 0 ? std::string() : std::string(std::strerror(errno));
}

namespace {

std::string kind_of(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

std::string megabytes(std::size_t bytes)
{
    return std::to_string(bytes / (1024 * 1024)) + " MB";
}

}  // namespace

std::string read_regular_file(const std::string& path, std::size_t max_bytes, std::string& out)
{
    out.clear();
    // O_NONBLOCK: opening a named pipe would otherwise wait for a writer, for ever if none comes;
    // O_NOCTTY: a terminal never becomes this process's controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        struct stat link{};
        if (err == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            std::error_code ec;
            const auto target = std::filesystem::read_symlink(path, ec);
            return "is a symbolic link to nothing (" + target.string() + ")";
        }
        if (err == ELOOP)
            return "has too many levels of symbolic links";
        return std::strerror(err);
    }
    // What was opened is judged, not the name: it cannot change between the look and the read.
    struct stat st{};
    std::string why;
    if (::fstat(fd, &st) != 0)
        why = std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        why = "is " + kind_of(st.st_mode) + ", not a regular file";
    else if (st.st_size < 0 || std::uintmax_t(st.st_size) > max_bytes)
        why = "is larger than " + megabytes(max_bytes) + " (" + std::to_string(st.st_size) + " bytes)";
    if (why.empty()) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        out.reserve(std::size_t(st.st_size));
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                why = std::strerror(errno);
                break;
            }
            if (n == 0)
                break;
            if (out.size() + std::size_t(n) > max_bytes) {   // grew while read
                why = "is larger than " + megabytes(max_bytes);
                break;
            }
            out.append(buf, std::size_t(n));
        }
    }
    ::close(fd);
    if (!why.empty())
        out.clear();
    return why;
}

std::string home_folder()
{
    if (const char* home = std::getenv("HOME"); home && home[0])
        return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(std::size_t(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    while (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) == ERANGE && buf.size() < (1u << 20))
        buf.resize(buf.size() * 2);
    if (found && found->pw_dir && found->pw_dir[0])
        return found->pw_dir;
    return {};
}

long long current_process_id() { return ::getpid(); }

bool process_exists(long long pid)
{
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;   // EPERM: there, another user's
}

FileLock::FileLock(const std::string& path, int timeout_ms)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        throw PlatformError("cannot open " + path + ": " + std::strerror(errno));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::close(fd);
            throw LockTimeout(path + " stayed locked by another process");
        }
        // Short turns: a product list is held for a few milliseconds, and twenty programs
        // waiting for it should not each lose a twentieth of a second a turn.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    handle_ = fd;
}

FileLock::~FileLock()
{
    ::close(int(handle_));   // releases the lock
}

void write_standard_streams_as_bytes() {}

bool stdout_is_open()
{
    return true;   // a closed output only fails the writes, which are not checked
}

std::optional<FileIdentity> file_identity(const std::string& path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
#ifdef __APPLE__
    const timespec modified = st.st_mtimespec;
#else
    const timespec modified = st.st_mtim;
#endif
    return FileIdentity{static_cast<unsigned long long>(st.st_dev),
                        static_cast<unsigned long long>(st.st_ino), static_cast<long long>(st.st_size),
                        static_cast<long long>(modified.tv_sec) * 1000000000LL + modified.tv_nsec};
}

int open_for_reading(const std::string& path)
{
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

long long peak_resident_kb()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
#ifdef __APPLE__
    return usage.ru_maxrss / 1024;   // bytes there
#else
    return usage.ru_maxrss;
#endif
}

namespace {

std::string dest_name(const cups_dest_t& dest)
{
    return dest.instance ? std::string(dest.name) + "/" + dest.instance : std::string(dest.name);
}

// The local CUPS web interface's address of a printer; the CUPS server in use when it is reached
// over the network, the local one otherwise (a Unix socket has no web page of its own).
std::string cups_printer_url(const std::string& name)
{
    std::string host = "localhost";
    int port = 631;
    const char* server = cupsServer();
    if (server && server[0] && server[0] != '/') {
        host = server;
        const auto colon = host.rfind(':');
        if (colon != std::string::npos && host.find(']') == std::string::npos) {
            port = std::atoi(host.c_str() + colon + 1);
            host.resize(colon);
        } else {
            port = ippPort();
        }
    }
    // The page belongs to the queue, not to an instance of it ("queue/instance").
    const std::string queue = name.substr(0, name.find('/'));
    // Queue names are ASCII without spaces or slashes, but percent-encode anything unusual so
    // that nothing in a name can change the address (a "?", "#" or "/" stays in the path).
    std::string path;
    for (const unsigned char ch : queue) {
        if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.' || ch == '~') {
            path += char(ch);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", ch);
            path += hex;
        }
    }
    return "http://" + host + ":" + std::to_string(port) + "/printers/" + path;
}

std::vector<char*> c_argv(const std::vector<std::string>& argv)
{
    std::vector<char*> out;
    for (const std::string& a : argv)
        out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

// Spawns argv in a process group of its own (so a time-out can end its children too), stdin and
// stdout on /dev/null, stderr on stderr_fd (or /dev/null when -1). Returns the pid, or 0 with
// `error` set.
pid_t spawn(const std::vector<std::string>& argv, int stderr_fd, std::string& error)
{
    if (argv.empty() || argv[0].empty()) {
        error = "no program given";
        return 0;
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (stderr_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stderr_fd, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_setpgroup(&attr, 0);
    // The child starts with default signal handling, whatever this process ignores or blocks.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args = c_argv(argv);
    pid_t pid = 0;
    // A name with a slash is a path; a bare name is looked up in PATH.
    const bool is_path = argv[0].find('/') != std::string::npos;
    const int rc = is_path ? posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ)
                           : posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        error = std::strerror(rc);
        return 0;
    }
    return pid;
}

void set_cloexec(int fd)
{
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

// The child run_process is waiting for, 0 when none: what the signal handler stops.
std::atomic<pid_t> running_child{0};
// Set while a child is being started and its pid is not yet in running_child: a signal taken on
// another thread in that window waits for the pid instead of leaving the new tool running.
std::atomic<bool> starting_child{false};
// The termination signal being handled, set before the handler ends the child. The thread that
// waits for that child must then never report its end as the tool's failure: the program would
// end with that failure's status (1) if it got there before the handler's own _exit.
std::atomic<int> terminating{0};

// Ends the child's process group: asked first, so a print tool can let go of its job cleanly,
// then killed after two seconds. Only async-signal-safe calls.
void stop_child_group(pid_t pid)
{
    kill(-pid, SIGTERM);
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD))
            break;
        const timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    kill(-pid, SIGKILL);   // whatever the tool started and left behind
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, WNOHANG);
}

void remove_tracked(const char* path)
{
    if (unlink(path) != 0)
        rmdir(path);   // a folder of the run's own; removed only when empty
}

void on_termination_signal(int signal_number)
{
    terminating.store(signal_number);
    for (int i = 0; i < 500 && starting_child.load(); ++i) {
        const timespec pause{0, 2 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    if (const pid_t pid = running_child.load())
        stop_child_group(pid);
    for_each_tracked_file(remove_tracked);
    _exit(128 + signal_number);
}

}  // namespace

std::optional<std::string> default_printer_name()
{
    // Honours LPDEST, PRINTER and the user's lpoptions, then asks the server.
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (!dest)
        return std::nullopt;
    std::string name = dest_name(*dest);
    cupsFreeDests(1, dest);
    return name;
}

std::string print_service_problem()
{
    const char* server = cupsServer();
    http_t* http = httpConnect2(server, ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
    if (!http)
        return "cannot reach the print server " + std::string(server ? server : "");
    httpClose(http);
    return {};
}

std::vector<std::string> list_printers()
{
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(dest_name(dests[i]));
    cupsFreeDests(count, dests);
    return names;
}

std::vector<std::string> printer_preferences_command(const std::string& printer_name)
{
#ifdef __APPLE__
    return {"open", cups_printer_url(printer_name)};
#else
    return {"xdg-open", cups_printer_url(printer_name)};
#endif
}

std::vector<std::string> program_arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

void end_cleanly_on_signals()
{
    struct sigaction action {};
    action.sa_handler = on_termination_signal;
    // One cleanup at a time: the other signals wait while it runs (and never return to it).
    sigemptyset(&action.sa_mask);
    for (const int s : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&action.sa_mask, s);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        sigaction(s, &action, nullptr);
    }
}

void start_detached(const std::vector<std::string>& argv)
{
    std::string error;
    const pid_t pid = spawn(argv, -1, error);
    if (pid == 0)
        throw PlatformError("cannot start " + (argv.empty() ? std::string() : argv[0]) + ": " + error);
    // Reap it in the background so that it never lingers as a zombie of a long-running program.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

ProcessResult run_process(const std::vector<std::string>& argv, int timeout_ms)
{
    ProcessResult result;
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        result.error = std::strerror(errno);
        return result;
    }
    // Only the child's copy of the write end may stay open, or the read below never ends.
    set_cloexec(pipe_fds[0]);
    set_cloexec(pipe_fds[1]);
    // The termination signals wait on this thread until the handler can know the child: one
    // arriving between the start and the store below would otherwise leave the tool running.
    sigset_t termination, previous;
    sigemptyset(&termination);
    for (const int s : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&termination, s);
    starting_child.store(true);
    pthread_sigmask(SIG_BLOCK, &termination, &previous);
    const pid_t pid = spawn(argv, pipe_fds[1], result.error);
    running_child.store(pid);
    starting_child.store(false);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    close(pipe_fds[1]);
    if (pid == 0) {
        close(pipe_fds[0]);
        return result;
    }

    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(std::max(0, timeout_ms));
    constexpr std::size_t STDERR_LIMIT = 64 * 1024;
    int read_fd = pipe_fds[0];
    int status = 0;
    bool exited = false;
    while (!exited) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0)
            break;
        // Wake for output, or every 10 ms to see whether the child has ended (it may have
        // handed its error output to a grandchild that lives on).
        if (read_fd >= 0) {
            pollfd pfd{read_fd, POLLIN, 0};
            if (poll(&pfd, 1, int(std::min<long long>(left, 10))) > 0) {
                char buf[4096];
                const ssize_t n = read(read_fd, buf, sizeof buf);
                if (n > 0) {
                    const std::size_t keep = std::min(std::size_t(n), STDERR_LIMIT - std::min(STDERR_LIMIT, result.stderr_text.size()));
                    result.stderr_text.append(buf, keep);
                } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                    close(read_fd);
                    read_fd = -1;
                }
            }
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left, 10)));
        }
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            running_child.store(0);   // reaped: its number may be given to another process
            exited = true;
        }
    }
    // Ended by the termination handler on another thread, which ends the program in a moment.
    while (terminating.load())
        std::this_thread::sleep_for(std::chrono::seconds(1));
    if (!exited) {
        // The limit passed: end the tool and whatever it started, then collect it.
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        running_child.store(0);
        result.outcome = ProcessResult::Outcome::TimedOut;
    } else {
        // Collect what is still buffered in the pipe without waiting for grandchildren.
        if (read_fd >= 0) {
            fcntl(read_fd, F_SETFL, fcntl(read_fd, F_GETFL) | O_NONBLOCK);
            char buf[4096];
            ssize_t n;
            while ((n = read(read_fd, buf, sizeof buf)) > 0 && result.stderr_text.size() < STDERR_LIMIT)
                result.stderr_text.append(buf, std::min(std::size_t(n), STDERR_LIMIT - result.stderr_text.size()));
        }
        result.outcome = ProcessResult::Outcome::Exited;
        result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (read_fd >= 0)
        close(read_fd);
    return result;
}

}  // namespace vantorel::platform
