// The device for the web build: the same renderer and key decoder as the terminal device, with a
// terminal emulator in a web page (xterm.js) at the other end instead of a pseudo-terminal. Frames
// go to the page as UTF-8 bytes; the bytes the page's terminal sends for keystrokes come back
// through the decoder. A blocking key read suspends the program (Asyncify) until the page has
// input for it, so the page stays responsive while the program waits.
//
// Only the web build (Emscripten) compiles web_device.cpp.
#pragma once

#include <string>

#include "console/device.h"
#include "console/key_decoder.h"
#include "console/renderer.h"

// The value `current_video_mode` reports in the page: "the page's terminal as it was found".
inline constexpr std::uint16_t PageTerminalAsFound = 0x00FF;

class WebDevice final : public ConsoleDevice {
  public:
    WebDevice();

    std::uint16_t startup_mode() override { return PageTerminalAsFound; }
    void mode_changed(std::uint16_t mode) override;
    void present() override;
    bool key_available() override;
    Key next_key() override;
    void bell() override { ++pending_bells_; }
    // Tells the page the exit code, then suspends the program for good: the page starts a new
    // instance to run it again.
    [[noreturn]] void end_process(int exit_code, ProcessEnd how, std::string_view report) override;

  private:
    // Takes what the page's terminal has sent so far into the decoder; true if any byte came.
    bool take_input();
    void resolve_stale_escape();

    bool in_program_mode_ = false;
    bool given_back_ = false;  // the video mode was given back: nothing more is drawn
    TerminalShadow shadow_{};
    std::string frame_;
    int pending_bells_ = 0;
    KeyDecoder decoder_{};
    KeyQueue keys_{};
    double last_byte_ms_ = 0;
};
