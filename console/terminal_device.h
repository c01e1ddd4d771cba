// The device for a real terminal: the terminal core over the two descriptors of a terminal as its
// transport, with the hooks of what only a terminal has: termios for its input mode, a size,
// stopping the process, job control.
//
// The life of the process on a terminal: signal handlers only set a flag and wake the wait for a
// key (or for a theory file that blocks) through a self-pipe; the wait reports each flag as an
// event, which the core acts on. SIGWINCH is a resize with the size read then (the core repaints
// or shows the too-small notice); Ctrl+Z (SIGTSTP) asks for a suspend (the core gives the terminal
// back, has the process stopped, takes the terminal again and repaints); SIGCONT after a stop that
// was not the program's own is a continue (taken again, repainted); SIGTERM, SIGHUP, SIGQUIT,
// SIGPIPE end the process with 128 + the signal number, the end of input, an output that hung up
// or a wait that failed with 129, the terminal given back where one remains. A crash, and every
// other signal whose default action ends the process, gives the terminal's settings back from the
// signal handler before the process dies of it (but 32 and 33, which the C library keeps for
// itself). A write to a terminal that does not read gives way to an end, a break and a suspend,
// and, where Ctrl+C comes as a byte, to what is typed.
//
// A job in the background waits for the foreground before it takes the terminal, and a read that
// finds the job in the background (EIO) stops it as Ctrl+Z does; a terminal that is not the
// process's controlling terminal has its signal keys read by the device itself.
#pragma once

#include "console/terminal_core.h"

// Exit code when standard input or output is not a terminal.
inline constexpr int NotATerminalExitCode = 64;
// Exit code when the device cannot be set up (no descriptors left for its self-pipe): an error of
// the system, as sysexits.h numbers it.
inline constexpr int CannotStartExitCode = 71;

class TerminalDevice final : private Transport, private TerminalHooks {
  public:
    // Takes the terminal on the two descriptors. Makes the self-pipe and installs the signal
    // handlers; where the pipe cannot be made, nothing is installed and start_error() says why.
    TerminalDevice(int input_fd, int output_fd);
    ~TerminalDevice();

    // 0 when the device is ready; otherwise the errno of the failed set-up: the process must not
    // go on, and the terminal has not been touched.
    int start_error() const { return start_error_; }

    // What the console is attached to.
    TerminalCore& core() { return core_; }

  private:
    // The transport: the two descriptors and the self-pipe.
    bool write_bytes(std::string_view bytes) override;
    int read_bytes(std::uint8_t* buffer, int capacity) override;
    std::optional<TerminalEvent> pending_event() override;
    TerminalEvent wait(int timeout_ms) override;
    long long now_ms() override;
    bool waits_beside() const override { return true; }
    TerminalEvent wait_beside(int file, bool& file_ready) override;
    // The pending event, else one poll of the terminal's input, the self-pipe and `file` (unless
    // it is -1).
    TerminalEvent wait_on(int file, int timeout_ms, bool& file_ready);
    // Writes all of `bytes` to `fd` as write_bytes does to the terminal.
    bool write_to(int fd, std::string_view bytes);
    // Takes the terminal's signal keys out of the `count` bytes read; returns how many are left.
    int take_signal_keys(std::uint8_t* buffer, int count);

    // The hooks.
    bool take_terminal() override;
    void give_terminal_back() override;
    TerminalSize terminal_size() override;
    bool stop_process() override;
    bool leaving() override;
    int note_columns() override;
    [[noreturn]] void end_process(int exit_code, ProcessEnd how, std::string_view report,
                                  std::string_view note) override;

    int input_fd_, output_fd_;
    // On the way out or into a stop (not 0): writes give up at this time.
    long long write_deadline_ms_ = 0;
    bool output_gone_ = false;  // a write found the output's terminal hung up
    // Not the controlling terminal: its signal keys come as bytes, which the device acts on.
    bool reads_signal_keys_ = false;
    // Ctrl+C comes as a byte that the program reads, not as SIGINT.
    bool ctrl_c_is_read_ = false;
    int start_error_ = 0;
    TerminalCore core_;
};
