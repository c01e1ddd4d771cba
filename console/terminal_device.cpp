#include "console/terminal_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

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
int TerminalFd = -1;
int WakePipe[2] = {-1, -1};
volatile std::sig_atomic_t ResizePending = 0;
volatile std::sig_atomic_t SuspendPending = 0;
volatile std::sig_atomic_t EndSignal = 0;
volatile std::sig_atomic_t EmergencyDone = 0;

// What gives the terminal's own settings back: colours, cursor, cursor shape. Sent before the
// settings themselves on every exit path.
constexpr char RestoreSequence[] = "\x1b[0m\x1b[?25h\x1b[0 q";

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
void on_end(int sig) {
    EndSignal = sig;
    wake_main_loop();
}

// A crash: give the terminal its settings back once, then die of the same signal.
void on_fatal(int sig) {
    if (!EmergencyDone) {
        EmergencyDone = 1;
        if (TerminalFd >= 0) {
            ssize_t ignored = write(TerminalFd, RestoreSequence, sizeof RestoreSequence - 1);
            (void)ignored;
            if (HaveSavedTermios) tcsetattr(TerminalFd, TCSAFLUSH, &SavedTermios);
        }
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

void install(int sig, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking poll returns at once with EINTR
    sigaction(sig, &action, nullptr);
}

long long now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

TerminalDevice::TerminalDevice(int input_fd, int output_fd)
    : input_fd_(input_fd), output_fd_(output_fd) {
    TerminalFd = output_fd;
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
    install(SIGTERM, on_end);
    install(SIGHUP, on_end);
    install(SIGQUIT, on_end);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) install(sig, on_fatal);
    signal(SIGPIPE, SIG_IGN);
    decoder_reset(decoder_);
    invalidate_shadow(shadow_);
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
        tcsetattr(input_fd_, TCSAFLUSH, &raw);
    }
    in_program_mode_ = true;
    invalidate_shadow(shadow_);
}

void TerminalDevice::give_terminal_back() {
    write_all(RestoreSequence);
    if (HaveSavedTermios) tcsetattr(input_fd_, TCSADRAIN, &SavedTermios);
    in_program_mode_ = false;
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

void TerminalDevice::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = write(output_fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd out{output_fd_, POLLOUT, 0};
                poll(&out, 1, -1);
                continue;
            }
            return;  // the terminal is gone; the input side notices the hangup
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void TerminalDevice::present() {
    if (!in_program_mode_ || given_back_) return;
    frame_.clear();
    render_frame(Screen, shadow_, frame_);
    for (; pending_bells_ > 0; --pending_bells_) frame_ += '\a';
    if (!frame_.empty()) write_all(frame_);
}

// ---- Signals --------------------------------------------------------------------------------

void TerminalDevice::handle_signals() {
    char drain[64];
    while (WakePipe[0] >= 0 && read(WakePipe[0], drain, sizeof drain) > 0) {
    }
    if (EndSignal) {
        int sig = EndSignal;
        if (sig == SIGHUP) hang_up();
        end_process(128 + sig, ProcessEnd::PictureKept, {});
    }
    if (SuspendPending) {
        SuspendPending = 0;
        suspend();
    }
    if (ResizePending) {
        ResizePending = 0;
        read_terminal_size();
        invalidate_shadow(shadow_);
    }
}

void TerminalDevice::suspend() {
    present();
    give_terminal_back();
    signal(SIGTSTP, SIG_DFL);
    // Stops here until the shell continues the process with SIGCONT.
    kill(0, SIGTSTP);
    install(SIGTSTP, on_suspend);
    enter_program_mode();
    read_terminal_size();
}

[[noreturn]] void TerminalDevice::hang_up() {
    // The terminal is gone: nothing can be given back, and nothing is written.
    in_program_mode_ = false;
    std::_Exit(129);
}

// ---- Input ----------------------------------------------------------------------------------

void TerminalDevice::read_input() {
    std::uint8_t bytes[512];
    ssize_t n = read(input_fd_, bytes, sizeof bytes);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) hang_up();
    if (n < 0) return;
    for (ssize_t i = 0; i < n; ++i) decoder_feed(decoder_, bytes[i], keys_);
    last_byte_ms_ = now_ms();
}

void TerminalDevice::resolve_stale_escape() {
    if (decoder_waiting(decoder_) && now_ms() - last_byte_ms_ >= EscapeDelayMs)
        decoder_timeout(decoder_, keys_);
}

bool TerminalDevice::key_available() {
    if (!keys_.empty() || BreakRequested) return true;
    pollfd in{input_fd_, POLLIN, 0};
    while (poll(&in, 1, 0) > 0 && (in.revents & (POLLIN | POLLHUP | POLLERR))) {
        read_input();
        if (!keys_.empty()) return true;
    }
    resolve_stale_escape();
    return !keys_.empty();
}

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
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) read_input();
    }
}

// ---- The end --------------------------------------------------------------------------------

void TerminalDevice::end_process(int exit_code, ProcessEnd how, std::string_view report) {
    if (how == ProcessEnd::PictureKept && in_program_mode_) {
        present();
        // The shell's prompt, and the report, start on a fresh line below the picture; on a
        // 24-row terminal that line comes from scrolling by one.
        std::string below = "\x1b[0m";
        if (shadow_.terminal_rows > DrawnRows) {
            below += "\x1b[25H";
        } else {
            below += "\x1b[";
            below += std::to_string(shadow_.terminal_rows);
            below += "H\r\n";
        }
        write_all(below);
        write_all(report);
        give_terminal_back();
    } else {
        write_all(report);
        if (in_program_mode_) give_terminal_back();
    }
    std::_Exit(exit_code);
}
