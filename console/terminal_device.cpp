#include "console/terminal_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

// ---- State shared with the signal handlers --------------------------------------------------

termios SavedTermios;
bool HaveSavedTermios = false;
int TerminalInputFd = -1, TerminalOutputFd = -1;
int WakePipe[2] = {-1, -1};
volatile std::sig_atomic_t ResizePending = 0;
volatile std::sig_atomic_t SuspendPending = 0;
volatile std::sig_atomic_t ContinuePending = 0;
volatile std::sig_atomic_t EndSignal = 0;
volatile std::sig_atomic_t ProgramModeActive = 0;
volatile std::sig_atomic_t EmergencyDone = 0;
// SIGTTOU ignored or blocked, as the program was started: the kernel lets it set and write the
// terminal from the background too, where it would otherwise stop it.
volatile std::sig_atomic_t TouchesTerminalFromBackground = 0;

// How long the way out (or into a stop) may spend writing to a terminal that no longer reads: the
// process ends or stops within a second whatever the terminal does.
constexpr long long LeavingWriteBudgetMs = 500;
// A write that must not block (on the way out, or beside the input) is never larger than this, so
// that a terminal with room for some bytes takes it without blocking.
constexpr std::size_t UnblockedWriteChunk = 256;

constexpr cc_t CtrlC = 0x03;

constexpr std::string_view EmergencyRestore = RestoreSequence;

// Empties the self-pipe once poll has said it holds something; the flags the handlers set are
// what is acted on.
void drain_wake_pipe() {
    char drain[64];
    while (read(WakePipe[0], drain, sizeof drain) > 0) {
    }
}

void wake_main_loop() {
    int saved_errno = errno;
    char byte = 1;
    ssize_t ignored = write(WakePipe[1], &byte, 1);
    (void)ignored;
    errno = saved_errno;
}

void on_interrupt(int) {
    TerminalCore::interrupt();
    wake_main_loop();
}
void on_resize(int) {
    ResizePending = 1;
    wake_main_loop();
}
void on_suspend(int) {
    SuspendPending = 1;
    wake_main_loop();
}
void on_continue(int) {
    ContinuePending = 1;
    wake_main_loop();
}
void on_end(int sig) {
    EndSignal = sig;
    wake_main_loop();
}

// Whether the job is in the background of its controlling terminal (false for a terminal that is
// not the process's controlling terminal, or that cannot tell).
bool in_background(int fd) {
    pid_t foreground = tcgetpgrp(fd);
    return foreground >= 0 && foreground != getpgrp();
}

