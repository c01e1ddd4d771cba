// The frame pipeline of every device that shows the screen on a terminal emulator, whatever
// carries the bytes: a pseudo-terminal (the terminal device), a web page's terminal (the web
// device), or memory (the benchmarks). It renders the model against a shadow of what the terminal
// shows, appends the bells and sends the frame in one write right before each wait for a key;
// it decodes the bytes typed into keys, queues them and resolves a lone ESC after the short
// delay; it takes the terminal for the program's video mode and gives it back. A terminal too
// small for the picture shows the size notice instead, and the keys typed at it are dropped: the
// program goes on, unseen, only once the picture is back.
//
// Beneath it lies a transport: bytes out, bytes in, a wait with a timeout, and a clock. What only
// one kind of display has (termios, signals, the terminal's size, suspending) the device adds
// through the hooks below.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/device.h"
#include "console/key_decoder.h"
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
    virtual ~Transport() = default;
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
};

class TerminalCore : public ConsoleDevice {
  public:
    std::uint16_t startup_mode() final { return TerminalAsFound; }
    void mode_changed(std::uint16_t mode) final;
    void present() final;
    bool key_available() final;
    void decide_pending_key() final;
    Key next_key() final;
    void bell() final { ++pending_bells_; }
    void between_waits() final { attend(); }
    // An end that keeps the picture presents it and leaves the cursor below it; then the report,
    // the terminal given back where it is still this process's, and the end.
    [[noreturn]] void end_process(int exit_code, ProcessEnd how, std::string_view report) override;

  protected:
    // The transport is only kept here, not used before the first call from the console.
    TerminalCore(Transport& transport, int columns, int rows);

    // ---- What a device adds. The defaults do nothing.
    // The program takes the terminal (raw input): called as it enters its video mode.
    virtual void take_terminal() {}
    // The terminal's own settings back; the restore sequence has just been written.
    virtual void release_terminal() {}
    // Acts on what came outside the key stream (signals): before every wait, and between waits.
    virtual void attend() {}
    // Whether the terminal is this process's to use (false for a job in the background).
    virtual bool terminal_is_ours() { return true; }
    // Ends the process; everything there was to write has been written.
    [[noreturn]] virtual void exit_process(int exit_code) = 0;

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
    // Reads what was typed while the program waits for something other than a key (a theory
    // file that blocks): the keys are dropped, as the next wait for a key would discard them as
    // typed ahead; a Ctrl+C among them breaks.
    void take_keys_typed_meanwhile();

  private:
    // The terminal is too small for the picture: the size notice stands instead of it, and the
    // keys typed meanwhile are dropped (Ctrl+C still breaks).
    bool notice_stands() const;
    void drop_unseen_keys();
    void drop_keys();
    void take_input();
    void decide_now();
    void resolve_stale_escape();
    void end_if_hangup(Wake wake);
    std::string below_picture() const;

    Transport& transport_;
    bool in_program_mode_ = false;
    TerminalShadow shadow_{};
    bool notice_shown_ = false;
    std::string frame_;
    int pending_bells_ = 0;
    KeyDecoder decoder_{};
    KeyQueue keys_{};
    long long last_byte_ms_ = 0;
};
