// The device for a real terminal: POSIX termios and ECMA-48/xterm control sequences, written
// directly. Output is diffed against a shadow of what the terminal shows and sent in one write per
// frame, right before each wait for a key and before the process ends.
//
// The life of the process on a terminal: signal handlers only set a flag and wake the wait for a
// key through a self-pipe; the wait acts on them. SIGWINCH repaints (or shows the too-small
// notice); Ctrl+Z (SIGTSTP) gives the terminal back and stops, SIGCONT takes it again and repaints;
// SIGTERM, SIGHUP, SIGQUIT and the end of input end the process with 128 + the signal number (129
// for the end of input), the terminal given back where one remains. A crash gives the terminal's
// settings back from the signal handler before the process dies of it.
#pragma once

#include <string>

#include "console/device.h"
#include "console/key_decoder.h"
#include "console/renderer.h"

// The value `current_video_mode` reports for a terminal: "the terminal as it was found", which
// `set_video_mode` gives back. It is no PC mode number, so it never collides with mode 3.
inline constexpr std::uint16_t TerminalAsFound = 0x00FF;

// Exit code when standard input or output is not a terminal.
inline constexpr int NotATerminalExitCode = 64;

// Exit code when the terminal's input ends (the emulator was closed): as for SIGHUP.
inline constexpr int EndOfInputExitCode = 129;

class TerminalDevice final : public ConsoleDevice {
  public:
    // Takes the terminal on the two descriptors. Installs the signal handlers.
    TerminalDevice(int input_fd, int output_fd);
    ~TerminalDevice() override;

    std::uint16_t startup_mode() override { return TerminalAsFound; }
    void mode_changed(std::uint16_t mode) override;
    void present() override;
    bool key_available() override;
    Key next_key() override;
    void bell() override { ++pending_bells_; }
    void between_waits() override;
    bool wait_readable(int fd) override;
    [[noreturn]] void end_process(int exit_code, ProcessEnd how, std::string_view report) override;

  private:
    void enter_program_mode();
    void give_terminal_back();
    bool in_foreground() const;
    void handle_signals();
    void suspend();
    void read_terminal_size();
    void read_input();
    void resolve_stale_escape();
    std::string below_picture() const;
    bool write_all(std::string_view bytes);

    int input_fd_, output_fd_;
    bool in_program_mode_ = false;
    bool given_back_ = false;  // the video mode was given back: nothing more is drawn
    bool ending_ = false;      // on the way out: writes give up at end_deadline_ms_
    long long end_deadline_ms_ = 0;
    TerminalShadow shadow_{};
    std::string frame_;
    int pending_bells_ = 0;
    KeyDecoder decoder_{};
    KeyQueue keys_{};
    long long last_byte_ms_ = 0;
};