// A crash, or a signal the program has no use for: give the terminal its settings back once, then
// die of the same signal. Not from the background, where the terminal belongs to someone else
// (and tcsetattr would stop the process), unless the kernel lets the process touch it there.
void on_fatal(int sig) {
    if (!EmergencyDone && ProgramModeActive &&
        (TouchesTerminalFromBackground || !in_background(TerminalInputFd))) {
        EmergencyDone = 1;
        // Only to a terminal that takes it: one that does not read must not hold the handler.
        pollfd out{TerminalOutputFd, POLLOUT, 0};
        if (poll(&out, 1, 0) == 1 && (out.revents & POLLOUT)) {
            ssize_t ignored =
                write(TerminalOutputFd, EmergencyRestore.data(), EmergencyRestore.size());
            (void)ignored;
        }
        if (HaveSavedTermios) tcsetattr(TerminalInputFd, TCSANOW, &SavedTermios);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

// No SA_RESTART: a write blocked on a terminal that does not read returns, so that the end
// signals are acted on. Every call here loops on EINTR itself.
void install(int sig, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(sig, &action, nullptr);
}

void set_terminal_mode(int fd, int when, const termios& mode) {
    while (tcsetattr(fd, when, &mode) != 0 && errno == EINTR) {
    }
}

// Stops the process until SIGCONT. A shell's job stops with SIGTSTP sent to its whole process
// group, the stop the shell waits for. But in an orphaned process group (no shell in the session
// to continue it: a session leader started straight on a pseudo-terminal, a job whose shell has
// gone) the kernel discards SIGTSTP, SIGTTIN and SIGTTOU with their default action. The stop is
// synchronous for a single-threaded process, and a process that was stopped and continued has
// run the SIGCONT handler before kill returns; so no SIGCONT seen means nothing stopped it, and
// SIGSTOP, which is never discarded, stops it then.
void stop_until_continued() {
    ContinuePending = 0;
    install(SIGTSTP, SIG_DFL);
    kill(0, SIGTSTP);
    if (!ContinuePending && !EndSignal) raise(SIGSTOP);
    install(SIGTSTP, on_suspend);
    ContinuePending = 0;
}

}  // namespace

TerminalDevice::TerminalDevice(int input_fd, int output_fd)
    : input_fd_(input_fd),
      output_fd_(output_fd),
      // GNU screen (it sets STY) erases in its default colours unless told otherwise.
      core_(*this, *this, std::getenv("STY") == nullptr) {
    TerminalInputFd = input_fd;
    TerminalOutputFd = output_fd;
    if (tcgetattr(input_fd, &SavedTermios) == 0) HaveSavedTermios = true;
    struct sigaction ttou {};
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaction(SIGTTOU, nullptr, &ttou);
    sigprocmask(SIG_BLOCK, nullptr, &blocked);
    TouchesTerminalFromBackground =
        ttou.sa_handler == SIG_IGN || sigismember(&blocked, SIGTTOU) == 1;
    // Every wait watches the self-pipe: without it a signal that comes between a look at the
    // flags and the wait would be acted on only at the next key. So there is no start without it.
    if (pipe2(WakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        start_error_ = errno;
        return;
    }
    install(SIGINT, on_interrupt);
    install(SIGWINCH, on_resize);
    install(SIGTSTP, on_suspend);
    install(SIGCONT, on_continue);
    // The end signals; SIGPIPE among them: a write that breaks a pipe fails with EPIPE where it
    // is made, and the signal itself, sent or raised, ends the process as SIGTERM does.
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
        install(sig, on_end);
    // Every other signal whose default action ends the process: the terminal's settings back
    // first, then the same end. Not 32 and 33, the two below SIGRTMIN: the C library keeps them
    // for its threads and refuses handlers for them, so they end the process as the kernel does.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ,
                    SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT})
        install(sig, on_fatal);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        install(sig, on_fatal);
}

// A process that ends without the core's end (a return from main, exit) still gives the terminal
// back.
TerminalDevice::~TerminalDevice() {
    if (!ProgramModeActive) return;
    write_bytes(RestoreSequence);
    give_terminal_back();
}

// ---- Modes ----------------------------------------------------------------------------------

// A job in the background waits to be brought to the foreground before it takes the terminal:
// tcsetattr stops it there (SIGTTOU), and where the kernel lets it through (SIGTTOU ignored or
// blocked), it stops itself as Ctrl+Z stops it.
//
// Raw input, but the terminal still turns Ctrl+C, Ctrl+Z and Ctrl+\ into signals; except where it
// is not the process's controlling terminal (started with setsid on a terminal of another session,
// or on one of no session): its signals would reach no one here, so the device reads those keys
// itself (see take_signal_keys).
bool TerminalDevice::take_terminal() {
    while (TouchesTerminalFromBackground && in_background(input_fd_)) {
        stop_until_continued();
        if (EndSignal) return false;
    }
    if (HaveSavedTermios) {
        termios raw = SavedTermios;
        raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                              ICRNL | IXON);
        raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
        reads_signal_keys_ = tcgetpgrp(input_fd_) < 0;
        if (reads_signal_keys_)
            raw.c_lflag &= ~static_cast<tcflag_t>(ISIG);
        else
            raw.c_lflag |= ISIG;
        ctrl_c_is_read_ = reads_signal_keys_ || raw.c_cc[VINTR] != CtrlC;
        raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        set_terminal_mode(input_fd_, TCSAFLUSH, raw);
    }
    ProgramModeActive = 1;
    return true;
}

