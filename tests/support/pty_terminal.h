// The end-to-end harness: runs a real program in a pseudo-terminal, feeds everything it writes
// into libvterm (a real terminal emulator) and lets a test type keys and read the screen back cell
// by cell. Single-threaded: output is only read while one of the waiting calls (wait_until,
// wait_for_text, wait_for_screen_text, settle, wait_exit, send, press) runs, so the screen does
// not change between them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/vterm_reader.h"

struct PtyOptions {
    int columns = 80;
    int rows = 25;
    // Run as given (no PATH search when it contains a '/'; otherwise searched in PATH).
    std::string program = ADDRMODES_BINARY;
    // argv[1...]; argv[0] is `program`.
    std::vector<std::string> arguments;
    // Empty: inherit the test's working directory.
    std::string working_directory;
    // A file the program's standard error goes to (created or emptied; "/dev/null" to drop it).
    // Empty: the terminal, as standard input and output.
    std::string standard_error;
    // Extra VAR=value entries, applied last (they replace inherited or default ones of that name).
    // The child inherits the test's environment without LC_*, COLUMNS and LINES, with
    // TERM=xterm-256color and LANG=C.UTF-8.
    std::vector<std::string> environment;
    // The terminal's interrupt character; 0 turns it off, as `stty intr undef` does (Ctrl+C then
    // reaches the program as the byte 0x03).
    unsigned char interrupt_key = 003;
    // False: the program's session has no controlling terminal, and the pseudo-terminal is no
    // session's (as when setsid starts a program on a terminal that belongs to another session):
    // its intr, quit and susp keys signal no one.
    bool controlling_terminal = true;
    // Called in the child after it has entered working_directory, right before the exec: a change
    // of the process that the program is to start with (a resource limit, the directory's mode).
    // Only async-signal-safe calls.
    std::function<void()> before_exec;
};

// A program started on a pseudo-terminal of its own, as PtyTerminal starts it: the master
// (non-blocking, for the caller to read and write), the slave (held open, so that its settings can
// be read and a read of the master does not fail once the program has ended), the process.
struct PtyProcess {
    int master = -1;
    int slave = -1;
    pid_t pid = -1;
    std::string initial_settings;  // as terminal_settings() formats them
};

// Opens a pseudo-terminal of the requested size, puts the slave into the cooked mode a shell
// leaves it in, and starts the program in a new session with the slave as its controlling
// terminal (unless options.controlling_terminal says otherwise), stdin, stdout and stderr; returns
// once the program has been executed. Throws
// std::system_error if the pseudo-terminal cannot be made or the program cannot be started.
PtyProcess start_on_pty(const PtyOptions& options);

// The directory the built program is in (it reads its theory file from there by relative name):
// pass it as PtyOptions::working_directory.
std::string addrmodes_binary_directory();

// The fields of /proc/<pid>/stat after the command name, from field 3 (the state) on, as proc(5)
// numbers them: field n is element n - 3. Empty when there is no such process.
std::vector<std::string> process_stat(pid_t pid);

class PtyTerminal {
  public:
    // The program started by start_on_pty (see initial_terminal_settings for the mode).
    explicit PtyTerminal(PtyOptions options = {});
    // SIGKILLs the child's process group and reaps the child if it is still running.
    ~PtyTerminal();

    PtyTerminal(const PtyTerminal&) = delete;
    PtyTerminal& operator=(const PtyTerminal&) = delete;

    // What the keyboard sends, written to the master. Keeps reading the program's output while the
    // input queue is full. Throws std::runtime_error if the bytes cannot be delivered in 10 s.
    void send(std::string_view bytes);
    // A key as the emulated terminal encodes it (VtermReader::press), sent.
    void press(TerminalKey key, KeyModifiers modifiers = {});
    void press(char32_t character, KeyModifiers modifiers = {});

