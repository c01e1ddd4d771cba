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
#include "console/keys.h"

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

// What gives the terminal's own settings back: colours, cursor, cursor shape. Sent before the
// settings themselves on every exit path.
constexpr char RestoreSequence[] = "\x1b[0m\x1b[?25h\x1b[0 q";

// How long the way out may spend writing to a terminal that no longer reads: the process ends
// within a second whatever the terminal does.
constexpr long long EndWriteBudgetMs = 500;
// On the way out a write is never larger than this, so that a terminal with room for some bytes
// takes it without blocking.
constexpr std::size_t EndWriteChunk = 256;

void wake_main_loop() {
    int saved_errno = errno;
    if (WakePipe[1] >= 0) {
        char byte = 1;
        ssize_t ignored = write(WakePipe[1], &byte, 1);
        (void)ignored;
    }
    errno = saved_errno;
}

void on_interrupt(int) {
    BreakRequested = 1;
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

// A crash: give the terminal its settings back once, then die of the same signal. Not from the
// background, where the terminal belongs to someone else (and tcsetattr would stop the process).
void on_fatal(int sig) {
    pid_t foreground = tcgetpgrp(TerminalInputFd);
    if (!EmergencyDone && ProgramModeActive && (foreground < 0 || foreground == getpgrp())) {
        EmergencyDone = 1;
        ssize_t ignored = write(TerminalOutputFd, RestoreSequence, sizeof RestoreSequence - 1);
        (void)ignored;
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

long long now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The end note goes to standard error after the terminal has been given back; like every write
// on the way out it gives up at the deadline.
void write_end_note(std::string_view note, long long deadline_ms) {
    while (!note.empty()) {
        long long left = deadline_ms - now_ms();
        pollfd out{STDERR_FILENO, POLLOUT, 0};
        int ready = left > 0 ? poll(&out, 1, static_cast<int>(left)) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || !(out.revents & POLLOUT)) return;
        ssize_t n = write(STDERR_FILENO, note.data(), std::min(note.size(), EndWriteChunk));
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return;
        note.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

TerminalDevice::TerminalDevice(int input_fd, int output_fd)
    : input_fd_(input_fd), output_fd_(output_fd) {
    TerminalInputFd = input_fd;
    TerminalOutputFd = output_fd;
    if (tcgetattr(input_fd, &SavedTermios) == 0) HaveSavedTermios = true;
    if (pipe(WakePipe) == 0) {
        for (int fd : WakePipe) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    install(SIGINT, on_interrupt);
    install(SIGWINCH, on_resize);
    install(SIGTSTP, on_suspend);
    install(SIGCONT, on_continue);
    install(SIGTERM, on_end);
    install(SIGHUP, on_end);
    install(SIGQUIT, on_end);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        install(sig, on_fatal);
    signal(SIGPIPE, SIG_IGN);
    decoder_reset(decoder_);
    invalidate_shadow(shadow_);
    // GNU screen (it sets STY) erases in its default colours unless told otherwise.
    shadow_.erase_in_colour = std::getenv("STY") == nullptr;
    read_terminal_size();
}

TerminalDevice::~TerminalDevice() {
    if (in_program_mode_) give_terminal_back();
}

// ---- Modes ----------------------------------------------------------------------------------

void TerminalDevice::enter_program_mode() {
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
    in_program_mode_ = true;
    ProgramModeActive = 1;
    invalidate_shadow(shadow_);
}

// Output processing is applied as bytes are written, so the settings can change at once: giving
// the terminal back never waits for a terminal that does not read.
void TerminalDevice::give_terminal_back() {
    write_all(RestoreSequence);
    if (HaveSavedTermios) set_terminal_mode(input_fd_, TCSANOW, SavedTermios);
    in_program_mode_ = false;
    ProgramModeActive = 0;
}

// Whether the terminal is this process's to use. A terminal that cannot tell (not the controlling
// terminal, or hung up) counts as ours: nothing waits for it.
bool TerminalDevice::in_foreground() const {
    pid_t foreground = tcgetpgrp(input_fd_);
    return foreground < 0 || foreground == getpgrp();
}

void TerminalDevice::mode_changed(std::uint16_t mode) {
    if (mode == TerminalAsFound) {
        // As found: modes restored, screen cleared, cursor visible at the top-left.
        frame_.clear();
        write_all("\x1b[0m\x1b[H\x1b[2J");
        give_terminal_back();
        given_back_ = true;
        return;
    }
    given_back_ = false;
    enter_program_mode();
}

void TerminalDevice::read_terminal_size() {
    winsize size{};
    if (ioctl(output_fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        shadow_.terminal_columns = size.ws_col;
        shadow_.terminal_rows = size.ws_row;
    } else {
        // A terminal that cannot tell its size is taken to be the size the program needs.
        shadow_.terminal_columns = ScreenWidth;
        shadow_.terminal_rows = ScreenHeight;
    }
}

// ---- Output ---------------------------------------------------------------------------------

// Handles short writes and EINTR. Gives up (false) when the terminal is gone, when an end signal
// has come (a terminal that stopped reading must not keep the process from ending), and on the
// way out when the terminal takes nothing more before the deadline.
bool TerminalDevice::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        std::size_t chunk = bytes.size();
        if (ending_) {
            long long left = end_deadline_ms_ - now_ms();
            pollfd out{output_fd_, POLLOUT, 0};
            int ready = left > 0 ? poll(&out, 1, static_cast<int>(left)) : 0;
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0 || !(out.revents & POLLOUT)) return false;
            chunk = std::min(chunk, EndWriteChunk);
        } else if (EndSignal) {
            return false;
        }
        ssize_t n = write(output_fd_, bytes.data(), chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {  // someone made the terminal non-blocking
                pollfd out{output_fd_, POLLOUT, 0};
                poll(&out, 1, ending_ ? 0 : -1);
                continue;
            }
            return false;  // the terminal is gone; the input side notices the hangup
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void TerminalDevice::present() {
    if (!in_program_mode_ || given_back_) return;
    frame_.clear();
    render_frame(Screen, shadow_, frame_);
    for (; pending_bells_ > 0; --pending_bells_)
        frame_ += '\a';
    // A frame cut short leaves the terminal unknown: the next one repaints everything.
    if (!frame_.empty() && !write_all(frame_)) invalidate_shadow(shadow_);
}

// The shell's prompt, a report or the shell's job messages start on a fresh line below the
// picture, in the terminal's default colours; on a 24-row terminal that line comes from
// scrolling by one.
std::string TerminalDevice::below_picture() const {
    if (shadow_.terminal_rows > DrawnRows) return "\x1b[0m\x1b[25H";
    return "\x1b[0m\x1b[" + std::to_string(shadow_.terminal_rows) + "H\r\n";
}

// ---- Signals --------------------------------------------------------------------------------

void TerminalDevice::handle_signals() {
    char drain[64];
    while (WakePipe[0] >= 0 && read(WakePipe[0], drain, sizeof drain) > 0) {
    }
    if (EndSignal) end_process(128 + EndSignal, ProcessEnd::PictureKept, {});
    if (SuspendPending) {
        SuspendPending = 0;
        suspend();
        if (EndSignal) end_process(128 + EndSignal, ProcessEnd::PictureKept, {});
    }
    if (ContinuePending) {
        // Continued after a stop that was not ours (SIGSTOP): the terminal may have been used
        // meanwhile; take it again and repaint.
        ContinuePending = 0;
        if (in_program_mode_ && !given_back_) enter_program_mode();
        ResizePending = 1;
    }
    if (ResizePending) {
        ResizePending = 0;
        read_terminal_size();
        invalidate_shadow(shadow_);
    }
}

void TerminalDevice::between_waits() {
    if (EndSignal || SuspendPending || ContinuePending || ResizePending) handle_signals();
}

// The wait for a file that blocks is the wait for a key with the file in place of the terminal:
// the picture is brought up to date, and the self-pipe wakes the poll for every signal, so that
// none is missed between the look at the flags and the poll.
bool TerminalDevice::wait_readable(int fd) {
    for (;;) {
        if (BreakRequested) return true;  // the caller acts on it
        handle_signals();
        present();
        pollfd fds[2] = {{fd, POLLIN, 0}, {WakePipe[0], POLLIN, 0}};
        int ready = poll(fds, WakePipe[0] >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno != EINTR) return true;  // the read that follows reports it
        if (ready > 0 && fds[0].revents != 0) return true;
    }
}

// Restore, stop, set up again, repaint everything (the next present, as the shadow is forgotten).
void TerminalDevice::suspend() {
    bool ours = in_program_mode_ && !given_back_;
    if (ours) {
        present();
        write_all(below_picture());
        give_terminal_back();
    }
    stop_process();
    // Ended while stopped (`kill %1` sends SIGTERM and SIGCONT): the terminal was given back
    // already, and taking it again from the background would stop the process once more.
    if (EndSignal) return;
    if (ours) enter_program_mode();
    read_terminal_size();
}

// ---- Input ----------------------------------------------------------------------------------

// A read of zero bytes (or an error) is the terminal hanging up, not a key.
void TerminalDevice::read_input() {
    std::uint8_t bytes[512];
    ssize_t n = read(input_fd_, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) end_process(EndOfInputExitCode, ProcessEnd::PictureKept, {});
    for (ssize_t i = 0; i < n; ++i)
        decoder_feed(decoder_, bytes[i], keys_);
    last_byte_ms_ = now_ms();
}

void TerminalDevice::resolve_stale_escape() {
    if (decoder_waiting(decoder_) && now_ms() - last_byte_ms_ >= EscapeDelayMs)
        decoder_timeout(decoder_, keys_);
}

bool TerminalDevice::key_available() {
    if (!keys_.empty() || BreakRequested) return true;
    pollfd in{input_fd_, POLLIN, 0};
    while (poll(&in, 1, 0) > 0 && (in.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
        read_input();
        if (!keys_.empty()) return true;
    }
    resolve_stale_escape();
    return !keys_.empty();
}

// Every wait is one blocking poll on the terminal and the self-pipe; the only timed wait is the
// short one after a lone ESC or a sequence cut short.
Key TerminalDevice::next_key() {
    for (;;) {
        if (BreakRequested) return BreakKey;
        handle_signals();
        if (!keys_.empty()) return keys_.pop();
        present();
        int timeout = -1;
        if (decoder_waiting(decoder_)) {
            long long left = EscapeDelayMs - (now_ms() - last_byte_ms_);
            timeout = left > 0 ? static_cast<int>(left) : 0;
        }
        pollfd fds[2] = {{input_fd_, POLLIN, 0}, {WakePipe[0], POLLIN, 0}};
        int ready = poll(fds, WakePipe[0] >= 0 ? 2 : 1, timeout);
        if (ready < 0) continue;  // EINTR: a signal; its flag is looked at above
        if (ready == 0) {
            decoder_timeout(decoder_, keys_);
            continue;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) read_input();
    }
}

// ---- The end --------------------------------------------------------------------------------

void TerminalDevice::end_process(int exit_code, ProcessEnd how, std::string_view report) {
    ending_ = true;
    end_deadline_ms_ = now_ms() + EndWriteBudgetMs;
    // A stopped job ended from the shell may be in the background: the terminal is not ours.
    bool ours = in_program_mode_ && in_foreground();
    if (ours && how == ProcessEnd::PictureKept) {
        present();
        write_all(below_picture());
    }
    write_all(report);
    if (ours) give_terminal_back();
    write_end_note(end_note(), end_deadline_ms_);
    std::_Exit(exit_code);
}
