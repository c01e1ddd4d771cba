/*
 * Starts a program on a new pseudo-terminal and acts as both keyboard and screen for it.
 * start_on_pty prepares everything before the fork, and the child reports a failed start through a
 * pipe that a successful exec closes. PtyTerminal then reads output in pump alone, which appends
 * it to raw_output_ and feeds the emulator, whose answers travel back through replies_. The
 * waiting calls alternate between looking at the child and pumping in slices of at most 20 ms.
 * Once exit_code_ is set the child has been reaped, so pid_ must no longer be signalled or waited
 * for.
 */
#include "tests/support/pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long a waiting loop sleeps at most before it looks at the child again: a child's exit does
// not make the master readable (the harness holds the slave open).
constexpr milliseconds PollSlice{20};

[[noreturn]] void throw_errno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Rounds down to whole milliseconds and never goes below zero: poll would take a negative timeout
// as "wait for ever". With 0.4 ms left the result is already 0, which the callers treat as
// expired.
milliseconds remaining(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    return std::max(left, milliseconds{0});
}

std::string format_settings(const termios& t) {
    // The layout of GNU stty's -g output.
    std::string out;
    // Four flag words of up to eight hex digits, three colons and the terminating zero take 36
    // bytes.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%lx:%lx:%lx:%lx", static_cast<unsigned long>(t.c_iflag),
                  static_cast<unsigned long>(t.c_oflag), static_cast<unsigned long>(t.c_cflag),
                  static_cast<unsigned long>(t.c_lflag));
    out += buffer;
    for (std::size_t i = 0; i < NCCS; ++i) {
        // Each control character follows in hex without padding: 0177 becomes ":7f", a disabled
        // one ":0".
        std::snprintf(buffer, sizeof buffer, ":%lx", static_cast<unsigned long>(t.c_cc[i]));
        out += buffer;
    }
    return out;
}

// The cooked mode an interactive shell leaves a terminal in.
void make_cooked(termios& t, cc_t interrupt_key) {
    t.c_iflag = ICRNL | IXON;
#ifdef IUTF8
    t.c_iflag |= IUTF8;
#endif
    t.c_oflag = OPOST | ONLCR;
    // The control flags are edited rather than replaced, so that bits not named here, such as the
    // line speed, keep the values the kernel gave them.
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB);
    t.c_cflag |= CS8 | CREAD;
    t.c_lflag = ISIG | ICANON | IEXTEN | ECHO | ECHOE | ECHOK;
#ifdef ECHOCTL
    t.c_lflag |= ECHOCTL;
#endif
#ifdef ECHOKE
    t.c_lflag |= ECHOKE;
#endif
    // On Linux a zero entry means "no such character", so any control character not set below is
    // switched off instead of keeping a system default.
    std::fill(std::begin(t.c_cc), std::end(t.c_cc), cc_t{0});
    t.c_cc[VINTR] = interrupt_key;
    t.c_cc[VQUIT] = 034;
    t.c_cc[VERASE] = 0177;
    t.c_cc[VKILL] = 025;
    t.c_cc[VEOF] = 004;
    t.c_cc[VSTART] = 021;
    t.c_cc[VSTOP] = 023;
    t.c_cc[VSUSP] = 032;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
#ifdef VREPRINT
    t.c_cc[VREPRINT] = 022;
#endif
#ifdef VDISCARD
    t.c_cc[VDISCARD] = 017;
#endif
#ifdef VWERASE
    t.c_cc[VWERASE] = 027;
#endif
#ifdef VLNEXT
    t.c_cc[VLNEXT] = 026;
#endif
}

