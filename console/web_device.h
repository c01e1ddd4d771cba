// The device for the web build: the terminal core over a terminal emulator in a web page (xterm.js)
// as its transport, instead of a pseudo-terminal. Frames go to the page as UTF-8 bytes;
// the bytes the page's terminal sends for keystrokes come back through the core's decoder. A
// blocking wait suspends the program (Asyncify) until the page has input for it, so the page stays
// responsive while the program waits.
//
// Only the web build (Emscripten) compiles web_device.cpp.
#pragma once

#include "console/terminal_core.h"

class WebDevice final : private Transport, private TerminalHooks {
  public:
    // The page's terminal is made exactly the size of the PC screen.
    WebDevice() : core_(*this, *this) {}

    // What the console is attached to.
    TerminalCore& core() { return core_; }

  private:
    bool write_bytes(std::string_view bytes) override;
    int read_bytes(std::uint8_t* buffer, int capacity) override;
    TerminalEvent wait(int timeout_ms) override;
    long long now_ms() override;
    void describe(const ProgramDescription& description) override;
    // Tells the page the exit code, then suspends the program for good: the page starts a new
    // instance to run it again.
    [[noreturn]] void end_process(int exit_code, ProcessEnd how, std::string_view report,
                                  std::string_view note) override;

    TerminalCore core_;
};
