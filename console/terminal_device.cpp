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

#include "console/console.h"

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

// How long the way out (or into a stop) may spend writing to a terminal that no longer reads: the
// process ends or stops within a second whatever the terminal does.
constexpr long long LeavingWriteBudgetMs = 500;
// On the way out a write is never larger than this, so that a terminal with room for some bytes
// takes it without blocking.
constexpr std::size_t LeavingWriteChunk = 256;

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

// A crash, or a signal the program has no use for: give the terminal its settings back once, then
// die of the same signal. Not from the background, where the terminal belongs to someone else
// (and tcsetattr would stop the process).
void on_fatal(int sig) {
    pid_t foreground = tcgetpgrp(TerminalInputFd);
    if (!EmergencyDone && ProgramModeActive && (foreground < 0 || foreground == getpgrp())) {
        EmergencyDone = 1;
        // Only to a terminal that takes it: one that does not read must not hold the handler.
        pollfd out{TerminalOutputFd, POLLOUT, 0};
        if (poll(&out, 1, 0) == 1 && (out.revents & POLLOUT)) {
            ssize_t ignored = write(TerminalOutputFd, RestoreSequence, sizeof RestoreSequence - 1);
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
void stop_process() {
    ContinuePending = 0;
    install(SIGTSTP, SIG_DFL);
    kill(0, SIGTSTP);
    if (!ContinuePending && !EndSignal) raise(SIGSTOP);
    install(SIGTSTP, on_suspend);
    ContinuePending = 0;
}

}  // namespace

TerminalDevice::TerminalDevice(int input_fd, int output_fd)
    : input_fd_(input_fd), output_fd_(output_fd), core_(*this, *this, ScreenWidth, ScreenHeight) {
    TerminalInputFd = input_fd;
    TerminalOutputFd = output_fd;
    if (tcgetattr(input_fd, &SavedTermios) == 0) HaveSavedTermios = true;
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
    // GNU screen (it sets STY) erases in its default colours unless told otherwise.
    if (std::getenv("STY") != nullptr) core_.erase_in_default_colours();
    read_terminal_size();
}

TerminalDevice::~TerminalDevice() {
    if (core_.in_program_mode()) core_.give_terminal_back();
}

// ---- Modes ----------------------------------------------------------------------------------

void TerminalDevice::take() {
    if (HaveSavedTermios) {
        termios raw = SavedTermios;
        // Raw input, but the terminal still turns Ctrl+C, Ctrl+Z and Ctrl+\ into signals.
        raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                              ICRNL | IXON);
        raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
        raw.c_lflag |= ISIG;
        raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        // From the background this stops the process (SIGTTOU) until it is in the foreground.
        set_terminal_mode(input_fd_, TCSAFLUSH, raw);
    }
    ProgramModeActive = 1;
}

// Output processing is applied as bytes are written, so the settings can change at once: giving
// the terminal back never waits for a terminal that does not read.
void TerminalDevice::give_back() {
    if (HaveSavedTermios) set_terminal_mode(input_fd_, TCSANOW, SavedTermios);
    ProgramModeActive = 0;
}

// On the way out writes give up after the budget. The terminal is this process's to leave unless
// the job is in the background; a terminal that cannot tell (not the controlling terminal, or hung
// up) counts as ours: nothing waits for it.
bool TerminalDevice::leaving() {
    write_deadline_ms_ = now_ms() + LeavingWriteBudgetMs;
    pid_t foreground = tcgetpgrp(input_fd_);
    return foreground < 0 || foreground == getpgrp();
}

void TerminalDevice::read_terminal_size() {
    winsize size{};
    if (ioctl(output_fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        core_.set_terminal_size(size.ws_col, size.ws_row);
    } else {
        // A terminal that cannot tell its size is taken to be the size the program needs.
        core_.set_terminal_size(ScreenWidth, ScreenHeight);
    }
}

// ---- The transport --------------------------------------------------------------------------

bool TerminalDevice::write_bytes(std::string_view bytes) {
    return write_to(output_fd_, bytes);
}

// Handles short writes and EINTR. Gives up (false) when the terminal is gone, when an end, a break
// or a suspend has been asked for (a terminal that stopped reading must not keep the process from
// ending or stopping), and on the way out when the terminal takes nothing more before the
// deadline. What is not written then is dropped: the next frame repaints everything.
bool TerminalDevice::write_to(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        std::size_t chunk = bytes.size();
        if (write_deadline_ms_ > 0) {
            long long left = write_deadline_ms_ - now_ms();
            pollfd out{fd, POLLOUT, 0};
            int ready = left > 0 ? poll(&out, 1, static_cast<int>(left)) : 0;
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0 || !(out.revents & POLLOUT)) return false;
            chunk = std::min(chunk, LeavingWriteChunk);
        } else if (EndSignal || core_.break_requested() || SuspendPending) {
            return false;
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

// Zero bytes, or an error other than an interruption, is the end of the input.
int TerminalDevice::read_bytes(std::uint8_t* buffer, int capacity) {
    ssize_t n = read(input_fd_, buffer, static_cast<std::size_t>(capacity));
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
    return n > 0 ? static_cast<int>(n) : -1;
}

Wake TerminalDevice::wait_for_input(int timeout_ms) {
    bool ignored = false;
    return wait_on(-1, timeout_ms, ignored);
}

Wake TerminalDevice::wait_beside(int file, bool& file_ready) {
    return wait_on(file, -1, file_ready);
}

// The self-pipe wakes the poll for every signal. Anything at all on `file` (data, its writer
// gone, an error) makes it ready: its read says which.
Wake TerminalDevice::wait_on(int file, int timeout_ms, bool& file_ready) {
    file_ready = false;
    if (output_gone_) return Wake::Hangup;
    pollfd fds[3] = {{input_fd_, POLLIN, 0}, {WakePipe[0], POLLIN, 0}, {file, POLLIN, 0}};
    int ready = poll(fds, file >= 0 ? 3 : 2, timeout_ms);
    // EINTR: a signal, whose flag is looked at. Any other failure would fail again at once: the
    // terminal cannot be waited for any more.
    if (ready < 0) return errno == EINTR ? Wake::Event : Wake::Hangup;
    if (ready == 0) return Wake::Timeout;
    // Read only when it has something: a signal came, and its flag is what attend() looks at.
    if (fds[1].revents & POLLIN) drain_wake_pipe();
    file_ready = fds[2].revents != 0;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) return Wake::Input;
    return Wake::Event;
}

long long TerminalDevice::now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// ---- Signals --------------------------------------------------------------------------------

void TerminalDevice::attend() {
    if (EndSignal) core_.end_process(128 + EndSignal, ProcessEnd::PictureKept, {});
    if (SuspendPending) {
        SuspendPending = 0;
        suspend();
        if (EndSignal) core_.end_process(128 + EndSignal, ProcessEnd::PictureKept, {});
    }
    if (ContinuePending) {
        // Continued after a stop that was not ours (SIGSTOP): the terminal may have been used
        // meanwhile; take it again and repaint.
        ContinuePending = 0;
        if (core_.in_program_mode()) core_.enter_program_mode();
        ResizePending = 1;
    }
    if (ResizePending) {
        ResizePending = 0;
        read_terminal_size();
        core_.repaint();
    }
}

// Restore, stop, set up again, repaint everything (the next present, as the shadow is forgotten).
void TerminalDevice::suspend() {
    bool ours = core_.in_program_mode();
    if (ours) {
        // Within the budget of the way out: a terminal that does not read must not keep the
        // process from stopping.
        write_deadline_ms_ = now_ms() + LeavingWriteBudgetMs;
        core_.leave_picture();
        core_.give_terminal_back();
        write_deadline_ms_ = 0;
    }
    stop_process();
    // Ended while stopped (`kill %1` sends SIGTERM and SIGCONT): the terminal was given back
    // already, and taking it again from the background would stop the process once more.
    if (EndSignal) return;
    if (ours) core_.enter_program_mode();
    read_terminal_size();
}

// ---- The end --------------------------------------------------------------------------------

// The end note goes to standard error after the terminal has been given back; like every write
// on the way out it gives up at the deadline.
void TerminalDevice::end(int exit_code, ProcessEnd how, std::string_view report) {
    (void)how;
    (void)report;
    write_to(STDERR_FILENO, end_note());
    std::_Exit(exit_code);
}
