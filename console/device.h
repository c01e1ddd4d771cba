// What the screen model needs from whatever shows it and types into it: a real terminal, or a
// script in the tests. The model calls these; it never does I/O itself.
#pragma once

#include <cstdint>
#include <string_view>

// One decoded keystroke. Extended keys carry their PC scan code; the console turns them into the
// pair 0, scan code that the program reads.
// Break is Ctrl+C (or SIGINT): the console ends the process with it.
enum class KeyKind : std::uint8_t { Character, Extended, Break };

struct Key {
    KeyKind kind;
    std::uint8_t code;
    friend bool operator==(const Key&, const Key&) = default;
};

// The value `current_video_mode` reports for a terminal: "the terminal as it was found", which
// `set_video_mode` gives back. It is no PC mode number, so it never collides with mode 3.
inline constexpr std::uint16_t TerminalAsFound = 0x00FF;

// How the process ends, as far as the display is concerned.
enum class ProcessEnd : std::uint8_t {
    Restored,     // the video mode was given back: the terminal is as found, cleared
    PictureKept,  // Ctrl+Break and the run-time error report: the picture stays under the prompt
};

class ConsoleDevice {
  public:
    virtual ~ConsoleDevice() = default;

    // The mode in force when the program started, as `set_video_mode` takes it back.
    virtual std::uint16_t startup_mode() = 0;
    // The model has just been reset by `set_video_mode`: enter the program's mode, or, when `mode`
    // is the start-up mode, give the display back as it was found.
    virtual void mode_changed(std::uint16_t mode) = 0;

    // Brings the display up to date with the screen model.
    virtual void present() = 0;
    // True when a key can be read without waiting. Never blocks.
    virtual bool key_available() = 0;
    // Called when no key waits: a key begun and not finished (a lone ESC still within its delay)
    // is decided at once, as the delay would decide it, so that it counts as waiting.
    virtual void decide_pending_key() {}
    // Presents, then waits for the next key.
    virtual Key next_key() = 0;
    virtual void bell() = 0;
    // Called now and then while the program works a long time without waiting for a key (a
    // huge theory file): acts on what must not wait for the next key, such as an end signal.
    virtual void between_waits() {}
    // Waits until `fd` (a file that may block, such as a pipe) can be read without blocking,
    // acting meanwhile on the device's events as the wait for a key does: an end signal, a
    // suspend. Returns false when the device has no such events: the caller waits for the file
    // alone then.
    virtual bool wait_readable(int fd) {
        (void)fd;
        return false;
    }

    // Presents and ends the process. `report` (may be empty) goes to standard output below the
    // picture, as the run-time error report does.
    [[noreturn]] virtual void end_process(int exit_code, ProcessEnd how,
                                          std::string_view report) = 0;
};

// The device every console operation goes through. Set once at start-up (or by a test).
void attach_device(ConsoleDevice& device);
// Called by a device that goes away: the console forgets it if it is the attached one.
void detach_device(ConsoleDevice& device);
