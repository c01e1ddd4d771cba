// The terminal core: the one thing the console talks to, for every display that shows the screen
// on a terminal emulator, whatever carries the bytes: a pseudo-terminal (the terminal device), a
// web page's terminal (the web device), or memory (the tests and the benchmarks). It renders the
// screen model it is given against a shadow of what the terminal shows, appends the bells and
// sends the frame in one write right before each wait for a key; it decodes the bytes typed into
// keys, queues them and resolves a lone ESC after the short delay; it takes the terminal for the
// program's video mode and gives it back. A terminal too small for the picture shows the size
// notice instead, and the keys typed at it are dropped: the program goes on, unseen, only once the
// picture is back. Ctrl+C, typed as a byte or signalled, is no key but an event of the core: the
// console asks for it at every write and key read, and no full queue can lose it.
//
// The core drives and the devices answer. Beneath it is a transport (bytes out, bytes in, a wait
// with a timeout that returns what happened, a clock); the core acts on every event in one place
// and runs the life of the process itself (suspending, resizing, ending), calling a device's hooks
// only for what only that kind of display can do (its input mode, its size, stopping the process,
// the way the process ends).
#pragma once

#include <array>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/description.h"
#include "console/key_decoder.h"
#include "console/keys.h"
#include "console/renderer.h"
#include "console/screen_model.h"

// Exit code when the terminal's input ends (the emulator was closed): as for SIGHUP.
inline constexpr int EndOfInputExitCode = 129;

// Work between waits looks at what is typed this often: a look costs a system call, and a block of
// a huge theory file is read in microseconds. The clock is read at every LookClockCalls-th call
// only: at every block it would cost the reading of a huge line half a per cent.
inline constexpr long long LookBetweenWaitsMs = 10;
inline constexpr int LookClockCalls = 16;

// What a wait of the transport found.
struct TerminalEvent {
    enum class Kind : std::uint8_t {
        Input,      // bytes can be read, or the input has ended (the read says which)
        Timeout,    // the time given has passed with nothing to read
        Resized,    // the terminal has a new size: `columns` x `rows`
        Suspend,    // the user asks to stop the process (Ctrl+Z)
        Continued,  // continued after a stop that was not the program's own (SIGSTOP)
        Ended,      // `signal` ends the process
        Hangup,     // the line is broken: the process ends as when the input ends
        Woken,      // a signal with no event of its own came (Ctrl+C: the core's flag says it)
    };
    Kind kind;
    int columns = 0, rows = 0;
    int signal = 0;
};

struct TerminalSize {
    int columns, rows;
};

// The line beneath the core.
class Transport {
  public:
    // Writes all of `bytes`. False when it gave up before the end: the terminal is gone, the
    // process is to end or stop and must not wait for a terminal that does not read, or input came
    // while the terminal took nothing, for the core to read first (a Ctrl+C typed as a byte).
    virtual bool write_bytes(std::string_view bytes) = 0;
    // Reads what has arrived, up to `capacity` bytes; called after a wait said Input.
    // Returns the count; 0 when nothing came after all; negative when the input has ended.
    virtual int read_bytes(std::uint8_t* buffer, int capacity) = 0;
    // What has happened outside the key stream (a signal) and not been reported yet, if anything.
    // Never blocks and reads nothing.
    virtual std::optional<TerminalEvent> pending_event() { return std::nullopt; }
    // Reports what pending_event would, else waits until input can be read, something else
    // happens, or `timeout_ms` milliseconds have passed: 0 only looks, a negative timeout never
    // passes.
    virtual TerminalEvent wait(int timeout_ms) = 0;
    // Milliseconds on a clock that never goes back.
    virtual long long now_ms() = 0;
    // What the program says of the picture just written (console/description.h), for a line to a
    // display that tells it another way; a terminal's line ignores it.
    virtual void describe(const ProgramDescription& description) { (void)description; }
    // Whether the line can wait for a file beside its input (wait_beside).
    virtual bool waits_beside() const { return false; }
    // Waits as wait does with no timeout, and for `file` (a file that may block, such as a pipe)
    // to be readable as well, which `file_ready` says.
    virtual TerminalEvent wait_beside(int file, bool& file_ready) {
        (void)file;
        file_ready = false;
        return {TerminalEvent::Kind::Hangup};
    }

  protected:
    ~Transport() = default;
};

// What only one kind of display can do. Every hook but the end is optional: left out, it does
// nothing.
class TerminalHooks {
  public:
    // The terminal's input mode for the program (raw input). False when an end came while the
    // terminal was waited for (a job in the background waits to be brought to the foreground): it
    // is the next event, and the terminal has not been taken.
    virtual bool take_terminal() { return true; }
    // The terminal's own settings back; the restore sequence has just been written.
    virtual void give_terminal_back() {}
    // The terminal's size now.
    virtual TerminalSize terminal_size() { return {ScreenWidth, ScreenHeight}; }
    // Stops the process until it is continued; the terminal has been given back. False when an
    // end came meanwhile: it is the next event, and the terminal must not be taken again.
    virtual bool stop_process() { return true; }
    // The way out, or into a stop, begins, before anything of it is written. Returns whether the
    // terminal is this process's to leave as the program leaves it (false for a job in the
    // background that must not touch the terminal from there).
    virtual bool leaving() { return true; }
    // The columns a note for standard error may take: those of the terminal it shows on; 0 where
    // it goes elsewhere (a file), or is not shown.
    virtual int note_columns() { return 0; }
    // Ends the process; everything there was to write (`report` too) has been written, and the
    // terminal given back where it was ours. `note`: a line for standard error, or empty.
    [[noreturn]] virtual void end_process(int exit_code, ProcessEnd how, std::string_view report,
                                          std::string_view note);