// Output processing is applied as bytes are written, so the settings can change at once: giving
// the terminal back never waits for a terminal that does not read.
void TerminalDevice::give_terminal_back() {
    if (HaveSavedTermios) set_terminal_mode(input_fd_, TCSANOW, SavedTermios);
    ProgramModeActive = 0;
}

// On the way out (and into a stop) writes give up after the budget: a terminal that does not read
// must not keep the process from ending or stopping. The terminal is this process's to leave
// unless the job is in the background, where touching it would stop the process; where the kernel
// lets it (SIGTTOU ignored) a picture drawn is given back from there too. A terminal that cannot
// tell (not the controlling terminal, or hung up) counts as ours: nothing waits for it.
bool TerminalDevice::leaving() {
    write_deadline_ms_ = now_ms() + LeavingWriteBudgetMs;
    return TouchesTerminalFromBackground || !in_background(input_fd_);
}

// A terminal that cannot tell its size is taken to be the size the program needs.
TerminalSize TerminalDevice::terminal_size() {
    winsize size{};
    if (ioctl(output_fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0)
        return {size.ws_col, size.ws_row};
    return {ScreenWidth, ScreenHeight};
}

// Standard error on a terminal that cannot tell its width: as wide as the screen.
int TerminalDevice::note_columns() {
    if (!isatty(STDERR_FILENO)) return 0;
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return ScreenWidth;
}

// Stopped within the budget of the way out, which the suspend's writes had (see leaving).
bool TerminalDevice::stop_process() {
    write_deadline_ms_ = 0;
    stop_until_continued();
    return !EndSignal;
}

// ---- The transport --------------------------------------------------------------------------

bool TerminalDevice::write_bytes(std::string_view bytes) {
    return write_to(output_fd_, bytes);
}

// Handles short writes and EINTR. Gives up (false) when the terminal is gone, when an end, a break
// or a suspend has been asked for (a terminal that stopped reading must not keep the process from
// ending or stopping), and on the way out when the terminal takes nothing more before the
// deadline. Where Ctrl+C comes as a byte (no signal would end a blocked write), a write waits for
// the terminal to take output and for input together, and gives way to input that comes while the
// terminal takes nothing: the core reads it first. What is not written then is dropped: the next
// frame repaints everything.
bool TerminalDevice::write_to(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        std::size_t chunk = bytes.size();
        if (write_deadline_ms_ > 0) {
            long long left = write_deadline_ms_ - now_ms();
            pollfd out{fd, POLLOUT, 0};
            int ready = left > 0 ? poll(&out, 1, static_cast<int>(left)) : 0;
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0 || !(out.revents & POLLOUT)) return false;
            chunk = std::min(chunk, UnblockedWriteChunk);
        } else if (EndSignal || TerminalCore::interrupted() || SuspendPending) {
            return false;
        } else if (ctrl_c_is_read_ && ProgramModeActive && fd == output_fd_) {
            // Anything on the output (room, a hangup, an error) lets the write say what it is.
            pollfd fds[3] = {{fd, POLLOUT, 0}, {input_fd_, POLLIN, 0}, {WakePipe[0], POLLIN, 0}};
            int ready = poll(fds, 3, -1);
            if (ready < 0 && errno != EINTR) return false;
            if (fds[2].revents & POLLIN) drain_wake_pipe();  // its flags are looked at above
            if (ready <= 0 || fds[0].revents == 0) {
                if (fds[1].revents != 0) return false;
                continue;
            }
            chunk = std::min(chunk, UnblockedWriteChunk);
        }
        ssize_t n = write(fd, bytes.data(), chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {  // someone made the terminal non-blocking
                pollfd out{fd, POLLOUT, 0};
                if (poll(&out, 1, write_deadline_ms_ > 0 ? 0 : -1) < 0 && errno != EINTR)
                    return false;
                continue;
            }
            // EIO: the output's terminal has hung up, even where the input's is still open.
            if (errno == EIO && fd == output_fd_) output_gone_ = true;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Zero bytes, or an error other than an interruption, is the end of the input; but EIO in the
// background (SIGTTIN ignored, or no shell to stop the job for it) is a terminal that is there and
// not the program's now: it stops as on Ctrl+Z, giving the terminal back where it may, until it is
// in the foreground again.
int TerminalDevice::read_bytes(std::uint8_t* buffer, int capacity) {
    ssize_t n = read(input_fd_, buffer, static_cast<std::size_t>(capacity));
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
    if (n < 0 && errno == EIO && in_background(input_fd_)) {
        SuspendPending = 1;
        return 0;
    }
    if (n <= 0) return -1;
    return reads_signal_keys_ ? take_signal_keys(buffer, static_cast<int>(n)) : static_cast<int>(n);
}

// The terminal's own intr, quit and susp keys, as its line discipline would take them for a
// controlling terminal: intr breaks as SIGINT does, quit ends as SIGQUIT does, and susp is
// dropped, for no shell could bring a stopped program back. None of them is a key.
int TerminalDevice::take_signal_keys(std::uint8_t* buffer, int count) {
    auto is = [](std::uint8_t byte, int key) {
        return SavedTermios.c_cc[key] != _POSIX_VDISABLE && byte == SavedTermios.c_cc[key];
    };
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        std::uint8_t byte = buffer[i];
        if (is(byte, VINTR))
            TerminalCore::interrupt();
        else if (is(byte, VQUIT))
            EndSignal = SIGQUIT;
        else if (!is(byte, VSUSP))
            buffer[kept++] = byte;
    }
    return kept;
}

// The flags the signal handlers set, most urgent first.
std::optional<TerminalEvent> TerminalDevice::pending_event() {
    using Kind = TerminalEvent::Kind;
    if (EndSignal) return TerminalEvent{Kind::Ended, 0, 0, EndSignal};
    if (SuspendPending) {
        SuspendPending = 0;
        return TerminalEvent{Kind::Suspend};
    }
    if (ContinuePending) {
        ContinuePending = 0;
        return TerminalEvent{Kind::Continued};
    }
    if (ResizePending) {
        ResizePending = 0;
        TerminalSize size = terminal_size();
        return TerminalEvent{Kind::Resized, size.columns, size.rows};
    }
    return std::nullopt;
}

TerminalEvent TerminalDevice::wait(int timeout_ms) {
    bool ignored = false;
    return wait_on(-1, timeout_ms, ignored);
}

TerminalEvent TerminalDevice::wait_beside(int file, bool& file_ready) {
    return wait_on(file, -1, file_ready);
}

// The self-pipe wakes the poll for every signal. Anything at all on `file` (data, its writer
// gone, an error) makes it ready: its read says which.
TerminalEvent TerminalDevice::wait_on(int file, int timeout_ms, bool& file_ready) {
    using Kind = TerminalEvent::Kind;
    file_ready = false;
    if (output_gone_) return {Kind::Hangup};
    if (std::optional<TerminalEvent> event = pending_event()) return *event;
    pollfd fds[3] = {{input_fd_, POLLIN, 0}, {WakePipe[0], POLLIN, 0}, {file, POLLIN, 0}};
    int ready = poll(fds, file >= 0 ? 3 : 2, timeout_ms);
    // EINTR: a signal, whose flag is looked at. Any other failure would fail again at once: the
    // terminal cannot be waited for any more.
    if (ready < 0 && errno != EINTR) return {Kind::Hangup};
    if (ready == 0) return {Kind::Timeout};
    if (ready > 0) {
        // Read only when it has something: a signal came, and its flag is what is looked at.
        if (fds[1].revents & POLLIN) drain_wake_pipe();
        file_ready = fds[2].revents != 0;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) return {Kind::Input};
    }
    if (std::optional<TerminalEvent> event = pending_event()) return *event;
    return {Kind::Woken};
}

long long TerminalDevice::now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// ---- The end --------------------------------------------------------------------------------

// The end note goes to standard error after the terminal has been given back; like every write
// on the way out it gives up at the deadline.
void TerminalDevice::end_process(int exit_code, ProcessEnd how, std::string_view report,
                                 std::string_view note) {
    (void)how;
    (void)report;
    write_to(STDERR_FILENO, note);
    std::_Exit(exit_code);
}