// An entry without '=' counts as a name as a whole, because find then returns npos and substr
// takes everything.
std::string variable_name(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

std::vector<std::string> child_environment(const std::vector<std::string>& extra) {
    std::vector<std::string> result;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        std::string entry = *e;
        std::string name = variable_name(entry);
        // Inherited LC_* values would take precedence over the LANG set below, and COLUMNS or
        // LINES could contradict the window size of the pseudo-terminal. Only inherited entries
        // are filtered: a test can still pass any of these names in `extra`.
        if (name.starts_with("LC_") || name == "COLUMNS" || name == "LINES" || name == "TERM" ||
            name == "LANG")
            continue;
        result.push_back(std::move(entry));
    }
    result.emplace_back("TERM=xterm-256color");
    result.emplace_back("LANG=C.UTF-8");
    for (const std::string& entry : extra) {
        std::string name = variable_name(entry);
        // Removing the old entry first keeps each name given in `extra` unique in the result. If
        // `extra` itself names a variable twice, the later entry wins.
        std::erase_if(result, [&](const std::string& e) { return variable_name(e) == name; });
        result.push_back(entry);
    }
    return result;
}

// Searches the test's own PATH, not one passed in PtyOptions::environment. A relative path comes
// back unchanged and is resolved by execve, which runs after the change to working_directory.
std::string resolve_program(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    std::string directories = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // The comparison is <= so that an empty last element is seen too. For "/bin:" (size 5) the
    // first pass takes "/bin", the second starts at 5 and yields "", which stands for the current
    // directory.
    while (start <= directories.size()) {
        std::size_t end = directories.find(':', start);
        if (end == std::string::npos) end = directories.size();
        std::string directory = directories.substr(start, end - start);
        std::string candidate = (directory.empty() ? std::string(".") : directory) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return program;
}

// What the child reports through the close-on-exec pipe when it cannot start the program.
struct StartFailure {
    int stage;  // 1 chdir, 2 exec, 3 terminal setup, 4 standard error
    int error;
};

// Runs in the forked child. errno is copied before write can change it, and _exit skips the exit
// handlers and stdio buffers inherited from the test process, which would otherwise run or be
// flushed twice.
[[noreturn]] void child_fail(int pipe_fd, int stage) {
    StartFailure failure{stage, errno};
    [[maybe_unused]] ssize_t ignored = write(pipe_fd, &failure, sizeof failure);
    _exit(127);
}

// Callers must have limited both numbers, here to 1000, so the casts to unsigned short lose
// nothing.
void set_window_size(int fd, int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    if (ioctl(fd, TIOCSWINSZ, &size) != 0) throw_errno("TIOCSWINSZ");
}

}  // namespace

std::vector<std::string> process_stat(pid_t pid) {
    // If the process is gone the open fails, the content stays empty, and the missing ')' leads to
    // the empty result.
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name in parentheses may hold spaces: the fields start after the last ')'.
    std::size_t close = content.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream stream(content.substr(close + 1));
    std::vector<std::string> fields;
    for (std::string field; stream >> field;)
        fields.push_back(field);
    return fields;
}

std::string addrmodes_binary_directory() {
    std::string binary = ADDRMODES_BINARY;
    std::size_t slash = binary.rfind('/');
    return slash == std::string::npos ? std::string(".") : binary.substr(0, slash);
}

namespace {

// Hands its argument back so that the PtyTerminal constructor can validate the size inside its
// initializer list, before the emulator is built with it.
const PtyOptions& checked(const PtyOptions& options) {
    if (options.columns < 1 || options.rows < 1 || options.columns > 1000 || options.rows > 1000)
        throw std::invalid_argument("PtyTerminal: bad terminal size");
    return options;
}

}  // namespace

