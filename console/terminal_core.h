// The terminal core: the one thing the console talks to, for every display that shows the screen
// on a terminal emulator, whatever carries the bytes: a pseudo-terminal (the terminal device), a
// web page's terminal (the web device), or memory (the tests and the benchmarks). It renders the
// model against a shadow of what the terminal shows, appends the bells and sends the frame in one
// write right before each wait for a key; it decodes the bytes typed into keys, queues them and
// resolves a lone ESC after the short delay; it takes the terminal for the program's video mode
// and gives it back. A terminal too small for the picture shows the size notice instead, and the
// keys typed at it are dropped: the program goes on, unseen, only once the picture is back.
// Ctrl+C, typed as a byte or signalled, is no key but an event of the core: the console asks for
// it at every write and key read, and no full queue can lose it.
//
// The core is built from a transport, the line beneath it (bytes out, bytes in, a wait with a
// timeout, a clock), and a few hooks through which a device adds what only its kind of display
// has (termios, signals, the terminal's size, suspending, the way the process ends).
#pragma once

#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/key_decoder.h"
#include "console/keys.h"
#include "console/renderer.h"

// Exit code when the terminal's input ends (the emulator was closed): as for SIGHUP.
inline constexpr int EndOfInputExitCode = 129;

// What gives a terminal its own settings back: colours, cursor, cursor shape. Sent before the
// settings themselves on every exit path.
inline constexpr char RestoreSequence[] = "\x1b[0m\x1b[?25h\x1b[0 q";

// What ended a wait of the transport.
enum class Wake : std::uint8_t {
    Input,    // bytes can be read, or the input has ended (the read says which)
    Timeout,  // the time given has passed with nothing to read
    Event,    // something outside the key stream wants attention (a signal): see attend()
    Hangup,   // the line is broken: the process ends as when the input ends
};

// The line beneath the core.
class Transport {
  public:
    // Writes all of `bytes`. False when it gave up before the end: the terminal is gone, or the
    // process is to end and must not wait for a terminal that does not read.
    virtual bool write_bytes(std::string_view bytes) = 0;
    // Reads what has arrived, up to `capacity` bytes; called after wait_for_input said Input.
    // Returns the count; 0 when nothing came after all; negative when the input has ended.
    virtual int read_bytes(std::uint8_t* buffer, int capacity) = 0;
    // Waits until input can be read, something else wants attention, or `timeout_ms` milliseconds
    // have passed: 0 only looks, a negative timeout never passes.
    virtual Wake wait_for_input(int timeout_ms) = 0;
    // Milliseconds on a clock that never goes back.
    virtual long long now_ms() = 0;
    // Whether the line can wait for a file beside its input (wait_beside).
    virtual bool waits_beside() const { return false; }
    // Waits as wait_for_input does with no timeout, and for `file` (a file that may block, such as
    // a pipe) to be readable as well, which `file_ready` says.
    virtual Wake wait_beside(int file, bool& file_ready) {
        (void)file;
        file_ready = false;
        return Wake::Hangup;
    }

  protected:
    ~Transport() = default;
};

// What one kind of display adds to the core. Every hook is optional: left out, it does nothing.
class TerminalHooks {
  public:
    // The program takes the terminal (raw input): called as it enters its video mode.
    virtual void take() {}
    // The terminal's own settings back; the restore sequence has just been written.
    virtual void give_back() {}
    // Acts on what came outside the key stream (signals): before every wait, and between waits.
    virtual void attend() {}
    // The way out begins, before anything of it is written. Returns whether the terminal is this
    // process's to leave as the program leaves it (false for a job in the background).
    virtual bool leaving() { return true; }
    // Ends the process; everything there was to write (`report` too) has been written.
    [[noreturn]] virtual void end(int exit_code, ProcessEnd how, std::string_view report);

  protected:
    ~TerminalHooks() = default;
};

class TerminalCore {
  public:
    // The transport and the hooks are only kept here, not used before the first call from the
    // console.
    TerminalCore(Transport& transport, TerminalHooks& hooks, int columns, int rows);
    ~TerminalCore();
    TerminalCore(const TerminalCore&) = delete;
    TerminalCore& operator=(const TerminalCore&) = delete;

    // ---- For the console.
    // The model has just been reset by `set_video_mode`: take the terminal for the program, or,
    // when `mode` is TerminalAsFound, give it back as it was found.
    void mode_changed(std::uint16_t mode);
    // Brings the terminal up to date with the screen model.
    void present();
    // True when a key can be read without waiting, or a break has come. Never blocks.
    bool key_available();
    // Called when no key waits: a key begun and not finished (a lone ESC still within its delay)
    // is decided at once, as the delay would decide it, so that it counts as waiting.
    void decide_pending_key();
    // Presents, then waits for the next key; none when a break comes instead.
    std::optional<Key> next_key();
    void bell() { ++pending_bells_; }
    // Called now and then while the program works a long time without waiting for a key (a huge
    // theory file): acts on what must not wait for the next key, such as an end signal.
    void between_waits() { hooks_.attend(); }
    // Waits until `fd` (a file that may block, such as a pipe) can be read without blocking, acting
    // meanwhile on the device's events and on the keys typed, as the wait for a key does; true
    // also when a break comes. False when the transport cannot wait for a file: the caller waits
    // for the file alone then.
    bool wait_readable(int fd);
    // Ctrl+C has come: typed (the decoder read it) or signalled (interrupt()).
    bool break_requested() const { return keys_.break_typed || Interrupted != 0; }
    // Forgets the break, then discards every key that waits and every byte already typed (a Ctrl+C
    // among them too).
    void discard_waiting_keys();
    // An end that keeps the picture presents it and leaves the cursor below it; then the report,
    // the terminal given back where it is still this process's, and the end.
    [[noreturn]] void end_process(int exit_code, ProcessEnd how, std::string_view report);

    // Ctrl+C as a signal: async-signal-safe, for a SIGINT handler. Only the core reads the flag.
    static void interrupt() { Interrupted = 1; }

    // ---- For the device's events.
    bool in_program_mode() const { return in_program_mode_; }
    // Takes the terminal for the program (again): everything is drawn afresh at the next present.
    void enter_program_mode();
    // The restore sequence, then the terminal's own settings.
    void give_terminal_back();
    // Presents, then leaves the cursor on a fresh line below the picture, in the default colours.
    void leave_picture();
    // The terminal's size as found; takes effect at the next present.
    void set_terminal_size(int columns, int rows);
    // The terminal may have been disturbed: the next present repaints everything.
    void repaint();
    // GNU screen paints erased cells in its default colours unless told otherwise.
    void erase_in_default_colours() { shadow_.erase_in_colour = false; }

  private:
    // The terminal is too small for the picture: the size notice stands instead of it, and the
    // keys typed meanwhile are dropped (Ctrl+C still breaks).
    bool notice_stands() const;
    void drop_unseen_keys();
    void take_input();
    void decide_now();
    void resolve_stale_escape();
    void end_if_hangup(Wake wake);
    std::string below_picture() const;

    static volatile std::sig_atomic_t Interrupted;

    Transport& transport_;
    TerminalHooks& hooks_;
    bool in_program_mode_ = false;
    TerminalShadow shadow_{};
    bool notice_shown_ = false;
    std::string frame_;
    int pending_bells_ = 0;
    KeyDecoder decoder_{};
    KeyQueue keys_{};
    long long last_byte_ms_ = 0;
};