  protected:
    ~TerminalHooks() = default;
};

class TerminalCore {
  public:
    // The transport and the hooks are only kept here, not used before the first call from the
    // console. `erase_in_colour`: the terminal paints erased cells in the colours in force (GNU
    // screen does not unless told to).
    TerminalCore(Transport& transport, TerminalHooks& hooks, bool erase_in_colour = true);
    TerminalCore(const TerminalCore&) = delete;
    TerminalCore& operator=(const TerminalCore&) = delete;

    // Takes the terminal for the program (again), at its size now: everything is drawn afresh at
    // the next present. Not where an end came while the terminal was waited for.
    void take_terminal();
    // The restore sequence, then the terminal's own settings. `clear`: as the terminal was found,
    // cleared with the cursor at the top-left; else the picture stays.
    void give_terminal_back(bool clear);
    // Brings the terminal up to date with `model`.
    void present(const ScreenModel& model);
    // True when a key can be read without waiting, or a break has come. Never blocks; the
    // events that have come meanwhile are acted on.
    bool key_available(const ScreenModel& model);
    // Called when no key waits: a key begun and not finished (a lone ESC, a sequence cut short)
    // gets what is left of its delay for the rest of its bytes, as the wait for a key would give
    // it, so that it then counts as waiting, whole (a break may come instead).
    void finish_pending_key(const ScreenModel& model);
    // Presents `model`, then waits for the next key; none when a break comes instead.
    std::optional<Key> next_key(const ScreenModel& model);
    void bell() { ++pending_bells_; }
    // What the program says of the picture it is drawing: handed to the transport with the frame
    // that shows it, right after its bytes. The room kept for them is more than a picture has
    // (one); past it, the latest would replace the one before.
    void describe(const ProgramDescription& description);
    // Called now and then while the program works a long time without waiting for a key (a huge
    // theory file): acts on what must not wait for the next key, an end signal, and, looked at
    // every LookBetweenWaitsMs, the keys typed (a Ctrl+C among them breaks).
    void between_waits(const ScreenModel& model);
    // Waits until `fd` (a file that may block, such as a pipe) can be read without blocking, acting
    // meanwhile on the events and on the keys typed, as the wait for a key does; true also when a
    // break comes. False when the transport cannot wait for a file: the caller waits for the file
    // alone then.
    bool wait_readable(int fd, const ScreenModel& model);
    // See TerminalHooks::note_columns.
    int note_columns() { return hooks_.note_columns(); }
    // Ctrl+C has come: typed (the decoder read it) or signalled (interrupt()).
    bool break_requested() const { return keys_.break_typed || Interrupted != 0; }
    // Forgets the break, then discards every key that waits and every byte already typed (a Ctrl+C
    // among them too).
    void discard_waiting_keys(const ScreenModel& model);
    // An end that keeps the picture presents `model` and leaves the cursor below it; then the
    // report, the terminal given back where it is still this process's, and the end.
    [[noreturn]] void end_process(int exit_code, ProcessEnd how, std::string_view report,
                                  std::string_view note, const ScreenModel& model);

    // Ctrl+C as a signal: async-signal-safe, for a SIGINT handler.
    static void interrupt() { Interrupted = 1; }
    // Whether a signalled Ctrl+C waits to be acted on: async-signal-safe too, for a transport
    // whose write must give way to it.
    static bool interrupted() { return Interrupted != 0; }

  private:
    // The one place where every event of the transport is acted on.
    void act_on(const TerminalEvent& event, const ScreenModel& model);
    // Acts on the events that have come while the program worked.
    void attend(const ScreenModel& model);
    // Restore, stop, set up again, repaint everything.
    void suspend(const ScreenModel& model);
    // The terminal may have been disturbed: the next present repaints everything.
    void repaint();
    // Presents, then leaves the cursor on a fresh line below the picture, in the default colours.
    void leave_picture(const ScreenModel& model);
    void write_frame();
    // The terminal is too small for the picture: the size notice stands instead of it, and the
    // keys typed meanwhile are dropped (Ctrl+C still breaks).
    bool notice_stands() const;
    void drop_unseen_keys();
    // Presents, then one wait of the transport: until something happens, or, for a key begun,
    // what is left of its delay.
    void wait_once(const ScreenModel& model);
    void take_input(const ScreenModel& model);
    void decide_now();
    void resolve_stale_escape();

    static volatile std::sig_atomic_t Interrupted;

    Transport& transport_;
    TerminalHooks& hooks_;
    bool in_program_mode_ = false;
    TerminalShadow shadow_{};
    bool notice_shown_ = false;
    std::string frame_;
    int pending_bells_ = 0;
    std::array<ProgramDescription, 4> pending_descriptions_{};
    std::size_t pending_count_ = 0;
    KeyDecoder decoder_{};
    KeyQueue keys_{};
    long long last_byte_ms_ = 0;
    // The first call looks.
    long long last_look_ms_ = -LookBetweenWaitsMs;
    int calls_since_clock_ = LookClockCalls - 1;
};