PtyProcess start_on_pty(const PtyOptions& options) {
    checked(options);
    PtyProcess started;
    try {
        // O_NOCTTY keeps the test process from acquiring this terminal as its own controlling
        // terminal.
        started.master = posix_openpt(O_RDWR | O_NOCTTY);
        if (started.master < 0) throw_errno("posix_openpt");
        if (fcntl(started.master, F_SETFD, FD_CLOEXEC) != 0) throw_errno("fcntl");
        if (grantpt(started.master) != 0) throw_errno("grantpt");
        if (unlockpt(started.master) != 0) throw_errno("unlockpt");
        const char* name = ptsname(started.master);
        if (name == nullptr) throw_errno("ptsname");
        std::string slave_path = name;
        started.slave = open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (started.slave < 0) throw_errno("open " + slave_path);

        termios settings{};
        if (tcgetattr(started.slave, &settings) != 0) throw_errno("tcgetattr");
        make_cooked(settings, options.interrupt_key);
        if (tcsetattr(started.slave, TCSANOW, &settings) != 0) throw_errno("tcsetattr");
        // Read back because tcsetattr reports success even when only some of the changes were
        // applied. The recorded string is therefore what the kernel really holds, and later
        // comparisons with terminal_settings() start from the same source.
        if (tcgetattr(started.slave, &settings) != 0) throw_errno("tcgetattr");
        started.initial_settings = format_settings(settings);
        // Set before the fork, so the program finds the right size from its first query and gets
        // no SIGWINCH for it.
        set_window_size(started.master, options.columns, options.rows);

        int flags = fcntl(started.master, F_GETFL);
        // pump reads until EAGAIN, and would hang on a blocking master. The flag belongs to the
        // master's open file only: the child opens the slave itself, so its standard input still
        // blocks.
        if (flags < 0 || fcntl(started.master, F_SETFL, flags | O_NONBLOCK) != 0)
            throw_errno("fcntl");

        // Everything the child needs, prepared before fork: after it only async-signal-safe
        // calls are made.
        std::string program = resolve_program(options.program);
        std::vector<std::string> arguments{options.program};
        arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
        // The pointers refer to the strings in `arguments`, which must not be changed or destroyed
        // before execve. The same holds for envp and `environment`.
        std::vector<char*> argv;
        for (std::string& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment = child_environment(options.environment);
        std::vector<char*> envp;
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        long open_max = sysconf(_SC_OPEN_MAX);
        // sysconf gives -1 when there is no fixed limit, which becomes 256; a limit of 1048576
        // becomes 65536, to keep the closing loop in the child short.
        int max_fd = static_cast<int>(std::clamp(open_max, 256L, 65536L));

        int report[2];
        if (pipe(report) != 0) throw_errno("pipe");
        for (int fd : report)
            fcntl(fd, F_SETFD, FD_CLOEXEC);

        started.pid = fork();
        if (started.pid < 0) {
            // close may overwrite errno, so the error of fork is kept aside for the exception.
            int error = errno;
            close(report[0]);
            close(report[1]);
            errno = error;
            throw_errno("fork");
        }
        if (started.pid == 0) {
            // Ignored signals and the signal mask survive an exec, so the program would inherit
            // whatever the test runner had set. sigaction fails for SIGKILL and SIGSTOP, which
            // does not matter as they cannot be changed anyway.
            struct sigaction action {};
            action.sa_handler = SIG_DFL;
            sigemptyset(&action.sa_mask);
            for (int sig = 1; sig < NSIG; ++sig)
                sigaction(sig, &action, nullptr);
            sigset_t all;
            sigemptyset(&all);
            sigprocmask(SIG_SETMASK, &all, nullptr);

            // Makes the child leader of a new session and of a process group whose number is its
            // pid. The destructor relies on that when it signals -pid_.
            if (setsid() < 0) child_fail(report[1], 3);
            // Opened by a session leader without O_NOCTTY: becomes the controlling terminal.
            int fd =
                open(slave_path.c_str(), O_RDWR | (options.controlling_terminal ? 0 : O_NOCTTY));
            if (fd < 0) child_fail(report[1], 3);
#ifdef TIOCSCTTY
            // Asks for the controlling terminal explicitly, for systems where opening the slave is
            // not enough. On Linux the request succeeds if the open has already done it.
            if (options.controlling_terminal && ioctl(fd, TIOCSCTTY, 0) != 0)
                child_fail(report[1], 3);
#endif
            for (int target = 0; target < 3; ++target)
                if (dup2(fd, target) < 0) child_fail(report[1], 3);
            // A descriptor of 0 to 2 is already one of the three standard ones and has to stay
            // open.
            if (fd > 2) close(fd);
            if (!options.standard_error.empty()) {
                // Opened before the chdir, so a relative path is taken from the test's directory
                // and not from working_directory.
                int error_fd = open(options.standard_error.c_str(),
                                    O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                if (error_fd < 0 || dup2(error_fd, STDERR_FILENO) < 0) child_fail(report[1], 4);
                close(error_fd);
            }
            // Keeps descriptors of the test process from leaking into the program. The report pipe
            // stays open because chdir and exec can still fail; a successful exec closes it
            // through FD_CLOEXEC.
            for (int other = 3; other < max_fd; ++other)
                if (other != report[1]) close(other);
            if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0)
                child_fail(report[1], 1);
            if (options.before_exec) options.before_exec();
            execve(program.c_str(), argv.data(), envp.data());
            child_fail(report[1], 2);
        }

        // The parent must give up its own write end first, or the read below would never see end
        // of file after a successful exec.
        close(report[1]);
        StartFailure failure{};
        ssize_t got;
        do {
            got = read(report[0], &failure, sizeof failure);
        } while (got < 0 && errno == EINTR);
        close(report[0]);
        // A complete record means the child gave up; end of file (0 bytes) means that the exec
        // closed the pipe and the program is running.
        if (got == static_cast<ssize_t>(sizeof failure)) {
            int status = 0;
            // The failed child is about to exit with 127. It is reaped here since no PtyTerminal
            // will exist to do so.
            while (waitpid(started.pid, &status, 0) < 0 && errno == EINTR) {
            }
            started.pid = -1;
            // throw_errno reads errno, so the child's error number is put in place of whatever
            // waitpid left there.
            errno = failure.error;
            switch (failure.stage) {
                case 1:
                    throw_errno("chdir " + options.working_directory);
                case 2:
                    throw_errno("exec " + program);
                case 4:
                    throw_errno("open " + options.standard_error);
                default:
                    throw_errno("terminal setup in the child");
            }
        }
    } catch (...) {
        // A descriptor still at -1 was never opened. Both are closed here because the caller
        // receives no PtyProcess when an exception leaves.
        if (started.slave >= 0) close(started.slave);
        if (started.master >= 0) close(started.master);
        throw;
    }
    return started;
}

PtyTerminal::PtyTerminal(PtyOptions options)
    : screen_(checked(options).columns, checked(options).rows) {
    PtyProcess started = start_on_pty(options);
    master_ = started.master;
    slave_ = started.slave;
    pid_ = started.pid;
    initial_settings_ = std::move(started.initial_settings);
}

// Without an exit code the child has not been reaped, so its pid cannot have passed to another
// process and is still right to signal.
PtyTerminal::~PtyTerminal() {
    if (pid_ > 0 && !exit_code_) {
        // The child leads its own process group: this also ends what it started.
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    close(slave_);
    close(master_);
}

void PtyTerminal::send(std::string_view bytes) {
    // One limit for the whole call: partial progress does not extend it, and it is only looked at
    // when a write stalls.
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!bytes.empty()) {
        ssize_t written = write(master_, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) throw_errno("write to pty");
        if (Clock::now() >= deadline)
            throw std::runtime_error("PtyTerminal::send: the program does not read its input");
        // The input queue is full: keep the program's output flowing so it can get to reading.
        pollfd p{master_, POLLIN | POLLOUT, 0};
        // Wakes up for either event: with room in the queue the loop writes again, with output
        // waiting it is pumped first. A program blocked on its own output would otherwise never
        // get to its input.
        int ready = poll(&p, 1, static_cast<int>(PollSlice.count()));
        if (ready > 0 && (p.revents & POLLIN)) pump(milliseconds{0});
    }
}

void PtyTerminal::press(TerminalKey key, KeyModifiers modifiers) {
    // Answers the emulator gave earlier go out before the key, so the program receives both in the
    // order they arose. What the queue refuses stays in replies_, and the key is appended after
    // it.
    write_replies();
    screen_.press(key, modifiers);
    gather_replies();
    // exchange empties replies_ before send starts. send may call pump, which writes replies_
    // itself and would deliver the same bytes twice.
    send(std::exchange(replies_, std::string()));
}

void PtyTerminal::press(char32_t character, KeyModifiers modifiers) {
    write_replies();
    screen_.press(character, modifiers);
    gather_replies();
    send(std::exchange(replies_, std::string()));
}

bool PtyTerminal::pump(milliseconds timeout) {
    write_replies();
    pollfd p{master_, POLLIN, 0};
    int ready;
    do {
        ready = poll(&p, 1, static_cast<int>(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return false;
    bool any = false;
    char buffer[65536];
    // Bounded, so that a program that writes without pause cannot keep us here for ever.
    for (int round = 0; round < 16; ++round) {
        ssize_t got = read(master_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // EAGAIN: nothing more queued; EIO: the slave side is closed everywhere.
        if (got <= 0) break;
        any = true;
        raw_output_.append(buffer, static_cast<std::size_t>(got));
        screen_.feed({buffer, static_cast<std::size_t>(got)});
    }
    // Feeding the emulator may have produced answers, such as a cursor position report, that the
    // program is waiting for.
    write_replies();
    return any;
}

void PtyTerminal::drain() {
    // A read on the master first pushes through whatever the kernel still has in flight, so
    // reading until nothing is left gets all the output of a program that has ended; a short
    // extra wait covers anything a last grandchild may still write.
    while (pump(milliseconds{25})) {
    }
}

void PtyTerminal::write_replies() {
    gather_replies();
    while (!replies_.empty()) {
        ssize_t written = write(master_, replies_.data(), replies_.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // the input queue is full: try again on the next pump
        replies_.erase(0, static_cast<std::size_t>(written));
    }
}

// Does not block, and may be called again after the exit: the stored exit code answers then. wait4
// is used instead of waitpid because it also delivers the child's resource usage.
bool PtyTerminal::reap_if_exited() {
    if (exit_code_) return true;
    if (pid_ <= 0) return false;
    int status = 0;
    rusage usage{};
    pid_t result;
    do {
        result = wait4(pid_, &status, WNOHANG, &usage);
    } while (result < 0 && errno == EINTR);
    if (result != pid_) return false;
    auto microseconds = [](const timeval& t) {
        return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
    };
    // User and system time are added: 1.25 s and 0.05 s give 1300000 microseconds.
    cpu_time_ = microseconds(usage.ru_utime) + microseconds(usage.ru_stime);
    // A program that returned 3 gives 3; one ended by SIGKILL (9) gives 137.
    if (WIFEXITED(status))
        exit_code_ = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        exit_code_ = 128 + WTERMSIG(status);
    else
        return false;
    return true;
}

// The condition is tested before anything is read, so one that already holds returns at once, even
// with a timeout of 0. After an exit the remaining output is drained before the last test, since
// the awaited text may still be queued.
bool PtyTerminal::wait_until(const std::function<bool()>& done, milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        if (done()) return true;
        if (reap_if_exited()) {
            drain();
            return done();
        }
        milliseconds left = remaining(deadline);
        if (left.count() == 0) return false;
        pump(std::min(left, PollSlice));
    }
}

bool PtyTerminal::wait_for_text(int column, int row, std::string_view utf8, milliseconds timeout) {
    // An empty text has length 0 and matches immediately. For others the last cell is checked as
    // well, so a text that can never fit throws at once instead of running into the timeout.
    int length = static_cast<int>(code_points(utf8));
    check_position(column, row);
    if (length > 0) check_position(column + length - 1, row);
    return wait_until(
        [&] {
            return column + length - 1 <= columns() && row <= rows() &&
                   text_at(column, row, length) == utf8;
        },
        timeout);
}

bool PtyTerminal::wait_for_screen_text(std::string_view utf8, milliseconds timeout) {
    return wait_until([&] { return screen_contains(utf8); }, timeout);
}

bool PtyTerminal::settle(milliseconds quiet, milliseconds limit) {
    auto deadline = Clock::now() + limit;
    auto last_output = Clock::now();
    for (;;) {
        if (reap_if_exited()) {
            drain();
            return true;
        }
        auto now = Clock::now();
        auto silent = std::chrono::duration_cast<milliseconds>(now - last_output);
        if (silent >= quiet) return true;
        if (now >= deadline) return false;
        // Sleeps no longer than needed for the quiet period to complete: with 150 ms wanted and
        // 140 ms already silent it waits 10 ms. Any output restarts the count.
        milliseconds wait = std::min({quiet - silent, remaining(deadline), PollSlice});
        if (pump(wait)) last_output = Clock::now();
    }
}

void PtyTerminal::check_position(int column, int row) const {
    if (column < 1 || column > columns() || row < 1 || row > rows())
        throw std::out_of_range("PtyTerminal: position " + std::to_string(column) + "," +
                                std::to_string(row) + " is off the " + std::to_string(columns()) +
                                "x" + std::to_string(rows()) + " screen");
}

ScreenCell PtyTerminal::cell(int column, int row) const {
    check_position(column, row);
    return screen_.cell(column, row);
}

std::string PtyTerminal::text_at(int column, int row, int length) const {
    if (length < 0) throw std::out_of_range("PtyTerminal::text_at: negative length");
    if (length == 0) return {};
    check_position(column, row);
    check_position(column + length - 1, row);
    return screen_.text_at(column, row, length);
}

std::string PtyTerminal::row_text(int row) const {
    return text_at(1, row, columns());
}

std::string PtyTerminal::screen_text() const {
    std::string out;
    for (int row = 1; row <= rows(); ++row)
        out += row_text(row) + '\n';
    return out;
}

// Rows are searched one at a time, so text that wraps onto the next row is not found. An empty
// string is found in the first row.
bool PtyTerminal::screen_contains(std::string_view utf8) const {
    for (int row = 1; row <= rows(); ++row)
        if (row_text(row).find(utf8) != std::string::npos) return true;
    return false;
}

void PtyTerminal::resize(int columns, int rows) {
    if (columns < 1 || rows < 1 || columns > 1000 || rows > 1000)
        throw std::invalid_argument("PtyTerminal::resize: bad terminal size");
    // Nothing is pumped here: output the program wrote earlier and that is still queued will be
    // interpreted at the new size.
    screen_.resize(columns, rows);
    set_window_size(master_, columns, rows);
}

std::optional<int> PtyTerminal::wait_exit(milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (!reap_if_exited()) {
        milliseconds left = remaining(deadline);
        if (left.count() == 0) return std::nullopt;
        // Pumping while waiting is essential, because a program stuck on a full terminal buffer
        // could not get to its exit.
        pump(std::min(left, PollSlice));
    }
    drain();
    return exit_code_;
}

bool PtyTerminal::running() {
    return !reap_if_exited();
}

void PtyTerminal::signal(int sig) {
    if (pid_ > 0 && !exit_code_) kill(pid_, sig);
}

bool PtyTerminal::output_blocked() const {
    pollfd p{slave_, POLLOUT, 0};
    // With a timeout of 0, poll returns 0 exactly when the slave is not writable at this moment.
    // An error gives -1 and so counts as not blocked.
    return poll(&p, 1, 0) == 0;
}

std::string PtyTerminal::terminal_settings() {
    termios settings{};
    if (tcgetattr(slave_, &settings) != 0) throw_errno("tcgetattr");
    return format_settings(settings);
}

long PtyTerminal::child_cpu_ticks() {
    if (pid_ <= 0 || exit_code_) return -1;
    // Field 14 is utime, 15 stime.
    std::vector<std::string> fields = process_stat(pid_);
    // Field 15 is element 12, so at least 13 elements are needed.
    if (fields.size() < 13) return -1;
    return std::stol(fields[14 - 3]) + std::stol(fields[15 - 3]);
}