    // Pumps output into the emulator until done() holds (true), or the timeout passes or the child
    // has exited and its output has been drained (then done() is checked one last time).
    bool wait_until(const std::function<bool()>& done,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits until the screen at the 1-based (column, row) reads utf8 (one cell per code point).
    bool wait_for_text(int column, int row, std::string_view utf8,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits until utf8 appears anywhere on the screen (within one row).
    bool wait_for_screen_text(std::string_view utf8,
                              std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Pumps until no output arrives for `quiet` (true), the child exits and is drained (true), or
    // `limit` passes with output still flowing (false).
    bool settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(150),
                std::chrono::milliseconds limit = std::chrono::seconds(10));

    // The screen, 1-based. Positions outside the screen throw std::out_of_range.
    ScreenCell cell(int column, int row) const;
    // UTF-8 of the whole row (every column of the terminal), blanks included.
    std::string row_text(int row) const;
    // UTF-8 of `length` cells from (column, row); they must lie on the screen.
    std::string text_at(int column, int row, int length) const;
    // Every row's row_text, each followed by '\n': for failure messages.
    std::string screen_text() const;
    // Whether utf8 occurs within one of the rows.
    bool screen_contains(std::string_view utf8) const;

    // The cursor and the bells, as VtermReader reads them.
    int cursor_column() const { return screen_.cursor_column(); }
    int cursor_row() const { return screen_.cursor_row(); }
    bool cursor_visible() const { return screen_.cursor_visible(); }
    int cursor_shape() const { return screen_.cursor_shape(); }
    bool cursor_blinking() const { return screen_.cursor_blinking(); }
    int bell_count() const { return screen_.bell_count(); }

    // Sets the emulator to the new size and the pseudo-terminal's window size (TIOCSWINSZ on the
    // master: the kernel sends SIGWINCH to the child's foreground process group).
    void resize(int columns, int rows);

    // Waits for the child to end, pumping its output meanwhile; drains its remaining output.
    // Returns its exit code, or 128 + the signal number if a signal ended it; nullopt on timeout.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Whether the child is still running (reaps it, without reading output, if it has ended).
    bool running();
    // The CPU time (user and system) the child used, once it has been reaped.
    std::optional<std::chrono::microseconds> cpu_time() const { return cpu_time_; }
    // Sends `sig` to the child (nothing once it has been reaped).
    void signal(int sig);
    pid_t pid() const { return pid_; }

    // Whether the terminal takes no more of the program's output now: its buffer is full (nothing
    // has been read of it for a while).
    bool output_blocked() const;

    // Every byte the program wrote, for checks that some control sequence was or was not sent.
    const std::string& raw_output() const { return raw_output_; }

    // The slave's current settings in the form `stty -g` prints them (GNU coreutils: iflag, oflag,
    // cflag, lflag, then each of the NCCS c_cc bytes, in lower-case hex, separated by ':'),
    // formatted here from tcgetattr on the slave that the harness keeps open; so it works while the
    // program runs and after it has exited.
    std::string terminal_settings();
    // The same, as they were set before the program was started: `stty sane`-like cooked mode
    // (icrnl ixon iutf8, opost onlcr, cs8 cread, isig icanon iexten echo echoe echok echoctl
    // echoke, the usual control characters). Compare terminal_settings() after exit with this.
    const std::string& initial_terminal_settings() const { return initial_settings_; }

    // utime + stime of the child, in clock ticks, from /proc/<pid>/stat; -1 once the child has
    // been reaped (so call it while the program runs: before wait_exit, and without running()
    // having seen it end).
    long child_cpu_ticks();

    int rows() const { return screen_.rows(); }
    int columns() const { return screen_.columns(); }

  private:
    // Reads what is available, waiting at most `timeout` for the first byte; true if any arrived.
    bool pump(std::chrono::milliseconds timeout);
    // Reads until nothing more is queued (after the child has ended).
    void drain();
    bool reap_if_exited();
    void write_replies();
    // Takes what the emulator has sent, to be written.
    void gather_replies() { replies_ += screen_.take_sent(); }
    void check_position(int column, int row) const;

    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    std::optional<int> exit_code_;
    std::optional<std::chrono::microseconds> cpu_time_;
    VtermReader screen_;
    std::string raw_output_;
    // What the emulator sends (its replies, the keys pressed) and the input queue has not taken
    // yet.
    std::string replies_;
    std::string initial_settings_;
};
